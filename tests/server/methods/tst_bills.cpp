// AA_EditBill: every sender's request (the receipt frames, the receipt
// import, the receipt-book issue, the service frame, the settings save),
// bill numbering by the numbering rules, receipt-book numbers, the replace
// rule of edited bills, the side effects of a new receipt, the rights, and
// that a refused request stores nothing and echoes its id and code.

#include "server/bill_requests.h"
#include "server/methods/bill_numbering.h"
#include "server/methods/receipt_effects.h"

#include <QThread>
#include <latch>

using namespace billtest;

// Lets an EditBill travel in a QVariant, which is how Qt Test keeps the cells of the `request`
// columns in badInput_data() and rights_data().
Q_DECLARE_METATYPE(billtest::EditBill)

namespace {

// Expected both for a plain duplicate, in importedReceipts(), and for the loser of two
// simultaneous saves, in sameBookNumberAtOnce().
const QString kCodeTaken = QStringLiteral("单据编号已存在！");
const QString kNotFound = QStringLiteral("单据不存在或已被删除！");
// One text for two cases: a number outside the operator's books and a receipt sent without any
// number while books are required.
const QString kNotInBook = QStringLiteral("票据号不在您领用的票据中或已使用！");

// Builds the full refusal text for one missing right. The comparison is exact, so a change of
// wording on the server has to be made here too.
QString missing(const QString& module, const QString& operation)
{
    return QStringLiteral(
               "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->") +
           module + QStringLiteral("中添加【") + operation + QStringLiteral("】权限！");
}

} // namespace

// Qt Test runs the slots in the order they are declared, and the data of a store stays between
// them. The order therefore matters: receiptOfFourLines() expects the first number of 2024-03-05,
// and rights() and lockedAndOwnBills() edit the receipt 57 that editedReceipt57() puts in. Tests
// that switch a setting put it back for those that follow.
class TestBills : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }
    void init();

    void receiptOfFourLines();
    void editedReceipt57();
    void importedReceipts();
    void importedIssuer_data();
    void importedIssuer();
    void receiptBookIssue();
    void serviceBill();
    void settingsSave();
    void nothingToSave();
    void badInput_data();
    void badInput();
    void rights_data();
    void rights();
    void newBillsOwnFields_data();
    void newBillsOwnFields();
    void lockedAndOwnBills();
    void sameBookNumberAtOnce();
    void newReceiptEffects();
    void roomReadings_data();
    void roomReadings();
    void editBase_data();
    void editBase();
    void editCountOwnedByTheServer();
    void autoAudit();
    void numberParts_data();
    void numberParts();
    void nextPaymentDate_data();
    void nextPaymentDate();
    void numbering_data();
    void numbering();

private:
    store::Store& db() { return m_servers.db(); }
    // Counts the whole table when no condition is given, which is what footprint() needs.
    qint64 count(const QString& table, const QString& where = QString(), const QVariantList& params = {})
    {
        return scalar(db(),
                      "SELECT COUNT(*) FROM " + table + (where.isEmpty() ? QString() : " WHERE " + where),
                      params)
            .toLongLong();
    }
    // Gives 0 for a code that is not stored, because an empty result converts to 0; init() uses
    // that to see whether the staff exist yet.
    qint64 staffId(const QString& code)
    {
        return scalar(db(), "SELECT staffid FROM aa_staff WHERE tablecode = ?", {code}).toLongLong();
    }
    // Writes the setting straight into the table, past the checks that settingsSave() exercises. A
    // misspelt key changes no row and raises nothing here, and the value stays for later tests
    // until it is written back.
    void setting(const QString& key, const QString& value)
    {
        execAll(db(), {{"UPDATE xt_accountset SET cfgvalues = ? WHERE cfgkey = ?", {value, key}}});
    }
    RpcClient& admin() { return m_servers.adminClient(); }
    // A logged-in client for the staff member with this code, made at the first request and then
    // reused.
    RpcClient& as(const QString& code);
    // Snapshot of what a refused request must leave untouched.
    QList<qint64> footprint()
    {
        // The order is relied on: nothingToSave() reads the log count at index 6. These are row
        // counts, so a changed value in a kept row does not show; tests that care about one, such
        // as settingsSave(), read it themselves.
        return {count("ss_sale"),          count("ss_saledetail"), count("ss_service"),
                count("ss_servicedetail"), count("ss_receipt"),    count("ss_receiptdetail"),
                count("xt_log"),           count("xt_billcounter")};
    }

    Servers m_servers;
    // Numbers the rows of roomReadings() so that each gets rooms with names of their own.
    int m_readingRows = 0;
    // Keyed by store and staff code together, because the same code is a different login on each
    // store's server.
    std::map<QString, std::unique_ptr<RpcClient>> m_clients;
    // Stores where badInput() has already made its second account set, so that it is made once per
    // store and not once per row.
    std::set<QString> m_otherSets;
};

// Qt Test calls this before every test function and data row, so it has to cope with being
// repeated: if B1 is there, the whole fixture is.
void TestBills::init()
{
    if (staffId("B1") != 0)
        return;
    // The four operators differ in what they may do: B1 enters and edits receipts, B2 does too but
    // is limited to editing his own bills, B3 has no rights at all, and B4 works with service
    // bills. B1 and B2 belong to 一部, B4 to no department, which newBillsOwnFields() depends on.
    addStaff(db(), "B1", "收款员甲", "收款人", "pw", {"0100603", "0100704", "0101903"}, "一部");
    addStaff(db(), "B2", "收款员乙", "收款人", "pw", {"0100603", "0100704", "0101304", "0101504"}, "一部");
    addStaff(db(), "B3", "访客", "访客", "pw", {});
    addStaff(db(), "B4", "服务员", "收款人", "pw", {"0102203", "0102304"});
    // A栋101 starts with the readings 1200 and 30 that the first receipt moves on. A栋102 gets none
    // and serves tests that are not about readings. The department's mark YB turns up in the bill
    // numbers of numbering().
    execAll(db(), {{"INSERT INTO aa_adr (tablecode, name, namecode, d_curqty, s_curqty) VALUES ('0101', "
                    "'A栋101', '', 1200, 30)",
                    {}},
                   {"INSERT INTO aa_adr (tablecode, name, namecode) VALUES ('0102', 'A栋102', '')", {}},
                   {"INSERT INTO aa_department (name, namecode, controller, billmark, remark) VALUES "
                    "('一部', '', '', 'YB', '')",
                    {}}});
}

RpcClient& TestBills::as(const QString& code)
{
    auto& slot = m_clients[m_servers.currentStore() + code];
    // The slot is empty only the first time for this store and code, so the login happens once and
    // later tests share the connection.
    if (!slot)
        slot = loggedIn(m_servers.server(), staffId(code), "pw");
    return *slot;
}

// Checks the shape of the request first and then all that one saved receipt leaves behind: master,
// lines, log entry and the room's readings. It must be the first to number a receipt dated
// 2024-03-05.
void TestBills::receiptOfFourLines()
{
    EditBill b = newReceipt(fourLineReceipt("2024-03-05"), 1);
    addFourLines(b);
    // The request as the part-grid frame sends it.
    QCOMPARE(b.master.size(), 10);
    QCOMPARE(b.insertCounts, QStringList{"4"});
    // Each inserted line takes five strings: field list, values, key condition, an empty one and
    // the key's name. Four lines make 20, and positions 2 to 4 of the first are checked next.
    QCOMPARE(b.insertRows.size(), 20);
    QCOMPARE(b.insertRows.mid(2, 3), (QStringList{"saledetailid=0", "", "saledetailid"}));

    const RpcReply r = b.send(admin());
    // The reply to a save has three parts: message, id and number. The message is empty on
    // success.
    QCOMPARE(r.strings().size(), 3);
    QCOMPARE(r.at(0), QString());
    const qint64 id = r.at(1).toLongLong();
    QVERIFY(id > 0);
    // The date in the number is the bill's own, 2024-03-05, not the day of the test run, so the
    // expected text is fixed.
    QCOMPARE(r.at(2), QStringLiteral("SK-20240305-0001"));

    // The issuer is checked against the logged-in administrator, as the server knows his name.
    QCOMPARE(scalar(db(), "SELECT opname FROM ss_sale WHERE saleid = ?", {id}).toString(),
             m_servers.server().adminName());
    QCOMPARE(scalar(db(), "SELECT billstate FROM ss_sale WHERE saleid = ?", {id}).toInt(), 0);
    QCOMPARE(scalar(db(), "SELECT totalamt FROM ss_sale WHERE saleid = ?", {id}).toDouble(), 990.0);
    QCOMPARE(count("ss_saledetail", "saleid = ?", {id}), 4);
    // The lines must add up to the 990 stored in the master.
    QCOMPARE(scalar(db(), "SELECT SUM(amt) FROM ss_saledetail WHERE saleid = ?", {id}).toDouble(), 990.0);
    QCOMPARE(count("xt_log", "billid = ? AND logflag = 1 AND opcontent = '新增单据' AND billcode = ?",
                   {id, r.at(2)}),
             1);
    // The room's readings now start where this receipt ended.
    QCOMPARE(scalar(db(), "SELECT d_curqty FROM aa_adr WHERE name = 'A栋101'").toDouble(), 1350.0);
    QCOMPARE(scalar(db(), "SELECT s_curqty FROM aa_adr WHERE name = 'A栋101'").toDouble(), 35.0);

    // The next receipt of the day takes the next number.
    EditBill second = newReceipt(fourLineReceipt("2024-03-05"), 1, "系统默认编号");
    addFourLines(second);
    // The text 系统默认编号, sent where the number goes, counts as no number: the server assigns 0002
    // instead of storing the text.
    QCOMPARE(second.send(admin()).at(2), QStringLiteral("SK-20240305-0002"));
}

