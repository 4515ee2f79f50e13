// A write lands once, whatever happens to its reply: each kind of write the
// windows send goes through the client's own connection over HTTPS to a
// real server that loses the reply (killed right after the commit, then
// started again later or while the client still tries), or that is down
// before the request leaves. Every write ends stored exactly once, and the
// client is told the truth: the write's own answer, "outcome unknown" only
// while no answer can come, and "nothing was sent" when nothing was.

#include "client/common/globals.h"
#include "client/connection/server_connection.h"
#include "client/connection/server_error.h"
#include "client/connection/write_action.h"
#include "client/connection/write_notice.h"
#include "server/bill_requests.h"
#include "support/pg_cluster_admin.h"

#include <QDateTime>
#include <QJsonArray>
#include <QScopeGuard>
#include <QtTest>
#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace billtest;
using connection::ServerCallError;
using connection::ServerConnection;

namespace {

QJsonArray arrays(const QList<QStringList>& lists)
{
    QJsonArray a;
    for (const QStringList& l : lists)
        a.append(protocol::stringArray(l));
    return a;
}

// One write of a window: its method and arguments, and the table whose rows
// it adds or the count of what it changes.
struct Write
{
    QString method;
    QJsonArray args;
};

struct WriteKind
{
    // The writes of one operator action (a batch: one call per row), after
    // what they need was stored through `admin`.
    std::function<QList<Write>(RpcClient& admin, qint64 operatorId, int serial)> writes;
    // How many of what the action makes are stored.
    std::function<qint64(store::Store& db, int serial)> stored;
    qint64 expected = 1;
};

qint64 count(store::Store& db, const QString& sql, const QVariantList& params = {})
{
    return scalar(db, sql, params).toLongLong();
}

} // namespace

class TestWriteOnce : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void initTestCase();
    void cleanupTestCase();

    void landsOnce_data();
    void landsOnce();
    void laterActionIsCarriedOut();
    void keptWriteSettledOnlyWhereAndWhileItCan();
    void handedOverWriteIsSettledAndTold();
    void settledWriteGivesOneNotice_data();
    void settledWriteGivesOneNotice();
    void printCallsKeptOnlyWhenTheyCount_data();
    void printCallsKeptOnlyWhenTheyCount();
    void resendWhileTheDatabaseIsAwayKeepsTheWrite();

private:
    enum class Failure
    {
        KilledAfterCommit,  // no answer within the call: outcome unknown; the operator tries again
        RestartedMeanwhile, // the server is back while the call still tries
        DownBeforeSending,  // nothing ever left the client
    };

    // A connection logged in as the administrator.
    void connect(ServerConnection& conn);
    void restart(const QByteArray& failpoint);
    // Sends `w` as `action`'s to a server that dies right after its commit:
    // the write is stored, its answer lost, the action keeps it. The server
    // stays down.
    void loseReply(ServerConnection& conn, const Write& w, connection::WriteAction& action,
                   const QByteArray& failpoint = "write-after-commit");
    // The call of one write as `action`'s; on failure the ServerCallError in *error.
    QJsonValue send(ServerConnection& conn, const Write& w, std::optional<ServerCallError>* error,
                    connection::WriteAction& action);
    const QHash<QString, WriteKind>& kinds();

    Servers m_servers;
    int m_serial = 0;
};

void TestWriteOnce::initTestCase()
{
    qunsetenv("LISHU_FAILPOINT");
}

void TestWriteOnce::cleanupTestCase()
{
    qunsetenv("LISHU_FAILPOINT");
    m_servers.stopAll();
}

void TestWriteOnce::connect(ServerConnection& conn)
{
    TestServer& s = m_servers.server();
    conn.setHostName(s.host());
    conn.setPort(s.port());
    conn.setPlainHttp(!s.usesTls());
    conn.setPinnedFingerprint(s.certificateFingerprint());
    conn.setUserName(RpcClient::newSessionId());
    conn.setPassword(QStringLiteral("PC测试机"));
    conn.Open();
    conn.call(QStringLiteral("XT_CheckSrvState"), QJsonArray{QString()});
    conn.call(QStringLiteral("XT_LoginAccout"), QJsonArray{s.accountSetId()});
    const QString id = QString::number(s.adminStaffId());
    conn.call(QStringLiteral("XT_LoginUser"),
              arrays({{"1", id, id, s.adminPassword(), QString::number(s.accountSetId()), conn.UserName()}}));
}

