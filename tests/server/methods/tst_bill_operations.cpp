// AA_NoPassDelBill: the state machine of receipts and service bills
// (audit, unaudit, void, unvoid, delete), the deletion of receipt-book
// issues, the rights of each operation and its log; and a whole working
// session through the wire: save, edit, audit, void, unvoid and delete a
// receipt and a service bill, issue and use receipt numbers, read print
// rows and the counters, and back up.

#include "server/bill_requests.h"

using namespace billtest;

namespace {

// The tests compare the whole refusal text, so the wording, the line breaks and the brackets must
// match the server's to the character. Only the module and the operation vary, as in 单据查询 with 审核.
QString missing(const QString& module, const QString& operation)
{
    return QStringLiteral(
               "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->") +
           module + QStringLiteral("中添加【") + operation + QStringLiteral("】权限！");
}

// Builds the five strings of an AA_NoPassDelBill request: op("1", "0", 57) gives 0, 1, 0, 57, 1.
// The operator id defaults to 1, which suits the administrator's client; a request from another
// session has to pass its own id or it is refused as a mismatch.
QStringList op(const QString& action, const QString& target, qint64 id, qint64 operatorId = 1)
{
    return {"0", action, target, QString::number(id), QString::number(operatorId)};
}

} // namespace

// Qt Test treats initTestCase_data as global data, so every test function and each of its local
// rows runs once for each row added there. The servers and their data stay up between tests and
// are stopped once at the end, so a test must not count on empty tables.
class TestBillOperations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }
    void transitions_data();
    void transitions();
    void deleteIssue();
    void refusals_data();
    void refusals();
    void scriptedSession();

private:
    store::Store& db() { return m_servers.db(); }
    // The table and the condition are joined into the SQL as they are, while values go through
    // `params`. The condition may not be empty here, since WHERE is always written.
    qint64 count(const QString& table, const QString& where, const QVariantList& params = {})
    {
        return scalar(db(), "SELECT COUNT(*) FROM " + table + " WHERE " + where, params).toLongLong();
    }
    // A stored bill in `state`, audited before when `auditor` is set.
    qint64 addBill(bool service, int state, const QString& auditor)
    {
        // The rows are inserted directly rather than sent as requests, so that a test can start
        // from any state, such as voided with an auditor still stored, without relying on the
        // operations it is about to check.
        const QString table = service ? "ss_service" : "ss_sale";
        const QString key = service ? "serviceid" : "saleid";
        // The insert hands back no id, so this unique code is what finds the new row again below.
        const QString code = QStringLiteral("OP-%1").arg(++m_bills);
        execAll(db(), {{"INSERT INTO " + table +
                            " (billcode, opname, adrname, totalamt, billstate, empname) "
                            "VALUES (?, '管理员', 'A栋101', 10, ?, ?)",
                        {code, state, auditor}}});
        const qint64 id =
            scalar(db(), "SELECT " + key + " FROM " + table + " WHERE billcode = ?", {code}).toLongLong();
        // One line is stored with the bill, so that transitions() can see the lines go with a
        // deleted bill and stay with a kept one.
        execAll(db(), {{service ? "INSERT INTO ss_servicedetail (serviceid, name, amt) VALUES (?, 'x', 10)"
                                : "INSERT INTO ss_saledetail (saleid, defaultname, name, amt) VALUES (?, "
                                  "'房租费', 'x', 10)",
                        {id}}});
        return id;
    }

    Servers m_servers;
    // Kept for the life of the test object and raised before use, so the codes run OP-1, OP-2 and
    // so on without repeating across rows, tests and stores.
    int m_bills = 0;
};

