/*
 * Fetches one URL as text. The address is cut into a base and a request target, a client made for
 * this call sends the GET, and a failure on the way is thrown, caught in the same function and
 * turned into one log entry and an empty text. By the text alone a caller can't tell a failed
 * fetch from an empty body.
 */
#include "client/connection/http_text.h"

#include "client/common/error_log.h"
#include "client/connection/provider_settings.h"

#include <httplib.h>
#include <stdexcept>

bool SplitHttpUrl(const QString& url, std::string& base, std::string& target)
{
    const int schemeEnd = url.indexOf(QStringLiteral("://"));
    // Zero is refused too: a text that begins with "://" names no scheme.
    if (schemeEnd <= 0)
        return false;
    const QString scheme = url.left(schemeEnd).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    int pathStart = url.indexOf(QLatin1Char('/'), schemeEnd + 3);
    const int queryStart = url.indexOf(QLatin1Char('?'), schemeEnd + 3);
    if (queryStart >= 0 && (pathStart < 0 || queryStart < pathStart))
        pathStart = queryStart;
    const QString authority = url.mid(schemeEnd + 3, pathStart < 0 ? -1 : pathStart - schemeEnd - 3);
    if (authority.isEmpty())
        return false;
    QString rest = pathStart < 0 ? QStringLiteral("/") : url.mid(pathStart);
    // A request target begins with a slash: "?a=1" becomes "/?a=1".
    if (rest.startsWith(QLatin1Char('?')))
        rest.prepend(QLatin1Char('/'));
    // Also keeps out CR and LF, which would end the request line early.
    for (QChar c : rest)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    base = (scheme + QStringLiteral("://") + authority).toStdString();
    target = rest.toStdString();
    return true;
}

QString HttpGetText(const QString& url)
{
    QString failure;
    try {
        std::string base, target;
        if (!SplitHttpUrl(url, base, target))
            throw std::runtime_error("invalid URL: " + url.toStdString());
        httplib::Client client(base);
        if (!client.is_valid())
            throw std::runtime_error("invalid URL: " + url.toStdString());
        client.set_connection_timeout(3, 0);
        client.set_read_timeout(10, 0);
        client.set_write_timeout(10, 0);
        client.set_follow_location(true);
        // The query arrives percent-encoded, so the target is sent as it stands.
        client.set_url_encode(false);
        if (!ProviderCaFile.isEmpty())
            client.set_ca_cert_path(ProviderCaFile.toStdString());
        const httplib::Headers headers{
            {"Accept", "application/json;"},
            {"Accept-Charset", "UTF-8"},
            {"Accept-Encoding", "UTF-8"},
            {"Accept-Language", "zh-CN"},
            {"Content-Type", "application/json;UTF-8;"},
            {"User-Agent", HttpUserAgent.toStdString()},
        };
        const httplib::Result res = client.Get(target, headers);
        if (!res)
            throw std::runtime_error(httplib::to_string(res.error()));
        // The bytes are read as UTF-8, whatever charset the response names.
        return QString::fromUtf8(res->body.data(), qsizetype(res->body.size()));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    common::WriteErrorLog(common::errorLogEntry(HttpFetchErrorCode, failure));
    return QString();
}