void TestWriteOnce::restart(const QByteArray& failpoint)
{
    if (failpoint.isEmpty())
        qunsetenv("LISHU_FAILPOINT");
    else
        qputenv("LISHU_FAILPOINT", failpoint);
    TestServer& s = m_servers.server();
    QVERIFY2(s.restart(), qPrintable(s.errorString() + s.serverOutput()));
}

QJsonValue TestWriteOnce::send(ServerConnection& conn, const Write& w, std::optional<ServerCallError>* error,
                               connection::WriteAction& action)
{
    try {
        const connection::WriteScope scope(action);
        return conn.call(w.method, w.args);
    } catch (const ServerCallError& e) {
        error->emplace(e);
    }
    return QJsonValue();
}

void TestWriteOnce::loseReply(ServerConnection& conn, const Write& w, connection::WriteAction& action,
                              const QByteArray& failpoint)
{
    conn.setResendWindowMs(1500);
    restart(failpoint);
    std::optional<ServerCallError> error;
    send(conn, w, &error, action);
    QVERIFY2(error && error->outcomeUnknown(), error ? qPrintable(error->message()) : "answered");
    QVERIFY(error->message().startsWith(QStringLiteral("未能收到服务器的应答")));
    QVERIFY(action.unsettled());
    QTRY_VERIFY(!m_servers.server().isRunning());
}

const QHash<QString, WriteKind>& TestWriteOnce::kinds()
{
    static const QHash<QString, WriteKind> kinds{
        {"receipt",
         {[](RpcClient&, qint64 op, int serial) {
              EditBill b = newReceipt(fourLineReceipt("2024-06-01", QStringLiteral("幂%1").arg(serial)), op);
              addFourLines(b);
              return QList<Write>{{"AA_EditBill", b.arguments()}};
          },
          [](store::Store& db, int serial) {
              return count(db, "SELECT COUNT(*) FROM ss_sale WHERE adrname = ?",
                           {QStringLiteral("幂%1").arg(serial)});
          }}},
        {"service bill",
         {[](RpcClient&, qint64 op, int serial) {
              EditBill b = newServiceBill(QStringLiteral("幂%1").arg(serial), 100, op);
              b.addInsert("servicedetailid", kServiceLineFields, serviceLine("01", "换锁", 1, 100));
              return QList<Write>{{"AA_EditBill", b.arguments()}};
          },
          [](store::Store& db, int serial) {
              return count(db, "SELECT COUNT(*) FROM ss_service WHERE adrname = ?",
                           {QStringLiteral("幂%1").arg(serial)});
          }}},
        {"room insert with a blank code",
         {[](RpcClient&, qint64 op, int serial) {
              return QList<Write>{{"AA_Insert2", arrays({{"aa_adr", "name,namecode,acreage,useflag,tablecode",
                                                          QStringLiteral("'幂房%1','',20,0").arg(serial), "",
                                                          "编号", "adrid", "1", "1", QString::number(op)}})}};
          },
          [](store::Store& db, int serial) {
              return count(db, "SELECT COUNT(*) FROM aa_adr WHERE name = ?",
                           {QStringLiteral("幂房%1").arg(serial)});
          }}},
        {"staff member with rights",
         {[](RpcClient&, qint64 op, int serial) {
              const QString name = QStringLiteral("幂员%1").arg(serial);
              QJsonArray a{protocol::stringArray({"0", "0", "1", "1"}),
                           protocol::stringArray({"1", "3", QString::number(op)}),
                           protocol::stringArray({"aa_staff", "name,type,tablecode",
                                                  QStringLiteral("'%1','收款人'").arg(name), "tablecode=''",
                                                  "编号", "staffid", "0"}),
                           QJsonValue(QJsonValue::Null),
                           protocol::stringArray({"xt_authoritydetail"}),
                           protocol::stringArray({"1"}),
                           protocol::stringArray(
                               {"tablecode", "'0100202'", "authoritydetailid=0", "", "authoritydetailid"}),
                           QJsonValue(QJsonValue::Null),
                           QJsonValue(QJsonValue::Null),
                           QJsonValue(QJsonValue::Null),
                           QJsonValue(QJsonValue::Null)};
              return QList<Write>{{"AA_MutliTB", a}};
          },
          [](store::Store& db, int serial) {
              return count(db, "SELECT COUNT(*) FROM aa_staff WHERE name = ?",
                           {QStringLiteral("幂员%1").arg(serial)});
          }}},
        {"receipt-number issue",
         {[](RpcClient&, qint64 op, int serial) {
              const QString start = QString::number(1000 + serial * 10).rightJustified(7, u'0');
              return QList<Write>{
                  {"AA_EditBill", issue(start, 3, QStringLiteral("幂收%1").arg(serial), op).arguments()}};
          },
          [](store::Store& db, int serial) {
              return count(db, "SELECT COUNT(*) FROM ss_receipt WHERE skrname = ?",
                           {QStringLiteral("幂收%1").arg(serial)});
          }}},
        {"import row",
         {[](RpcClient&, qint64 op, int serial) {
              return QList<Write>{{"AA_InputData", arrays({{"0", "2", "3", QString::number(op)},
                                                           {"*房间编号", "*房间地址"},
                                                           {QStringLiteral("MI%1").arg(serial),
                                                            QStringLiteral("幂导%1").arg(serial)}})}};
          },
          [](store::Store& db, int serial) {
              return count(db, "SELECT COUNT(*) FROM aa_adr WHERE name = ?",
                           {QStringLiteral("幂导%1").arg(serial)});
          }}},
        {"batch audit",
         {[](RpcClient& admin, qint64 op, int serial) {
              QList<Write> writes;
              for (int i = 0; i < 2; ++i) {
                  EditBill b =
                      newReceipt(fourLineReceipt("2024-06-02", QStringLiteral("幂审%1").arg(serial)), op);
                  addFourLines(b);
                  const QString id = b.send(admin).at(1);
                  writes.append({"AA_NoPassDelBill", arrays({{"0", "1", "0", id, QString::number(op)}})});
              }
              return writes;
          },
          [](store::Store& db, int serial) {
              return count(db, "SELECT COUNT(*) FROM ss_sale WHERE adrname = ? AND billstate = 1",
                           {QStringLiteral("幂审%1").arg(serial)});
          },
          2}},
    };
    return kinds;
}

