/*
 * Turns the command line, the environment and an optional key=value file into one ServerSettings,
 * and prints the help from the same option table. parseSettings first collects the command line,
 * then finds the data folder and the configuration file, and only then reads the other settings,
 * because the file's default place depends on the data folder. Each lookup stops at the first
 * source that has the option; when none has it, the default stays. The first error ends the parse,
 * so the settings are complete only when the result's error is empty.
 */
#include "server/server_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QSettings>

namespace server {

namespace {

// `name` serves three times: as the long option, as the key in the configuration file and as the
// argument of the lookups in parseSettings. `init` and `serve` limit the command line only. A
// variable or file key that belongs to the other command is not read, so both commands can share
// one file.
struct OptionDef
{
    const char* name;
    const char* env;
    bool init;
    bool serve;
    const char* value;
    const char* help;
};

// A new option needs its row here and a matching value() call in parseSettings. Without the row
// the command line refuses it and its environment variable is not looked up. The defaults and
// limits told in the help texts are plain words: a change of the real ones must be repeated here.
const OptionDef kOptions[] = {
    {"data", "LISHU_DATA", true, true, "DIR",
     "Data folder: the SQLite catalogue and account-set databases, backups and the configuration file. "
     "Required."},
    {"pg", "LISHU_PG", true, true, "CONNINFO",
     "Run on PostgreSQL instead of SQLite: a libpq connection string (\"host=... port=... dbname=... "
     "user=...\" "
     "or a postgresql:// URI). The catalogue is a table of that database, each account set a schema "
     "\"as_<id>\". "
     "Pass the same value to init and serve; keep the password in ~/.pgpass or PGPASSWORD."},
    {"config", "LISHU_CONFIG", true, true, "FILE",
     "Configuration file (key=value lines, keys as the long option names). Default: DIR/lishu-server.conf "
     "when "
     "present."},
    {"tls-cert", "LISHU_TLS_CERT", true, true, "FILE",
     "The office's own TLS certificate (PEM, may hold the chain). Default DIR/tls/server.crt, a "
     "self-signed one that init (or the first serve) makes when it is missing."},
    {"tls-key", "LISHU_TLS_KEY", true, true, "FILE",
     "The key of the office's own certificate (PEM, readable by the server's user only). Default "
     "DIR/tls/server.key."},
    {"tls", "LISHU_TLS", false, true, "on|off",
     "Serve HTTPS (on, the default) or plain HTTP (off: passwords cross the network unencrypted; only "
     "on a trusted network)."},
    {"listen", "LISHU_LISTEN", false, true, "ADDRESS",
     "Address to listen on. Default 127.0.0.1 (this computer only); 0.0.0.0 for every interface."},
    {"port", "LISHU_PORT", false, true, "PORT", "TCP port. Default 8016."},
    {"verify-code-file", "LISHU_VERIFY_CODE_FILE", false, true, "FILE",
     "File holding the verification code clients must send (XT_CheckSrvState). Default: no code (empty)."},
    {"session-timeout", "LISHU_SESSION_TIMEOUT", false, true, "SECONDS",
     "Sessions idle for longer are dropped and their clients sent back to the login. Default 1800 (30 "
     "minutes)."},
    {"login-timeout", "LISHU_LOGIN_TIMEOUT", false, true, "SECONDS",
     "A session no operator has logged in with is dropped after this long. Default 300 (5 minutes)."},
    {"sessions-per-address", "LISHU_SESSIONS_PER_ADDRESS", false, true, "N",
     "Sessions not logged in yet that one client address may hold. Default 64."},
    {"password-checks", "LISHU_PASSWORD_CHECKS", false, true, "N",
     "Password checks run at once (each takes about 64 MiB); more wait their turn. Default 4."},
    {"backups-kept", "LISHU_BACKUPS_KEPT", false, true, "N",
     "Backups (菜单 备份数据) kept per account set in DIR/backups; older ones are deleted. Default 30."},
    {"log-file", "LISHU_LOG_FILE", false, true, "FILE",
     "Also write the log to this file (it always goes to stderr)."},
    {"threads", "LISHU_THREADS", false, true, "N",
     "Worker threads that run complete requests; connections that wait (for a request, its bytes or "
     "the next call) hold none. Default 32."},
    {"max-request-mib", "LISHU_MAX_REQUEST_MIB", false, true, "MIB",
     "Largest request body accepted, in MiB. Default 16."},
    {"io-timeout", "LISHU_IO_TIMEOUT", false, true, "SECONDS", "Time-out of writing a reply. Default 60."},
    {"request-timeout", "LISHU_REQUEST_TIMEOUT", false, true, "SECONDS",
     "Time in which a request (headers and body) must arrive once it has begun; a slower one is "
     "refused and its connection closed. Default 10."},
    {"keep-alive-timeout", "LISHU_KEEP_ALIVE_TIMEOUT", false, true, "SECONDS",
     "How long an idle connection is kept open for the client's next request (stated to clients in "
     "the Keep-Alive header). Default 60."},
    {"max-connections", "LISHU_MAX_CONNECTIONS", false, true, "N",
     "Open connections allowed in all; more are closed at once. The server raises its limit of open "
     "files to fit. Default 10000."},
    {"connections-per-address", "LISHU_CONNECTIONS_PER_ADDRESS", false, true, "N",
     "Open connections allowed from one client address; more are closed at once. Default 16."},
    {"proxy-protocol-from", "LISHU_PROXY_PROTOCOL_FROM", false, true, "ADDRESS[,ADDRESS...]",
     "Addresses of the load balancers (HAProxy in mode tcp with send-proxy-v2) in front of this server: "
     "their connections must begin with a PROXY header (version 1 or 2), and the client address it "
     "carries is the one limited, delayed after wrong passwords and logged. A PROXY header from any "
     "other address is refused. Default: none."},
    {"admin-password-file", "LISHU_ADMIN_PASSWORD_FILE", true, false, "FILE",
     "init: file holding the first administrator's password (may be empty). Otherwise the environment "
     "variable "
     "LISHU_ADMIN_PASSWORD, otherwise a prompt on the terminal."},
    {"account-name", "LISHU_ACCOUNT_NAME", true, false, "NAME",
     "init: name of the first account set. Default 默认帐套."},
    {"admin-name", "LISHU_ADMIN_NAME", true, false, "NAME",
     "init: name of the first administrator. Default 管理员."},
};

// Exact, case-sensitive match without the leading dashes; null for an unknown name.
const OptionDef* findOption(const QString& name)
{
    for (const OptionDef& o : kOptions)
        if (name == QLatin1String(o.name))
            return &o;
    return nullptr;
}

// Both bounds are allowed values. `out` is written only on success, so a refused text leaves the
// default in place; blanks around the number are ignored.
bool toInt(const QString& text, int min, int max, int& out)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < min || v > max)
        return false;
    out = v;
    return true;
}

