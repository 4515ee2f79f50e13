// OA_Mysms: messages queued in oa_sms with their quotes un-doubled, the
// referenced bill's or unit's number and message counter, the
// mobile-number rule (one bad number refuses the whole request), the
// rights of each message type, the default sender that leaves every
// message waiting, and a sender that fails after the queue's commit.

#include "server/bill_requests.h"
#include "server/methods/call.h"
#include "server/methods/sms_queue.h"
#include "server/transport/http_server.h"

#include <future>
#include <thread>

using namespace billtest;

namespace {

// The count has to equal the number of four-string groups in the second array, and the operator
// has to be the one logged in; malformed() breaks both rules and is refused. The default 1 is the
// id that goes with admin().
QStringList header(int count, int type, qint64 operatorId = 1)
{
    return {"0", "0", QString::number(count), QString::number(operatorId), "1", QString::number(type)};
}

} // namespace

// Rows in oa_sms pile up from test to test within a store, so the checks compare counts around a
// request or look for values of their own. Slots run in the order declared here, and
// receiptMessages() relies on coming first: rights() sends more messages for the same receipt,
// which would push its counter past the expected 2.
class TestSmsQueue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }
    void receiptMessages();
    void reminderAndManualMessages();
    void mobileNumbers_data();
    void mobileNumbers();
    void malformed();
    void rights_data();
    void rights();
    void logOnlySender();
    void messageSentOnceByTwoServers();
    void failingSenderKeepsTheAnswer();

private:
    store::Store& db() { return m_servers.db(); }
    RpcClient& admin() { return m_servers.adminClient(); }
    qint64 messages() { return scalar(db(), "SELECT COUNT(*) FROM oa_sms").toLongLong(); }
    // Makes the receipt on a store's first call and returns the same id afterwards. operator[]
    // puts 0 in a new map entry, and 0 stands for not made yet; sale ids belong to one store's
    // database, hence the key.
    qint64 receipt()
    {
        auto& id = m_receipts[m_servers.currentStore()];
        if (!id) {
            EditBill b = newReceipt(fourLineReceipt("2024-09-01"), 1);
            addFourLines(b);
            id = b.send(admin()).at(1).toLongLong();
        }
        return id;
    }

    Servers m_servers;
    std::map<QString, qint64> m_receipts;
};

void TestSmsQueue::receiptMessages()
{
    const qint64 id = receipt();
    const QString code = scalar(db(), "SELECT billcode FROM ss_sale WHERE saleid = ?", {id}).toString();
    // A message takes four strings: the referenced id, the mobile number, the recipient's name and
    // the text. Quotes arrive doubled, as in it''s, and are stored single. Both messages name one
    // receipt, so its counter rises by two.
    const RpcReply r = admin().callArrays(
        "OA_Mysms", {header(2, 4),
                     {QString::number(id), "13812345678", "O''Brien", "it''s paid 【公司】",
                      QString::number(id), "19912345678", "李四", "收据 " + code}});
    QCOMPARE(r.strings(), QStringList{""});
    QCOMPARE(scalar(db(), "SELECT smsqty FROM ss_sale WHERE saleid = ?", {id}).toInt(), 2);

    const protocol::DataSetPayload d = rows(admin().callArray(
        "AA_GetDataSet", {"0", "v_oa_sms a", "*", "smsid asc", "1", "mobile='13812345678'"}));
    QCOMPARE(d.rows.size(), 1);
    QCOMPARE(cell(d, 0, "linkman").toString(), QStringLiteral("O'Brien"));
    QCOMPARE(cell(d, 0, "content").toString(), QStringLiteral("it's paid 【公司】"));
    QCOMPARE(cell(d, 0, "billcode").toString(), code);
    QCOMPARE(cell(d, 0, "opname").toString(), QStringLiteral("管理员"));
    QCOMPARE(cell(d, 0, "referid").toLongLong(), id);
    QCOMPARE(cell(d, 0, "by_billstate").toString(), QStringLiteral("待发送"));
    QCOMPARE(cell(d, 0, "by_referbilltype").toString(), QStringLiteral("批量单据短信"));
    QVERIFY(cell(d, 0, "createdate").toDateTime().isValid());
    QVERIFY(cell(d, 0, "senddate").isNull());
    // One log line per message, not per request.
    QCOMPARE(scalar(db(),
                    "SELECT COUNT(*) FROM xt_log WHERE billid = ? AND logflag = 1 AND opcontent = '发送短信'",
                    {id})
                 .toInt(),
             2);
}

