// The server's side of writes that land once, on the wire: a request sent
// again under its key is answered from the record of its first run and
// writes nothing; the key is the operator's own and names one request; a
// request without a key is served as before; records older than a day go.
// A repeat is answered from the record before the method checks anything
// its first run changed, after a crash too.

#include "server/bill_requests.h"

#include <QDir>

using namespace billtest;

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// A numbered room insert, as the room editor sends it with a blank code.
QByteArray roomInsert(const QString& name, qint64 operatorId)
{
    const QJsonArray args{protocol::stringArray({"aa_adr", "name,namecode,acreage,useflag,tablecode",
                                                 QStringLiteral("'%1','',20,0").arg(name), "", "编号",
                                                 "adrid", "1", "1", QString::number(operatorId)})};
    return QJsonDocument(args).toJson(QJsonDocument::Compact);
}

Headers keyed(const QByteArray& key)
{
    return {{protocol::HeaderRequestKey, key}};
}

} // namespace

class TestWriteOnce : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }

    void repeatIsAnsweredFromTheRecord();
    void keyOfAnotherRequestIsRefused();
    void keyIsTheOperatorsOwn();
    void malformedKeyIsRefused_data();
    void malformedKeyIsRefused();
    void withoutKeyEveryRequestRuns();
    void refusedWriteKeepsNoRecord();
    void recordsOlderThanADayAreSwept();
    void killedBeforeItsReplyIsAnsweredAlike_data();
    void killedBeforeItsReplyIsAnsweredAlike();
    void ownPasswordChangeLostInACrash();
    void countedPrintLostInACrash();
    void backupLostInACrash();

private:
    qint64 rooms(const QString& name)
    {
        return scalar(m_servers.db(), "SELECT COUNT(*) FROM aa_adr WHERE name = ?", {name}).toLongLong();
    }
    qint64 records() { return scalar(m_servers.db(), "SELECT COUNT(*) FROM lishu_requests").toLongLong(); }
    qint64 logged(const QString& content)
    {
        return scalar(m_servers.db(), "SELECT COUNT(*) FROM xt_log WHERE opcontent = ?", {content})
            .toLongLong();
    }

    Servers m_servers;
};

void TestWriteOnce::repeatIsAnsweredFromTheRecord()
{
    RpcClient& a = m_servers.adminClient();
    const QByteArray body = roomInsert("重发房", a.operatorId());
    const QByteArray key = "\"3f2a9c1e0b7d4e55a1c2b3d4e5f60718\"";
    const RpcReply first = a.post("AA_Insert2", body, keyed(key));
    QCOMPARE(first.at(0), QString());
    QVERIFY(!first.at(2).isEmpty());
    for (int i = 0; i < 2; ++i) {
        const RpcReply again = a.post("AA_Insert2", body, keyed(key));
        QCOMPARE(again.raw, first.raw);
    }
    QCOMPARE(rooms("重发房"), 1);
    // A key given bare, without the quotes of a structured field, is the same key.
    QCOMPARE(a.post("AA_Insert2", body, keyed("3f2a9c1e0b7d4e55a1c2b3d4e5f60718")).raw, first.raw);
    QCOMPARE(rooms("重发房"), 1);
}

void TestWriteOnce::keyOfAnotherRequestIsRefused()
{
    RpcClient& a = m_servers.adminClient();
    const QByteArray key = "a1a1a1a1b2b2b2b2c3c3c3c3d4d4d4d4";
    QCOMPARE(a.post("AA_Insert2", roomInsert("甲房", a.operatorId()), keyed(key)).at(0), QString());
    const RpcReply other = a.post("AA_Insert2", roomInsert("乙房", a.operatorId()), keyed(key));
    QCOMPARE(other.at(0), QStringLiteral("此操作标识已用于另一请求，本次请求未执行！"));
    QCOMPARE(rooms("乙房"), 0);
    // Another method under the key is another request too.
    const QJsonArray update{protocol::stringArray({"aa_adr", "acreage=30", "adrid=1", "", "adrid=1"})};
    const RpcReply updated =
        a.post("AA_Update1", QJsonDocument(update).toJson(QJsonDocument::Compact), keyed(key));
    QCOMPARE(updated.at(0), QStringLiteral("此操作标识已用于另一请求，本次请求未执行！"));
}