// An empty file and a failed read both return an empty string; only `error` tells them apart, so
// it must be empty before the call.
QString readSecretFile(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return QString();
    }
    QString text = QString::fromUtf8(f.readAll());
    // One trailing line end is the editor's, not the secret's.
    if (text.endsWith(u'\n'))
        text.chop(1);
    // Comes after the line feed is cut, so that a CRLF end goes whole: "abc\r\n" becomes "abc\r",
    // then "abc". A second line end stays: "abc\n\n" gives "abc\n".
    if (text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

} // namespace

// Every command other than "init" is parsed by the rules of serve, so the caller has to refuse
// unknown commands itself.
SettingsResult parseSettings(const QString& command, const QStringList& args)
{
    SettingsResult result;
    ServerSettings& s = result.settings;
    const bool isInit = command == QLatin1String("init");

    // Values stay raw text here; they are checked further down, together with those of the other
    // sources.
    QHash<QString, QString> cli;
    for (int i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        if (!arg.startsWith(QLatin1String("--"))) {
            result.error = QStringLiteral("unexpected argument: %1").arg(arg);
            return result;
        }
        arg = arg.mid(2);
        QString value;
        // Tells "--pg=" (given, but empty) from "--pg", which takes the next argument.
        bool hasValue = false;
        // Splits at the first "=" only, so a value may hold more of them: "--pg=host=db port=5432"
        // gives the name "pg" and the value "host=db port=5432".
        const int eq = arg.indexOf(u'=');
        if (eq >= 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            hasValue = true;
        }
        const OptionDef* def = findOption(arg);
        if (!def || (isInit ? !def->init : !def->serve)) {
            result.error = QStringLiteral("unknown option for %1: --%2").arg(command, arg);
            return result;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                result.error = QStringLiteral("--%1 needs a value").arg(arg);
                return result;
            }
            // The next argument is taken whatever it looks like: after "--listen --port" the
            // address is "--port". The increment keeps the loop from reading it as an option.
            value = args[++i];
        }
        // A repeated option replaces the earlier one: the last wins.
        cli.insert(arg, value);
    }

    // The sources that can be asked before the configuration file is known. Presence counts, not
    // content: a variable set to an empty string returns true and hides the file's value. `out` is
    // left alone when the result is false.
    auto fromCliOrEnv = [&](const char* name, QString* out) {
        const QString key = QLatin1String(name);
        if (cli.contains(key)) {
            *out = cli.value(key);
            return true;
        }
        const OptionDef* def = findOption(key);
        if (def && qEnvironmentVariableIsSet(def->env)) {
            *out = qEnvironmentVariable(def->env);
            return true;
        }
        return false;
    };

    QString data;
    const bool haveData = fromCliOrEnv("data", &data);
    QString config;
    // The default file is looked for only when no config option was given and the data folder came
    // from the command line or the environment. An empty "--config=" counts as given, so it turns
    // the default file off.
    if (!fromCliOrEnv("config", &config) && haveData) {
        const QString candidate = QDir(data).filePath(QStringLiteral("lishu-server.conf"));
        if (QFileInfo::exists(candidate))
            config = candidate;
    }
    std::unique_ptr<QSettings> file;
    if (!config.isEmpty()) {
        // QSettings treats a missing file as an empty one, so a mistyped path would otherwise
        // quietly give defaults.
        if (!QFileInfo::exists(config)) {
            result.error = QStringLiteral("configuration file not found: %1").arg(config);
            return result;
        }
        file = std::make_unique<QSettings>(config, QSettings::IniFormat);
        s.configFile = config;
    }

    // The full order of precedence: command line, environment, file. With false, `out` and
    // therefore the default stay as they were.
    auto value = [&](const char* name, QString* out) {
        if (fromCliOrEnv(name, out))
            return true;
        if (file && file->contains(QLatin1String(name))) {
            *out = file->value(QLatin1String(name)).toString();
            return true;
        }
        return false;
    };

    QString v;
    // Asked again, now with the file: a configuration file named by its option may itself name the
    // data folder.
    if (value("data", &v))
        s.dataDir = v;
    if (s.dataDir.isEmpty()) {
        result.error = QStringLiteral("--data DIR is required");
        return result;
    }
    if (value("pg", &v))
        s.pg = v;

    // Set before the two options are read, since these paths follow from the data folder and a
    // given option must replace them.
    s.tlsCert = QDir(s.dataDir).filePath(QStringLiteral("tls/server.crt"));
    s.tlsKey = QDir(s.dataDir).filePath(QStringLiteral("tls/server.key"));
    if (value("tls-cert", &v)) {
        s.tlsCert = v;
        s.tlsOwnFiles = true;
    }
    if (value("tls-key", &v)) {
        s.tlsKey = v;
        s.tlsOwnFiles = true;
    }
    // Either option alone sets tlsOwnFiles, so both are looked up again here. Otherwise a given
    // certificate would be paired with the default key. The flag also keeps ensureCertificate from
    // making files in their place.
    if (s.tlsOwnFiles && (!value("tls-cert", &v) || !value("tls-key", &v))) {
        result.error =
            QStringLiteral("--tls-cert and --tls-key go together: the office's certificate and its key");
        return result;
    }

    // init ends in this block, so a bad serve setting in a shared file or environment, such as an
    // invalid port, does not stop it.
    if (isInit) {
        if (value("admin-password-file", &v))
            s.adminPasswordFile = v;
        // A blank name counts as not given and keeps the default.
        if (value("account-name", &v) && !v.trimmed().isEmpty())
            s.accountName = v.trimmed();
        if (value("admin-name", &v) && !v.trimmed().isEmpty())
            s.adminName = v.trimmed();
        // Measured after trimming, and in UTF-16 units: a character outside the basic plane counts
        // as two.
        if (s.accountName.size() > 50 || s.adminName.size() > 100) {
            result.error =
                QStringLiteral("the account-set name is limited to 50 and the name to 100 characters");
            return result;
        }
        return result;
    }

    if (value("tls", &v)) {
        // Compared exactly: "On" or "on " is refused instead of being taken for one of the two.
        if (v != QLatin1String("on") && v != QLatin1String("off")) {
            result.error = QStringLiteral("invalid tls setting (on or off): %1").arg(v);
            return result;
        }
        s.tls = v == QLatin1String("on");
    }
    if (value("listen", &v))
        s.listen = v.trimmed();
    // toInt runs only when a source has the option and stores straight into the setting: 1 and
    // 65535 pass, 0 and 65536 are refused. The other plain counts below work the same way.
    if (value("port", &v) && !toInt(v, 1, 65535, s.port)) {
        result.error = QStringLiteral("invalid port: %1").arg(v);
        return result;
    }
    // An empty path means no code, the same as leaving the option out.
    if (value("verify-code-file", &v) && !v.isEmpty()) {
        s.verifyCodeFile = v;
        s.verifyCode = readSecretFile(v, &result.error);
        // The error text is the only sign of a failed read; an empty file is accepted and leaves
        // the code empty.
        if (!result.error.isEmpty())
            return result;
    }
    // Holds a checked number whose setting has another type or unit: a duration or a size in
    // bytes.
    int n = 0;
    if (value("session-timeout", &v)) {
        // At most one week, 604800 seconds.
        if (!toInt(v, 1, 7 * 24 * 3600, n)) {
            result.error = QStringLiteral("invalid session timeout: %1").arg(v);
            return result;
        }
        s.sessionTimeout = std::chrono::seconds(n);
    }
    if (value("login-timeout", &v)) {
        // At most one day, 86400 seconds.
        if (!toInt(v, 1, 24 * 3600, n)) {
            result.error = QStringLiteral("invalid login time-out: %1").arg(v);
            return result;
        }
        s.preLoginTimeout = std::chrono::seconds(n);
    }
    if (value("sessions-per-address", &v) && !toInt(v, 1, 100000, s.sessionsPerAddress)) {
        result.error = QStringLiteral("invalid session count: %1").arg(v);
        return result;
    }
    if (value("password-checks", &v) && !toInt(v, 1, 256, s.passwordChecks)) {
        result.error = QStringLiteral("invalid password check count: %1").arg(v);
        return result;
    }
    if (value("backups-kept", &v) && !toInt(v, 1, 100000, s.backupsKept)) {
        result.error = QStringLiteral("invalid backup count: %1").arg(v);
        return result;
    }
    if (value("log-file", &v))
        s.logFile = v;
    if (value("threads", &v) && !toInt(v, 2, 1024, s.threads)) {
        result.error = QStringLiteral("invalid thread count: %1").arg(v);
        return result;
    }
    if (value("max-request-mib", &v)) {
        if (!toInt(v, 1, 1024, n)) {
            result.error = QStringLiteral("invalid request size: %1").arg(v);
            return result;
        }
        // Widened before multiplying. The limit of 1024 MiB gives 1073741824 bytes, which an int
        // still holds, but 2048 would not fit should the limit be raised.
        s.maxRequestBytes = qint64(n) * 1024 * 1024;
    }
    if (value("io-timeout", &v) && !toInt(v, 1, 3600, s.ioTimeoutSeconds)) {
        result.error = QStringLiteral("invalid time-out: %1").arg(v);
        return result;
    }
    if (value("request-timeout", &v) && !toInt(v, 1, 3600, s.requestReadSeconds)) {
        result.error = QStringLiteral("invalid request time-out: %1").arg(v);
        return result;
    }
    if (value("keep-alive-timeout", &v) && !toInt(v, 1, 3600, s.keepAliveSeconds)) {
        result.error = QStringLiteral("invalid keep-alive time-out: %1").arg(v);
        return result;
    }
    if (value("connections-per-address", &v) && !toInt(v, 1, 100000, s.connectionsPerAddress)) {
        result.error = QStringLiteral("invalid connection count: %1").arg(v);
        return result;
    }
    if (value("max-connections", &v) && !toInt(v, 1, 1000000, s.maxConnections)) {
        result.error = QStringLiteral("invalid connection limit: %1").arg(v);
        return result;
    }
    if (value("proxy-protocol-from", &v)) {
        // A given list replaces the one held so far. Empty parts are skipped, so a doubled or
        // trailing comma does no harm.
        s.proxyProtocolFrom.clear();
        for (const QString& part : v.split(u',', Qt::SkipEmptyParts)) {
            // Parses a literal address and looks up no names, so a host name is refused as
            // invalid.
            const QHostAddress address(part.trimmed());
            if (address.isNull()) {
                result.error = QStringLiteral("invalid load balancer address: %1").arg(part.trimmed());
                return result;
            }
            // Stored in Qt's own spelling, so that different ways to write one IPv6 address end as
            // the same text.
            s.proxyProtocolFrom.append(address.toString());
        }
    }
    return result;
}