void TestSmsQueue::reminderAndManualMessages()
{
    execAll(db(),
            {{"INSERT INTO aa_company (tablecode, name, namecode, adr) VALUES ('U77', '租户', '', 'A栋101')",
              {}}});
    const qint64 unit = scalar(db(), "SELECT companyid FROM aa_company WHERE tablecode = 'U77'").toLongLong();
    // For types 6, 7 and 8 the leading id is a companyid, not a saleid, and one message of each
    // brings the unit's three counters to 3 in total.
    for (int type : {6, 7, 8})
        QCOMPARE(admin()
                     .callArrays("OA_Mysms",
                                 {header(1, type), {QString::number(unit), "15912345678", "租户", "提醒"}})
                     .at(0),
                 QString());
    QCOMPARE(
        scalar(db(), "SELECT jf_smsqty + tf_smsqty + sr_smsqty FROM aa_company WHERE companyid = ?", {unit})
            .toInt(),
        3);
    QCOMPARE(
        scalar(db(), "SELECT COUNT(*) FROM oa_sms WHERE billcode = 'U77' AND refertype IN (6, 7, 8)").toInt(),
        3);

    // Type 5 refers to nothing: its id is 0, an empty recipient name is accepted and billcode
    // stays empty.
    QCOMPARE(admin().callArrays("OA_Mysms", {header(1, 5), {"0", "17712345678", "", "手工"}}).at(0),
             QString());
    QCOMPARE(scalar(db(), "SELECT billcode FROM oa_sms WHERE mobile = '17712345678'").toString(), QString());
}

void TestSmsQueue::mobileNumbers_data()
{
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<bool>("accepted");
    // Two digits don't decide the 16 and 19 numbers: 166 and 199 pass while 162, 193 and 195
    // don't. The plus-sign and blank rows are eleven characters long, so a length check alone
    // would let them through, and QChar::isDigit accepts the full-width digits, so the rule has to
    // ask for ASCII ones.
    QTest::newRow("13 prefix") << "13012345678" << true;
    QTest::newRow("166 prefix") << "16612345678" << true;
    QTest::newRow("199 prefix") << "19912345678" << true;
    QTest::newRow("162 prefix") << "16212345678" << false;
    QTest::newRow("193 prefix") << "19312345678" << false;
    QTest::newRow("195 prefix") << "19512345678" << false;
    QTest::newRow("14 prefix") << "14012345678" << false;
    QTest::newRow("a plus sign inside") << "13+12345678" << false;
    QTest::newRow("ten digits") << "1381234567" << false;
    QTest::newRow("twelve digits") << "138123456789" << false;
    QTest::newRow("a blank") << "13812345 78" << false;
    QTest::newRow("full-width digits") << "１３８１２３４５６７８" << false;
}

void TestSmsQueue::mobileNumbers()
{
    QFETCH(QString, mobile);
    QFETCH(bool, accepted);
    QCOMPARE(server::methods::isMobileNumber(mobile), accepted);
    // A bad number anywhere refuses the whole request.
    const qint64 before = messages();
    // The number under test comes second, after a good one. Code that queued messages while still
    // checking would leave the first row behind; the count must move by 2 or by 0.
    const RpcReply r = admin().callArrays(
        "OA_Mysms", {header(2, 5), {"0", "13912345678", "甲", "好", "0", mobile, "乙", "好"}});
    QCOMPARE(r.at(0), accepted ? QString() : QStringLiteral("手机号码不正确：") + mobile);
    QCOMPARE(messages(), before + (accepted ? 2 : 0));
}

void TestSmsQueue::malformed()
{
    const qint64 before = messages();
    // Two messages are announced but the strings of one are sent, four where eight are due.
    QCOMPARE(admin().callArrays("OA_Mysms", {header(2, 5), {"0", "13912345678", "甲", "好"}}).at(0),
             QStringLiteral("请求格式错误！"));
    QCOMPARE(admin().callArrays("OA_Mysms", {header(1, 9), {"0", "13912345678", "甲", "好"}}).at(0),
             QStringLiteral("请求参数错误！"));
    QCOMPARE(admin().callArrays("OA_Mysms", {header(1, 5, 99), {"0", "13912345678", "甲", "好"}}).at(0),
             QStringLiteral("操作员与登录信息不符！"));
    QCOMPARE(messages(), before);
}

