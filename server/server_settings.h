#pragma once
// The server's settings. Each is taken from the command line, else from the
// environment (LISHU_<NAME>), else from the configuration file (key = the
// option name), else the default. The configuration file is --config, else
// LISHU_CONFIG, else "lishu-server.conf" in the data folder when present.

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace server {

struct ServerSettings
{
    QString dataDir;
    QString pg; // libpq connection string; empty = SQLite under dataDir
    QString configFile;
    // TLS: the certificate (chain) and key. By default a self-signed pair
    // in DIR/tls that init (or the first serve) makes; `tlsOwnFiles` when
    // the office names its own files, which are then never made. Plain HTTP
    // only when `tls` is switched off.
    QString tlsCert;
    QString tlsKey;
    bool tlsOwnFiles = false;
    bool tls = true;

    // serve
    QString listen = QStringLiteral("127.0.0.1");
    int port = 8016;
    QString verifyCodeFile;
    QString verifyCode; // read from verifyCodeFile; empty by default
    std::chrono::seconds sessionTimeout{1800};
    std::chrono::seconds preLoginTimeout{300};
    int sessionsPerAddress = 64;
    int passwordChecks = 4;
    int backupsKept = 30;
    QString logFile;
    int threads = 32;
    qint64 maxRequestBytes = 16 * 1024 * 1024;
    int ioTimeoutSeconds = 60;
    int requestReadSeconds = 10;
    // How long an idle kept-alive connection stays open; the server states it
    // in every reply's Keep-Alive header so that clients never reuse one it
    // has closed. A waiting connection holds no thread, so clients keep
    // theirs for a whole session of work.
    int keepAliveSeconds = 60;
    int connectionsPerAddress = 16;
    // Open connections in all; beyond it new ones are closed at once.
    int maxConnections = 10000;
    // Load balancers (HAProxy in mode tcp) that send a PROXY header with the
    // client's address: required from these addresses, refused from others.
    QStringList proxyProtocolFrom;

    // init
    QString adminPasswordFile;
    QString accountName = QStringLiteral("默认帐套");
    QString adminName = QStringLiteral("管理员");
};

struct SettingsResult
{
    ServerSettings settings;
    QString error; // non-empty: the command line or a setting is invalid
};

// Parses `args` (without the program name and the command word).
SettingsResult parseSettings(const QString& command, const QStringList& args);

// The text of `lishu-server --help`.
QString helpText();

} // namespace server