// Lists the options in table order, so a new row shows up without a change here; the usage lines
// above them are written by hand.
QString helpText()
{
    QString out = QStringLiteral(
        "lishu-server: the application server of the lishu fee-receipt system.\n"
        "\n"
        "Usage:\n"
        "  lishu-server init  --data DIR [--pg CONNINFO] [--admin-password-file F] [--account-name NAME] "
        "[--admin-name NAME]\n"
        "      Creates the catalogue of account sets, a first account set and its administrator\n"
        "      (role 管理员, staff code 0001).\n"
        "  lishu-server serve --data DIR [--listen 127.0.0.1] [--port 8016] [--pg CONNINFO] "
        "[--verify-code-file F] ...\n"
        "      Serves the clients (HTTP, POST /rpc/<Method>) until SIGTERM or SIGINT.\n"
        "  lishu-server --help\n"
        "\n"
        "Each setting comes from the command line, else from its environment variable, else from the\n"
        "configuration file (key = option name, e.g. \"port=8016\"), else its default.\n"
        "\n"
        "Options:\n");
    for (const OptionDef& o : kOptions) {
        const QString use = o.init && o.serve ? QStringLiteral("init, serve")
                                              : (o.init ? QStringLiteral("init") : QStringLiteral("serve"));
        // The help text is read as UTF-8 because some rows hold Chinese; the other columns are
        // plain ASCII. One arg() call fills all five places, so a "%" in a help text is not taken
        // for a place.
        out += QStringLiteral("  --%1 %2   [%3; environment %4]\n      %5\n")
                   .arg(QLatin1String(o.name), QLatin1String(o.value), use, QLatin1String(o.env),
                        QString::fromUtf8(o.help));
    }
    out += QStringLiteral("\nSee docs/server.md for running a server for an office.\n");
    return out;
}

} // namespace server