void TestSmsQueue::rights_data()
{
    QTest::addColumn<QStringList>("rights");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    const QString prefix =
        QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->");
    QTest::newRow("automatic after save") << QStringList{"0100603"} << 1 << QString();
    QTest::newRow("automatic after save without the entry right")
        << QStringList{} << 1 << prefix + "单据录入中添加【新增】权限！";
    QTest::newRow("automatic after a list print") << QStringList{"0100711"} << 2 << QString();
    // This row and the next send types 3 and 4 with the same single right: the batch goes through,
    // the one receipt's message is refused.
    QTest::newRow("one receipt's message without 发送短信")
        << QStringList{"0100703"} << 3 << prefix + "发送短信中添加【新增】权限！";
    QTest::newRow("batch of receipts") << QStringList{"0100703"} << 4 << QString();
    QTest::newRow("manual without 发送短信")
        << QStringList{"0100703"} << 5 << prefix + "发送短信中添加【新增】权限！";
    QTest::newRow("reminder without the unit right")
        << QStringList{"0100703"} << 7 << prefix + "交款单位中添加【新增】权限！";
}

void TestSmsQueue::rights()
{
    QFETCH(QStringList, rights);
    QFETCH(int, type);
    QFETCH(QString, message);
    // Static, so the numbering runs on across rows and stores and no staff code is used twice.
    static int n = 0;
    const QString code = QStringLiteral("M%1").arg(++n);
    const qint64 staff = addStaff(db(), code, "短信员" + code, "收款人", "pw", rights);
    auto client = loggedIn(m_servers.server(), staff, "pw");
    const qint64 before = messages();
    // Types up to 4 refer to the receipt, which the administrator made, so the new member's rights
    // play no part in creating it; the higher types send 0.
    const RpcReply r = client->callArrays(
        "OA_Mysms",
        {header(1, type, staff), {type <= 4 ? QString::number(receipt()) : "0", "13612345678", "甲", "好"}});
    QCOMPARE(r.at(0), message);
    QCOMPARE(messages(), before + (message.isEmpty() ? 1 : 0));
}

void TestSmsQueue::logOnlySender()
{
    server::methods::LogOnlySmsSender sender;
    const server::methods::SmsOutcome outcome = sender.send({1, 1, "13812345678", "甲", "好"});
    QCOMPARE(outcome.state, server::methods::SmsOutcome::State::Waiting);
    // Quotes shrink pair by pair: the two after a become one, the four after b become two.
    QCOMPARE(server::methods::undoubleQuotes("a''b''''c"), QStringLiteral("a'b''c"));
}

namespace {

// A gateway that counts what it is handed; `during` runs inside the first
// send, while that message's claim is held.
class CountingSender : public server::methods::SmsSender
{
public:
    std::function<void()> during;
    QAtomicInt sent;
    server::methods::SmsOutcome send(const server::methods::QueuedSms&) override
    {
        // fetchAndAddOrdered returns the old value, so the count is already 1 while the hook runs;
        // a send from inside it would not start the hook again, yet would still be counted.
        if (sent.fetchAndAddOrdered(1) == 0 && during)
            during();
        return {server::methods::SmsOutcome::State::Sent, QStringLiteral("ok")};
    }
};

// Stands for one more server: its own Services over the same data directory and, on Postgres, the
// same database as the running one.
std::unique_ptr<server::Services> servicesOn(TestServer& s)
{
    server::ServerSettings settings;
    settings.dataDir = s.dataDir();
    settings.pg = s.usesPostgres() ? s.pgConnInfo() : QString();
    store::Store::Options o;
    o.dataDir = s.dataDir();
    if (s.usesPostgres())
        o.pg = *store::PgConnInfo::parse(s.pgConnInfo());
    return std::make_unique<server::Services>(settings, o);
}

} // namespace