// The state machine as a table: 0 is new, 1 audited, 2 voided. A row with a message is a refusal,
// so its `after` equals its `state` and its log text is empty; a row without one names the new
// state and the log entry expected.
void TestBillOperations::transitions_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<int>("state");
    // Goes into empname. It outlives voiding and decides where unvoiding leads, so voided rows
    // come both with and without it.
    QTest::addColumn<QString>("auditor");
    // Action and target joined by a comma, split again in transitions().
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("after"); // -1: deleted
    QTest::addColumn<QString>("log");

    const QString admin = QStringLiteral("管理员");
    // Receipts: target 0 audit, 1 void; delete target 0.
    QTest::newRow("audit a new receipt") << false << 0 << ""
                                         << "1,0"
                                         << "" << 1 << "审核单据";
    QTest::newRow("audit an audited receipt") << false << 1 << admin << "1,0"
                                              << "单据已审核！" << 1 << "";
    QTest::newRow("audit a voided receipt") << false << 2 << ""
                                            << "1,0"
                                            << "单据已作废，不能审核！" << 2 << "";
    QTest::newRow("unaudit an audited receipt") << false << 1 << admin << "2,0"
                                                << "" << 0 << "反审核单据";
    QTest::newRow("unaudit a new receipt") << false << 0 << ""
                                           << "2,0"
                                           << "单据未审核！" << 0 << "";
    // The stored auditor makes this bill look audited, yet the answer must name the voiding: the
    // state decides, not the name.
    QTest::newRow("unaudit a voided receipt") << false << 2 << admin << "2,0"
                                              << "单据已作废，不能反审核！" << 2 << "";
    QTest::newRow("void a new receipt") << false << 0 << ""
                                        << "1,1"
                                        << "" << 2 << "作废单据";
    // An audited receipt may be voided directly, although it may not be deleted while it is
    // audited.
    QTest::newRow("void an audited receipt") << false << 1 << admin << "1,1"
                                             << "" << 2 << "作废单据";
    QTest::newRow("void a voided receipt") << false << 2 << ""
                                           << "1,1"
                                           << "单据已作废！" << 2 << "";
    // With an auditor stored, unvoiding goes from 2 back to 1; the next row has none and goes from
    // 2 to 0.
    QTest::newRow("unvoid to audited") << false << 2 << admin << "2,1"
                                       << "" << 1 << "反作废单据";
    QTest::newRow("unvoid to new") << false << 2 << ""
                                   << "2,1"
                                   << "" << 0 << "反作废单据";
    QTest::newRow("unvoid a receipt not voided") << false << 0 << ""
                                                 << "2,1"
                                                 << "单据未作废！" << 0 << "";
    QTest::newRow("delete a new receipt") << false << 0 << ""
                                          << "0,0"
                                          << "" << -1 << "删除单据";
    QTest::newRow("delete an audited receipt") << false << 1 << admin << "0,0"
                                               << "单据已审核，不能删除！" << 1 << "";
    // A voided bill has to be unvoided before it can be deleted, which is why scriptedSession()
    // takes the long way back to state 0.
    QTest::newRow("delete a voided receipt") << false << 2 << ""
                                             << "0,0"
                                             << "单据已作废，不能删除！" << 2 << "";
    // Service bills: target 2 audit, 3 void; delete target 2.
    QTest::newRow("audit a service bill") << true << 0 << ""
                                          << "1,2"
                                          << "" << 1 << "审核单据";
    QTest::newRow("unaudit a new service bill") << true << 0 << ""
                                                << "2,2"
                                                << "单据未审核！" << 0 << "";
    QTest::newRow("void an audited service bill") << true << 1 << admin << "1,3"
                                                  << "" << 2 << "作废单据";
    QTest::newRow("unvoid a service bill to audited") << true << 2 << admin << "2,3"
                                                      << "" << 1 << "反作废单据";
    QTest::newRow("delete a new service bill") << true << 0 << ""
                                               << "0,2"
                                               << "" << -1 << "删除单据";
    QTest::newRow("delete an audited service bill") << true << 1 << admin << "0,2"
                                                    << "单据已审核，不能删除！" << 1 << "";
}

