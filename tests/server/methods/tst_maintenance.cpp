// XT_Refresh (views, key values and counters, initials codes) and
// XT_BakMyData: the backup is written on the server computer and, for
// SQLite, put back in place of the account set it restores what it held.

#include "server/bill_requests.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace billtest;

class TestMaintenance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }
    void refreshViews();
    void refreshKeysAndCounters();
    void refreshInitials();
    void refusals();
    void backupRestores();
    void backupFlood();

private:
    store::Store& db() { return m_servers.db(); }
    RpcClient& admin() { return m_servers.adminClient(); }
    bool pg() const { return m_servers.currentStore() == QLatin1String("postgresql"); }
    RpcReply refresh(RpcClient& c, int kind, qint64 operatorId = 1)
    {
        return c.call("XT_Refresh", QJsonArray{kind, operatorId});
    }
    RpcReply saveReceipt(RpcClient& c, const QString& date)
    {
        EditBill b = newReceipt(fourLineReceipt(date), 1);
        addFourLines(b);
        return b.send(c);
    }

    Servers m_servers;
};

void TestMaintenance::refreshViews()
{
    db().write(1, [](const QSqlDatabase& c) { store::execDirect(c, "DROP VIEW v_ss_service"); });
    QVERIFY(admin().callArray("AA_GetDataSet", {"0", "v_ss_service a", "serviceid", "", "1", ""}).isError());
    QCOMPARE(refresh(admin(), 0).strings(), QStringList{""});
    const RpcReply r =
        admin().callArray("AA_GetDataSet", {"0", "v_ss_service a", "serviceid,by_billstate", "", "1", ""});
    QVERIFY2(!r.isError(), qPrintable(r.describe()));
    QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM xt_log WHERE logflag = 0 AND opcontent = '刷新视图'").toInt(),
             1);
}

void TestMaintenance::refreshKeysAndCounters()
{
    // A receipt stored with an explicit key leaves the key sequence behind.
    execAll(db(), {{"INSERT INTO ss_sale (saleid, billcode, adrname, totalamt, billstate) VALUES (500, "
                    "'K-500', 'x', 1, 0)",
                    {}}});
    if (!pg())
        execAll(db(), {{"UPDATE sqlite_sequence SET seq = 1 WHERE name = 'ss_sale'", {}}});
    // A number typed by hand above the counter of its day.
    RpcReply r = saveReceipt(admin(), "2024-10-01");
    QCOMPARE(r.at(2), QStringLiteral("SK-20241001-0001"));
    execAll(db(), {{"INSERT INTO ss_sale (saleid, billcode, adrname, totalamt, billstate) VALUES (400, "
                    "'SK-20241001-0009', 'x', 1, 0)",
                    {}}});

    QCOMPARE(refresh(admin(), 1).strings(), QStringList{""});
    r = saveReceipt(admin(), "2024-10-01");
    QCOMPARE(r.at(0), QString());
    const qint64 first = r.at(1).toLongLong();
    QVERIFY2(first > 500, qPrintable(r.at(1)));
    QCOMPARE(r.at(2), QStringLiteral("SK-20241001-0010"));
    // Counters are never moved back.
    execAll(db(), {{"DELETE FROM ss_sale WHERE saleid >= 400", {}}});
    QCOMPARE(refresh(admin(), 1).strings(), QStringList{""});
    r = saveReceipt(admin(), "2024-10-01");
    QCOMPARE(r.at(1).toLongLong(), first + 1);
    QCOMPARE(r.at(2), QStringLiteral("SK-20241001-0011"));
    QCOMPARE(
        scalar(db(), "SELECT COUNT(*) FROM xt_log WHERE logflag = 0 AND opcontent = '刷新主键值'").toInt(),
        2);
}

void TestMaintenance::refreshInitials()
{
    execAll(db(), {{"INSERT INTO aa_adr (tablecode, name, namecode) VALUES ('I1', '幸福小区3栋', '')", {}},
                   {"INSERT INTO aa_adr (tablecode, name, namecode) VALUES ('I2', '幸福小区4栋', 'MY')", {}},
                   {"INSERT INTO aa_department (name, namecode, controller, billmark, remark) VALUES "
                    "('财务部', NULL, '', '', '')",
                    {}},
                   {"INSERT INTO aa_unit (name, namecode) VALUES ('平方米', '')", {}}});
    QCOMPARE(refresh(admin(), 2).strings(), QStringList{""});
    QCOMPARE(scalar(db(), "SELECT namecode FROM aa_adr WHERE tablecode = 'I1'").toString(),
             QStringLiteral("XFXQ3D"));
    QCOMPARE(scalar(db(), "SELECT namecode FROM aa_adr WHERE tablecode = 'I2'").toString(),
             QStringLiteral("MY"));
    QCOMPARE(scalar(db(), "SELECT namecode FROM aa_department WHERE name = '财务部'").toString(),
             QStringLiteral("CWB"));
    QCOMPARE(scalar(db(), "SELECT namecode FROM aa_unit WHERE name = '平方米'").toString(),
             QStringLiteral("PFM"));
}

