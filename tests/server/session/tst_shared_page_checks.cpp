// Two servers on one PostgreSQL database: a page of a list read before,
// or its page count, is read in one statement that also confirms the
// session's last check, so the server no longer checks the session first.
// A logout, a right taken away or granted, or a staff member barred from
// logging in, through the other server or straight in the database, still
// holds from the next read.

#include "server/server_fixture.h"
#include "server/session/right_codes.h"

using namespace servertest;

namespace {

// The first page of the receipt list, which needs the right to browse it.
const QStringList kReceiptsPage{"1", "v_ss_sale a", "saleid,billcode", "saleid desc", "1", "saleid>0"};
// Its page count, answered from memory once counted.
const QStringList kReceiptsCount{"2", "v_ss_sale a", "*", "saleid desc", "1", "saleid>0"};

enum class Change
{
    LogoutThroughA,
    RightTaken,
    RightGranted,
    LoginBarred,
};

} // namespace

class TestSharedPageChecks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanupTestCase();
    void pageReadHoldsToChangesThroughTheOther_data();
    void pageReadHoldsToChangesThroughTheOther();

private:
    bool ensurePair();
    store::Store& database();
    std::unique_ptr<TestServer> m_a;
    std::unique_ptr<TestServer> m_b;
    std::unique_ptr<store::Store> m_db;
};

void TestSharedPageChecks::cleanupTestCase()
{
    m_db.reset();
    m_b.reset();
    m_a.reset();
}

// A on its own PostgreSQL database, B serving the same database from a
// data folder of its own; plain HTTP, the wire is not what is tested.
bool TestSharedPageChecks::ensurePair()
{
    if (qEnvironmentVariableIsEmpty("LISHU_TEST_PG"))
        return false;
    if (!m_a) {
        TestServer::Options a;
        a.store = TestServer::Options::Store::PostgreSQL;
        a.tls = false;
        m_a = std::make_unique<TestServer>(a);
        TestServer::Options b;
        b.store = TestServer::Options::Store::SQLite; // its own folder; it serves A's database
        b.serveArgs = QStringList{"--pg", m_a->pgConnInfo()};
        b.tls = false;
        m_b = std::make_unique<TestServer>(b);
        if (!m_a->isRunning() || !m_b->isRunning())
            qFatal("the servers did not start: %s %s", qPrintable(m_a->errorString()),
                   qPrintable(m_b->errorString()));
    }
    return true;
}

store::Store& TestSharedPageChecks::database()
{
    if (!m_db)
        m_db = std::make_unique<store::Store>(
            store::Store::Options{m_a->dataDir(), store::PgConnInfo::parse(m_a->pgConnInfo()), 10000});
    return *m_db;
}

void TestSharedPageChecks::pageReadHoldsToChangesThroughTheOther_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("readsBefore");
    QTest::addColumn<QString>("refusedAfter"); // the error kind, or empty: read

    for (const char* method : {"AA_GetDataSet", "AA_GetRowsPages"}) {
        const auto row = [&](const char* what) -> QTestData& {
            return QTest::addRow("%s, %s", method, what);
        };
        row("logout through A") << QString::fromLatin1(method) << Change::LogoutThroughA << true
                                << "not_logged_in";
        row("right taken away") << QString::fromLatin1(method) << Change::RightTaken << true << "refused";
        row("right granted") << QString::fromLatin1(method) << Change::RightGranted << false << "";
        row("login barred") << QString::fromLatin1(method) << Change::LoginBarred << true << "not_logged_in";
    }
}

void TestSharedPageChecks::pageReadHoldsToChangesThroughTheOther()
{
    if (!ensurePair())
        QSKIP("LISHU_TEST_PG is not set: several servers need PostgreSQL");
    QFETCH(QString, method);
    QFETCH(Change, change);
    QFETCH(bool, readsBefore);
    const QStringList& request = method == QLatin1String("AA_GetDataSet") ? kReceiptsPage : kReceiptsCount;
    QFETCH(QString, refusedAfter);

    static int round = 0;
    const QString code = QStringLiteral("SP%1").arg(++round);
    const qint64 clerk = addStaff(
        database(), code, QStringLiteral("翻页员") + code, QStringLiteral("会计"), QStringLiteral("翻页"),
        readsBefore ? QStringList{server::rights::ReceiptListBrowse} : QStringList{});
    RpcClient throughA(m_a->port());
    QCOMPARE(throughA.login(m_a->accountSetId(), clerk, QStringLiteral("翻页")), QString());
    RpcClient throughB(m_b->port());
    throughB.setSessionId(throughA.sessionId());
    throughB.setToken(throughA.token());
    // Read twice through B: the second read is one whose list B has read
    // before, checked only by the read's own statement.
    for (int i = 0; i < 2; ++i) {
        const RpcReply r = throughB.callArray(method, request);
        if (readsBefore)
            QVERIFY2(!r.isError(), qPrintable(r.describe()));
        else
            QCOMPARE(r.errorKind(), QStringLiteral("refused"));
    }

    switch (change) {
    case Change::LogoutThroughA: {
        const RpcReply out =
            throughA.callArray("XT_LoginUser", {"-1", QString::number(clerk), QString::number(clerk), "",
                                                QString::number(m_a->accountSetId()), throughA.sessionId()});
        QCOMPARE(out.at(0), QStringLiteral("0"));
        break;
    }
    case Change::RightTaken:
    case Change::RightGranted:
        database().write(m_a->accountSetId(), [&](const QSqlDatabase& db) {
            if (change == Change::RightTaken)
                store::exec(db, "DELETE FROM xt_authoritydetail WHERE staffid = ? AND tablecode = ?",
                            {clerk, server::rights::ReceiptListBrowse});
            else
                store::exec(db, "INSERT INTO xt_authoritydetail (staffid, tablecode) VALUES (?, ?)",
                            {clerk, server::rights::ReceiptListBrowse});
        });
        break;
    case Change::LoginBarred:
        database().write(m_a->accountSetId(), [&](const QSqlDatabase& db) {
            store::exec(db, "UPDATE aa_staff SET loginflag = ? WHERE staffid = ?", {false, clerk});
        });
        break;
    }

    const RpcReply after = throughB.callArray(method, request);
    if (refusedAfter.isEmpty())
        QVERIFY2(!after.isError(), qPrintable(after.describe()));
    else
        QCOMPARE(after.errorKind(), refusedAfter);
}

QTEST_GUILESS_MAIN(TestSharedPageChecks)
#include "tst_shared_page_checks.moc"