void TestWriteOnce::landsOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("failure");
    const QList<QPair<const char*, Failure>> failures{
        {"killed after the commit", Failure::KilledAfterCommit},
        {"restarted while the client tries", Failure::RestartedMeanwhile},
        {"down before the request", Failure::DownBeforeSending}};
    for (const char* kind : {"receipt", "service bill", "room insert with a blank code",
                             "staff member with rights", "receipt-number issue", "import row", "batch audit"})
        for (const auto& [name, failure] : failures)
            QTest::addRow("%s, %s", kind, name) << QString::fromUtf8(kind) << int(failure);
}

void TestWriteOnce::landsOnce()
{
    QFETCH(QString, kind);
    QFETCH(int, failure);
    const WriteKind& k = kinds()[kind];
    const int serial = ++m_serial;
    store::Store& db = m_servers.db();
    TestServer& server = m_servers.server();

    ServerConnection conn;
    connect(conn);
    const QList<Write> writes = k.writes(m_servers.adminClient(), server.adminStaffId(), serial);
    QCOMPARE(k.stored(db, serial), 0);

    switch (Failure(failure)) {
    case Failure::KilledAfterCommit: {
        for (const Write& w : writes) {
            connection::WriteAction action;
            loseReply(conn, w, action);
            if (QTest::currentTestFailed())
                return;
            restart(QByteArray());
            // The operator presses save again: the action sends the request
            // it kept, answered with the first run's reply.
            std::optional<ServerCallError> error;
            const QJsonValue again = send(conn, w, &error, action);
            QVERIFY(!action.unsettled());
            QVERIFY2(!error, error ? qPrintable(error->message()) : "");
            QVERIFY(again.isArray());
            QCOMPARE(again.toArray().at(0).toString(), QString());
        }
        break;
    }
    case Failure::RestartedMeanwhile: {
        restart("write-after-commit");
        conn.setResendWindowMs(120000);
        for (const Write& w : writes) {
            std::optional<ServerCallError> error;
            QJsonValue reply;
            std::thread caller([&] {
                connection::WriteAction action;
                reply = send(conn, w, &error, action);
            });
            auto joined = qScopeGuard([&] { caller.join(); });
            QTRY_VERIFY_WITH_TIMEOUT(!server.isRunning(), 60000);
            restart(QByteArray());
            caller.join();
            joined.dismiss();
            QVERIFY2(!error, error ? qPrintable(error->message()) : "");
            QVERIFY(reply.isArray());
            QCOMPARE(reply.toArray().at(0).toString(), QString());
            restart("write-after-commit");
        }
        restart(QByteArray());
        break;
    }
    case Failure::DownBeforeSending: {
        qint64 done = 0;
        for (const Write& w : writes) {
            server.stop();
            std::optional<ServerCallError> error;
            connection::WriteAction action;
            send(conn, w, &error, action);
            QVERIFY(error && error->isLostConnection());
            QVERIFY2(!error->outcomeUnknown(), qPrintable(error->message()));
            QVERIFY2(error->message().startsWith(QStringLiteral("无法连接到服务器")),
                     qPrintable(error->message()));
            QCOMPARE(conn.unsettledWrites(), 0);
            restart(QByteArray());
            QCOMPARE(k.stored(db, serial), done);
            QVERIFY(!action.unsettled());
            error.reset();
            const QJsonValue reply = send(conn, w, &error, action);
            QVERIFY2(!error, error ? qPrintable(error->message()) : "");
            QCOMPARE(reply.toArray().at(0).toString(), QString());
            ++done;
        }
        break;
    }
    }
    QCOMPARE(k.stored(db, serial), k.expected);
    QCOMPARE(conn.unsettledWrites(), 0);
}

