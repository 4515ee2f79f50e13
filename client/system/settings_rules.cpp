/*
 * Holds the rules for settings values and bill numbering as plain functions without state. The
 * Correct functions replace a value outside the rule by a fixed fallback and never report it, so a
 * caller that wants to refuse a value must check before calling them. BillNumberSample expects
 * values that are already corrected.
 */
#include "client/system/settings_rules.h"

QString CorrectSettingValue(int accountSetId, const QString& remark, const QString& value)
{
    QString result = value;
    if (remark == kFlagRemark && result != QLatin1String("0") && result != QLatin1String("1"))
        result = QStringLiteral("1");
    if (accountSetId == kPageSizeSettingId) {
        int n = 0;
        // 1 and 2000 pass, while 0, 2001 and text that is no number become 20. The result is
        // written from the number, not from the typed text.
        if (!StrictToInt(result, &n) || n > 2000 || n < 1)
            n = 20;
        result = QString::number(n);
    }
    return result;
}

const QStringList& CodeTypes()
{
    static const QStringList list{QStringLiteral("年"),     QStringLiteral("年月"),
                                  QStringLiteral("月年"),   QStringLiteral("年月日"),
                                  QStringLiteral("月日年"), QStringLiteral("自定义")};
    return list;
}

const QStringList& StartNumbers()
{
    static const QStringList list{QStringLiteral("01"),      QStringLiteral("001"),
                                  QStringLiteral("0001"),    QStringLiteral("00001"),
                                  QStringLiteral("000001"),  QStringLiteral("0000001"),
                                  QStringLiteral("00000001")};
    return list;
}

const QStringList& Separators()
{
    static const QStringList list{QString(), QStringLiteral("-"), QStringLiteral(".")};
    return list;
}

QString CorrectCodeType(const QString& codeType)
{
    return CodeTypes().contains(codeType) ? codeType : QStringLiteral("自定义");
}

QString CorrectStartNo(const QString& startNo)
{
    return StartNumbers().contains(startNo) ? startNo : QStringLiteral("0001");
}

QString BillNumberSample(const QString& billMark, const QString& codeType, const QString& separator,
                         const QString& startNo, bool dateSeparator, const QDate& day)
{
    const QString y = day.toString(QStringLiteral("yyyy"));
    const QString m = day.toString(QStringLiteral("MM"));
    const QString d = day.toString(QStringLiteral("dd"));
    // Only the joints inside the date depend on dateSeparator. With mark A, separator "-", pattern
    // 年月 and start 0001 the sample is A-yyyy-MM-0001 with it and A-yyyyMM-0001 without.
    const QString j = dateSeparator ? separator : QString();
    QString datePart;
    if (codeType == QStringLiteral("年"))
        datePart = y;
    else if (codeType == QStringLiteral("年月"))
        datePart = y + j + m;
    else if (codeType == QStringLiteral("月年"))
        datePart = m + j + y;
    else if (codeType == QStringLiteral("年月日"))
        datePart = y + j + m + j + d;
    else if (codeType == QStringLiteral("月日年"))
        datePart = m + j + d + j + y;
    // "自定义" matches no branch above and ends here; going on would put two separators side by side.
    if (datePart.isEmpty())
        return billMark + separator + startNo;
    return billMark + separator + datePart + separator + startNo;
}