void TestWriteOnce::keyIsTheOperatorsOwn()
{
    RpcClient& a = m_servers.adminClient();
    const qint64 clerkId = addStaff(m_servers.db(), "W" + QString::number(records()), "录入员", "会计", "pw",
                                    {"0100202", "0100203"});
    auto clerk = loggedIn(m_servers.server(), clerkId, "pw");
    const QByteArray key = "0f0f0f0f1e1e1e1e2d2d2d2d3c3c3c3c";
    QCOMPARE(a.post("AA_Insert2", roomInsert("管理员的房", a.operatorId()), keyed(key)).at(0), QString());
    // The same key from another operator is his own request: it runs, and
    // nothing of the first operator's record comes back to him.
    const RpcReply his = clerk->post("AA_Insert2", roomInsert("录入员的房", clerkId), keyed(key));
    QCOMPARE(his.at(0), QString());
    QCOMPARE(rooms("录入员的房"), 1);
    QCOMPARE(rooms("管理员的房"), 1);
}

void TestWriteOnce::malformedKeyIsRefused_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("too short") << QByteArray("abc123");
    QTest::newRow("too long") << QByteArray(201, 'k');
    QTest::newRow("blank inside") << QByteArray("abcdef0123456789 abcdef");
    QTest::newRow("not ASCII") << QByteArray("abcdef0123456789\xe4\xb8\xad");
}

void TestWriteOnce::malformedKeyIsRefused()
{
    QFETCH(QByteArray, key);
    RpcClient& a = m_servers.adminClient();
    const RpcReply r = a.post("AA_Insert2", roomInsert("坏标识房", a.operatorId()), keyed(key));
    QCOMPARE(r.at(0), QStringLiteral("请求标识无效！"));
    QCOMPARE(rooms("坏标识房"), 0);
}

void TestWriteOnce::withoutKeyEveryRequestRuns()
{
    RpcClient& a = m_servers.adminClient();
    EditBill b = newReceipt(fourLineReceipt("2024-07-01", QStringLiteral("无标识房")), a.operatorId());
    addFourLines(b);
    const QByteArray body = QJsonDocument(b.arguments()).toJson(QJsonDocument::Compact);
    const qint64 before = records();
    QCOMPARE(a.post("AA_EditBill", body).at(0), QString());
    QCOMPARE(a.post("AA_EditBill", body).at(0), QString());
    QCOMPARE(
        scalar(m_servers.db(), "SELECT COUNT(*) FROM ss_sale WHERE adrname = ?", {QStringLiteral("无标识房")})
            .toLongLong(),
        2);
    QCOMPARE(records(), before);
}

void TestWriteOnce::refusedWriteKeepsNoRecord()
{
    RpcClient& a = m_servers.adminClient();
    const QByteArray key = "5555aaaa5555aaaa5555aaaa5555aaaa";
    // A change of a room that does not exist writes nothing: trying it
    // again runs it again, and the key stays free for the request.
    const QJsonArray update{
        protocol::stringArray({"aa_adr", "acreage=30", "adrid=987654", "", "adrid=987654"})};
    const QByteArray body = QJsonDocument(update).toJson(QJsonDocument::Compact);
    const qint64 before = records();
    QVERIFY(!a.post("AA_Update1", body, keyed(key)).at(0).isEmpty());
    QCOMPARE(records(), before);
    QCOMPARE(a.post("AA_Insert2", roomInsert("后来的房", a.operatorId()), keyed(key)).at(0), QString());
    QCOMPARE(rooms("后来的房"), 1);
}

void TestWriteOnce::recordsOlderThanADayAreSwept()
{
    RpcClient& a = m_servers.adminClient();
    const QString old = QDateTime::currentDateTimeUtc().addSecs(-25 * 3600).toString("yyyy-MM-dd hh:mm:ss");
    const QString recent =
        QDateTime::currentDateTimeUtc().addSecs(-23 * 3600).toString("yyyy-MM-dd hh:mm:ss");
    execAll(m_servers.db(),
            {{"INSERT INTO lishu_requests (operid, requestkey, method, digest, reply, created) "
              "VALUES (1, 'old-key-0123456789', 'AA_Update1', 'd', '{}', ?)",
              {old}},
             {"INSERT INTO lishu_requests (operid, requestkey, method, digest, reply, created) "
              "VALUES (1, 'recent-key-0123456789', 'AA_Update1', 'd', '{}', ?)",
              {recent}}});
    // A server sweeps an account set once an hour, first with its first
    // recorded write.
    TestServer& s = m_servers.server();
    QVERIFY(s.restart());
    QCOMPARE(
        a.post("AA_Insert2", roomInsert("清扫房", a.operatorId()), keyed("77778888777788887777888877778888"))
            .at(0),
        QString());
    const auto kept = [&](const char* key) {
        return scalar(m_servers.db(), "SELECT COUNT(*) FROM lishu_requests WHERE requestkey = ?",
                      {QString(key)})
            .toLongLong();
    };
    QCOMPARE(kept("old-key-0123456789"), 0);
    QCOMPARE(kept("recent-key-0123456789"), 1);
}

