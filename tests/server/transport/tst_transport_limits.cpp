// What anyone who reaches the port can try without a password, against a
// real server: compressed and oversized bodies, requests that arrive slowly
// or never, floods of connections and sessions, password and verification
// code guessing. The server must refuse each at once or within its request
// deadline, keep its memory bounded, and keep serving the office's own
// clients (other addresses) throughout.
//
// Hostile clients connect from other loopback addresses (127.0.0.x) than
// the office's client (127.0.0.1), the way another machine would.

#include "raw_connection.h"
#include "support/rpc_client.h"
#include "support/test_server.h"

#include <QFile>
#include <QJsonDocument>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

using testsupport::RpcClient;
using testsupport::RpcReply;
using testsupport::TestServer;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRequestTimeout = 2; // --request-timeout of the test server
constexpr int kIoTimeout = 60;     // --io-timeout: the old wait a slow client could cause
constexpr int kPerAddress = 8;
constexpr int kSessionsPerAddress = 12;
const QString kCode = QStringLiteral("办公室-7731");

QByteArray requestHead(const QByteArray& method, const QString& session, qint64 length,
                       const QByteArray& extra = QByteArray())
{
    return "POST /rpc/" + method + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
           protocol::HeaderSession + ": " + session.toLatin1() +
           "\r\nContent-Length: " + QByteArray::number(length) + "\r\n" + extra + "\r\n";
}

// One call from `from` on its own connection; the token travels both ways.
struct RawCall
{
    QJsonObject body;
    QByteArray token;
    bool answered = false;
};
RawCall rawCall(const char* from, quint16 port, const QString& session, const QByteArray& token,
                const QByteArray& method, const QJsonArray& args)
{
    RawCall out;
    Raw raw(from, port);
    if (!raw.ok())
        return out;
    const QByteArray body = QJsonDocument(args).toJson(QJsonDocument::Compact);
    const QByteArray extra =
        token.isEmpty() ? QByteArray() : QByteArray(protocol::HeaderToken) + ": " + token + "\r\n";
    raw.send(requestHead(method, session, body.size(), extra) + body);
    raw.readUntilClosed(120000);
    out.body = QJsonDocument::fromJson(raw.body()).object();
    out.token = raw.header(protocol::HeaderToken);
    out.answered = !out.body.isEmpty();
    return out;
}

QString resultAt(const QJsonObject& reply, int i)
{
    return reply.value(QStringLiteral("result")).toArray().at(i).toString();
}

// A logged-in session of the administrator, made from `from` by hand.
struct RawSession
{
    QString id = RpcClient::newSessionId();
    QByteArray token;
};

qint64 peakMemoryKiB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QByteArray gzipOfZeros(qint64 size)
{
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1024 * 1024, '\0');
    QByteArray out;
    char buffer[65536];
    for (qint64 done = 0; done < size; done += zeros.size()) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        zs.avail_in = uInt(zeros.size());
        const int flush = done + zeros.size() >= size ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buffer);
            zs.avail_out = sizeof buffer;
            deflate(&zs, flush);
            out.append(buffer, int(sizeof buffer - zs.avail_out));
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    return out;
}

} // namespace

class TestTransportLimits : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_server.reset(); }

    void hostileRequests_data();
    void hostileRequests();
    void slowConnectionsLeaveOfficeClientsServed();
    void sessionFlood();
    void parallelWrongLoginsBounded();
    void verificationCodeGuessing();
    void wrongPasswordsSlowTheirAddressOnly();

private:
    // The office's client: logs in and saves a row; "" when it worked.
    QString officeWork(RpcClient& client, int n);
    QString officeLogin(RpcClient& client);

    QTemporaryDir m_codeDir;
    std::unique_ptr<TestServer> m_server;
    quint16 m_port = 0;
};

void TestTransportLimits::initTestCase()
{
    QVERIFY(m_codeDir.isValid());
    const QString codeFile = m_codeDir.filePath(QStringLiteral("verify-code"));
    QFile f(codeFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kCode.toUtf8() + '\n');
    f.close();

    TestServer::Options o;
    o.store = TestServer::Options::Store::SQLite;
    o.tls = false; // the hostile clients send raw bytes
    o.serveArgs =
        QStringList{"--max-request-mib", "1",  "--threads",          "16",    "--password-checks", "2",
                    "--login-timeout",   "60", "--verify-code-file", codeFile}
        << "--io-timeout" << QString::number(kIoTimeout) << "--request-timeout"
        << QString::number(kRequestTimeout) << "--connections-per-address" << QString::number(kPerAddress)
        << "--sessions-per-address" << QString::number(kSessionsPerAddress);
    m_server = std::make_unique<TestServer>(o);
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    m_port = m_server->port();
}