// Two servers' senders meeting on one waiting message hand it to the
// gateway once: the second claim skips the row the first holds instead
// of waiting for it, and a message already sent is never sent again.
void TestSmsQueue::messageSentOnceByTwoServers()
{
    TestServer& s = m_servers.server();
    execAll(db(),
            {{"INSERT INTO oa_sms (state, refertype, referid, billcode, mobile, linkman, content, opname, "
              "result) VALUES (0, 5, 0, '', '13712345678', '乙', '一次', '管理员', '')",
              {}}});
    const qint64 id = scalar(db(), "SELECT MAX(smsid) FROM oa_sms").toLongLong();
    const server::methods::QueuedSms message{id, s.accountSetId(), "13712345678", "乙", "一次"};
    auto first = servicesOn(s);
    auto second = servicesOn(s);
    auto sender = std::make_unique<CountingSender>();
    CountingSender* counting = sender.get();
    // Starts as true, so the check further down also fails when the hook did not run at all.
    bool secondClaimed = true;
    // get() blocks inside the first send, while the claim is held, so a second claim that waited
    // for the row would hang the test. Without Postgres the hook stays empty and the servers just
    // take turns.
    if (s.usesPostgres())
        counting->during = [&] {
            // Another server, while this one holds the claim: it must come
            // back at once without sending.
            secondClaimed = std::async(std::launch::async, [&] {
                                return server::methods::sendQueued(*second, message);
                            }).get();
        };
    server::methods::setSmsSender(std::move(sender));
    // Needed on an early return too: a failing QVERIFY leaves the function, and the hook inside
    // the sender refers to locals that would then be gone.
    auto restore = qScopeGuard([] { server::methods::setSmsSender(nullptr); });

    QVERIFY(server::methods::sendQueued(*first, message));
    if (s.usesPostgres())
        QVERIFY(!secondClaimed);
    QCOMPARE(counting->sent.loadAcquire(), 1);
    QCOMPARE(scalar(db(), "SELECT state FROM oa_sms WHERE smsid = ?", {id}).toInt(), 1);
    // Sent: neither server hands it over again.
    QVERIFY(!server::methods::sendQueued(*second, message));
    QVERIFY(!server::methods::sendQueued(*first, message));
    QCOMPARE(counting->sent.loadAcquire(), 1);
}

namespace {

// A gateway that cannot be reached.
class FailingSender : public server::methods::SmsSender
{
public:
    // Raised before the throw, so the test can tell a failed attempt from no attempt.
    QAtomicInt handed;
    server::methods::SmsOutcome send(const server::methods::QueuedSms&) override
    {
        handed.ref();
        throw std::runtime_error("gateway unreachable");
    }
};

} // namespace

// The request was answered by the queue's commit: a sender failing after
// it changes neither the answer nor what the record holds, the messages
// stay waiting, and the request sent again queues nothing twice. The
// server runs in this process, where its sender can be replaced.
void TestSmsQueue::failingSenderKeepsTheAnswer()
{
    TestServer& s = m_servers.server();
    auto services = servicesOn(s);
    services->store.prepareAccountSet(s.accountSetId());
    server::HttpServer http(*services);
    const quint16 port = testsupport::freeLoopbackPort();
    QVERIFY(http.bind(QStringLiteral("127.0.0.1"), port));
    std::thread serving([&] { http.run(); });
    // A failing QCOMPARE returns early, and destroying a thread that is still joinable ends the
    // process. stop() has to precede join(), which would otherwise wait for a run() that goes on
    // serving.
    const auto stop = qScopeGuard([&] {
        http.stop();
        serving.join();
    });
    auto sender = std::make_unique<FailingSender>();
    FailingSender* failing = sender.get();
    server::methods::setSmsSender(std::move(sender));
    const auto restore = qScopeGuard([] { server::methods::setSmsSender(nullptr); });

    RpcClient c(port);
    QCOMPARE(c.login(s.accountSetId(), s.adminStaffId(), s.adminPassword()), QString());
    const QByteArray body =
        QJsonDocument(QJsonArray{protocol::stringArray(header(2, 5)),
                                 protocol::stringArray({"0", "13612345678", "甲", "网关不通", "0",
                                                        "13612345679", "乙", "网关不通"})})
            .toJson(QJsonDocument::Compact);
    const QList<QPair<QByteArray, QByteArray>> key{
        {protocol::HeaderRequestKey, "\"9e9e9e9e8d8d8d8d7c7c7c7c6b6b6b6b\""}};
    const auto queued = [&] {
        return scalar(db(), "SELECT COUNT(*) FROM oa_sms WHERE content = '网关不通' AND state = 0").toInt();
    };

    const RpcReply first = c.post("OA_Mysms", body, key);
    QCOMPARE(first.strings(), QStringList{""});
    // Two, although the first attempt threw: one failure does not keep the next message from being
    // tried.
    QCOMPARE(failing->handed.loadAcquire(), 2);
    QCOMPARE(queued(), 2);
    const RpcReply again = c.post("OA_Mysms", body, key);
    QCOMPARE(again.raw, first.raw);
    QCOMPARE(queued(), 2);
    // Still 2: the repeat is answered without handing the waiting messages to the sender a second
    // time.
    QCOMPARE(failing->handed.loadAcquire(), 2);
}

QTEST_GUILESS_MAIN(TestSmsQueue)
#include "tst_sms_queue.moc"
