/*
 * Looks up the address behind an account name: LookupServerWanIp sends ServerHost as the name and
 * hands the reply body to ReadWanIpReply.
 */
#include "client/connection/account_lookup.h"

#include "client/common/globals.h"
#include "client/connection/http_text.h"
#include "client/connection/provider_settings.h"

#include <QByteArray>
#include <QRegularExpression>

QString WanIpLookupQuery(const QString& accountName)
{
    // toPercentEncoding keeps exactly the unreserved characters and writes
    // every other UTF-8 byte as "%" and two upper-case hexadecimal digits.
    const QByteArray encoded = accountName.toUtf8().toPercentEncoding();
    // The name is encoded because a raw "&" in it would end the parameter early.
    return QStringLiteral("type=3&softid=16&version=16.0&accountname=") + QString::fromLatin1(encoded) +
           QLatin1Char('&');
}

QString ReadWanIpReply(const QString& body)
{
    const int at = body.indexOf(QStringLiteral("ip:"));
    if (at < 0)
        return QString();
    QString address = body.mid(at + 3);
    // The address runs to the end of its line; without a line break the rest of the body is taken.
    const qsizetype end = address.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    if (end >= 0)
        address.truncate(end);
    return address.trimmed();
}

QString LookupServerWanIp()
{
    return ReadWanIpReply(HttpGetText(WanIpLookupUrl + WanIpLookupQuery(ServerHost)));
}