QString TestTransportLimits::officeLogin(RpcClient& client)
{
    return client.login(m_server->accountSetId(), m_server->adminStaffId(), m_server->adminPassword(), kCode);
}

QString TestTransportLimits::officeWork(RpcClient& client, int n)
{
    const QString why = officeLogin(client);
    if (!why.isEmpty())
        return why;
    const RpcReply r = client.callArray("AA_Insert1", {"aa_remark", "name,namecode,defaultflag",
                                                       QStringLiteral("'办公室备注%1','BG%1',0").arg(n),
                                                       "remarkid<0", "备注", "remarkid"});
    if (r.isError() || !r.at(0).isEmpty())
        return QStringLiteral("save: ") + r.describe();
    return QString();
}

void TestTransportLimits::hostileRequests_data()
{
    QTest::addColumn<QByteArray>("first");   // sent at once
    QTest::addColumn<QByteArray>("trickle"); // then one byte every 400 ms ("" = nothing more)
    QTest::addColumn<QString>("message");    // the refusal expected ("" = closed within the deadline)

    const QString session = RpcClient::newSessionId();
    const QByteArray bomb = gzipOfZeros(qint64(512) * 1024 * 1024); // 0.5 GiB inflated
    QVERIFY(bomb.size() < 1024 * 1024);
    QTest::newRow("gzip bomb") << requestHead("EchoString", session, bomb.size(),
                                              "Content-Encoding: gzip\r\n") +
                                      bomb
                               << QByteArray() << QStringLiteral("请求格式错误！");
    QByteArray deflated(64, '\0');
    uLongf size = uLongf(deflated.size());
    const QByteArray json("[\"x\"]");
    compress(reinterpret_cast<Bytef*>(deflated.data()), &size,
             reinterpret_cast<const Bytef*>(json.constData()), uLong(json.size()));
    deflated.resize(int(size));
    QTest::newRow("deflate") << requestHead("EchoString", session, deflated.size(),
                                            "Content-Encoding: deflate\r\n") +
                                    deflated
                             << QByteArray() << QStringLiteral("请求格式错误！");
    // Refused on its declared length, before any of it is read: a body
    // that merely stalled would be refused as malformed instead.
    QTest::newRow("oversized declared length") << requestHead("EchoString", session, 2000000000) + "[\""
                                               << QByteArray() << QStringLiteral("请求数据过大！");
    QTest::newRow("two lengths") << requestHead("EchoString", session, 5, "Content-Length: 2000000\r\n") +
                                        "[\"\"]"
                                 << QByteArray() << QStringLiteral("请求格式错误！");
    QTest::newRow("length with a sign")
        << QByteArray("POST /rpc/EchoString HTTP/1.1\r\nHost: x\r\nContent-Length: +5\r\n\r\n[\"\"]")
        << QByteArray() << QStringLiteral("请求格式错误！");
    QTest::newRow("slow headers") << QByteArray("POST /rpc/EchoString HTTP/1.1\r\nHost: x\r\n")
                                  << QByteArray() << QString();
    QTest::newRow("slow body") << requestHead("EchoString", session, 100) + "[\"" << QByteArray()
                               << QString();
    QTest::newRow("trickled headers") << QByteArray("POST /rpc/EchoString HTTP/1.1\r\n")
                                      << QByteArray("X-Padding: ").append(QByteArray(200, 'a')) << QString();
    QTest::newRow("trickled body") << requestHead("EchoString", session, 300) + "[\"" << QByteArray(290, 'b')
                                   << QString();
}

void TestTransportLimits::hostileRequests()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, trickle);
    QFETCH(QString, message);
    const qint64 before = peakMemoryKiB(m_server->processId());

    Raw raw("127.0.0.2", m_port);
    QVERIFY(raw.ok());
    const Clock::time_point start = Clock::now();
    raw.send(first);
    bool closed = false;
    for (int i = 0; i < trickle.size() && !closed; ++i) {
        closed = raw.readUntilClosed(400);
        if (!closed && !raw.send(trickle.mid(i, 1)))
            closed = true;
    }
    // Well before the old read time-out: the request deadline ends it.
    if (!closed)
        closed = raw.readUntilClosed(kIoTimeout * 1000 / 2);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    QVERIFY2(closed, qPrintable(QStringLiteral("still open after %1 ms").arg(elapsed)));
    QVERIFY2(elapsed < kIoTimeout * 1000 / 2, qPrintable(QString::number(elapsed)));
    const QJsonObject answer = QJsonDocument::fromJson(raw.body()).object();
    if (!message.isEmpty()) {
        QCOMPARE(answer.value("kind").toString(), QStringLiteral("bad_request"));
        QCOMPARE(answer.value("error").toString(), message);
    } else if (!answer.isEmpty()) {
        QCOMPARE(answer.value("kind").toString(), QStringLiteral("bad_request"));
    }

    // Nothing was inflated or held: the server's peak memory did not grow
    // by anything near the body's inflated size.
    const qint64 after = peakMemoryKiB(m_server->processId());
    QVERIFY(before > 0);
    QVERIFY2(after - before < 100 * 1024, qPrintable(QStringLiteral("%1 -> %2 KiB").arg(before).arg(after)));

    RpcClient office(m_port);
    QCOMPARE(office.checkState(kCode), QString());
}

