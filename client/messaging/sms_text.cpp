/*
 * Turns what the message windows hold into recipients, message text and SQL fragments, without
 * touching a widget or the database. A recipient file passes through DecodeRecipientFile to become
 * text that ParseRecipients can split into lines. The SQL builders return only pieces of a
 * statement, so the caller supplies the rest; typed texts go through QuoteSqlText before they
 * enter a literal. The functions share no changing state and can be called in any order.
 */
#include "client/messaging/sms_text.h"

#include "client/common/mobile_number.h"
#include "client/common/sql_text.h"
#include "platform/spreadsheet/text_file.h"

#include <QSet>
#include <QStringDecoder>

namespace messaging {

RecipientLines ParseRecipients(const QString& text, bool unique)
{
    RecipientLines out;
    QSet<QString> seen;
    const QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (TrimControl(line).isEmpty())
            continue;
        // Only the first comma separates: "N,Li,Jr" gives number N and name "Li,Jr", with blanks
        // in the name kept.
        const qsizetype comma = line.indexOf(u',');
        Recipient r;
        r.mobile = common::NormalizeMobileNumber(comma < 0 ? line : line.left(comma));
        if (comma >= 0)
            r.name = line.mid(comma + 1);
        // Tested before the duplicate check, so a bad line that occurs twice is reported twice
        // even with `unique`.
        if (r.mobile.isEmpty()) {
            out.invalid << line;
            continue;
        }
        if (unique) {
            if (seen.contains(r.mobile))
                continue;
            // The normalized number is the key: two spellings that normalize alike count as one,
            // and the first line's name wins.
            seen.insert(r.mobile);
        }
        out.valid << r;
    }
    return out;
}

QString DecodeRecipientFile(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        QString text = utf16.decode(bytes.mid(2));
        return text;
    }
    // Strict UTF-8 goes before the legacy code page, because Chinese UTF-8 bytes can often be read
    // as GB18030 too, giving wrong characters without an error.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QString legacy;
    if (spreadsheet::decodeText(bytes, spreadsheet::kLegacyChineseCharset, &legacy))
        return legacy;
    // Latin-1 maps every byte to a character, so this last resort cannot fail.
    return QString::fromLatin1(bytes);
}

QString TrimControl(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Full-width spaces (U+3000) lie above 0x20 and stay.
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QString ManualMessageText(const QString& content, const QString& signature)
{
    QString text = TrimControl(content);
    // The longer pattern goes first; the "\n" one alone would leave a stray "\r" behind.
    text.remove(QStringLiteral("\r\n请输入正确的接收手机号码！"));
    text.remove(QStringLiteral("\n请输入正确的接收手机号码！"));
    return text + signature;
}

QString SmsConfigSetText(const SmsConfigValues& v)
{
    auto text = [](const char* column, const QString& value) {
        return QString::fromLatin1(column) + QStringLiteral("='") + common::QuoteSqlText(value) + u'\'';
    };
    QStringList parts;
    parts << QStringLiteral("sendtype=%1").arg(v.sendType)
          << QStringLiteral("defaulttemplet=%1").arg(v.defaultTemplet) << text("webname", v.webName)
          << text("webpwd", v.webPwd);
    // Index 0 fills column templet1, index 5 templet6.
    for (int i = 0; i < 6; ++i)
        parts << text(QStringLiteral("templet%1").arg(i + 1).toLatin1().constData(), v.templets[i]);
    parts << text("companyname", v.companyName) << text("signature", v.signature);
    return parts.join(u',');
}

namespace {
// Needs the log table aliased as `a` in the caller's query.
const QString kToday = QStringLiteral("convert(nvarchar,a.createdate,23)=convert(nvarchar,getdate(),23)");
const QString kThisMonth =
    QStringLiteral("Year(createdate)=Year(getdate()) and Month(createdate)=Month(getdate())");
} // namespace

QString SmsScopeCondition(int scope)
{
    return scope == 0 ? kToday : scope == 1 ? kThisMonth : QStringLiteral("1=1");
}

QString SmsSearchCondition(const QString& keyword, int scope)
{
    const QString k = common::QuoteSqlText(keyword);
    // In '%%1%' only the inner %1 is replaced: keyword 138 gives '%138%'.
    const QString keywordPart =
        k.isEmpty() ? QStringLiteral("1=1")
                    : QStringLiteral("(billcode like '%%1%' or content like '%%1%' or mobile like '%%1%' or "
                                     "linkman like '%%1%')")
                          .arg(k);
    const QString scopePart = scope == 0   ? QStringLiteral(" and ") + kToday
                              : scope == 1 ? QStringLiteral(" and ") + kThisMonth
                                           : QStringLiteral(" and smsid>0");
    return keywordPart + scopePart;
}

QString SmsOperatorCondition(bool administrator, const QString& operatorName)
{
    if (administrator)
        return QString();
    // Starts with " and", so it must follow an existing condition.
    return QStringLiteral(" and (opname='") + common::QuoteSqlText(operatorName) + QStringLiteral("')");
}

} // namespace messaging