// Edits a receipt whose client knew only part of the stored lines. The lines sent must end up as
// the only lines of the bill, however few of the old ones the request names for deletion.
void TestBills::editedReceipt57()
{
    // A stored receipt 57 with three metered lines the edit load read and
    // two fixed-fee lines it did not.
    const bool pg = m_servers.currentStore() == QLatin1String("postgresql");
    // Fixed ids are written here so that the request below can name bill 57 and the lines from
    // 5700 on.
    QList<QPair<QString, QVariantList>> fixture{
        {"INSERT INTO ss_sale (saleid, billtype, billdate, billcode, opname, adrname, totalamt, billstate) "
         "VALUES (57, 0, '2024-02-01 00:00:00', 'OLD-57', '管理员', 'A栋102', 300, 0)",
         {}}};
    for (int i = 0; i < 5; ++i)
        fixture.append({"INSERT INTO ss_saledetail (saledetailid, saleid, defaultname, name, amt, flag1) "
                        "VALUES (?, 57, ?, ?, 60, ?)",
                        {5700 + i, i < 3 ? "电费1(度)" : "房租费", "x", i < 3 ? 1 : 0}});
    // PostgreSQL does not advance a sequence when a row brings its own id. Without these calls a
    // later insert could be given 57 or 5700 and fail on the key; after them the next ids are 101
    // and 6001.
    if (pg) {
        fixture.append(qMakePair(
            QStringLiteral("SELECT setval(pg_get_serial_sequence('ss_saledetail', 'saledetailid'), 6000)"),
            QVariantList()));
        fixture.append(
            qMakePair(QStringLiteral("SELECT setval(pg_get_serial_sequence('ss_sale', 'saleid'), 100)"),
                      QVariantList()));
    }
    execAll(db(), fixture);

    Receipt edit = fourLineReceipt("2024-02-01", "A栋102");
    // The apostrophe has to get through the quoted text of the set list and come back unchanged
    // from the table.
    edit.payer = QStringLiteral("O'Brien");
    EditBill b;
    // The master part by position: second element 0 for a receipt, third 2 for an update, then the
    // id and its key column, the field list (empty for an update), the set list, the operator, the
    // number and the count of line parts.
    b.master = {"0", "0", "2", "57", "saleid", "", edit.setList(), "1", "OLD-57", "1"};
    addFourLines(b);
    b.addInsert("saledetailid", kLineFields, feeLine("其它费用", 0, 0, 0, 0, 0, 0, 9));
    // Names only the three metered lines, leaving 5703 and 5704 for the server to replace.
    for (int i = 0; i < 3; ++i)
        b.addDelete("saledetailid", 5700 + i);
    QCOMPARE(b.insertCounts, QStringList{"5"});
    QCOMPARE(b.insertRows.size(), 25);
    QCOMPARE(b.deleteCounts, QStringList{"3"});

    const RpcReply r = b.send(admin());
    QCOMPARE(r.strings(), (QStringList{"", "57", "OLD-57"}));
    // The fixed-fee lines the frame did not delete do not stand twice.
    QCOMPARE(count("ss_saledetail", "saleid = 57"), 5);
    // Five lines stored and none with an old id means all of them are the new ones; had the two
    // unnamed lines stayed, the count would be 7.
    QCOMPARE(count("ss_saledetail", "saledetailid >= 5700 AND saledetailid < 5705"), 0);
    QCOMPARE(scalar(db(), "SELECT companyname FROM ss_sale WHERE saleid = 57").toString(),
             QStringLiteral("O'Brien"));
    QCOMPARE(scalar(db(), "SELECT totalamt FROM ss_sale WHERE saleid = 57").toDouble(), 990.0);
    QCOMPARE(count("xt_log", "billid = 57 AND logflag = 1 AND opcontent = '修改单据'"), 1);

    // A line part cannot reach a line of another bill.
    EditBill stray;
    // The third element 0 leaves the master alone, so the request consists of one line update
    // under bill 57.
    stray.master = {"0", "0", "0", "57", "saleid", "", "", "1", "OLD-57", "1"};
    stray.updateCounts = {"1"};
    // Any line of another bill will do; the receipts saved by the earlier test provide one.
    const qint64 otherLine =
        scalar(db(), "SELECT MIN(saledetailid) FROM ss_saledetail WHERE saleid <> 57").toLongLong();
    // A line update takes four strings: the set list and three key conditions. The line exists,
    // but not under bill 57, so it must be answered as not found.
    stray.updateRows = {"amt=1", QStringLiteral("saledetailid=%1").arg(otherLine), "saledetailid=0",
                        QStringLiteral("saledetailid=%1").arg(otherLine)};
    QCOMPARE(stray.send(admin()).at(0), QStringLiteral("数据不存在或已被删除！"));
}

// An imported receipt brings its own number and a time of day, and both must be stored as sent.
// Sending it twice shows that a duplicate number is refused without a trace.
void TestBills::importedReceipts()
{
    Receipt r = fourLineReceipt("2024-03-07 09:30:00");
    r.allTexts = true;
    EditBill b = newReceipt(r, 1, "IMP-001");
    // The import's line has no bw1 and qw1, so the last four names are cut from the common list
    // and flag1 and printno put back. This works as long as kLineFields ends in exactly those four
    // names.
    b.addInsert("saledetailid",
                kLineFields.chopped(QStringLiteral(",bw1,qw1,flag1,printno").size()) + ",flag1,printno", [] {
                    QStringList v{q("房租费"), q("房租费"), "0", "0", "1", "0", "0", "990", q(QString())};
                    // Eight empty texts follow the nine values above, and the two flags bring the
                    // list to 19. There must be as many values as field names, or the request is
                    // refused for its format.
                    for (int i = 0; i < 8; ++i)
                        v << q(QString());
                    return (v << "0"
                              << "1")
                        .join(u',');
                }());
    RpcReply reply = b.send(admin());
    QCOMPARE(reply.at(0), QString());
    QCOMPARE(reply.at(2), QStringLiteral("IMP-001"));
    // Cast to text so that one expected string serves both stores.
    QCOMPARE(scalar(db(), "SELECT CAST(billdate AS TEXT) FROM ss_sale WHERE billcode = 'IMP-001'").toString(),
             QStringLiteral("2024-03-07 09:30:00"));

    // The same number again: refused with the request's own id and code.
    const QList<qint64> before = footprint();
    reply = b.send(admin());
    // A refusal returns the id and number of the request, here 0 because the receipt was never
    // stored, so the client can tell which bill it concerns.
    QCOMPARE(reply.strings(), (QStringList{kCodeTaken, "0", "IMP-001"}));
    QCOMPARE(footprint(), before);
}

// An import may name another issuer, but the name is kept only if it belongs to a staff member and
// the sender is not limited to his own bills. Otherwise the receipt is stored under the sender,
// without an error.
void TestBills::importedIssuer_data()
{
    QTest::addColumn<QString>("sender"); // staff code; "" the administrator
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("stored"); // "" the sender
    QTest::newRow("a staff member") << ""
                                    << "收款员甲"
                                    << "收款员甲";
    QTest::newRow("nobody of the account set") << ""
                                               << "别人"
                                               << "";
    // If the name were kept, an operator restricted to his own bills could enter receipts as
    // somebody else's.
    QTest::newRow("sender limited to his own bills") << "B2"
                                                     << "收款员甲"
                                                     << "";
    QTest::newRow("the sender himself") << "B1"
                                        << "收款员甲"
                                        << "收款员甲";
}

// Two names are followed: the issuer on the bill and the operator in the log. When the
// administrator imports for 收款员甲, the first is 收款员甲 and the second still the administrator.
void TestBills::importedIssuer()
{
    QFETCH(QString, sender);
    QFETCH(QString, named);
    QFETCH(QString, stored);
    RpcClient& client = sender.isEmpty() ? admin() : as(sender);
    const qint64 operatorId = sender.isEmpty() ? 1 : staffId(sender);
    const QString senderName =
        sender.isEmpty() ? m_servers.server().adminName()
                         : scalar(db(), "SELECT name FROM aa_staff WHERE tablecode = ?", {sender}).toString();
    Receipt r = fourLineReceipt("2024-03-08");
    r.allTexts = true;
    r.opname = named;
    EditBill b = newReceipt(r, operatorId);
    addFourLines(b);
    const RpcReply reply = b.send(client);
    QCOMPARE(reply.at(0), QString());
    const qint64 id = reply.at(1).toLongLong();
    // An empty `stored` stands for the sender, whose name may differ from server to server and so
    // is looked up above.
    QCOMPARE(scalar(db(), "SELECT opname FROM ss_sale WHERE saleid = ?", {id}).toString(),
             stored.isEmpty() ? senderName : stored);
    // The log keeps who saved it.
    QCOMPARE(count("xt_log", "billid = ? AND logflag = 1 AND opname = ?", {id, senderName}), 1);
}

// An issue hands a range of receipt numbers to one collector, one row per number. The test checks
// the numbers made, that a range is taken whole or not at all, and the extra right.
void TestBills::receiptBookIssue()
{
    // The worked example: 3 numbers from 0098, the issue numbered by the server.
    EditBill b = issue("0098", 3, "收款员甲", 1);
    QCOMPARE(b.insertCounts, QStringList{"3"});
    RpcReply r = b.send(admin());
    QCOMPARE(r.at(0), QString());
    // Issues have a number series of their own, LY, so this is 0001 although receipts of the same
    // day were numbered before.
    QCOMPARE(r.at(2), QStringLiteral("LY-20240305-0001"));
    const qint64 issueId = r.at(1).toLongLong();
    QCOMPARE(scalar(db(), "SELECT totalqty FROM ss_receipt WHERE receiptid = ?", {issueId}).toInt(), 3);
    // An issue stands at state 1 from the start, unlike a new receipt, which stands at 0.
    QCOMPARE(scalar(db(), "SELECT billstate FROM ss_receipt WHERE receiptid = ?", {issueId}).toInt(), 1);
    // The leading zeros are part of the number: from 0098 the count goes on to 0099 and 0100, four
    // digits wide.
    QCOMPARE(count("ss_receiptdetail",
                   "receiptid = ? AND billcode IN ('0098', '0099', '0100') AND skrname = '收款员甲'",
                   {issueId}),
             3);
    QCOMPARE(count("xt_log", "billid = ? AND logflag = 2", {issueId}), 1);

    // The corrected key spelling is taken too.
    r = issue("0200", 2, "收款员甲", 1, "receiptdetailid", "LY-HAND-1").send(admin());
    QCOMPARE(r.at(0), QString());
    QCOMPARE(r.at(2), QStringLiteral("LY-HAND-1"));

    // A range that overlaps numbers already issued is refused whole.
    const QList<qint64> before = footprint();
    // Five numbers from 0099 reach 0103. Of these 0099 and 0100 are taken; the message names the
    // first, and the free ones 0101 to 0103 are not stored either.
    r = issue("0099", 5, "收款员乙", 1).send(admin());
    QCOMPARE(r.strings(), (QStringList{QStringLiteral("票据号已领用：0099"), "0", ""}));
    QCOMPARE(footprint(), before);
    // Issues need the issue right besides the entry right.
    r = issue("0300", 1, "访客", staffId("B2")).send(as("B2"));
    QCOMPARE(r.at(0), missing("票据管理", "新增"));
}