// Writes whose method makes its reply inside the write's transaction: a
// server killed after the commit, before the call's end, has kept that
// reply with the key, and answers the repeat with it.
void TestWriteOnce::killedBeforeItsReplyIsAnsweredAlike_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("countSql"); // what the write stores, counted
    QTest::addColumn<QByteArray>("failpoint");

    const auto body = [](const QJsonArray& args) {
        return QJsonDocument(args).toJson(QJsonDocument::Compact);
    };
    QTest::newRow("service category")
        << "AA_Tree1"
        << body({0, QJsonArray{"aa_goodstype", "'断电类','DD',-1", "tablecode='DD1'", "goodstypeid", "-1",
                               "DD1"}})
        << "SELECT COUNT(*) FROM aa_goodstype WHERE name = '断电类'" << QByteArray("write-before-reply");
    QTest::newRow("notice")
        << "AA_BigFld"
        << body({QJsonValue(protocol::stringArray(
               {"0", "2", "title,content,opdate,opname,startdate,enddate,updatetime,updateopname",
                "'断电公告','明天停电','2024-03-01 08:00:00','管理员','2024-03-01 00:00:00',"
                "'2024-03-31 23:59:59','2024-03-01 08:00:00','管理员'",
                "0"}))})
        << "SELECT COUNT(*) FROM oa_callboard WHERE title = '断电公告'" << QByteArray("write-before-reply");
    QTest::newRow("password reset") << "XT_LoginPWD" << QByteArray()
                                    << "SELECT COUNT(*) FROM xt_log WHERE opcontent = '重置密码'"
                                    << QByteArray("write-before-reply");
    // Killed after the queue's commit, before its messages were handed to
    // the sender: the repeat queues nothing again.
    QTest::newRow("text message")
        << "OA_Mysms"
        << body({QJsonValue(protocol::stringArray({"0", "0", "1", "1", "1", "5"})),
                 QJsonValue(protocol::stringArray({"0", "13812345678", "断电", "明天停电"}))})
        << "SELECT COUNT(*) FROM oa_sms WHERE content = '明天停电'" << QByteArray("write-committed");
}

void TestWriteOnce::killedBeforeItsReplyIsAnsweredAlike()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, body);
    QFETCH(QString, countSql);
    QFETCH(QByteArray, failpoint);
    RpcClient& a = m_servers.adminClient();
    TestServer& s = m_servers.server();
    if (method == QLatin1String("XT_LoginPWD")) {
        const qint64 staff = addStaff(m_servers.db(), "DD9", "断电员", "收款人", "旧密码");
        body = QJsonDocument(QJsonArray{protocol::stringArray({"1", "", "", QString::number(a.operatorId()),
                                                               QString::number(staff), s.adminName()})})
                   .toJson(QJsonDocument::Compact);
    }
    const QByteArray key = "\"d1d1d1d1e2e2e2e2f3f3f3f3" + method.toLatin1().toHex().left(8) + '"';
    const auto stored = [&] { return scalar(m_servers.db(), countSql).toLongLong(); };
    QCOMPARE(stored(), 0);

    const QString crash = lostInACrash(s, failpoint, [&] { return a.post(method, body, keyed(key)); });
    QVERIFY2(crash.isEmpty(), qPrintable(crash));
    QCOMPARE(stored(), 1);

    const RpcReply again = a.post(method, body, keyed(key));
    QVERIFY2(again.transportOk && !again.isError(), qPrintable(again.raw));
    QCOMPARE(again.at(0), QString());
    QCOMPARE(stored(), 1);
}