void TestBillOperations::transitions()
{
    QFETCH(bool, service);
    QFETCH(int, state);
    QFETCH(QString, auditor);
    QFETCH(QString, action);
    QFETCH(QString, message);
    QFETCH(int, after);
    QFETCH(QString, log);
    const qint64 id = addBill(service, state, auditor);
    const QString table = service ? "ss_service" : "ss_sale";
    const QString key = service ? "serviceid" : "saleid";
    const QString lines = service ? "ss_servicedetail" : "ss_saledetail";

    const RpcReply r = m_servers.adminClient().callArray(
        "AA_NoPassDelBill", op(action.section(u',', 0, 0), action.section(u',', 1, 1), id));
    // The reply is exactly one string in both cases: empty on success, otherwise the message.
    QCOMPARE(r.strings(), QStringList{message});
    // Deleting removes the bill and its lines; any other outcome, refusals included, must leave
    // the one line addBill() stored.
    if (after < 0) {
        QCOMPARE(count(table, key + " = ?", {id}), 0);
        QCOMPARE(count(lines, key + " = ?", {id}), 0);
    } else {
        QCOMPARE(scalar(db(), "SELECT billstate FROM " + table + " WHERE " + key + " = ?", {id}).toInt(),
                 after);
        QCOMPARE(count(lines, key + " = ?", {id}), 1);
    }
    // Auditing a new bill writes the operator's name. The test on `state` keeps out the unvoid
    // rows, which also end at 1 but had their auditor before.
    if (message.isEmpty() && after == 1 && state == 0)
        QCOMPARE(scalar(db(), "SELECT empname FROM " + table + " WHERE " + key + " = ?", {id}).toString(),
                 QStringLiteral("管理员"));
    // Unaudit must clear the name. If it stayed, voiding and unvoiding the bill later would bring
    // it back as audited.
    if (message.isEmpty() && after == 0 && state == 1)
        QCOMPARE(scalar(db(), "SELECT empname FROM " + table + " WHERE " + key + " = ?", {id}).toString(),
                 QString());
    if (message.isEmpty() && after == 2)
        QCOMPARE(scalar(db(), "SELECT zfname FROM " + table + " WHERE " + key + " = ?", {id}).toString(),
                 QStringLiteral("管理员"));
    // Log entries are told apart by logflag, 1 for receipts and 3 for service bills. Ids of the
    // two tables can coincide, so the id alone would not identify an entry.
    const int flag = service ? 3 : 1;
    // Entries are counted first without their text, so a second or unexpected entry shows up too;
    // the wording is checked after that.
    QCOMPARE(count("xt_log", "billid = ? AND logflag = ?", {id, flag}), log.isEmpty() ? 0 : 1);
    if (!log.isEmpty())
        QCOMPARE(count("xt_log", "billid = ? AND logflag = ? AND opcontent = ?", {id, flag, log}), 1);
}

// Compares two issues: one with a number that stands on a voided receipt and one that nobody used.
// Only the second may go, together with all its numbers.
void TestBillOperations::deleteIssue()
{
    RpcClient& a = m_servers.adminClient();
    RpcReply r = issue("5001", 3, "管理员", 1).send(a);
    QCOMPARE(r.at(0), QString());
    const qint64 used = r.at(1).toLongLong();
    r = issue("6001", 2, "管理员", 1).send(a);
    const qint64 unused = r.at(1).toLongLong();

    // A number on a receipt, even a voided one, keeps its issue.
    EditBill receipt = newReceipt(fourLineReceipt("2024-06-01"), 1, "5002");
    addFourLines(receipt);
    const qint64 saleId = receipt.send(a).at(1).toLongLong();
    QCOMPARE(a.callArray("AA_NoPassDelBill", op("1", "1", saleId)).at(0), QString());
    // The meaning of the target depends on the action: with action 0 it picks the issue, whereas
    // with action 1 in the line above it meant voiding a receipt.
    QCOMPARE(a.callArray("AA_NoPassDelBill", op("0", "1", used)).at(0),
             QStringLiteral("票据已使用，不能删除！"));
    // The refusal is for the whole issue: 5001 and 5003 were free, but all three numbers stay.
    QCOMPARE(count("ss_receiptdetail", "receiptid = ?", {used}), 3);

    QCOMPARE(a.callArray("AA_NoPassDelBill", op("0", "1", unused)).at(0), QString());
    QCOMPARE(count("ss_receipt", "receiptid = ?", {unused}), 0);
    QCOMPARE(count("ss_receiptdetail", "receiptid = ?", {unused}), 0);
    QCOMPARE(count("xt_log", "billid = ? AND logflag = 2 AND opcontent = '删除单据'", {unused}), 1);
}