// Follows a service bill from entry to edit as an operator with service rights only, then checks
// that one without lines is refused.
void TestBills::serviceBill()
{
    // The total of 150 is that of the two lines added next, 100 and 50.
    EditBill b = newServiceBill("A栋102", 150, staffId("B4"));
    b.addInsert("servicedetailid", kServiceLineFields, serviceLine("01", "换锁", 1, 100));
    b.addInsert("servicedetailid", kServiceLineFields, serviceLine("02", "疏通", 1, 50));
    RpcReply r = b.send(as("B4"));
    QCOMPARE(r.at(0), QString());
    // Service bills count in their own series, FW.
    QCOMPARE(r.at(2), QStringLiteral("FW-20240305-0001"));
    const qint64 id = r.at(1).toLongLong();
    QCOMPARE(count("ss_servicedetail", "serviceid = ?", {id}), 2);
    QCOMPARE(scalar(db(), "SELECT opname FROM ss_service WHERE serviceid = ?", {id}).toString(),
             QStringLiteral("服务员"));
    QCOMPARE(count("xt_log", "billid = ? AND logflag = 3", {id}), 1);

    // The edit sends all lines again and deletes the stored ones.
    EditBill edit;
    edit.master = {"0",
                   "2",
                   "2",
                   QString::number(id),
                   "serviceid",
                   "",
                   "fwrname='李师傅',totalamt=80,cnamt='捌拾元整'",
                   QString::number(staffId("B4")),
                   r.at(2),
                   "1"};
    // Quantity 2 at 40 matches the new total of 80 in the set list.
    edit.addInsert("servicedetailid", kServiceLineFields, serviceLine("03", "清洗", 2, 40));
    // The request names only the lower of the two stored lines. The count of 1 below shows that
    // the other is replaced as well, as with receipts.
    edit.addDelete("servicedetailid",
                   scalar(db(), "SELECT MIN(servicedetailid) FROM ss_servicedetail WHERE serviceid = ?", {id})
                       .toLongLong());
    QCOMPARE(edit.send(as("B4")).at(0), QString());
    QCOMPARE(count("ss_servicedetail", "serviceid = ?", {id}), 1);
    QCOMPARE(scalar(db(), "SELECT fwrname FROM ss_service WHERE serviceid = ?", {id}).toString(),
             QStringLiteral("李师傅"));

    // A bill without a line is no service bill.
    EditBill empty = newServiceBill("A栋102", 0, 1);
    const QList<qint64> before = footprint();
    QCOMPARE(empty.send(admin()).at(0), QStringLiteral("服务明细不能为空！"));
    QCOMPARE(footprint(), before);
}

// Settings go through the same method as bills, with 100 as the first element and two parts: the
// settings and the numbering rules. The test covers what may be changed, the limits of the values,
// that a save is taken whole or not at all, and who may send it.
void TestBills::settingsSave()
{
    // The worked example: two settings changed and one numbering rule added.
    EditBill b;
    b.master = {"100", "0", "0", "0", "", "", "", "1", "", "2"};
    // Each list of counts has one entry per part: no new setting but one new rule, then two
    // changed settings and no changed rule. The rows of all parts follow each other in a single
    // list.
    b.insertCounts = {"0", "1"};
    b.updateCounts = {"2", "0"};
    b.deleteCounts = {"0", "0"};
    b.updateRows = {"cfgvalues='30'", "accountsetid=7", "accountsetid=0", "accountsetid=7",
                    "cfgvalues='5'",  "accountsetid=8", "accountsetid=0", "accountsetid=8"};
    b.insertRows = {"billtype,billmark,codetype", "'新单','XD','年'", "billconfigid=0", "", "billconfigid"};
    const QList<qint64> before = footprint();
    RpcReply r = b.send(admin());
    QCOMPARE(r.strings(), (QStringList{QStringLiteral("不允许新增或删除系统参数！"), "0", ""}));
    QCOMPARE(footprint(), before);
    // The two changes were valid by themselves, but the new rule in the second part must stop them
    // too, so setting 7 still has its old value.
    QCOMPARE(scalar(db(), "SELECT cfgvalues FROM xt_accountset WHERE accountsetid = 7").toString(),
             QStringLiteral("7"));

    // The same changes without the new rule are stored, with a log entry.
    b.insertCounts = {"0", "0"};
    // The row goes together with its count; a count that disagrees with the rows would be refused
    // for its format.
    b.insertRows.clear();
    r = b.send(admin());
    QCOMPARE(r.strings(), (QStringList{"", "0", ""}));
    QCOMPARE(scalar(db(), "SELECT cfgvalues FROM xt_accountset WHERE accountsetid = 7").toString(),
             QStringLiteral("30"));
    QCOMPARE(scalar(db(), "SELECT cfgvalues FROM xt_accountset WHERE accountsetid = 8").toString(),
             QStringLiteral("5"));
    // One entry for the whole save, although it changed two settings.
    QCOMPARE(count("xt_log", "logflag = 0 AND opcontent = '修改系统设置'"), 1);

    // An integer setting keeps an integer; the whole save is refused.
    b.updateRows = {"cfgvalues='40'",  "accountsetid=7", "accountsetid=0", "accountsetid=7",
                    "cfgvalues='20a'", "accountsetid=4", "accountsetid=0", "accountsetid=4"};
    // The first row, 40 for setting 7, is fine and the second, 20a, is not. Setting 7 must stay at
    // 30, so the rows are stored together or not at all.
    QCOMPARE(b.send(admin()).at(0), QStringLiteral("参数值必须为整数！"));
    QCOMPARE(scalar(db(), "SELECT cfgvalues FROM xt_accountset WHERE accountsetid = 7").toString(),
             QStringLiteral("30"));

    // A text setting may be cleared to NULL; an integer setting may not.
    b.updateRows = {"cfgvalues=NULL", "accountsetid=1", "accountsetid=0", "accountsetid=1"};
    b.updateCounts = {"1", "0"};
    QCOMPARE(b.send(admin()).at(0), QString());
    QVERIFY(scalar(db(), "SELECT cfgvalues FROM xt_accountset WHERE accountsetid = 1").isNull());
    b.updateRows = {"cfgvalues=NULL", "accountsetid=7", "accountsetid=0", "accountsetid=7"};
    QCOMPARE(b.send(admin()).at(0), QStringLiteral("参数值必须为整数！"));

    // A number outside what the setting's 说明 allows is refused as the
    // window refuses it, whoever sends it.
    const QList<QPair<QString, QString>> outside{
        {"cfgvalues='9'", "“金额小数位数”的值只能是0至4的整数！"},
        {"cfgvalues='-1'", "“金额小数位数”的值只能是0至4的整数！"},
    };
    for (const auto& [set, message] : outside) {
        b.updateRows = {set, "accountsetid=3", "accountsetid=0", "accountsetid=3"};
        QCOMPARE(b.send(admin()).at(0), message);
    }
    b.updateRows = {"cfgvalues='2001'", "accountsetid=4", "accountsetid=0", "accountsetid=4"};
    QCOMPARE(b.send(admin()).at(0), QStringLiteral("“每页显示记录数”的值只能是1至2000的整数！"));
    b.updateRows = {"cfgvalues='-1'", "accountsetid=7", "accountsetid=0", "accountsetid=7"};
    QCOMPARE(b.send(admin()).at(0), QStringLiteral("“退房提前提醒天数”的值只能是不小于0的整数！"));
    b.updateRows = {"cfgvalues='0'", "accountsetid=23", "accountsetid=0", "accountsetid=23"};
    QCOMPARE(b.send(admin()).at(0), QStringLiteral("“服务单明细行数”的值只能是不小于1的整数！"));
    // None of the refused values got through: the number is still 2.
    QCOMPARE(scalar(db(), "SELECT cfgvalues FROM xt_accountset WHERE accountsetid = 3").toString(),
             QStringLiteral("2"));
    // The upper limit 4 itself is allowed. The value goes back to 2 right after, so later tests
    // calculate as before.
    b.updateRows = {"cfgvalues='4'", "accountsetid=3", "accountsetid=0", "accountsetid=3"};
    QCOMPARE(b.send(admin()).at(0), QString());
    b.updateRows = {"cfgvalues='2'", "accountsetid=3", "accountsetid=0", "accountsetid=3"};
    QCOMPARE(b.send(admin()).at(0), QString());

    // Only the columns the window edits; only administrators.
    b.updateRows = {"cfgkey='x'", "accountsetid=7", "accountsetid=0", "accountsetid=7"};
    b.updateCounts = {"1", "0"};
    QCOMPARE(b.send(admin()).at(0), QStringLiteral("请求参数错误！"));
    b.updateRows = {"cfgvalues='3'", "accountsetid=7", "accountsetid=0", "accountsetid=7"};
    // The operator in the request has to be the one logged in, or the mismatch would be reported
    // before the missing administrator rights.
    b.master[7] = QString::number(staffId("B1"));
    QCOMPARE(b.send(as("B1")).at(0), QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请在基础"
                                                    "数据->员工目录->员工资料中增加管理员权限！"));
    // Written by key straight into the table, so that the tests after this one find 7 and 3 again.
    setting("fzahead", "7");
    setting("srahead", "3");
}