void TestMaintenance::refusals()
{
    QCOMPARE(refresh(admin(), 3).at(0), QStringLiteral("请求参数错误！"));
    QCOMPARE(refresh(admin(), 0, 99).at(0), QStringLiteral("操作员与登录信息不符！"));
    const RpcReply r = admin().callArray("XT_BakMyData", {"2", "管理员"});
    QCOMPARE(r.strings(), (QStringList{QStringLiteral("帐套不存在！"), ""}));
    // Neither command is gated by a right in the client: any operator may run them.
    static int n = 0;
    const QString code = QStringLiteral("N%1").arg(++n);
    const qint64 staff = addStaff(db(), code, "普通员工" + code, "收款人", "pw", {});
    auto c = loggedIn(m_servers.server(), staff, "pw");
    QCOMPARE(refresh(*c, 2, staff).at(0), QString());
}

void TestMaintenance::backupRestores()
{
    TestServer& s = m_servers.server();
    auto a = servertest::admin(s);
    QCOMPARE(saveReceipt(*a, "2024-11-01").at(0), QString());
    const RpcReply r = a->callArray("XT_BakMyData", {QString::number(s.accountSetId()), "管理员"});
    QCOMPARE(r.at(0), QString());
    // The operator is shown the file in the data folder's backups folder,
    // not where that folder is on the server's disk.
    const QString shown = r.at(1);
    QVERIFY2(shown.startsWith(QStringLiteral("数据文件夹/backups/") + s.accountSetName() + u'_'),
             qPrintable(shown));
    const QString path = QDir(s.dataDir()).filePath("backups/" + QFileInfo(shown).fileName());
    QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
    // It holds password hashes: only the server's user may read it.
    QCOMPARE(QFileInfo(path).permissions() &
                 ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFile::Permissions());
    QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
             QFile::Permissions());
    QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM xt_log WHERE logflag = 0 AND opcontent = '备份数据'").toInt(),
             1);

    auto receipts = [&](RpcClient& c) {
        return c.callArray("AA_GetRowsPages", {"2", "v_ss_sale a", "*", "saleid asc", "1", ""}).at(1).toInt();
    };
    const int atBackup = receipts(*a);
    QCOMPARE(saveReceipt(*a, "2024-11-02").at(0), QString());
    QCOMPARE(receipts(*a), atBackup + 1);

    if (pg()) {
        // A custom-format archive that pg_restore reads.
        QProcess list;
        list.start("pg_restore", {"--list", path});
        QVERIFY(list.waitForFinished(60000));
        QCOMPARE(list.exitCode(), 0);
        QVERIFY(list.readAllStandardOutput().contains("ss_saledetail"));
        return;
    }
    // Put the backup in place of the account set and start again.
    s.stop();
    const QString file = QDir(s.dataDir()).filePath("accountset-1.db");
    QFile::remove(file + "-wal");
    QFile::remove(file + "-shm");
    QVERIFY(QFile::remove(file));
    QVERIFY(QFile::copy(path, file));
    QVERIFY(s.start());
    auto after = servertest::admin(s);
    QCOMPARE(receipts(*after), atBackup);
}

void TestMaintenance::backupFlood()
{
    TestServer& s = m_servers.server();
    auto a = servertest::admin(s);
    const QDir folder(QDir(s.dataDir()).filePath("backups"));
    // Older copies beyond the number kept (30) go when a new one is made.
    const QString suffix = pg() ? QStringLiteral(".dump") : QStringLiteral(".db");
    for (int i = 0; i < 35; ++i) {
        QFile old(folder.filePath(QStringLiteral("%1_2001010100%2%3")
                                      .arg(s.accountSetName())
                                      .arg(i + 1000, 4, 10, QLatin1Char('0'))
                                      .arg(suffix)));
        QVERIFY(old.open(QIODevice::WriteOnly));
    }
    QFile other(folder.filePath(QStringLiteral("其他帐套_20010101000000") + suffix));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();

    // Twenty requests in a row: within a minute, each answers the copy the
    // first one made instead of writing another.
    // The answers after the first carry the time the copy was made, so that
    // the operator knows that the changes since are not in it.
    QStringList answers;
    QStringList times;
    for (int i = 0; i < 20; ++i) {
        const RpcReply r = a->callArray("XT_BakMyData", {QString::number(s.accountSetId()), "管理员"});
        QCOMPARE(r.at(0), QString());
        answers << r.at(1);
        times << r.at(2);
    }
    // (The first is a new copy, or on PostgreSQL the one the case before
    // made within the minute, answered with its time too.)
    QVERIFY(times.first().isEmpty() || times.first() == times.at(1));
    const QDateTime madeAt = QDateTime::fromString(times.at(1), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QVERIFY2(madeAt.isValid(), qPrintable(times.at(1)));
    // Made once the copy was: not before the time its name was given.
    const QString stamp = QFileInfo(answers.first()).completeBaseName().right(14);
    QVERIFY(madeAt >= QDateTime::fromString(stamp, QStringLiteral("yyyyMMddhhmmss")));
    QCOMPARE(times.count(times.at(1)), times.first().isEmpty() ? 19 : 20);
    QCOMPARE(answers.count(answers.first()), 20);
    QStringList mine = folder.entryList({s.accountSetName() + "_*" + suffix}, QDir::Files);
    QCOMPARE(mine.size(), 30);
    QVERIFY(mine.contains(QFileInfo(answers.first()).fileName()));
    QVERIFY(!mine.contains(QStringLiteral("%1_20010101001000%2").arg(s.accountSetName(), suffix)));
    QVERIFY(folder.exists(QStringLiteral("其他帐套_20010101000000") + suffix));
}

QTEST_GUILESS_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
