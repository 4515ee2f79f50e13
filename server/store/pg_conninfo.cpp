/*
 * Turns a PostgreSQL connection string into a PgConnInfo and back. parse hands URIs to parseUri
 * and scans key=value text itself; both pass pairs to assign, which matches a keyword to a field
 * or keeps it in options. The first bad pair ends the parse with nullopt. applyTo, describe and
 * connectionString write the fields out for QtSql, for messages and for libpq.
 */
#include "server/store/pg_conninfo.h"

#include <QUrl>
#include <QUrlQuery>

namespace store {

namespace {

bool assign(PgConnInfo& info, const QString& key, const QString& value, QString* error)
{
    // Both keywords fill one field and each call overwrites it, so the last one given wins.
    if (key == QLatin1String("host") || key == QLatin1String("hostaddr")) {
        info.host = value;
    } else if (key == QLatin1String("port")) {
        bool ok = false;
        info.port = value.toInt(&ok);
        if (!ok || info.port <= 0 || info.port > 65535) {
            if (error)
                *error = QStringLiteral("invalid port: ") + value;
            return false;
        }
    } else if (key == QLatin1String("dbname")) {
        info.database = value;
    } else if (key == QLatin1String("user")) {
        info.user = value;
    } else if (key == QLatin1String("password")) {
        info.password = value;
    } else if (!key.isEmpty()) {
        // QtSql hands these to libpq joined by ';' (it turns them into blanks).
        if (value.contains(u';') || value.contains(u' ')) {
            if (error)
                *error = QStringLiteral("unsupported value for ") + key;
            return false;
        }
        // Kept as one piece, e.g. "sslmode=require", for applyTo to join and connectionString to
        // append.
        info.options << key + u'=' + value;
    }
    return true;
}

std::optional<PgConnInfo> parseUri(const QString& text, QString* error)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        if (error)
            *error = QStringLiteral("invalid connection URI");
        return std::nullopt;
    }
    PgConnInfo info;
    info.host = url.host();
    // -1 marks a port the URI does not give; the writers below leave it out.
    info.port = url.port(-1);
    info.user = url.userName();
    info.password = url.password();
    info.database = url.path().mid(1);
    // Query items are assigned after the URI's own parts and override them: host a with "?host=b"
    // ends as host b.
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        if (!assign(info, key, value, error))
            return std::nullopt;
    return info;
}

} // namespace

std::optional<PgConnInfo> PgConnInfo::parse(const QString& text, QString* error)
{
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("postgresql://")) || t.startsWith(QLatin1String("postgres://")))
        return parseUri(t, error);

    PgConnInfo info;
    int i = 0;
    const int n = t.size();
    // Each pass reads one pair. Blanks may stand around '=', so "port = 5432" reads like
    // "port=5432".
    while (i < n) {
        while (i < n && t[i].isSpace())
            ++i;
        if (i >= n)
            break;
        QString key;
        while (i < n && t[i] != u'=' && !t[i].isSpace())
            key += t[i++];
        while (i < n && t[i].isSpace())
            ++i;
        if (i >= n || t[i] != u'=') {
            if (error)
                *error = QStringLiteral("expected key=value in the connection string");
            return std::nullopt;
        }
        ++i;
        // Because blanks are skipped here, an empty value with another pair after it must be
        // written as '', or that pair is taken for the value.
        while (i < n && t[i].isSpace())
            ++i;
        QString value;
        if (i < n && t[i] == u'\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                // Tested before the closing quote, so that an escaped quote does not end the
                // value: 'a\'b' gives a'b.
                if (t[i] == u'\\' && i + 1 < n) {
                    value += t[i + 1];
                    i += 2;
                } else if (t[i] == u'\'') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    value += t[i++];
                }
            }
            if (!closed) {
                if (error)
                    *error = QStringLiteral("unterminated quoted value in the connection string");
                return std::nullopt;
            }
        } else {
            while (i < n && !t[i].isSpace()) {
                // The bounds test keeps a lone backslash at the very end as an ordinary character.
                if (t[i] == u'\\' && i + 1 < n)
                    ++i;
                value += t[i++];
            }
        }
        if (!assign(info, key, value, error))
            return std::nullopt;
    }
    return info;
}

void PgConnInfo::applyTo(QSqlDatabase& db) const
{
    // Empty fields leave db's own setting in place, while the options are replaced even when there
    // are none.
    if (!host.isEmpty())
        db.setHostName(host);
    if (port > 0)
        db.setPort(port);
    if (!database.isEmpty())
        db.setDatabaseName(database);
    if (!user.isEmpty())
        db.setUserName(user);
    if (!password.isEmpty())
        db.setPassword(password);
    db.setConnectOptions(options.join(u';'));
}

QString PgConnInfo::describe() const
{
    // The options are left out as well as the password.
    QStringList parts;
    if (!host.isEmpty())
        parts << QStringLiteral("host=") + host;
    if (port > 0)
        parts << QStringLiteral("port=") + QString::number(port);
    if (!database.isEmpty())
        parts << QStringLiteral("dbname=") + database;
    if (!user.isEmpty())
        parts << QStringLiteral("user=") + user;
    return parts.join(u' ');
}

QString PgConnInfo::connectionString() const
{
    const auto quoted = [](QString value) {
        // Backslashes are doubled first; the other order would also double those put before
        // quotes. a'b becomes 'a\'b', which parse reads back as a'b.
        value.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        return u'\'' + value + u'\'';
    };
    QStringList parts;
    if (!host.isEmpty())
        parts << QStringLiteral("host=") + quoted(host);
    if (port > 0)
        parts << QStringLiteral("port=") + QString::number(port);
    if (!database.isEmpty())
        parts << QStringLiteral("dbname=") + quoted(database);
    if (!user.isEmpty())
        parts << QStringLiteral("user=") + quoted(user);
    if (!password.isEmpty())
        parts << QStringLiteral("password=") + quoted(password);
    parts += options; // values without blanks or quotes (parse refuses others)
    return parts.join(u' ');
}

} // namespace store