// An edit that leaves the master and sends no line writes nothing, but
// is answered as any edit of the bill: a bill deleted, audited or voided,
// or changed since the client read it, is not reported saved.
void TestBills::nothingToSave()
{
    // Receipts and service bills must answer alike, so the same steps run for both with only
    // table, key and lines exchanged.
    for (const bool service : {false, true}) {
        const QString master = service ? "ss_service" : "ss_sale";
        const QString key = service ? "serviceid" : "saleid";
        EditBill created =
            service ? newServiceBill("A栋102", 100, 1) : newReceipt(fourLineReceipt("2024-06-02"), 1);
        if (service)
            created.addInsert("servicedetailid", kServiceLineFields, serviceLine("01", "换锁", 1, 100));
        else
            addFourLines(created);
        const RpcReply made = created.send(admin());
        QCOMPARE(made.at(0), QString());
        const QString id = made.at(1);
        const QString code = made.at(2);
        // Sends an edit with no change to the master and no lines. The base, when given, is an
        // eleventh element: the edit count the client read with the bill.
        auto unchanged = [&](const QString& onId, const QString& base = QString()) {
            EditBill b;
            b.master = {"0", service ? "2" : "0", "0", onId, key, "", "", "1", code, "1"};
            if (!base.isEmpty())
                b.master << base;
            return b.send(admin()).strings();
        };
        // Sets state and edit count directly, as if other operators had worked on the bill in
        // between. Both are written each time, so no step inherits a value from the one before.
        auto state = [&](int billstate, int editqty) {
            execAll(db(), {{QStringLiteral("UPDATE %1 SET billstate = ?, editqty = ? WHERE %2 = ?").arg(master, key),
                            {billstate, editqty, id.toLongLong()}}});
        };
        // Taken after the bill was created, so its own log entry is already included.
        const QList<qint64> before = footprint();
        QCOMPARE(unchanged(id), (QStringList{"", id, code}));
        QCOMPARE(unchanged(id, "0"), (QStringList{"", id, code}));
        QCOMPARE(footprint(), before);
        // Nothing was written, so the edit count must stay 0; raising it would make other clients'
        // readings out of date for no reason.
        QCOMPARE(scalar(db(), QStringLiteral("SELECT editqty FROM %1 WHERE %2 = ?").arg(master, key),
                        {id.toLongLong()})
                     .toInt(),
                 0);
        state(0, 1); // edited by another operator since the client's reading
        QCOMPARE(unchanged(id, "0").value(0), QStringLiteral("单据已被其他操作员修改，请重新打开后再改！"));
        // The stored count is 1: base 0 was refused above, base 1 is current and passes.
        QCOMPARE(unchanged(id, "1"), (QStringList{"", id, code}));
        state(1, 1); // audited
        QCOMPARE(unchanged(id).value(0), QStringLiteral("单据已审核或已作废，不能修改！"));
        state(2, 1); // voided
        // The base is right, so this refusal comes from the state alone.
        QCOMPARE(unchanged(id, "1"), (QStringList{QStringLiteral("单据已审核或已作废，不能修改！"), id, code}));
        QCOMPARE(unchanged("12345"), (QStringList{kNotFound, "12345", code}));
        execAll(db(), {{QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(master, key), {id.toLongLong()}}});
        QCOMPARE(unchanged(id, "1"), (QStringList{kNotFound, id, code}));
        QCOMPARE(count("xt_log"), before.value(6)); // no edit was logged
    }
}

// Each row takes a good request and spoils one thing, so the message must come from that one
// check. Where a field is added its value is added too, to keep the lists of equal length and
// reach the intended check.
void TestBills::badInput_data()
{
    QTest::addColumn<EditBill>("request");
    QTest::addColumn<QString>("message");

    const Receipt good = fourLineReceipt("2024-04-01");
    // Builds a fresh request for each row, so the damage done for one does not carry over to the
    // next.
    auto receipt = [&](const Receipt& r, const QString& code = QString()) {
        EditBill b = newReceipt(r, 1, code);
        addFourLines(b);
        return b;
    };

    EditBill b = receipt(good, "X-1");
    // Four lines are sent, so a count of 5 would make the server read past the last one.
    b.insertCounts = {"5"};
    QTest::newRow("insert count above its rows")
        << b << QStringLiteral("请求格式错误：新增部分的个数与内容不符！");
    b = receipt(good);
    b.deleteCounts = {"1"};
    QTest::newRow("delete count without its row")
        << b << QStringLiteral("请求格式错误：删除部分的个数与内容不符！");
    b = receipt(good);
    b.master[5] += ",roomcolour";
    b.master[6] += ",'红'";
    QTest::newRow("master field not a column") << b << QStringLiteral("单据中没有此字段：roomcolour！");
    b = receipt(good);
    // With five strings to a line, index 5 holds the second line's fields and index 6 its values.
    b.insertRows[5] = kLineFields + ",price2";
    b.insertRows[6] += ",1";
    QTest::newRow("line field not a column") << b << QStringLiteral("单据明细中没有此字段：price2！");
    b = receipt(good);
    // Drops the last value of the second line and leaves its field list whole.
    b.insertRows[6] = b.insertRows[6].section(u',', 0, -2);
    QTest::newRow("line values shorter than fields") << b << QStringLiteral("数据格式不正确！");
    b = receipt(good);
    b.master[6] = b.master[6].section(u',', 0, -2);
    QTest::newRow("master values shorter than fields") << b << QStringLiteral("数据格式不正确！");
    Receipt negative = good;
    negative.total = -5;
    QTest::newRow("negative total with editminus off")
        << receipt(negative) << QStringLiteral("总金额不能为负！");
    Receipt noRoom = good;
    noRoom.room.clear();
    QTest::newRow("receipt without a room") << receipt(noRoom) << QStringLiteral("房间地址不能为空！");
    b = receipt(good);
    // Unlike roomcolour above this is a real column. It is refused because the state is changed
    // only through the audit and void operations.
    b.master[5] += ",billstate";
    b.master[6] += ",1";
    QTest::newRow("a state column the server owns") << b << QStringLiteral("请求参数错误！");
    b = receipt(good);
    // Index 7 is the key condition of the second line; naming the service bills' key there must
    // not let it through.
    b.insertRows[7] = "servicedetailid=0";
    QTest::newRow("line part keyed by another table") << b << QStringLiteral("请求格式错误！");
    b = receipt(good);
    b.master[7] = "999";
    QTest::newRow("operator of another session") << b << QStringLiteral("操作员与登录信息不符！");
    b = EditBill();
    // The bill exists, but in the second account set that badInput() creates. The answer is the
    // same as for a bill that exists nowhere.
    b.master = {"0", "0", "2", "900001", "saleid", "", "remark='x'", "1", "OTHER-1", "1"};
    QTest::newRow("bill of another account set") << b << kNotFound;
    b.master = {"0", "0", "2", "57", "saleid", "", "", "1", "OLD-57", "1"};
    QTest::newRow("update without a set list") << b << QStringLiteral("请求格式错误！");
    b.master = {"0", "3", "1", "0", "saleid", "", "", "1", "", "1"};
    QTest::newRow("unknown kind of bill") << b << QStringLiteral("请求参数错误！");
    // An issue's count, range and numbers tell the same, or nothing is stored.
    const QString range = QStringLiteral("票据份数与起始编号、截止编号不符！");
    // Ten numbers from 0000121 end at 0000130. With the end cut to 0000125 the range covers only
    // 6, while count and lines still say 10.
    b = issue("0000121", 10, "收款员甲", 1);
    b.master[6].replace("'0000130'", "'0000125'");
    QTest::newRow("issue range shorter than its count") << b << range;
    b = issue("0000121", 5, "收款员甲", 1);
    // The count says 10 while range and lines agree on 5.
    b.master[6].replace("1,5,", "1,10,");
    QTest::newRow("issue count above its numbers") << b << range;
    b = issue("0000121", 5, "收款员甲", 1);
    // Starting one earlier, the range 0000120 to 0000125 covers 6 numbers against 5 lines.
    b.master[6].replace("'0000121'", "'0000120'");
    QTest::newRow("issue range longer than its numbers") << b << range;
    // The range is digits only: a sign would be written into the numbers,
    // or stored as the book's start beside numbers without it.
    auto issueWritten = [](const QString& start, const QString& end, const QStringList& numbers) {
        // Starts from a well-formed issue with the right number of lines and then overwrites the
        // range and the numbers, so only the texts under test are unusual.
        EditBill b = issue("1", int(numbers.size()), "收款员甲", 1);
        b.master[6] = QStringLiteral("0,'2024-03-05','某人',1,%1,%2,%3,'收款员甲'")
                          .arg(numbers.size())
                          .arg(q(start), q(end));
        // The values of line n stand at n * 5 + 1, right after its field list.
        for (int n = 0; n < numbers.size(); ++n)
            b.insertRows[n * 5 + 1] = q(numbers[n]) + QStringLiteral(",'收款员甲'");
        return b;
    };
    const QString digits = QStringLiteral("起始编号和截止编号只能由数字组成！");
    // Read as numbers, -5 to -1 gives five, which agrees with count and lines. A comparison of
    // amounts alone would accept it, so the check for digits has to catch it.
    QTest::newRow("issue range with a minus")
        << issueWritten("-005", "-001", {"00-5", "00-4", "00-3", "00-2", "00-1"}) << digits;
    QTest::newRow("issue start with a plus")
        << issueWritten("+01", "010", {"001", "002", "003", "004", "005", "006", "007", "008", "009", "010"})
        << digits;
    QTest::newRow("issue end with a plus") << issueWritten("001", "+03", {"001", "002", "003"}) << digits;
}

void TestBills::badInput()
{
    QFETCH(EditBill, request);
    QFETCH(QString, message);
    // A receipt numbered 900001 exists in a second account set only.
    if (!m_otherSets.count(m_servers.currentStore())) {
        // Remembered per store, because a second pass would insert the same id 900001 again.
        m_otherSets.insert(m_servers.currentStore());
        const store::AccountSet other = db().createAccountSet(QStringLiteral("第二帐套"));
        db().write(other.id, [](const QSqlDatabase& c) {
            store::exec(c, "INSERT INTO ss_sale (saleid, billcode, adrname, totalamt, billstate) "
                           "VALUES (900001, 'OTHER-1', 'B栋', 5, 0)");
        });
    }
    const QList<qint64> before = footprint();
    const RpcReply r = request.send(admin());
    QCOMPARE(r.at(0), message);
    QCOMPARE(r.strings().size(), 3);
    // Id and number come back as sent, even where they were the part at fault; value() gives an
    // empty text if the element is not there.
    QCOMPARE(r.at(1), request.master.value(3));
    QCOMPARE(r.at(2), request.master.value(8));
    QCOMPARE(footprint(), before);
}

// The staff ids are not known here, so the requests carry 0 as operator and rights() fills in the
// real one. The edits work on receipt 57 from editedReceipt57().
void TestBills::rights_data()
{
    QTest::addColumn<QString>("staff");
    QTest::addColumn<EditBill>("request");
    QTest::addColumn<QString>("message");

    EditBill b = newReceipt(fourLineReceipt("2024-04-02"), 0);
    addFourLines(b);
    QTest::newRow("receipt without the entry right") << "B3" << b << missing("单据录入", "新增");
    b = EditBill();
    b.master = {"0", "0", "2", "57", "saleid", "", "remark='x'", "0", "OLD-57", "1"};
    QTest::newRow("edit by a clerk who may edit") << "B1" << b << QString();
    // From here on only the set list changes between rows: the same clerk who may edit remarks is
    // refused for single columns with a right of their own.
    b.master[6] = "skrname='收款员甲'";
    QTest::newRow("collector changed without its right")
        << "B1" << b << missing("修改单据中的收款人", "修改");
    b.master[6] = "billcode='NEW-57'";
    QTest::newRow("number changed without its right") << "B1" << b << missing("修改单据编号", "修改");
    b.master[6] = "departmentname='二部'";
    QTest::newRow("department changed without its right")
        << "B1" << b << missing("修改单据中的业务部门", "修改");
    b.master[6] = "remark='y'";
    QTest::newRow("edit without the list's edit right") << "B4" << b << missing("单据查询", "修改");
    b = newServiceBill("A栋102", 10, 0);
    b.addInsert("servicedetailid", kServiceLineFields, serviceLine("01", "换锁", 1, 10));
    QTest::newRow("service bill without its entry right") << "B1" << b << missing("服务开单", "新增");
}

