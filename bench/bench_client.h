#pragma once
// What the benchmarks that talk to the server share: a client of the wire
// as the desktop client's proxy calls it, an account set made as
// `lishu-server init` makes one, and a few timing helpers.

#include "bench_pg.h"
#include "protocol/compression.h"
#include "protocol/wire.h"
#include "server/methods/call.h"
#include "server/session/passwords.h"
#include "server/store/db.h"
#include "server/store/store.h"
#include "server/transport/http_server.h"
#include "server/transport/tls.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <httplib.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bench {

inline const QString kPassword = QStringLiteral("bench");
inline const QString kSession = QStringLiteral("20260609_120000000_0123456789ABCDEF0");

inline double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline QString sessionId(int n)
{
    return kSession.left(kSession.size() - 3) + QStringLiteral("%1").arg(n, 3, 10, QChar('0'));
}

template <typename F> double timeMs(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

// Calls per second from `clients` threads over `seconds` (after half a
// second of warming up): each runs `client(c, more)`, which makes a call
// each time more() says to go on.
inline double callsPerSecond(int clients, int seconds,
                             const std::function<void(int c, const std::function<bool()>& more)>& client)
{
    std::atomic<long> done{0};
    std::atomic<bool> running{true};
    std::vector<std::thread> workers;
    for (int c = 0; c < clients; ++c)
        workers.emplace_back([&, c] {
            bool first = true;
            client(c, [&] {
                if (!first)
                    ++done;
                first = false;
                return running.load();
            });
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long before = done;
    QElapsedTimer t;
    t.start();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long calls = done - before;
    const double elapsed = t.elapsed() / 1000.0;
    running = false;
    for (auto& w : workers)
        w.join();
    return calls / elapsed;
}

inline int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The catalogue and account set 1 with the administrator 管理员, whose
// password is kPassword, as `lishu-server init` leaves them.
inline void initAccountSet(store::Store& setup)
{
    setup.createCatalogue();
    setup.createAccountSet(QStringLiteral("基准帐套"));
    const QVariant hash = server::passwords::hashForStorage(kPassword);
    setup.write(1, [&](const QSqlDatabase& db) {
        store::exec(db,
                    "INSERT INTO aa_staff (tablecode, name, type, loginflag, pwdhash) VALUES ('0001', "
                    "'管理员', '管理员', ?, ?)",
                    {true, hash});
    });
}

// One client of the wire, as the desktop client's proxy would call.
class BenchClient
{
public:
    // `tls`: HTTPS, as an office's server serves by default (the server's
    // certificate is the bench's own and not checked).
    BenchClient(int port, QString sessionId, bool tls = false)
        : m_http((tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port)),
          m_session(std::move(sessionId))
    {
        m_http.enable_server_certificate_verification(false);
        m_http.set_keep_alive(true);
        m_http.set_tcp_nodelay(true);
        m_http.set_read_timeout(300, 0);
        m_http.set_decompress(false); // inflated in post(), as the client does
    }

    QJsonObject call(const char* method, const QJsonArray& args)
    {
        const QJsonObject reply = QJsonDocument::fromJson(post(method, args)).object();
        if (reply.contains("error"))
            std::fprintf(stderr, "%s: %s\n", method, qPrintable(reply.value("error").toString()));
        return reply;
    }

    // The reply's bytes, inflated: for the calls that read them as the
    // client reads a data set.
    QByteArray post(const char* method, const QJsonArray& args)
    {
        httplib::Headers headers{{protocol::HeaderSession, m_session.toStdString()},
                                 {protocol::HeaderMachine, "PC@bench"},
                                 {"Accept-Encoding", "gzip"}};
        if (!m_token.empty())
            headers.emplace(protocol::HeaderToken, m_token);
        // A write goes under a key of its own, as the client sends it, so
        // that its cost includes the record the server keeps of it.
        if (protocol::isWriteMethod(QString::fromLatin1(method))) {
            quint32 words[4];
            QRandomGenerator::global()->fillRange(words);
            headers.emplace(
                protocol::HeaderRequestKey,
                '"' + QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex().toStdString() +
                    '"');
        }
        const std::string body = QJsonDocument(args).toJson(QJsonDocument::Compact).toStdString();
        auto res = m_http.Post((std::string("/rpc/") + method).c_str(), headers, body, "application/json");
        if (!res) {
            std::fprintf(stderr, "%s: transport error\n", method);
            return {};
        }
        if (res->has_header(protocol::HeaderToken))
            m_token = res->get_header_value(protocol::HeaderToken);
        if (res->get_header_value("Content-Encoding") != "gzip")
            return QByteArray::fromStdString(res->body);
        std::optional<QByteArray> inflated = protocol::gunzip(res->body);
        if (!inflated)
            std::fprintf(stderr, "%s: the reply does not inflate\n", method);
        return inflated ? std::move(*inflated) : QByteArray();
    }

    // A read whose reply is a data set, taken as the client's proxy takes
    // it: straight from the reply's bytes, without a JSON document.
    int readRows(const char* method, const QStringList& array)
    {
        const QByteArray reply = post(method, QJsonArray{protocol::stringArray(array)});
        protocol::DataSetPayload rows;
        if (!protocol::decodeDataSetReply(reply, rows)) {
            std::fprintf(stderr, "%s: %s\n", method, reply.left(200).constData());
            return -1;
        }
        return int(rows.rows.size());
    }

    QJsonObject callArray(const char* method, const QStringList& array)
    {
        return call(method, QJsonArray{protocol::stringArray(array)});
    }

    // Goes on with the session `other` logged in (a call landing on
    // another server of the same database).
    void shareSession(const BenchClient& other)
    {
        m_session = other.m_session;
        m_token = other.m_token;
    }

    bool login()
    {
        call("XT_CheckSrvState", QJsonArray{""});
        call("XT_LoginAccout", QJsonArray{1});
        const QJsonObject r = callArray("XT_LoginUser", {"1", "1", "1", kPassword, "1", m_session});
        return r.value("result").toArray().at(0).toString() == QLatin1String("0");
    }

private:
    httplib::Client m_http;
    QString m_session;
    std::string m_token;
};

// The server in this process on a free loopback port, over a fresh account
// set: SQLite under a temporary folder, or with `pgAdmin` a scratch
// PostgreSQL database named after `prefix`. `fill` writes the generated
// rows before the server starts; the destructor stops the server and drops
// the scratch database.
class InProcessServer
{
public:
    // `tls`: serve HTTPS with a self-signed certificate of its own.
    InProcessServer(const QString& pgAdmin, const QString& prefix, int threads,
                    const std::function<void(store::Store&)>& fill, bool tls = false)
        : m_tls(tls)
    {
        server::ServerSettings settings;
        settings.dataDir = m_dir.path();
        settings.threads = threads;
        store::Store::Options storeOptions;
        storeOptions.dataDir = m_dir.path();
        if (!pgAdmin.isEmpty()) {
            m_scratch.emplace(pgAdmin, prefix);
            storeOptions.pg = m_scratch->connInfo();
            settings.pg = QStringLiteral("bench");
        }
        {
            store::Store setup(storeOptions);
            initAccountSet(setup);
            fill(setup);
        }
        serve(settings, storeOptions);
    }

    // A second server on the database of `first` (PostgreSQL only), with a
    // data folder of its own.
    InProcessServer(const InProcessServer& first, int threads)
    {
        server::ServerSettings settings;
        settings.dataDir = m_dir.path();
        settings.threads = threads;
        settings.pg = QStringLiteral("bench");
        store::Store::Options storeOptions = first.m_storeOptions;
        storeOptions.dataDir = m_dir.path();
        serve(settings, storeOptions);
    }

    ~InProcessServer()
    {
        m_http->stop();
        m_thread.join();
        m_http.reset();
        if (m_tlsContext)
            server::tls::freeContext(m_tlsContext);
        m_services.reset();
        if (m_scratch)
            m_scratch->drop();
    }

    InProcessServer(const InProcessServer&) = delete;
    InProcessServer& operator=(const InProcessServer&) = delete;

    int port() const { return m_port; }
    server::Services& services() { return *m_services; }

private:
    void serve(const server::ServerSettings& settings, const store::Store::Options& storeOptions)
    {
        m_storeOptions = storeOptions;
        m_services = std::make_unique<server::Services>(settings, storeOptions);
        m_services->store.prepareAccountSet(1);
        if (m_tls) {
            const QString cert = m_dir.filePath(QStringLiteral("server.crt"));
            const QString key = m_dir.filePath(QStringLiteral("server.key"));
            QString error;
            if (!server::tls::makeSelfSigned(cert, key, QStringLiteral("bench"), &error) ||
                !(m_tlsContext = server::tls::serverContext(cert, key, &error)))
                throw std::runtime_error("TLS: " + error.toStdString());
        }
        m_http = std::make_unique<server::HttpServer>(*m_services, m_tlsContext);
        m_port = freePort();
        if (!m_http->bind("127.0.0.1", m_port))
            throw std::runtime_error("cannot bind");
        m_thread = std::thread([this] { m_http->run(); });
    }

    QTemporaryDir m_dir;
    bool m_tls = false;
    SSL_CTX* m_tlsContext = nullptr;
    store::Store::Options m_storeOptions;
    std::optional<ScratchPgDatabase> m_scratch;
    std::unique_ptr<server::Services> m_services;
    std::unique_ptr<server::HttpServer> m_http;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace bench