// 标记已出租 whose reply was lost, settled; 标记未出租; 标记已出租 again: the
// third action sends the same bytes as the first, and is carried out all the
// same, under a key of its own.
void TestWriteOnce::laterActionIsCarriedOut()
{
    const int serial = ++m_serial;
    store::Store& db = m_servers.db();
    TestServer& server = m_servers.server();
    ServerConnection conn;
    connect(conn);
    const QString name = QStringLiteral("幂租%1").arg(serial);
    conn.call(QStringLiteral("AA_Insert2"),
              arrays({{"aa_adr", "name,namecode,acreage,useflag,tablecode",
                       QStringLiteral("'%1','',20,0").arg(name), "", "编号", "adrid", "1", "1",
                       QString::number(server.adminStaffId())}}));
    const qint64 id = count(db, "SELECT MAX(adrid) FROM aa_adr WHERE name = ?", {name});
    QVERIFY(id > 0);
    const auto mark = [&](int useflag) {
        const QString key = QStringLiteral("adrid=%1").arg(id);
        return Write{"AA_Update1",
                     arrays({{"aa_adr", QStringLiteral("useflag=%1").arg(useflag), key, "adrid=0", key}})};
    };
    const auto useflag = [&] { return count(db, "SELECT useflag FROM aa_adr WHERE adrid = ?", {id}); };

    connection::WriteAction rented;
    loseReply(conn, mark(1), rented);
    if (QTest::currentTestFailed())
        return;
    restart(QByteArray());
    QCOMPARE(useflag(), 1);
    std::optional<ServerCallError> error;
    send(conn, mark(1), &error, rented);
    QVERIFY2(!error, error ? qPrintable(error->message()) : "");
    QVERIFY(!rented.unsettled());

    connection::WriteAction free;
    send(conn, mark(0), &error, free);
    QVERIFY2(!error, error ? qPrintable(error->message()) : "");
    QCOMPARE(useflag(), 0);
    connection::WriteAction rentedAgain;
    send(conn, mark(1), &error, rentedAgain);
    QVERIFY2(!error, error ? qPrintable(error->message()) : "");
    QCOMPARE(useflag(), 1);
    QCOMPARE(conn.unsettledWrites(), 0);
}