// Sends the request as the staff member named in the row. Refusals must leave the tables alone and
// return the bill's id; the allowed edit is checked by its empty message.
void TestBills::rights()
{
    QFETCH(QString, staff);
    QFETCH(EditBill, request);
    QFETCH(QString, message);
    // Must be the id of the session used below, or each row would end in the operator mismatch
    // instead of the check on rights.
    request.master[7] = QString::number(staffId(staff));
    RpcClient& client = as(staff);
    const QList<qint64> before = footprint();
    const RpcReply r = request.send(client);
    QCOMPARE(r.at(0), message);
    if (!message.isEmpty()) {
        QCOMPARE(r.at(1), request.master[3]);
        QCOMPARE(footprint(), before);
    }
}

// A new bill names its collector and department as the operator's own
// unless he may change them; the receipt import names them from its sheet.
void TestBills::newBillsOwnFields_data()
{
    // Rows with a message expect nothing stored and leave the last two columns empty. In the
    // others an empty name in the request must come back filled from the operator.
    QTest::addColumn<QString>("staff");
    QTest::addColumn<int>("kind"); // 0 receipt, 1 imported receipt, 2 service bill
    QTest::addColumn<QString>("collector");
    QTest::addColumn<QString>("department");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("storedCollector");
    QTest::addColumn<QString>("storedDepartment");

    const QString noCollector = missing("修改单据中的收款人", "修改");
    const QString noDepartment = missing("修改单据中的业务部门", "修改");
    QTest::newRow("receipt naming another collector")
        << "B1" << 0 << "收款员乙" << "" << noCollector << "" << "";
    QTest::newRow("receipt naming another department")
        << "B1" << 0 << "" << "二部" << noDepartment << "" << "";
    QTest::newRow("receipt naming the operator's own")
        << "B1" << 0 << "收款员甲" << "一部" << "" << "收款员甲" << "一部";
    // B1 sends neither name, and the bill gets his own, 收款员甲 and 一部.
    QTest::newRow("receipt leaving both out") << "B1" << 0 << "" << "" << "" << "收款员甲" << "一部";
    // B2 may name another collector, but the department he left out is still filled with his own.
    QTest::newRow("receipt of a clerk who may change the collector")
        << "B2" << 0 << "收款员甲" << "" << "" << "收款员甲" << "一部";
    QTest::newRow("service bill naming another collector")
        << "B4" << 2 << "收款员甲" << "" << noCollector << "" << "";
    // The collector is B4's own name and passes. He belongs to no department, so naming 一部 already
    // counts as a change.
    QTest::newRow("service bill naming another department")
        << "B4" << 2 << "服务员" << "一部" << noDepartment << "" << "";
    // The same operator and the same names that are refused for an ordinary receipt are stored for
    // an imported one.
    QTest::newRow("imported receipt naming others")
        << "B1" << 1 << "收款员乙" << "二部" << "" << "收款员乙" << "二部";
}

void TestBills::newBillsOwnFields()
{
    QFETCH(QString, staff);
    QFETCH(int, kind);
    QFETCH(QString, collector);
    QFETCH(QString, department);
    QFETCH(QString, message);
    QFETCH(QString, storedCollector);
    QFETCH(QString, storedDepartment);
    const qint64 operatorId = staffId(staff);
    EditBill b;
    if (kind == 2) {
        b = newServiceBill("A栋102", 10, operatorId);
        // The common service bill request has neither column, so both names and both values are
        // appended, in the same order.
        b.master[5] += ",skrname,departmentname";
        b.master[6] += u',' + q(collector) + u',' + q(department);
        b.addInsert("servicedetailid", kServiceLineFields, serviceLine("01", "换锁", 1, 10));
    } else {
        Receipt r = fourLineReceipt("2024-04-05");
        r.collector = collector;
        r.department = department;
        r.allTexts = kind == 1;
        b = newReceipt(r, operatorId);
        addFourLines(b);
        // The mark is the twelfth element, so the eleventh, the edit base, has to be there even
        // though it is empty for a new receipt.
        if (kind == 1)
            b.master << "" << "1"; // no edit base, the import mark
    }
    const QList<qint64> before = footprint();
    const RpcReply r = b.send(as(staff));
    QCOMPARE(r.at(0), message);
    if (!message.isEmpty()) {
        // A refused bill has no row to look at, so the test ends here after checking that nothing
        // was stored.
        QCOMPARE(footprint(), before);
        return;
    }
    const qint64 id = r.at(1).toLongLong();
    const QString table = kind == 2 ? "ss_service" : "ss_sale";
    const QString key = kind == 2 ? "serviceid" : "saleid";
    QCOMPARE(scalar(db(), QStringLiteral("SELECT skrname FROM %1 WHERE %2 = ?").arg(table, key), {id}).toString(),
             storedCollector);
    QCOMPARE(
        scalar(db(), QStringLiteral("SELECT departmentname FROM %1 WHERE %2 = ?").arg(table, key), {id}).toString(),
        storedDepartment);
}

// Two separate reasons for refusing an edit are tried on the same request: the state of the bill
// and whose bill it is.
void TestBills::lockedAndOwnBills()
{
    // An audited bill is edited only after it is unaudited.
    execAll(db(), {{"UPDATE ss_sale SET billstate = 1 WHERE saleid = 57", {}}});
    EditBill b;
    b.master = {"0", "0", "2", "57", "saleid", "", "remark='z'", "1", "OLD-57", "1"};
    QCOMPARE(b.send(admin()).at(0), QStringLiteral("单据已审核或已作废，不能修改！"));
    // Back to new, so that the refusal that follows comes from the limit to own bills and not from
    // the lock.
    execAll(db(), {{"UPDATE ss_sale SET billstate = 0 WHERE saleid = 57", {}}});

    // An operator limited to his own bills edits only those.
    b.master[7] = QString::number(staffId("B2"));
    // Receipt 57 was issued by 管理员, so for B2 it is someone else's.
    QCOMPARE(b.send(as("B2")).at(0),
             QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->"
                            "员工资料->只允许修改自己的单中取消【修改】权限！"));
    EditBill own = newReceipt(fourLineReceipt("2024-04-03"), staffId("B2"));
    addFourLines(own);
    const RpcReply saved = own.send(as("B2"));
    QCOMPARE(saved.at(0), QString());
    // The same edit is pointed at the receipt B2 has just saved, so only the ownership differs
    // from the refused attempt. The new set list names B2 himself as collector.
    b.master[3] = saved.at(1);
    b.master[8] = saved.at(2);
    b.master[6] = "skrname='收款员乙'";
    QCOMPARE(b.send(as("B2")).at(0), QString());
}

// Two sessions of the same clerk save a receipt with the same book number at the same moment. One
// must win and the other must get the duplicate message, whichever thread is quicker. The plain
// cases of the book limit follow.
void TestBills::sameBookNumberAtOnce()
{
    // 收款员甲 holds the numbers 7001..7003; receipts must take them.
    QCOMPARE(issue("7001", 3, "收款员甲", 1).send(admin()).at(0), QString());
    // From here on a receipt's number must come from the operator's own books, until the setting
    // is put back at the end.
    setting("billcodelimit", "1");

    const TestServer& server = m_servers.server();
    const qint64 clerk = staffId("B1");
    // Both threads log in first and then wait for each other, so that the two saves start as close
    // together as possible.
    std::latch ready(2);
    QString replies[2];
    auto worker = [&](int i) {
        // Each thread has a connection of its own; one shared client would put the requests in a
        // row.
        RpcClient c(server);
        const QString why = c.login(1, clerk, "pw");
        // Arriving comes before the look at the login result. A thread that returned on a failed
        // login without arriving would leave the other waiting forever.
        ready.arrive_and_wait();
        if (!why.isEmpty()) {
            replies[i] = why;
            return;
        }
        EditBill b = newReceipt(fourLineReceipt("2024-04-04", "A栋102"), clerk, "7001");
        addFourLines(b);
        // Each thread writes only its own element, and the main thread reads both after wait(), so
        // no lock is needed.
        replies[i] = b.send(c).at(0);
    };
    std::unique_ptr<QThread> a(QThread::create(worker, 0)), b(QThread::create(worker, 1));
    a->start();
    b->start();
    a->wait();
    b->wait();
    QStringList got{replies[0], replies[1]};
    // Either thread may win, so the answers are sorted; the empty success text comes first.
    got.sort();
    QCOMPARE(got, (QStringList{QString(), kCodeTaken}));
    QCOMPARE(count("ss_sale", "billcode = '7001'"), 1);

    // A number outside his books, or none at all, is refused.
    EditBill outside = newReceipt(fourLineReceipt("2024-04-04", "A栋102"), clerk, "8888");
    addFourLines(outside);
    QCOMPARE(outside.send(as("B1")).strings(), (QStringList{kNotInBook, "0", "8888"}));
    EditBill none = newReceipt(fourLineReceipt("2024-04-04", "A栋102"), clerk);
    addFourLines(none);
    QCOMPARE(none.send(as("B1")).at(0), kNotInBook);
    EditBill next = newReceipt(fourLineReceipt("2024-04-04", "A栋102"), clerk, "7002");
    addFourLines(next);
    // 7002 is from the same issue as 7001 and still free, so a used number does not block the rest
    // of the book.
    QCOMPARE(next.send(as("B1")).at(0), QString());
    // Administrators are not bound to books.
    EditBill byAdmin = newReceipt(fourLineReceipt("2024-04-04", "A栋102"), 1, "ADM-1");
    addFourLines(byAdmin);
    QCOMPARE(byAdmin.send(admin()).at(0), QString());
    setting("billcodelimit", "0");
}