// An operator's own password change whose reply was lost: its repeat
// carries the old password, no longer his, and is answered from its record.
void TestWriteOnce::ownPasswordChangeLostInACrash()
{
    TestServer& s = m_servers.server();
    const qint64 id = addStaff(m_servers.db(), "DD8", "改密员", "收款人", "旧密码");
    auto c = loggedIn(s, id, "旧密码");
    const QString me = QString::number(id);
    const QByteArray body =
        QJsonDocument(QJsonArray{protocol::stringArray({"2", "旧密码", "新密码", me, me, "改密员"})})
            .toJson(QJsonDocument::Compact);
    const QByteArray key = "\"c0c0c0c0d1d1d1d1e2e2e2e2f3f3f3f3\"";
    const QString crash =
        lostInACrash(s, "write-after-commit", [&] { return c->post("XT_LoginPWD", body, keyed(key)); });
    QVERIFY2(crash.isEmpty(), qPrintable(crash));

    const RpcReply again = c->post("XT_LoginPWD", body, keyed(key));
    QCOMPARE(again.strings(), QStringList{""});
    QCOMPARE(logged("修改密码"), 1);
    RpcClient withNew(s);
    QCOMPARE(withNew.login(s.accountSetId(), id, "新密码"), QString());
    RpcClient withOld(s);
    QVERIFY(!withOld.login(s.accountSetId(), id, "旧密码").isEmpty());
}

// A counted print killed after its commit: the repeat is answered with
// the rows the print read, its count among them, and counts nothing more.
void TestWriteOnce::countedPrintLostInACrash()
{
    RpcClient& a = m_servers.adminClient();
    TestServer& s = m_servers.server();
    EditBill b = newReceipt(fourLineReceipt("2024-07-02", QStringLiteral("打印房")), a.operatorId());
    addFourLines(b);
    const qint64 id = b.send(a).at(1).toLongLong();
    QVERIFY(id > 0);
    const QByteArray body =
        QJsonDocument(QJsonArray{protocol::stringArray(
                          {"0", "0", "0", QString::number(id), "", QString::number(a.operatorId()), "0"})})
            .toJson(QJsonDocument::Compact);
    const QByteArray key = "\"a0a0a0a0b1b1b1b1c2c2c2c2d3d3d3d3\"";
    const QString crash =
        lostInACrash(s, "write-before-reply", [&] { return a.post("PR_Print", body, keyed(key)); });
    QVERIFY2(crash.isEmpty(), qPrintable(crash));

    const protocol::DataSetPayload d = rows(a.post("PR_Print", body, keyed(key)));
    QCOMPARE(d.rows.size(), 1);
    QCOMPARE(cell(d, 0, "saleid").toLongLong(), id);
    QCOMPARE(cell(d, 0, "printqty").toInt(), 1);
    QCOMPARE(scalar(m_servers.db(), "SELECT printqty FROM ss_sale WHERE saleid = ?", {id}).toInt(), 1);
    QCOMPARE(scalar(m_servers.db(),
                    "SELECT COUNT(*) FROM xt_log WHERE billid = ? AND logflag = 1 AND opcontent = '打印单据'",
                    {id})
                 .toInt(),
             1);
}

// A backup whose reply was lost: the repeat names the copy the first run
// made, and makes no second one.
void TestWriteOnce::backupLostInACrash()
{
    RpcClient& a = m_servers.adminClient();
    TestServer& s = m_servers.server();
    const QDir folder(QDir(s.dataDir()).filePath("backups"));
    const QStringList pattern{s.accountSetName() + "_*"};
    const QStringList before = folder.entryList(pattern, QDir::Files);
    const QByteArray body =
        QJsonDocument(QJsonArray{protocol::stringArray({QString::number(s.accountSetId()), s.adminName()})})
            .toJson(QJsonDocument::Compact);
    const QByteArray key = "\"b0b0b0b0c1c1c1c1d2d2d2d2e3e3e3e3\"";
    const qint64 loggedBefore = logged("备份数据");
    const QString crash =
        lostInACrash(s, "write-before-reply", [&] { return a.post("XT_BakMyData", body, keyed(key)); });
    QVERIFY2(crash.isEmpty(), qPrintable(crash));
    QStringList made = folder.entryList(pattern, QDir::Files);
    for (const QString& f : before)
        made.removeOne(f);
    QCOMPARE(made.size(), 1);

    const RpcReply again = a.post("XT_BakMyData", body, keyed(key));
    QCOMPARE(again.strings(), (QStringList{"", "数据文件夹/backups/" + made.first()}));
    QCOMPARE(folder.entryList(pattern, QDir::Files).size(), before.size() + 1);
    QCOMPARE(logged("备份数据"), loggedBefore + 1);
}

QTEST_GUILESS_MAIN(TestWriteOnce)
#include "tst_write_once.moc"