// Each refused right check is made by an operator who does hold a right, just not the one for that
// action, so it is the particular right that is tested and not the lack of any.
void TestBillOperations::refusals_data()
{
    QTest::addColumn<QStringList>("rights");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");
    QTest::newRow("audit without its right")
        << QStringList{"0100707"} << "1,0" << missing("单据查询", "审核");
    QTest::newRow("unaudit without its right")
        << QStringList{"0100706"} << "2,0" << missing("单据查询", "反审核");
    QTest::newRow("void without its right") << QStringList{"0100706"} << "1,1" << missing("单据查询", "作废");
    QTest::newRow("delete without its right")
        << QStringList{"0100706"} << "0,0" << missing("单据查询", "删除");
    // Target 2 switches the module named in the answer from 单据查询 to 服务查询, so rights on receipts
    // and on service bills are separate.
    QTest::newRow("service audit without its right")
        << QStringList{"0100706"} << "1,2" << missing("服务查询", "审核");
    QTest::newRow("with the right") << QStringList{"0100708"} << "1,1" << QString();
    // Deleting needs only the delete right, as the list's command asks.
    QTest::newRow("delete another operator's bill")
        << QStringList{"0100705", "0101304"} << "0,0" << QString();
    // Valid actions are 0 to 2 and valid targets end at 3, so this row and the next step just past
    // each range.
    QTest::newRow("unknown action") << QStringList{"0100706"} << "3,0" << QStringLiteral("请求参数错误！");
    QTest::newRow("unknown target") << QStringList{"0100706"} << "1,4" << QStringLiteral("请求参数错误！");
}

void TestBillOperations::refusals()
{
    QFETCH(QStringList, rights);
    QFETCH(QString, action);
    QFETCH(QString, message);
    // Static, so that every row on every store gets a staff code not used before; each row needs
    // an operator with exactly its own rights.
    static int n = 0;
    const QString code = QStringLiteral("R%1").arg(++n);
    const qint64 staff = addStaff(db(), code, "员工" + code, "收款人", "pw", rights);
    auto client = loggedIn(m_servers.server(), staff, "pw");
    // addBill() stores the bill under 管理员, so for this operator it is somebody else's.
    const qint64 id = addBill(false, 0, QString());
    const RpcReply r = client->callArray(
        "AA_NoPassDelBill", op(action.section(u',', 0, 0), action.section(u',', 1, 1), id, staff));
    QCOMPARE(r.strings(), QStringList{message});
    if (!message.isEmpty())
        QCOMPARE(scalar(db(), "SELECT billstate FROM ss_sale WHERE saleid = ?", {id}).toInt(), 0);

    // Someone else's operator id, and a bill that is not there.
    QCOMPARE(client->callArray("AA_NoPassDelBill", op("1", "1", id, 1)).at(0),
             QStringLiteral("操作员与登录信息不符！"));
    // Asked through the administrator's client, who is not stopped for lack of a right, so the
    // answer is about the missing bill. Rows that expect a refusal skip it.
    if (message.isEmpty())
        QCOMPARE(m_servers.adminClient().callArray("AA_NoPassDelBill", op("1", "0", 987654)).at(0),
                 QStringLiteral("单据不存在或已被删除！"));
}