void TestTransportLimits::slowConnectionsLeaveOfficeClientsServed()
{
    // The same work without any hostile connection, for the margin.
    RpcClient warm(m_port);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(officeWork(warm, 0), QString());
    const qint64 baseline = timer.elapsed();

    // 100 connections from one other machine that send their headers and
    // hold back the body.
    std::vector<std::unique_ptr<Raw>> slow;
    for (int i = 0; i < 100; ++i) {
        slow.push_back(std::make_unique<Raw>("127.0.0.3", m_port));
        if (slow.back()->ok())
            slow.back()->send(requestHead("EchoString", RpcClient::newSessionId(), 1000) + "[");
    }
    RpcClient office(m_port);
    timer.restart();
    QCOMPARE(officeWork(office, 1), QString());
    const qint64 during = timer.elapsed();
    QVERIFY2(
        during < 1000 + 3 * baseline,
        qPrintable(QStringLiteral("%1 ms with slow connections, %2 ms without").arg(during).arg(baseline)));

    // Beyond the per-address cap the connections were closed at once.
    int closedAtOnce = 0;
    for (auto& r : slow)
        closedAtOnce += r->readUntilClosed(10) ? 1 : 0;
    QVERIFY2(closedAtOnce >= 100 - kPerAddress - 1, qPrintable(QString::number(closedAtOnce)));
}

void TestTransportLimits::sessionFlood()
{
    // One address may hold only so many sessions that never log in.
    int accepted = 0;
    QString refusal;
    for (int i = 0; i < kSessionsPerAddress + 5; ++i) {
        const RawCall r = rawCall("127.0.0.4", m_port, RpcClient::newSessionId(), QByteArray(),
                                  "XT_CheckSrvState", QJsonArray{kCode});
        QVERIFY(r.answered);
        if (!r.token.isEmpty())
            ++accepted;
        else
            refusal = resultAt(r.body, 0) + r.body.value("error").toString();
    }
    QCOMPARE(accepted, kSessionsPerAddress);
    QVERIFY2(refusal.contains(QStringLiteral("连接过多")), qPrintable(refusal));

    // Other machines are not affected.
    RpcClient office(m_port);
    QCOMPARE(office.checkState(kCode), QString());

    // Sessions that never log in run out after the login time-out (60 s
    // here: long enough for the queued password checks below to reach
    // their sessions on a busy machine), which frees the address again.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(150);
    bool freed = false;
    while (!freed && Clock::now() < end) {
        QTest::qWait(500);
        freed = !rawCall("127.0.0.4", m_port, RpcClient::newSessionId(), QByteArray(), "XT_CheckSrvState",
                         QJsonArray{kCode})
                     .token.isEmpty();
    }
    QVERIFY(freed);
}

void TestTransportLimits::parallelWrongLoginsBounded()
{
    // 32 wrong passwords at the same time, each from its own address and
    // session: the checks queue (2 at once here) instead of each taking its
    // 64 MiB together.
    struct Prepared
    {
        QByteArray from;
        QString id;
        QByteArray token;
    };
    std::vector<Prepared> sessions;
    for (int i = 0; i < 32; ++i) {
        Prepared p{QByteArray("127.0.1.") + QByteArray::number(i + 1), RpcClient::newSessionId(), {}};
        const RawCall state =
            rawCall(p.from.constData(), m_port, p.id, QByteArray(), "XT_CheckSrvState", QJsonArray{kCode});
        QCOMPARE(resultAt(state.body, 1), QStringLiteral("1"));
        p.token = state.token;
        QVERIFY(rawCall(p.from.constData(), m_port, p.id, p.token, "XT_LoginAccout", QJsonArray{1}).answered);
        sessions.push_back(p);
    }
    std::vector<QString> answers(sessions.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < sessions.size(); ++i)
        threads.emplace_back([&, i] {
            const Prepared& p = sessions[i];
            const RawCall r =
                rawCall(p.from.constData(), m_port, p.id, p.token, "XT_LoginUser",
                        QJsonArray{protocol::stringArray({"1", "1", "1", "falsch", "1", p.id})});
            answers[i] = QString::fromUtf8(QJsonDocument(r.body).toJson(QJsonDocument::Compact));
        });
    for (std::thread& t : threads)
        t.join();
    for (const QString& a : answers)
        QVERIFY2(a.contains(QStringLiteral("密码错误，请重新输入！")), qPrintable(a));
    // Unbounded, 32 checks took about 2 GiB; queued, a few times 64 MiB.
    const qint64 peak = peakMemoryKiB(m_server->processId());
    QVERIFY2(peak < 600 * 1024, qPrintable(QStringLiteral("%1 KiB").arg(peak)));
}