// Saving a new receipt may also move the room's readings and the tenant's next payment date, each
// under its own setting. Here the first is off and the second on, so only the date may change.
void TestBills::newReceiptEffects()
{
    const QDate today = QDate::currentDate();
    // The tenant pays monthly on the 15th and is three days overdue. The date is handed over as
    // text with a time on SQLite and as a date on the other store.
    execAll(
        db(),
        {{"INSERT INTO aa_adr (tablecode, name, namecode, d_curqty) VALUES ('0201', 'C栋1', '', 500)", {}},
         {"INSERT INTO aa_company (tablecode, name, namecode, adr, chargetype, cycledays, nextdate, useflag) "
          "VALUES ('U1', '租户', '', 'C栋1', 1, 15, ?, ?)",
          {m_servers.currentStore() == "sqlite"
               ? QVariant(today.addDays(-3).toString(Qt::ISODate) + " 00:00:00")
               : QVariant(today.addDays(-3)),
           false}}});
    setting("updatereading", "0");
    setting("autonextdate", "1");
    Receipt r = fourLineReceipt(today.toString(Qt::ISODate), "C栋1");
    EditBill b = newReceipt(r, 1);
    addFourLines(b);
    QCOMPARE(b.send(admin()).at(0), QString());
    // With the readings switched off the room keeps 500, whatever the receipt's meter lines say.
    QCOMPARE(scalar(db(), "SELECT d_curqty FROM aa_adr WHERE name = 'C栋1'").toDouble(), 500.0);
    // An overdue date counts on from today, not from the old date: on 5 March, with 2 March
    // stored, the next one is 15 April.
    const QDate month = today.addMonths(1);
    const QDate expected(month.year(), month.month(), 15);
    // Cut to ten characters, because the time part may be written differently by each store.
    QCOMPARE(scalar(db(), "SELECT nextdate FROM aa_company WHERE tablecode = 'U1'").toString().left(10),
             expected.toString(Qt::ISODate));

    // A move-out receipt leaves the unit's date alone.
    r.moveOut = true;
    // Had this receipt moved the date too, it would now stand a month later than `expected`.
    EditBill out = newReceipt(r, 1);
    addFourLines(out);
    QCOMPARE(out.send(admin()).at(0), QString());
    QCOMPARE(scalar(db(), "SELECT nextdate FROM aa_company WHERE tablecode = 'U1'").toString().left(10),
             expected.toString(Qt::ISODate));

    // So does an imported receipt, an earlier payment: the import marks it.
    r.moveOut = false;
    EditBill imported = newReceipt(r, 1);
    // An empty edit base holds the eleventh place so that the mark becomes the twelfth element.
    imported.master << "" << "1";
    addFourLines(imported);
    QCOMPARE(imported.send(admin()).at(0), QString());
    QCOMPARE(scalar(db(), "SELECT nextdate FROM aa_company WHERE tablecode = 'U1'").toString().left(10),
             expected.toString(Qt::ISODate));
    // The mark is for a new receipt only, and is "1".
    EditBill badMark = newReceipt(r, 1);
    badMark.master << "" << "2";
    addFourLines(badMark);
    QVERIFY(!badMark.send(admin()).at(0).isEmpty());
    // Both settings go back to what later tests assume: readings follow receipts, dates do not
    // move.
    setting("updatereading", "1");
    setting("autonextdate", "0");
}

void TestBills::roomReadings_data()
{
    // Steps on rooms R1 and R2 (both at 912.4 on electricity meter 1):
    // "new ROOM LAST CUR" saves receipt n (counted from 1), "edit n ROOM
    // LAST CUR" changes it ("edit n ROOM" leaves out the meter line),
    // "delete n", "void n", "unvoid n", "type ROOM VALUE" changes the
    // room's reading by hand, "off" turns the setting off; "@DATE" after
    // "new" or "edit" dates the receipt (else 2024-05-06).
    QTest::addColumn<QStringList>("steps");
    // The readings expected at the end for rooms R1 and R2. Most rows touch only R1, so R2 must
    // still show 912.4.
    QTest::addColumn<double>("r1");
    QTest::addColumn<double>("r2");
    QTest::newRow("delete takes the reading back")
        << QStringList{"new R1 912.4 950", "delete 1"} << 912.4 << 912.4;
    QTest::newRow("void takes it back") << QStringList{"new R1 912.4 950", "void 1"} << 912.4 << 912.4;
    QTest::newRow("unvoid takes it again")
        << QStringList{"new R1 912.4 950", "void 1", "unvoid 1"} << 950.0 << 912.4;
    QTest::newRow("edit moves it") << QStringList{"new R1 912.4 950", "edit 1 R1 912.4 960.5"} << 960.5
                                   << 912.4;
    QTest::newRow("edit without the meter line")
        << QStringList{"new R1 912.4 950", "edit 1 R1"} << 912.4 << 912.4;
    QTest::newRow("edit to another room")
        << QStringList{"new R1 912.4 950", "edit 1 R2 912.4 930"} << 912.4 << 930.0;
    // The second receipt leaves 980 on the meter. Editing the first to 990 and then deleting it
    // must not show through, as the later receipt decides.
    QTest::newRow("later receipt keeps its reading")
        << QStringList{"new R1 912.4 950", "new R1 950 980", "edit 1 R1 912.4 990", "delete 1"} << 980.0
        << 912.4;
    // With the second voided, the first one's 950 counts again; deleting that too leads back to
    // the starting 912.4.
    QTest::newRow("later receipt voided")
        << QStringList{"new R1 912.4 950", "new R1 950 980", "void 2", "delete 1"} << 912.4 << 912.4;
    // 1000 was typed by hand after the receipt left 950, so taking the receipt away must not
    // overwrite it.
    QTest::newRow("reading typed since")
        << QStringList{"new R1 912.4 950", "type R1 1000", "delete 1"} << 1000.0 << 912.4;
    QTest::newRow("other room untouched")
        << QStringList{"new R1 912.4 950", "new R2 912.4 920", "delete 1"} << 912.4 << 920.0;
    // Once the setting is off, the deletion leaves the room at the 950 it had by then.
    QTest::newRow("setting off") << QStringList{"new R1 912.4 950", "off", "delete 1"} << 950.0 << 912.4;
    // The room shows its latest standing receipt's reading, whatever the
    // order of the changes that got it there.
    const QStringList twoMonths{"new R1 912.4 950 @2024-04-05", "new R1 950 980 @2024-05-06"};
    // Voiding the April receipt changes nothing while May stands at 980. When May is deleted, its
    // starting value 950 would be wrong, since it came from the voided receipt; the room goes back
    // to 912.4.
    QTest::newRow("void older, then delete newer")
        << twoMonths + QStringList{"void 1", "delete 2"} << 912.4 << 912.4;
    QTest::newRow("delete newer, then void older")
        << twoMonths + QStringList{"delete 2", "void 1"} << 912.4 << 912.4;
    // April is standing again after the unvoid and is the only one left, so its 950 shows.
    QTest::newRow("void older, delete newer, unvoid older")
        << twoMonths + QStringList{"void 1", "delete 2", "unvoid 1"} << 950.0 << 912.4;
    QTest::newRow("delete newer, void older, unvoid older")
        << twoMonths + QStringList{"delete 2", "void 1", "unvoid 1"} << 950.0 << 912.4;
    QTest::newRow("void and unvoid older under the newer")
        << twoMonths + QStringList{"void 1", "unvoid 1"} << 980.0 << 912.4;
    QTest::newRow("void newer, then older") << twoMonths + QStringList{"void 2", "void 1"} << 912.4 << 912.4;
    QTest::newRow("void older, then newer") << twoMonths + QStringList{"void 1", "void 2"} << 912.4 << 912.4;
    QTest::newRow("edit of the older")
        << twoMonths + QStringList{"edit 1 R1 912.4 940 @2024-04-05"} << 980.0 << 912.4;
    // The second receipt moves to 1 March, before the first of 5 April, so the first is now the
    // latest and its 950 counts.
    QTest::newRow("edit of the newer back before the older")
        << twoMonths + QStringList{"edit 2 R1 900 905 @2024-03-01"} << 950.0 << 912.4;
    // The reverse case: dated 1 June, the first receipt overtakes the second and its 990 shows.
    QTest::newRow("edit of the older after the newer")
        << twoMonths + QStringList{"edit 1 R1 980 990 @2024-06-01"} << 990.0 << 912.4;
    // The March receipt is saved first. The February one saved after it must not pull the reading
    // back to 950, because the bill date decides and not the order of saving.
    QTest::newRow("import sheet with March above February")
        << QStringList{"new R1 950 980 @2024-03-01", "new R1 912.4 950 @2024-02-01"} << 980.0 << 912.4;
    QTest::newRow("import sheet in date order")
        << QStringList{"new R1 912.4 950 @2024-02-01", "new R1 950 980 @2024-03-01"} << 980.0 << 912.4;
    QTest::newRow("backdated receipt")
        << twoMonths + QStringList{"new R1 900 920 @2024-03-01"} << 980.0 << 912.4;
    // When the May receipt goes, the reading falls to April's 950 and not to the 920 of the
    // receipt saved last, which is dated in March.
    QTest::newRow("backdated receipt, then the newer deleted")
        << twoMonths + QStringList{"new R1 900 920 @2024-03-01", "delete 2"} << 950.0 << 912.4;
    QTest::newRow("reading typed after the last receipt, older voided, newer deleted")
        << twoMonths + QStringList{"type R1 1000", "void 1", "delete 2"} << 1000.0 << 912.4;
    // Unvoiding the older receipt must not replace the value typed in the meantime.
    QTest::newRow("reading typed after the last receipt, older unvoided")
        << twoMonths + QStringList{"void 1", "type R1 1000", "unvoid 1"} << 1000.0 << 912.4;
    // A receipt later than all others takes the typed value as its start and moves the room on to
    // 1010; the next row shows that a backdated one does not.
    QTest::newRow("reading typed, then a new receipt")
        << twoMonths + QStringList{"type R1 1000", "new R1 1000 1010 @2024-06-01"} << 1010.0 << 912.4;
    QTest::newRow("reading typed, then a backdated receipt")
        << twoMonths + QStringList{"type R1 1000", "new R1 900 920 @2024-03-01"} << 1000.0 << 912.4;
}

