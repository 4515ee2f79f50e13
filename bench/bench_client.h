#pragma once
// What the benchmarks that talk to the server share: a client of the wire
// as the desktop client's proxy calls it, an account set made as
// `lishu-server init` makes one, and a few timing helpers.

#include "protocol/wire.h"
#include "server/session/passwords.h"
#include "server/store/db.h"
#include "server/store/store.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <algorithm>
#include <cstdio>
#include <httplib.h>
#include <string>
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
    BenchClient(int port, QString sessionId) : m_http("127.0.0.1", port), m_session(std::move(sessionId))
    {
        m_http.set_keep_alive(true);
        m_http.set_tcp_nodelay(true);
        m_http.set_read_timeout(300, 0);
    }

    QJsonObject call(const char* method, const QJsonArray& args)
    {
        httplib::Headers headers{{protocol::HeaderSession, m_session.toStdString()},
                                 {protocol::HeaderMachine, "PC@bench"},
                                 {"Accept-Encoding", "gzip"}};
        if (!m_token.empty())
            headers.emplace(protocol::HeaderToken, m_token);
        const std::string body = QJsonDocument(args).toJson(QJsonDocument::Compact).toStdString();
        auto res = m_http.Post((std::string("/rpc/") + method).c_str(), headers, body, "application/json");
        if (!res) {
            std::fprintf(stderr, "%s: transport error\n", method);
            return {};
        }
        if (res->has_header(protocol::HeaderToken))
            m_token = res->get_header_value(protocol::HeaderToken);
        const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
        if (reply.contains("error"))
            std::fprintf(stderr, "%s: %s\n", method, qPrintable(reply.value("error").toString()));
        return reply;
    }

    QJsonObject callArray(const char* method, const QStringList& array)
    {
        return call(method, QJsonArray{protocol::stringArray(array)});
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

} // namespace bench
