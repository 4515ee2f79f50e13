// A server killed in the middle of a save leaves the whole bill or nothing:
// the server is started with a crash point (LISHU_FAILPOINT) that kills the
// process after the lines are written but before the commit, or after the
// commit but before the reply, then restarted without it.

#include "server/bill_requests.h"

using namespace billtest;

class TestBillsCrash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase()
    {
        qunsetenv("LISHU_FAILPOINT");
        m_servers.stopAll();
    }
    void killedBeforeCommit();
    void killedAfterCommit();

private:
    qint64 count(const QString& table, const QString& where = QString())
    {
        return scalar(m_servers.db(),
                      "SELECT COUNT(*) FROM " + table + (where.isEmpty() ? QString() : " WHERE " + where))
            .toLongLong();
    }
    // Restarts the server with `failpoint` set (empty: none) and logs in.
    std::unique_ptr<RpcClient> restartWith(const QByteArray& failpoint)
    {
        if (failpoint.isEmpty())
            qunsetenv("LISHU_FAILPOINT");
        else
            qputenv("LISHU_FAILPOINT", failpoint);
        TestServer& s = m_servers.server();
        if (!s.restart())
            qWarning("restart failed: %s", qPrintable(s.errorString()));
        return servertest::admin(s);
    }
    EditBill receipt(const QString& date)
    {
        EditBill b = newReceipt(fourLineReceipt(date), 1);
        addFourLines(b);
        return b;
    }

    Servers m_servers;
};

void TestBillsCrash::killedBeforeCommit()
{
    auto client = restartWith("editbill-after-lines");
    const RpcReply r = receipt("2024-05-01").send(*client);
    QVERIFY2(!r.transportOk, qPrintable(r.describe()));
    QTRY_VERIFY(!m_servers.server().isRunning());

    client = restartWith(QByteArray());
    QCOMPARE(count("ss_sale"), 0);
    QCOMPARE(count("ss_saledetail"), 0);
    QCOMPARE(count("xt_log", "logflag = 1"), 0);
    QCOMPARE(count("xt_billcounter"), 0);
    // Nothing of the lost save is left over: not even its number.
    const RpcReply again = receipt("2024-05-01").send(*client);
    QCOMPARE(again.at(0), QString());
    QCOMPARE(again.at(2), QStringLiteral("SK-20240501-0001"));
}

void TestBillsCrash::killedAfterCommit()
{
    auto client = restartWith("editbill-after-commit");
    const qint64 before = count("ss_sale");
    const RpcReply r = receipt("2024-05-02").send(*client);
    QVERIFY2(!r.transportOk, qPrintable(r.describe()));
    QTRY_VERIFY(!m_servers.server().isRunning());

    client = restartWith(QByteArray());
    QCOMPARE(count("ss_sale"), before + 1);
    const qint64 id =
        scalar(m_servers.db(), "SELECT saleid FROM ss_sale WHERE billcode = 'SK-20240502-0001'").toLongLong();
    QVERIFY(id > 0);
    QCOMPARE(count("ss_saledetail", QStringLiteral("saleid = %1").arg(id)), 4);
    QCOMPARE(count("xt_log", QStringLiteral("billid = %1 AND logflag = 1").arg(id)), 1);
}

QTEST_GUILESS_MAIN(TestBillsCrash)
#include "tst_bills_crash.moc"