// Plays the steps of a row through real requests and direct updates, keeping the ids of saved
// receipts so that later steps can name them by number. Only the final readings are compared.
void TestBills::roomReadings()
{
    QFETCH(QStringList, steps);
    QFETCH(double, r1);
    QFETCH(double, r2);
    // Rooms of their own for each row.
    const QString prefix = QStringLiteral("读数%1-").arg(++m_readingRows);
    for (const QString room : {"R1", "R2"})
        execAll(db(), {{"INSERT INTO aa_adr (tablecode, name, namecode, d_curqty) VALUES (?, ?, '', 912.4)",
                        {prefix + room, prefix + room}}});
    QList<qint64> ids;
    // Reads the words from `from` on as room, last and current reading. The list is taken by value
    // because the date word is removed from it.
    auto receipt = [&](QStringList w, int from) {
        QString date = QStringLiteral("2024-05-06");
        if (w.last().startsWith(u'@'))
            date = w.takeLast().mid(1);
        Receipt r = fourLineReceipt(date, prefix + w[from]);
        // Without a word after the room there is no meter line: "edit 1 R1" has three words and
        // `from` is 2.
        const bool meter = w.size() > from + 1;
        const double usage = meter ? w[from + 2].toDouble() - w[from + 1].toDouble() : 0;
        // The meter is charged at 1 per unit, so "new R1 912.4 950" gives a usage and an amount of
        // 37.6 and, with the rent of 100, a total of 137.6.
        r.amounts = {{"fz_amt", 100}, {"df_amt1", usage}, {"df_amt", usage}};
        r.total = 100 + usage;
        return std::make_tuple(r, meter, usage);
    };
    // The rent line is there in any case, so an edit without the meter line is still a receipt
    // with a line.
    auto addLines = [&](EditBill& b, const QStringList& w, int from, bool meter, double usage) {
        b.addInsert("saledetailid", kLineFields, feeLine("房租费", 0, 0, 0, 0, 100, 0, 1));
        if (meter)
            b.addInsert(
                "saledetailid", kLineFields,
                feeLine("电费1(度)", w[from + 1].toDouble(), w[from + 2].toDouble(), usage, 1, usage, 1, 11));
    };
    for (const QString& step : std::as_const(steps)) {
        QStringList w = step.split(u' ');
        // The words are kept in two forms: with the date for the master, without it for the lines
        // and the step number.
        const QStringList withDate = w;
        if (w.last().startsWith(u'@'))
            w.removeLast();
        RpcReply reply;
        if (w[0] == "new") {
            const auto [r, meter, usage] = receipt(withDate, 1);
            EditBill b = newReceipt(r, 1);
            addLines(b, w, 1, meter, usage);
            reply = b.send(admin());
            // Kept in the order of saving, so receipt n of a step is found at n - 1.
            ids << reply.at(1).toLongLong();
        } else if (w[0] == "edit") {
            const auto [r, meter, usage] = receipt(withDate, 2);
            const qint64 id = ids[w[1].toInt() - 1];
            EditBill b;
            // Lines sent with this replace the stored ones, so the steps do not have to name any
            // for deletion.
            b.master = {"0", "0", "2", QString::number(id), "saleid", "", r.setList(), "1", "", "1"};
            addLines(b, w, 2, meter, usage);
            reply = b.send(admin());
        } else if (w[0] == "type") {
            execAll(db(),
                    {{"UPDATE aa_adr SET d_curqty = ? WHERE name = ?", {w[2].toDouble(), prefix + w[1]}}});
            continue;
        } else if (w[0] == "off") {
            setting("updatereading", "0");
            continue;
        } else {
            // Delete is action 0 on target 0, void and unvoid are actions 1 and 2 on target 1.
            const QString action = w[0] == "delete" ? "0" : w[0] == "void" ? "1" : "2";
            reply = admin().callArray("AA_NoPassDelBill", {"0", action, w[0] == "delete" ? "0" : "1",
                                                           QString::number(ids[w[1].toInt() - 1]), "1"});
        }
        // A refused step ends the row with its text in the message; otherwise only a wrong reading
        // at the end would show it.
        QVERIFY2(reply.at(0).isEmpty(), qPrintable(step + ": " + reply.at(0)));
    }
    // Switched on again before the comparisons, because a failed QCOMPARE returns at once and
    // would leave it off for the next rows.
    setting("updatereading", "1");
    QCOMPARE(scalar(db(), "SELECT d_curqty FROM aa_adr WHERE name = ?", {prefix + "R1"}).toDouble(), r1);
    QCOMPARE(scalar(db(), "SELECT d_curqty FROM aa_adr WHERE name = ?", {prefix + "R2"}).toDouble(), r2);
}

// An edit carries the edit count it read with the bill: one read before
// another edit is refused whole, the receipt keeps what the other stored,
// and every stored edit counts, with a base or without.
void TestBills::editBase_data()
{
    // Each row is a series of edits of one bill. A base is accepted only if it equals the number
    // of edits stored so far.
    QTest::addColumn<bool>("service");
    // The bases of the edits in turn ("-" for none, the ten elements of an
    // older client) and what each is answered ("" stored).
    QTest::addColumn<QStringList>("bases");
    QTest::addColumn<QStringList>("answers");
    const QString changed = QStringLiteral("单据已被其他操作员修改，请重新打开后再改！");
    for (const bool service : {false, true}) {
        const char* const kind = service ? "service bill" : "receipt";
        // Both current in turn: the first edit raises the count to 1, the second to 2, so the
        // bases 0, 1 and 2 all fit.
        QTest::addRow("%s: edits each from the last reading", kind)
            << service << QStringList{"0", "1", "2"} << QStringList{"", "", ""};
        // Both clients read the bill at 0. The first edit raises the count to 1, and the second is
        // refused because it would overwrite what its sender has not seen.
        QTest::addRow("%s: two edits from one reading", kind)
            << service << QStringList{"0", "0"} << QStringList{"", changed};
        // An edit without a base is not checked but still counted, so the client that read 0
        // before it is turned away.
        QTest::addRow("%s: an edit read before one of an older client", kind)
            << service << QStringList{"-", "0"} << QStringList{"", changed};
        QTest::addRow("%s: older clients' edits", kind)
            << service << QStringList{"-", "-"} << QStringList{"", ""};
        // The comparison is for equality: 5 against a stored 0 is refused although it is not
        // older.
        QTest::addRow("%s: a base not yet reached", kind)
            << service << QStringList{"5"} << QStringList{changed};
        QTest::addRow("%s: a base that is no number", kind)
            << service << QStringList{"x"} << QStringList{QStringLiteral("请求参数错误！")};
    }
}