// A kept write goes again only as the operator of the account set it was
// sent as, and not once the server may have forgotten its key: either would
// run it as a new request.
void TestWriteOnce::keptWriteSettledOnlyWhereAndWhileItCan()
{
    const int serial = ++m_serial;
    store::Store& db = m_servers.db();
    TestServer& server = m_servers.server();
    ServerConnection conn;
    connect(conn);
    const Write w = kinds()["room insert with a blank code"].writes(m_servers.adminClient(),
                                                                    server.adminStaffId(), serial)[0];
    const auto stored = [&] {
        return count(db, "SELECT COUNT(*) FROM aa_adr WHERE name = ?",
                     {QStringLiteral("幂房%1").arg(serial)});
    };
    connection::WriteAction action;
    loseReply(conn, w, action);
    if (QTest::currentTestFailed())
        return;
    restart(QByteArray());

    const int operatorWas = OperatorId;
    OperatorId = operatorWas + 1;
    std::optional<ServerCallError> error;
    send(conn, w, &error, action);
    OperatorId = operatorWas;
    QVERIFY(error);
    QCOMPARE(error->message(), connection::kWriteElsewhereText);
    QVERIFY(action.unsettled());

    // Its age runs on a clock that only moves forward, and on the server's
    // clock (the Date of its replies), whatever the client's wall clock says.
    connection::SentWrite old = action.pending();
    QVERIFY2(qAbs(old.serverSentAtMs - QDateTime::currentMSecsSinceEpoch()) < 600000,
             qPrintable(QString::number(old.serverSentAtMs)));
    QVERIFY(conn.serverNowMs() >= old.serverSentAtMs);
    old.sentAtSteadyMs -= connection::kKeptWriteLimitMs + 1000;
    action.keep(old);
    error.reset();
    send(conn, w, &error, action);
    QVERIFY(error);
    QCOMPARE(error->message(), connection::kWriteTooOldText);
    QVERIFY(!action.unsettled());
    QCOMPARE(stored(), 1);
}