// Runs the methods one after another on the same bills, where each step depends on what the one
// before stored. It uses a login and a room of its own, so readings and numbers of other tests do
// not mix in.
void TestBillOperations::scriptedSession()
{
    TestServer& s = m_servers.server();
    auto a = servertest::admin(s);
    execAll(db(), {{"INSERT INTO aa_adr (tablecode, name, namecode, d_curqty, s_curqty) VALUES ('S1', "
                    "'S栋1', '', 1200, 30)",
                    {}}});

    // Numbers issued to the administrator, then used by a receipt.
    RpcReply r = issue("9001", 2, "管理员", 1).send(*a);
    QCOMPARE(r.at(0), QString());
    EditBill b = newReceipt(fourLineReceipt("2024-07-01", "S栋1"), 1, "9001");
    addFourLines(b);
    r = b.send(*a);
    QCOMPARE(r.at(0), QString());
    const qint64 sale = r.at(1).toLongLong();
    RpcReply numbers = a->callArray("AA_GetDataSet", {"0", "v_ss_myreceiptdetail a", "billcode,by_billstate",
                                                      "receiptdetailid asc", "1", "a.billcode like '900%'"});
    // Sorted by receiptdetailid, the pattern 900% gives 9001 first and 9002 second: one used by
    // the receipt above, one still free.
    QCOMPARE(cell(rows(numbers), 0, "by_billstate").toString(), QStringLiteral("已使用"));
    QCOMPARE(cell(rows(numbers), 1, "by_billstate").toString(), QStringLiteral("未使用"));

    // Edit it, print it, count it.
    EditBill edit;
    Receipt changed = fourLineReceipt("2024-07-01", "S栋1");
    changed.payer = QStringLiteral("李四");
    edit.master = {"0", "0", "2", QString::number(sale), "saleid", "", changed.setList(), "1", "9001", "1"};
    // Four lines are sent again without deleting the stored four. The print rows below must still
    // be 4 and not 8, as an edit replaces the lines.
    addFourLines(edit);
    QCOMPARE(edit.send(*a).at(0), QString());
    r = a->callArray("PR_Print", {"0", "0", "0", QString::number(sale), "", "1"});
    QCOMPARE(cell(rows(r), 0, "companyname").toString(), QStringLiteral("李四"));
    r = a->callArray("PR_Print", {"0", "0", "1", QString::number(sale), "", "1"});
    QCOMPARE(rows(r).rows.size(), 4);
    r = a->call("XT_Warndata");
    QCOMPARE(r.strings().size(), 4);

    // Audit, void, unvoid (back to audited), unaudit, delete.
    for (const auto& [action, target] :
         QList<QPair<QString, QString>>{{"1", "0"}, {"1", "1"}, {"2", "1"}, {"2", "0"}, {"0", "0"}})
        QCOMPARE(a->callArray("AA_NoPassDelBill", op(action, target, sale)).at(0), QString());
    numbers = a->callArray("AA_GetDataSet", {"0", "v_ss_myreceiptdetail a", "billcode,by_billstate",
                                             "receiptdetailid asc", "1", "a.billcode='9001'"});
    QCOMPARE(cell(rows(numbers), 0, "by_billstate").toString(), QStringLiteral("未使用"));

    // The same road for a service bill.
    b = newServiceBill("S栋1", 30, 1, "2024-07-01");
    // Quantity 3 at 10 makes the total of 30 given in the master above.
    b.addInsert("servicedetailid", kServiceLineFields, serviceLine("01", "换灯", 3, 10));
    r = b.send(*a);
    QCOMPARE(r.at(0), QString());
    const qint64 service = r.at(1).toLongLong();
    r = a->callArray("PR_Print", {"0", "1", "1", QString::number(service), "", "1"});
    QCOMPARE(cell(rows(r), 0, "name").toString(), QStringLiteral("换灯"));
    for (const auto& [action, target] :
         QList<QPair<QString, QString>>{{"1", "2"}, {"1", "3"}, {"2", "3"}, {"2", "2"}, {"0", "2"}})
        QCOMPARE(a->callArray("AA_NoPassDelBill", op(action, target, service)).at(0), QString());
    QCOMPARE(count("ss_service", "serviceid = ?", {service}), 0);

    // And a backup of it all.
    r = a->callArray("XT_BakMyData", {QString::number(s.accountSetId()), "管理员"});
    QCOMPARE(r.at(0), QString());
    // Only the file name is taken from the reply and looked up under the server's data directory,
    // so the check does not depend on how the reply spells the folder.
    QVERIFY2(QFileInfo::exists(QDir(s.dataDir()).filePath("backups/" + QFileInfo(r.at(1)).fileName())),
             qPrintable(r.at(1)));
}

QTEST_GUILESS_MAIN(TestBillOperations)
#include "tst_bill_operations.moc"