void TestBills::editBase()
{
    QFETCH(bool, service);
    QFETCH(QStringList, bases);
    QFETCH(QStringList, answers);
    const QString master = service ? "ss_service" : "ss_sale";
    const QString key = service ? "serviceid" : "saleid";
    const QString lines = service ? "ss_servicedetail" : "ss_saledetail";
    const QString lineKey = service ? "servicedetailid" : "saledetailid";
    EditBill created =
        service ? newServiceBill("A栋102", 100, 1) : newReceipt(fourLineReceipt("2024-06-01"), 1);
    if (service)
        created.addInsert(lineKey, kServiceLineFields, serviceLine("01", "换锁", 1, 100));
    else
        addFourLines(created);
    const RpcReply made = created.send(admin());
    QCOMPARE(made.at(0), QString());
    const qint64 id = made.at(1).toLongLong();
    // Line count and total in one text, such as 2|101, so that a half-stored edit shows up as well
    // as a missing one.
    auto stored = [&] {
        return scalar(db(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(lines, key), {id})
                   .toString() +
               u'|' +
               scalar(db(), QStringLiteral("SELECT totalamt FROM %1 WHERE %2 = ?").arg(master, key), {id})
                   .toString();
    };
    auto editCount = [&] {
        return scalar(db(), QStringLiteral("SELECT editqty FROM %1 WHERE %2 = ?").arg(master, key), {id})
            .toInt();
    };
    QCOMPARE(editCount(), 0);
    int edits = 0;
    for (int i = 0; i < bases.size(); ++i) {
        // Each edit replaces the lines with i + 2 of them and a total of its own.
        const QString total = QString::number(100 + i + 1);
        EditBill edit;
        edit.master = {"0", service ? "2" : "0", "2", QString::number(id), key,
                       "",  "totalamt=" + total, "1", made.at(2),          "1"};
        if (bases[i] != "-")
            edit.master << bases[i];
        // The first edit sends 2 lines with a total of 101, the second 3 with 102, so the stored
        // text tells which edit is in the table.
        for (int n = 0; n < i + 2; ++n) {
            if (service)
                edit.addInsert(lineKey, kServiceLineFields,
                               serviceLine("0" + QString::number(n), "清洗", 1, 1));
            else
                edit.addInsert(lineKey, kLineFields, feeLine("房租费", 0, 0, 0, 0, 1, 0, 1));
        }
        const QString before = stored();
        const RpcReply r = edit.send(admin());
        QCOMPARE(r.at(0), answers[i]);
        QCOMPARE(r.at(1), QString::number(id));
        if (answers[i].isEmpty()) {
            // Counts only the edits that were stored; the count on the bill must follow it and
            // stand still on a refusal.
            ++edits;
            QCOMPARE(stored(), QString::number(i + 2) + u'|' + total);
        } else {
            QCOMPARE(stored(), before);
        }
        QCOMPARE(editCount(), edits);
    }
}

// No request writes the edit count, neither a new bill nor an edit.
void TestBills::editCountOwnedByTheServer()
{
    // editqty guards against overwriting other people's edits, so a client able to set it could
    // defeat that check. It is refused as a field of a new bill and in the set list of an edit.
    const QString refused = QStringLiteral("请求参数错误！");
    Receipt r = fourLineReceipt("2024-06-02");
    EditBill created = newReceipt(r, 1);
    // Name and value are added together, so the refusal is due to the column and not to lists of
    // unequal length.
    created.master[5] += ",editqty";
    created.master[6] += ",7";
    addFourLines(created);
    QCOMPARE(created.send(admin()).at(0), refused);
    created = newReceipt(r, 1);
    addFourLines(created);
    const RpcReply made = created.send(admin());
    QCOMPARE(made.at(0), QString());
    EditBill edit;
    edit.master = {"0", "0", "2", made.at(1), "saleid", "", "editqty=7", "1", made.at(2), "1"};
    QCOMPARE(edit.send(admin()).at(0), refused);
    // Neither request left its 7 behind: the bill has not been edited and counts 0.
    QCOMPARE(scalar(db(), "SELECT editqty FROM ss_sale WHERE saleid = ?", {made.at(1)}).toInt(), 0);
}

// With the setting on, a new receipt is stored as audited, with its sender as the auditor, as if
// the audit had followed the save.
void TestBills::autoAudit()
{
    setting("autopassbill", "1");
    EditBill b = newReceipt(fourLineReceipt("2024-04-05"), 1);
    addFourLines(b);
    const RpcReply r = b.send(admin());
    // Switched off before the first check, so that a failure here does not leave later receipts
    // audited and locked.
    setting("autopassbill", "0");
    QCOMPARE(r.at(0), QString());
    const qint64 id = r.at(1).toLongLong();
    QCOMPARE(scalar(db(), "SELECT billstate FROM ss_sale WHERE saleid = ?", {id}).toInt(), 1);
    QCOMPARE(scalar(db(), "SELECT empname FROM ss_sale WHERE saleid = ?", {id}).toString(),
             m_servers.server().adminName());
}

// Tries the composing of a number without a server. Each row is one kind of date part with its
// separators, for 5 March 2024.
void TestBills::numberParts_data()
{
    QTest::addColumn<QString>("codeType");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("dateSeparator");
    QTest::addColumn<QString>("startNo");
    QTest::addColumn<qint64>("counter");
    QTest::addColumn<QString>("expected");
    QTest::newRow("年月日, the sample") << "年月日"
                                        << "-" << false << "0001" << qint64(1) << "SK-20240305-0001";
    QTest::newRow("年月日 with date separator") << "年月日"
                                                << "-" << true << "0001" << qint64(1) << "SK-2024-03-05-0001";
    // A year alone has nothing to separate inside, so the date separator makes no difference.
    QTest::newRow("年") << "年"
                        << "-" << true << "0001" << qint64(7) << "SK-2024-0007";
    QTest::newRow("年月") << "年月"
                          << "." << false << "01" << qint64(3) << "SK.202403.03";
    QTest::newRow("年月 with date separator") << "年月"
                                              << "." << true << "01" << qint64(3) << "SK.2024.03.03";
    QTest::newRow("月年") << "月年"
                          << "-" << true << "001" << qint64(12) << "SK-03-2024-012";
    QTest::newRow("月日年") << "月日年"
                            << "-" << false << "0001" << qint64(1) << "SK-03052024-0001";
    // The one separator serves both places, inside the date and between mark, date and counter.
    QTest::newRow("月日年 with date separator") << "月日年"
                                                << "/" << true << "0001" << qint64(2) << "SK/03/05/2024/0002";
    // This kind has no date part, and then its separator is left out too: SK-0001 and not
    // SK--0001.
    QTest::newRow("自定义") << "自定义"
                            << "-" << false << "0001" << qint64(1) << "SK-0001";
    QTest::newRow("no separator") << "年月日"
                                  << "" << true << "0001" << qint64(1) << "SK202403050001";
    // The width is a minimum: 123 with a width of 2 is written in full, as cutting it would repeat
    // earlier numbers.
    QTest::newRow("counter wider than its width") << "年"
                                                  << "-" << false << "01" << qint64(123) << "SK-2024-123";
    QTest::newRow("eight-digit start") << "自定义"
                                       << "" << false << "00000001" << qint64(1) << "SK00000001";
}

void TestBills::numberParts()
{
    QFETCH(QString, codeType);
    QFETCH(QString, separator);
    QFETCH(bool, dateSeparator);
    QFETCH(QString, startNo);
    QFETCH(qint64, counter);
    QFETCH(QString, expected);
    server::methods::bills::NumberingRule rule;
    rule.mark = "SK";
    rule.codeType = codeType;
    rule.separator = separator;
    rule.dateSeparator = dateSeparator;
    rule.startNo = startNo;
    // The three helpers are used one after another: the rule gives the date part and the width of
    // the counter, where a start of 0001 means four digits, and then the number is put together.
    const QString period = server::methods::bills::datePart(rule, QDate(2024, 3, 5));
    QCOMPARE(server::methods::bills::composeNumber(rule.mark, separator, period, counter,
                                                   server::methods::bills::counterWidth(rule)),
             expected);
}

// All rows count as on 5 March 2024. The step starts from the stored date or from today, whichever
// is later, so an overdue tenant is not given a date in the past.
void TestBills::nextPaymentDate_data()
{
    QTest::addColumn<QDate>("stored");
    QTest::addColumn<int>("chargeType");
    QTest::addColumn<int>("cycleDays");
    QTest::addColumn<QDate>("expected");
    const QDate today(2024, 3, 5);
    QTest::newRow("every 30 days from today") << QDate() << 0 << 30 << today.addDays(30);
    // 1 April is after today, so 30 days are added to it and not to 5 March.
    QTest::newRow("every 30 days from a later date") << QDate(2024, 4, 1) << 0 << 30 << QDate(2024, 5, 1);
    // Due on 15 February and overdue: the month after today's is April, and the day of the month
    // stays 15.
    QTest::newRow("monthly on the 15th, overdue") << QDate(2024, 2, 15) << 1 << 15 << QDate(2024, 4, 15);
    // April has no 31st, so the date falls on its last day.
    QTest::newRow("monthly on the 31st in April") << QDate(2024, 3, 31) << 1 << 31 << QDate(2024, 4, 30);
    QTest::newRow("every three months") << QDate(2024, 3, 10) << 3 << 10 << QDate(2024, 6, 10);
    // The stored date has passed, so twelve months run from today. With no day of the month given,
    // the day stays the 5th.
    QTest::newRow("yearly from 29 February") << QDate(2024, 2, 29) << 12 << 0 << QDate(2025, 3, 5);
    // Charge type 13 stands for 18 months; 14 and 15 below add 24 and 36, so from here on the type
    // is no longer the number of months.
    QTest::newRow("eighteen months") << QDate(2024, 6, 1) << 13 << 0 << QDate(2025, 12, 1);
    QTest::newRow("two years") << QDate(2024, 6, 1) << 14 << 0 << QDate(2026, 6, 1);
    QTest::newRow("three years") << QDate(2024, 6, 1) << 15 << 0 << QDate(2027, 6, 1);
    // No date can be worked out, which the test sees as an invalid QDate.
    QTest::newRow("unknown cycle") << QDate(2024, 6, 1) << 16 << 0 << QDate();
}

void TestBills::nextPaymentDate()
{
    QFETCH(QDate, stored);
    QFETCH(int, chargeType);
    QFETCH(int, cycleDays);
    QFETCH(QDate, expected);
    // An invalid date in the table stands for a tenant without a stored one and is passed on as an
    // empty optional.
    const auto next = server::methods::bills::nextPaymentDate(stored.isValid() ? std::optional<QDate>(stored)
                                                                               : std::nullopt,
                                                              chargeType, cycleDays, QDate(2024, 3, 5));
    QCOMPARE(next.value_or(QDate()), expected);
}

// The same kinds of number as in numberParts_data(), this time through the stored rule and a saved
// receipt, so the counters of the server take part.
void TestBills::numbering_data()
{
    QTest::addColumn<QString>("setList");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("department");
    QTest::addColumn<QString>("expected");
    // Each row starts a date part of its own, so its counter starts at 1.
    QTest::newRow("年") << "codetype='年',dateseparator=0"
                        << "2031-06-07"
                        << ""
                        << "SK-2031-0001";
    QTest::newRow("年月") << "codetype='年月',dateseparator=0"
                          << "2032-06-07"
                          << ""
                          << "SK-203206-0001";
    QTest::newRow("月年 with date separator") << "codetype='月年',dateseparator=1"
                                              << "2033-06-07"
                                              << ""
                                              << "SK-06-2033-0001";
    QTest::newRow("年月日") << "codetype='年月日',dateseparator=0"
                            << "2034-06-07"
                            << ""
                            << "SK-20340607-0001";
    QTest::newRow("年月日 with date separator") << "codetype='年月日',dateseparator=1"
                                                << "2035-06-07"
                                                << ""
                                                << "SK-2035-06-07-0001";
    QTest::newRow("月日年") << "codetype='月日年',dateseparator=0"
                            << "2036-06-07"
                            << ""
                            << "SK-06072036-0001";
    QTest::newRow("自定义 with another mark and start")
        << "codetype='自定义',billmark='RC',separator='',startno='000001'"
        << "2037-06-07"
        << ""
        << "RC000001";
    // With the department limit on, the mark YB of 一部 follows the SK of the rule.
    QTest::newRow("per department") << "codetype='年',departmentlimit=1"
                                    << "2038-06-07"
                                    << "一部"
                                    << "SKYB-2038-0001";
    // The year is the same as in the row before, yet the count is 1 again: receipts without a
    // department have a counter apart from that of 一部.
    QTest::newRow("per department, the other counter") << "codetype='年',departmentlimit=1"
                                                       << "2038-06-08"
                                                       << ""
                                                       << "SK-2038-0001";
}

// Changes the rule, saves one receipt under it and puts the rule back, then compares the number in
// the reply with the one stored.
void TestBills::numbering()
{
    QFETCH(QString, setList);
    QFETCH(QString, date);
    QFETCH(QString, department);
    QFETCH(QString, expected);
    // Sends the two-part settings request with the first part empty and one update in the second,
    // for rule 1.
    auto saveRule = [&](const QString& set) {
        EditBill s;
        s.master = {"100", "0", "0", "0", "", "", "", "1", "", "2"};
        s.insertCounts = s.updateCounts = s.deleteCounts = {"0", "0"};
        s.updateCounts = {"0", "1"};
        s.updateRows = {set, "billconfigid=1", "billconfigid=0", "billconfigid=1"};
        return s.send(admin()).at(0);
    };
    QCOMPARE(saveRule(setList), QString());
    Receipt r = fourLineReceipt(date);
    r.department = department;
    EditBill b = newReceipt(r, 1);
    addFourLines(b);
    const RpcReply reply = b.send(admin());
    // Puts the rule back before the reply is examined, since a failed check ends the function.
    // Each column a row may have changed is written, so the next row starts from the same rule.
    QCOMPARE(
        saveRule(
            "billmark='SK',codetype='年月日',separator='-',startno='0001',dateseparator=0,departmentlimit=0"),
        QString());
    QCOMPARE(reply.at(0), QString());
    QCOMPARE(reply.at(2), expected);
    QCOMPARE(
        scalar(db(), "SELECT billcode FROM ss_sale WHERE saleid = ?", {reply.at(1).toLongLong()}).toString(),
        expected);
}

QTEST_GUILESS_MAIN(TestBills)
#include "tst_bills.moc"