// A write whose window is gone is settled by the client when the server
// answers again, and the operator is told its outcome by name.
void TestWriteOnce::handedOverWriteIsSettledAndTold()
{
    const int serial = ++m_serial;
    store::Store& db = m_servers.db();
    TestServer& server = m_servers.server();
    ServerConnection conn;
    connect(conn);
    const Write w = kinds()["room insert with a blank code"].writes(m_servers.adminClient(),
                                                                    server.adminStaffId(), serial)[0];
    connection::UnsettledWrites& writes = connection::UnsettledWrites::instance();
    QList<connection::UnsettledWrites::Outcome> told;
    writes.setTeller([&](const connection::UnsettledWrites::Outcome& o) { told.append(o); });
    auto untell = qScopeGuard([&] { writes.setTeller({}); });

    {
        connection::WriteAction action(QStringLiteral("房间 幂房%1").arg(serial));
        loseReply(conn, w, action);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(writes.count(), 1);
    writes.settleWaiting(conn); // no server: kept
    QCOMPARE(writes.count(), 1);
    QVERIFY(told.isEmpty());
    restart(QByteArray());
    writes.settleWaiting(conn);
    QCOMPARE(writes.count(), 0);
    QCOMPARE(told.size(), 1);
    QVERIFY(told[0].done);
    QCOMPARE(connection::SettledOutcomeText(told[0]),
             QStringLiteral("服务器已核对此前未能确认结果的操作：房间 幂房%1已经完成。").arg(serial));
    QCOMPARE(count(db, "SELECT COUNT(*) FROM aa_adr WHERE name = ?", {QStringLiteral("幂房%1").arg(serial)}),
             1);
}

void TestWriteOnce::settledWriteGivesOneNotice_data()
{
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<bool>("codeTaken");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::newRow("handed over, done, the table read from the request") << true << false << ""
                                                                        << "";
    QTest::newRow("the window's own action settled later, done") << false << false << "aa_adr"
                                                                 << "77";
    QTest::newRow("handed over, refused: its number was taken meanwhile") << true << true << "ss_sale"
                                                                          << "";
}

// Every write settled after its reply was lost gives one notice naming its
// record and whether the server ran it, so that the windows that show the
// record can take the outcome; a write answered at once gives none.
void TestWriteOnce::settledWriteGivesOneNotice()
{
    QFETCH(bool, handedOver);
    QFETCH(bool, codeTaken);
    QFETCH(QString, table);
    QFETCH(QString, key);
    const int serial = ++m_serial;
    TestServer& server = m_servers.server();
    ServerConnection conn;
    connect(conn);
    // What the cases before left behind is not this case's.
    QCoreApplication::processEvents();
    connection::UnsettledWrites::instance().clear();
    QList<connection::SettledWrite> notices;
    QObject receiver;
    QObject::connect(&connection::WriteNotices::instance(), &connection::WriteNotices::writeSettled,
                     &receiver, [&](const connection::SettledWrite& w) { notices.append(w); });
    connection::UnsettledWrites& writes = connection::UnsettledWrites::instance();
    QList<connection::UnsettledWrites::Outcome> told;
    writes.setTeller([&](const connection::UnsettledWrites::Outcome& o) { told.append(o); });
    auto untell = qScopeGuard([&] { writes.setTeller({}); });

    const QString code = QStringLiteral("NT%1").arg(serial, 5, 10, QLatin1Char('0'));
    const Write w =
        codeTaken ? Write{"AA_EditBill",
                          newReceipt(fourLineReceipt("2024-06-03"), server.adminStaffId(), code).arguments()}
                  : kinds()["room insert with a blank code"].writes(m_servers.adminClient(),
                                                                    server.adminStaffId(), serial)[0];
    const QString what = QStringLiteral("记录 %1").arg(serial);
    {
        // Answered at once: the window takes its reply, no notice.
        connection::WriteAction answered(what);
        const Write first = kinds()["room insert with a blank code"].writes(
            m_servers.adminClient(), server.adminStaffId(), 1000 + serial)[0];
        std::optional<ServerCallError> error;
        send(conn, first, &error, answered);
        QVERIFY(!error);
    }
    auto action = std::make_unique<connection::WriteAction>(what);
    if (!table.isEmpty())
        action->setRecord(table, key);
    // A receipt whose server died before its commit stored nothing.
    loseReply(conn, w, *action, codeTaken ? "editbill-after-lines" : "write-after-commit");
    if (QTest::currentTestFailed())
        return;
    restart(QByteArray());
    if (codeTaken) {
        // Another operator takes the number meanwhile.
        const QStringList reply = newReceipt(fourLineReceipt("2024-06-03"), server.adminStaffId(), code)
                                      .send(m_servers.adminClient())
                                      .strings();
        QCOMPARE(reply.value(0), QString());
    }
    QCoreApplication::processEvents();
    QVERIFY(notices.isEmpty());

    if (handedOver) {
        action.reset();
        writes.settleWaiting(conn);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].done, !codeTaken);
    } else {
        std::optional<ServerCallError> error;
        send(conn, w, &error, *action);
        QVERIFY(!error);
        QVERIFY(!action->unsettled());
    }
    QTRY_COMPARE(notices.size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(notices.size(), 1);
    const connection::SettledWrite& n = notices[0];
    QCOMPARE(n.table, table.isEmpty() ? QStringLiteral("aa_adr") : table);
    QCOMPARE(n.key, key);
    QCOMPARE(n.method, w.method);
    QCOMPARE(n.what, what);
    if (codeTaken) {
        QVERIFY(n.refused());
        QCOMPARE(n.message, QStringLiteral("单据编号已存在！"));
    } else {
        QVERIFY(n.done());
        QVERIFY2(n.reply.toArray().at(1).toString().toInt() > 0, "the new key is in the reply");
    }
}