void TestTransportLimits::verificationCodeGuessing()
{
    // Ten wrong codes are checked; then each further guess waits, and a
    // guess within the wait is refused unchecked, even the right code.
    const Clock::time_point start = Clock::now();
    int refused = 0;
    RawSession s; // one session guessing, as the connection dialog would
    for (int i = 0; i < 16; ++i) {
        const RawCall r = rawCall("127.0.0.5", m_port, s.id, s.token, "XT_CheckSrvState",
                                  QJsonArray{QStringLiteral("guess-%1").arg(i)});
        QVERIFY(r.answered);
        if (s.token.isEmpty())
            s.token = r.token;
        refused += resultAt(r.body, 1) == QStringLiteral("0") ? 1 : 0;
    }
    QCOMPARE(refused, 16);
    const RawCall right = rawCall("127.0.0.5", m_port, s.id, s.token, "XT_CheckSrvState", QJsonArray{kCode});
    const QString log = m_server->serverOutput();
    const int unchecked = int(log.count(QStringLiteral("verification code refused unchecked")));
    // Eleven checked guesses (ten free, the eleventh starts a 5 s wait);
    // all that came within the wait were not checked.
    if (Clock::now() - start < std::chrono::seconds(5)) {
        QCOMPARE(unchecked, 6); // the five last guesses and the right code
        QCOMPARE(resultAt(right.body, 1), QStringLiteral("0"));
    } else {
        QVERIFY2(unchecked >= 1, qPrintable(log.right(3000)));
    }
    QVERIFY(log.contains(QStringLiteral("peer=127.0.0.5")));

    // The office's own machine is not slowed.
    RpcClient office(m_port);
    QCOMPARE(office.checkState(kCode), QString());
}

void TestTransportLimits::wrongPasswordsSlowTheirAddressOnly()
{
    // Someone at another machine guesses the administrator's password.
    const char* attacker = "127.0.0.6";
    RawSession s;
    const RawCall state =
        rawCall(attacker, m_port, s.id, QByteArray(), "XT_CheckSrvState", QJsonArray{kCode});
    s.token = state.token;
    QVERIFY(!s.token.isEmpty());
    QVERIFY(rawCall(attacker, m_port, s.id, s.token, "XT_LoginAccout", QJsonArray{1}).answered);
    auto attempt = [&](const QString& password) {
        return resultAt(rawCall(attacker, m_port, s.id, s.token, "XT_LoginUser",
                                QJsonArray{protocol::stringArray({"1", "1", "1", password, "1", s.id})})
                            .body,
                        1);
    };
    QStringList answers;
    for (int i = 0; i < 6; ++i)
        answers << attempt(QStringLiteral("guess-%1").arg(i));
    // Three free failures, a fourth that starts the wait, then refusals.
    QCOMPARE(answers.count(QStringLiteral("密码错误，请重新输入！")), 4);
    QVERIFY2(answers.last().startsWith(QStringLiteral("密码错误次数过多，请")),
             qPrintable(answers.join('|')));
    // Within the wait even the right password is not checked.
    QVERIFY(attempt(m_server->adminPassword()).startsWith(QStringLiteral("密码错误次数过多")));

    // The administrator at his own desk logs in at once.
    RpcClient admin(m_port);
    QCOMPARE(officeLogin(admin), QString());
    const QString log = m_server->serverOutput();
    QVERIFY(log.contains(QStringLiteral("peer=127.0.0.6")));
    QVERIFY(log.contains(QStringLiteral("peer=127.0.0.1")));
}

QTEST_GUILESS_MAIN(TestTransportLimits)
#include "tst_transport_limits.moc"
