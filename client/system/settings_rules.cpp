#include "client/system/settings_rules.h"

#include <QRegularExpression>

#include <climits>

bool StrictToInt(const QString& text, int* value)
{
    int i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    const QString rest = text.mid(i);
    if (rest.isEmpty())
        return false;
    int start = 0;
    if (rest.at(0) == QLatin1Char('+') || rest.at(0) == QLatin1Char('-'))
        start = 1;
    if (start >= rest.size())
        return false;
    for (int k = start; k < rest.size(); ++k)
        if (rest.at(k) < QLatin1Char('0') || rest.at(k) > QLatin1Char('9'))
            return false;
    bool ok = false;
    const qint64 n = rest.toLongLong(&ok);
    if (!ok || n < INT_MIN || n > INT_MAX)
        return false;
    if (value)
        *value = static_cast<int>(n);
    return true;
}

QString CorrectSettingValue(int accountSetId, const QString& remark, const QString& value)
{
    QString result = value;
    if (remark == kFlagRemark && result != QLatin1String("0") && result != QLatin1String("1"))
        result = QStringLiteral("1");
    if (accountSetId == kPageSizeSettingId) {
        int n = 0;
        if (!StrictToInt(result, &n) || n > 2000 || n < 1)
            n = 20;
        result = QString::number(n);
    }
    return result;
}

QString SettingValueRefusal(int accountSetId, const QString& name, const QString& remark,
                            const QString& value)
{
    static const QRegularExpression range(QStringLiteral("(\\d+)-(\\d+)$"));
    int low = 0;
    int high = INT_MAX;
    if (accountSetId == kPageSizeSettingId) {
        low = 1;
        high = 2000;
    } else if (const QRegularExpressionMatch m = range.match(remark); m.hasMatch()) {
        low = m.captured(1).toInt();
        high = m.captured(2).toInt();
    } else if (remark == QStringLiteral("天数")) {
        low = 0;
    } else if (remark == QStringLiteral("行数")) {
        low = 1;
    } else {
        return QString();
    }
    int n = 0;
    if (StrictToInt(value, &n) && n >= low && n <= high)
        return QString();
    if (high == INT_MAX)
        return QStringLiteral("“%1”的值只能是不小于%2的整数！").arg(name).arg(low);
    return QStringLiteral("“%1”的值只能是%2至%3的整数！").arg(name).arg(low).arg(high);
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
    if (datePart.isEmpty())
        return billMark + separator + startNo;
    return billMark + separator + datePart + separator + startNo;
}