// A receipt stored, its answer lost, then sent again while the server's
// database is away: the server cannot look its key up, and its refusal says
// nothing of the first try. The action keeps the write (were it dropped,
// the operator would type the receipt again) until the database answers,
// and the copy is then answered from the first try's record.
void TestWriteOnce::resendWhileTheDatabaseIsAwayKeepsTheWrite()
{
    TestServer& server = m_servers.server();
    if (!server.usesPostgres())
        QSKIP("the database is taken away on PostgreSQL only");
    const int serial = ++m_serial;
    store::Store& db = m_servers.db();
    const WriteKind& k = kinds()[QStringLiteral("receipt")];
    const Write w = k.writes(m_servers.adminClient(), server.adminStaffId(), serial).first();
    ServerConnection conn;
    connect(conn);
    connection::WriteAction action;
    loseReply(conn, w, action);
    if (QTest::currentTestFailed())
        return;
    restart(QByteArray());
    conn.call(QStringLiteral("XT_CheckSrvState"), QJsonArray{QString()});

    const QString database = store::PgConnInfo::parse(server.pgConnInfo())->database;
    testsupport::ClusterAdmin admin;
    QVERIFY(admin.allowConnections(database, false));
    auto giveBack = qScopeGuard([&] { admin.allowConnections(database, true); });
    admin.endBackends(database);
    std::optional<ServerCallError> error;
    send(conn, w, &error, action);
    QVERIFY2(error && error->outcomeUnknown(), error ? qPrintable(error->message()) : "answered");
    QVERIFY(action.unsettled());

    QVERIFY(admin.allowConnections(database, true));
    giveBack.dismiss();
    error.reset();
    const QJsonValue reply = send(conn, w, &error, action);
    QVERIFY2(!error, error ? qPrintable(error->message()) : "");
    QVERIFY(!action.unsettled());
    QCOMPARE(reply.toArray().at(0).toString(), QString());
    QCOMPARE(k.stored(db, serial), 1);
}

void TestWriteOnce::printCallsKeptOnlyWhenTheyCount_data()
{
    QTest::addColumn<QString>("use");
    QTest::addColumn<bool>("kept");
    QTest::newRow("a preview's rows") << "1" << false;
    QTest::newRow("a print's count") << "0" << true;
}

// A connection that breaks after the request went out: a preview's rows
// store nothing and fail at once, only a call that counts a print is kept
// until its outcome is known.
void TestWriteOnce::printCallsKeptOnlyWhenTheyCount()
{
    QFETCH(QString, use);
    QFETCH(bool, kept);
    // Takes each request and closes the connection without an answer.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    QCOMPARE(::listen(listener, 8), 0);
    socklen_t size = sizeof at;
    QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size), 0);
    std::atomic<bool> stop{false};
    std::thread dropper([&] {
        while (!stop) {
            const int peer = ::accept(listener, nullptr, nullptr);
            if (peer < 0)
                return;
            // The whole request, headers and body (they may come in two
            // pieces): a connection closed before the body is read breaks
            // the client's send, and nothing of the call would have counted.
            std::string request;
            char buffer[4096];
            for (;;) {
                const size_t head = request.find("\r\n\r\n");
                if (head != std::string::npos) {
                    std::string lower = request.substr(0, head);
                    std::transform(lower.begin(), lower.end(), lower.begin(),
                                   [](unsigned char c) { return char(std::tolower(c)); });
                    const size_t at = lower.find("content-length:");
                    const size_t body = at == std::string::npos ? 0 : std::stoul(lower.substr(at + 15));
                    if (request.size() >= head + 4 + body)
                        break;
                }
                const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, size_t(got));
            }
            ::close(peer);
        }
    });
    auto ends = qScopeGuard([&] {
        stop = true;
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        dropper.join();
    });

    ServerConnection conn;
    conn.setHostName(QStringLiteral("127.0.0.1"));
    conn.setPort(ntohs(at.sin_port));
    conn.setPlainHttp(true);
    conn.setUserName(RpcClient::newSessionId());
    conn.setResendWindowMs(300);
    conn.Open();
    connection::UnsettledWrites::instance().clear();
    connection::WriteAction print(QStringLiteral("单据 P1 的打印"));
    std::optional<ServerCallError> error;
    send(conn, {"PR_Print", arrays({{"0", "0", "0", "57", "", "1", use}})}, &error, print);
    QVERIFY(error);
    QCOMPARE(print.unsettled(), kept);
    QCOMPARE(error->message() == connection::kOutcomeUnknownText, kept);
    print.settle();
}

QTEST_GUILESS_MAIN(TestWriteOnce)
#include "tst_write_once.moc"
