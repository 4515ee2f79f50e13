// PR_Print: the master and line rows of a receipt or a service bill with
// the columns the print templates read (docs/protocol.md, "Print rows"),
// the line order and zero lines by the settings, the print count and its
// log, the designer's empty request, and who may print what.

#include "server/bill_requests.h"

using namespace billtest;

namespace {

// Keeps the order of the reply, so comparing the list with an expected one checks the columns'
// names, their order and that there are no extra ones.
QStringList fieldNames(const protocol::DataSetPayload& d)
{
    QStringList names;
    for (const protocol::Field& f : d.fields)
        names << f.name;
    return names;
}

// Builds a request of six texts. Style "0" is a receipt and "1" a service bill; part "0" is the
// master row and "1" the lines. The operator id must be that of the session sending it, or the
// server refuses. Cases that need the seventh text, print or preview, append it themselves.
QStringList print(const QString& style, const QString& part, qint64 id, qint64 operatorId = 1)
{
    return {"0", style, part, QString::number(id), "", QString::number(operatorId)};
}

// These columns stand in this order in all four row sets: after cnamt in the master rows, and
// after remark in the lines.
const QStringList kDigits{"f1", "j1", "y1", "s1", "b1", "q1", "w1", "sw1", "bw1", "qw1"};

} // namespace

// Most cases print the one receipt that init saves per store, and its print count grows from case
// to case. They therefore compare with the count read beforehand, or use bills of their own.
class TestPrintRows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }
    void init();
    // Expects the shared receipt's first print to show a count of 1, so it must stay ahead of the
    // other cases that print that receipt. Qt Test runs the slots in the order they are declared.
    void receiptRows();
    void lineOrderAndZeroLines_data();
    void lineOrderAndZeroLines();
    void serviceRows();
    void designerColumns();
    void whoMayPrint();
    void printUse_data();
    void printUse();
    void deletedBillCountsNothing_data();
    void deletedBillCountsNothing();
    void severalBillsCountedInOneCall();

private:
    store::Store& db() { return m_servers.db(); }
    RpcClient& admin() { return m_servers.adminClient(); }
    // Writes the setting straight into the database; the next print request already follows it. An
    // UPDATE adds nothing, so a key that does not exist would be passed over without an error.
    void setting(const QString& key, const QString& value)
    {
        execAll(db(), {{"UPDATE xt_accountset SET cfgvalues = ? WHERE cfgkey = ?", {value, key}}});
    }

    Servers m_servers;
    std::map<QString, qint64> m_receipt; // per store: a receipt with a zero line
};

// Qt Test calls this before every case and every data row, but the receipt is saved only once for
// each store.
void TestPrintRows::init()
{
    // Looking up a store not yet in the map enters it with 0, which stands for no receipt so far.
    // The reference lets the new id be stored in place at the end; if the save fails, the 0 stays
    // and the next case tries again.
    auto& id = m_receipt[m_servers.currentStore()];
    if (id)
        return;
    EditBill b = newReceipt(fourLineReceipt("2024-08-01"), 1);
    // Entered in another order than the print layout's, with a zero line.
    b.addInsert("saledetailid", kLineFields, feeLine("水费1(吨)", 30, 35, 5, 4, 20, 1, 13));
    // The last number of each line is its place in the print layout: 房租费 1, 管理费 2, 卫生费 3, 电费 11
    // and 水费 13. The lines are entered as 13, 1, 11, 3, 2, so the two orders cannot be confused.
    // 卫生费 is the line with a zero amount.
    b.addInsert("saledetailid", kLineFields, feeLine("房租费", 0, 0, 0, 0, 800, 0, 1));
    b.addInsert("saledetailid", kLineFields, feeLine("电费1(度)", 1200, 1350, 150, 0.8, 120, 1, 11));
    b.addInsert("saledetailid", kLineFields, feeLine("卫生费", 0, 0, 0, 0, 0, 0, 3));
    b.addInsert("saledetailid", kLineFields, feeLine("管理费", 0, 0, 0, 0, 50, 0, 2));
    const RpcReply r = b.send(admin());
    QCOMPARE(r.at(0), QString());
    id = r.at(1).toLongLong();
}

void TestPrintRows::receiptRows()
{
    const qint64 id = m_receipt[m_servers.currentStore()];
    const RpcReply r = admin().callArray("PR_Print", print("0", "0", id));
    const protocol::DataSetPayload d = rows(r);
    // The columns are written out in full, in order, because the templates read them: a column
    // renamed, moved or added on the server fails here.
    QStringList expected{"saleid",   "billtype",       "billdate",    "billcode", "opname", "useflag",
                         "adrname",  "acreage",        "companyname", "linkman",  "phone",  "skrname",
                         "skfsname", "departmentname", "remark",      "wifi"};
    expected << kAmountColumns.mid(0, 10) << "df_amt1"
             << "df_amt2"
             << "df_amt"
             << "sf_amt1"
             << "sf_amt2"
             << "sf_amt"
             << "rf_amt1"
             << "rf_amt2"
             << "rf_amt"
             << "rq_amt1"
             << "rq_amt2"
             << "rq_amt"
             << "gtdf_amt"
             << "gtsf_amt"
             << "gtdt_amt"
             << "wsclf_amt"
             << "ljqlf_amt"
             << "totalamt"
             << "cnamt" << kDigits << "shareuserqty"
             << "billstate"
             << "printqty"
             << "smsqty"
             << "empname"
             << "empdate"
             << "zfname"
             << "zfdate"
             << "editqty"
             << "by_billstate"
             << "by_billtype"
             << "by_useflag";
    QCOMPARE(fieldNames(d), expected);
    QCOMPARE(d.rows.size(), 1);
    // The sum of the lines init entered: 20 + 800 + 120 + 0 + 50 = 990.
    QCOMPARE(cell(d, 0, "totalamt").toDouble(), 990.0);
    QCOMPARE(cell(d, 0, "by_billstate").toString(), QStringLiteral("待审核"));
    // Every part-0 request of a bill counts as one print.
    QCOMPARE(cell(d, 0, "printqty").toLongLong(), 1);
    // The second print. Its reply is not needed; the stored count and the log must both have
    // reached 2.
    admin().callArray("PR_Print", print("0", "0", id));
    QCOMPARE(scalar(db(), "SELECT printqty FROM ss_sale WHERE saleid = ?", {id}).toInt(), 2);
    // Log entries with logflag 1 belong to receipts and those with 3 to service bills, so the flag
    // is needed beside the bill id.
    QCOMPARE(scalar(db(),
                    "SELECT COUNT(*) FROM xt_log WHERE billid = ? AND logflag = 1 AND opcontent = '打印单据'",
                    {id})
                 .toInt(),
             2);
    // The lines do not count.
    const protocol::DataSetPayload lines = rows(admin().callArray("PR_Print", print("0", "1", id)));
    QCOMPARE(scalar(db(), "SELECT printqty FROM ss_sale WHERE saleid = ?", {id}).toInt(), 2);
    QStringList lineFields{"saledetailid", "saleid", "defaultname", "name", "lastqty", "curqty",
                           "rate",         "qty",    "price",       "amt",  "remark"};
    lineFields << kDigits << "flag1"
               << "printno";
    QCOMPARE(fieldNames(lines), lineFields);
}

// The item lists give the order expected on paper. With defineprintno "1" the lines follow their
// print numbers, with "0" the order they were entered in. printzero decides whether 卫生费, whose
// amount is 0, appears.
void TestPrintRows::lineOrderAndZeroLines_data()
{
    QTest::addColumn<QString>("defineprintno");
    QTest::addColumn<QString>("printzero");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("layout order, no zero lines")
        << "1"
        << "0" << QStringList{"房租费", "管理费", "电费1(度)", "水费1(吨)"};
    QTest::newRow("layout order with zero lines")
        << "1"
        << "1" << QStringList{"房租费", "管理费", "卫生费", "电费1(度)", "水费1(吨)"};
    QTest::newRow("entry order") << "0"
                                 << "0" << QStringList{"水费1(吨)", "房租费", "电费1(度)", "管理费"};
}

void TestPrintRows::lineOrderAndZeroLines()
{
    QFETCH(QString, defineprintno);
    QFETCH(QString, printzero);
    QFETCH(QStringList, items);
    setting("defineprintno", defineprintno);
    setting("printzero", printzero);
    const protocol::DataSetPayload d =
        rows(admin().callArray("PR_Print", print("0", "1", m_receipt[m_servers.currentStore()])));
    // Put back before anything is compared: a failing QCOMPARE leaves the function at once, and
    // later cases would then run with this row's settings.
    setting("defineprintno", "1");
    setting("printzero", "0");
    QStringList got;
    for (int i = 0; i < d.rows.size(); ++i)
        got << cell(d, i, "defaultname").toString();
    QCOMPARE(got, items);
}

void TestPrintRows::serviceRows()
{
    EditBill b = newServiceBill("A栋101", 0, 1, "2024-08-02");
    // Code 02 is entered before 01, so sorting by code would give another order than the one
    // entered. The amounts are 1 × 0 = 0 and 2 × 40 = 80, and the line of 0 must still be printed.
    b.addInsert("servicedetailid", kServiceLineFields, serviceLine("02", "清洗", 1, 0));
    b.addInsert("servicedetailid", kServiceLineFields, serviceLine("01", "换锁", 2, 40));
    const qint64 id = b.send(admin()).at(1).toLongLong();
    QVERIFY(id > 0);
    const protocol::DataSetPayload master = rows(admin().callArray("PR_Print", print("1", "0", id)));
    QCOMPARE(cell(master, 0, "fwrname").toString(), QStringLiteral("王师傅"));
    QStringList fields{"serviceid", "billtype",       "billdate", "billcode", "opname",  "adrname",
                       "acreage",   "companyname",    "linkman",  "phone",    "skrname", "skfsname",
                       "fwrname",   "departmentname", "remark",   "totalamt", "cnamt"};
    fields << kDigits << "billstate"
           << "printqty"
           << "useflag"
           << "empname"
           << "empdate"
           << "zfname"
           << "zfdate"
           << "editqty"
           << "by_billstate";
    QCOMPARE(fieldNames(master), fields);
    // A service bill's prints are counted in its own table, and logged below with logflag 3.
    QCOMPARE(scalar(db(), "SELECT printqty FROM ss_service WHERE serviceid = ?", {id}).toInt(), 1);
    QCOMPARE(scalar(db(),
                    "SELECT COUNT(*) FROM xt_log WHERE billid = ? AND logflag = 3 AND opcontent = '打印单据'",
                    {id})
                 .toInt(),
             1);
    // Service lines in the order entered, zero amounts included.
    const protocol::DataSetPayload lines = rows(admin().callArray("PR_Print", print("1", "1", id)));
    QStringList lineFields{"servicedetailid", "serviceid", "tablecode", "name", "goodsmodal", "barcode",
                           "unit_name",       "qty",       "price",     "amt",  "remark"};
    lineFields << kDigits << "designid"
               << "providerid";
    QCOMPARE(fieldNames(lines), lineFields);
    QCOMPARE(lines.rows.size(), 2);
    QCOMPARE(cell(lines, 0, "name").toString(), QStringLiteral("清洗"));
    QCOMPARE(cell(lines, 1, "amt").toDouble(), 80.0);
}

// Bill id 0 asks for the columns only. All four combinations of style and part must describe their
// fields while answering no row, which is what the designer needs to offer them.
void TestPrintRows::designerColumns()
{
    for (const QString& style : {QStringLiteral("0"), QStringLiteral("1")}) {
        for (const QString& part : {QStringLiteral("0"), QStringLiteral("1")}) {
            const protocol::DataSetPayload d = rows(admin().callArray("PR_Print", print(style, part, 0)));
            QVERIFY(d.fields.size() > 10);
            QCOMPARE(d.rows.size(), 0);
        }
    }
}

void TestPrintRows::whoMayPrint()
{
    const qint64 id = m_receipt[m_servers.currentStore()];
    // Goes up with each run of the case, so the staff codes and names of one store's run differ
    // from those of the next.
    static int n = 0;
    const QString suffix = QString::number(++n);
    // Three operators: one whose only right does not allow printing, one who may print receipts,
    // and one whose two rights limit him to his own bills. The shared receipt was saved by the
    // administrator, so to the third it is someone else's.
    const qint64 nobody = addStaff(db(), "P0" + suffix, "无权" + suffix, "收款人", "pw", {"0100603"});
    const qint64 printer = addStaff(db(), "P1" + suffix, "打印员" + suffix, "收款人", "pw", {"0100711"});
    const qint64 own = addStaff(db(), "P2" + suffix, "本人" + suffix, "收款人", "pw", {"0100611", "0101202"});
    auto c0 = loggedIn(m_servers.server(), nobody, "pw");
    auto c1 = loggedIn(m_servers.server(), printer, "pw");
    auto c2 = loggedIn(m_servers.server(), own, "pw");
    const int before = scalar(db(), "SELECT printqty FROM ss_sale WHERE saleid = ?", {id}).toInt();

    RpcReply r = c0->callArray("PR_Print", print("0", "0", id, nobody));
    QVERIFY(r.isError());
    QCOMPARE(
        r.error(),
        QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->"
                       "单据查询中添加【打印】权限！"));
    // The only request in this case that counts as a print.
    QCOMPARE(rows(c1->callArray("PR_Print", print("0", "0", id, printer))).rows.size(), 1);
    QVERIFY(c1->callArray("PR_Print", print("0", "0", 0, printer))
                .isError()); // the designer is the administrator's
    QVERIFY(c1->callArray("PR_Print", print("1", "0", id, printer)).isError()); // no service-bill print right
    QVERIFY(c1->callArray("PR_Print", print("0", "0", id, 1)).isError());       // someone else's operator id
    // An operator limited to his own bills gets nothing of another's and counts no print.
    r = c2->callArray("PR_Print", print("0", "0", id, own));
    QVERIFY(r.isError());
    QCOMPARE(r.error(), QStringLiteral("单据不存在或已被删除！"));
    // As a preview the same request is no error but answers no rows, and so does reading the
    // lines. Only a request that would count is refused.
    QCOMPARE(rows(c2->callArray("PR_Print", print("0", "0", id, own) << "1")).rows.size(), 0);
    QCOMPARE(rows(c2->callArray("PR_Print", print("0", "1", id, own))).rows.size(), 0);
    // Of all the requests above only the printer's own was counted; the refused ones and the empty
    // ones left the count alone.
    QCOMPARE(scalar(db(), "SELECT printqty FROM ss_sale WHERE saleid = ?", {id}).toInt(), before + 1);
}

// The seventh text tells a print ("0", counted) from a preview ("1", read
// only); a request of six texts counts, as older clients expect.
void TestPrintRows::printUse_data()
{
    QTest::addColumn<QString>("use"); // null: the six texts of an older client
    QTest::addColumn<int>("counted"); // -1: refused
    QTest::newRow("older client") << QString() << 1;
    QTest::newRow("print") << "0" << 1;
    QTest::newRow("preview") << "1" << 0;
    QTest::newRow("unknown use") << "2" << -1;
}

// Works from the counts before the request, because the receipt has been printed by earlier cases
// and rows. With a count of 3, a print shows 4 and stores 4, while a preview shows 4 and leaves 3
// stored.
void TestPrintRows::printUse()
{
    QFETCH(QString, use);
    QFETCH(int, counted);
    const qint64 id = m_receipt[m_servers.currentStore()];
    auto count = [&] { return scalar(db(), "SELECT printqty FROM ss_sale WHERE saleid = ?", {id}).toInt(); };
    auto logged = [&] {
        return scalar(
                   db(),
                   "SELECT COUNT(*) FROM xt_log WHERE billid = ? AND logflag = 1 AND opcontent = '打印单据'",
                   {id})
            .toInt();
    };
    const int before = count();
    const int logsBefore = logged();
    QStringList request = print("0", "0", id);
    // Tests for null and not for empty: the null of the first row means that the seventh text is
    // not sent at all.
    if (!use.isNull())
        request << use;
    const RpcReply r = admin().callArray("PR_Print", request);
    // An unknown use is refused before anything is counted. There are no rows to look at, so the
    // case ends here.
    if (counted < 0) {
        QVERIFY(r.isError());
        QCOMPARE(count(), before);
        return;
    }
    const protocol::DataSetPayload d = rows(r);
    QCOMPARE(d.rows.size(), 1);
    // The row is the paper of one print: it shows that print's count,
    // whether the count is stored now or once the output succeeded.
    QCOMPARE(cell(d, 0, "printqty").toInt(), before + 1);
    QCOMPARE(count(), before + counted);
    QCOMPARE(logged(), logsBefore + counted);
    // The lines read alike either way.
    QStringList lines = print("0", "1", id);
    // The lines are asked for with the same use as the master row, and in no case may they add to
    // the count.
    if (!use.isNull())
        lines << use;
    QVERIFY(rows(admin().callArray("PR_Print", lines)).rows.size() > 0);
    QCOMPARE(count(), before + counted);
}

// A bill deleted since the client read its list: its rows are none, and
// the count of its print is refused, so that nothing is counted or logged.
void TestPrintRows::deletedBillCountsNothing_data()
{
    QTest::addColumn<QString>("style");
    QTest::newRow("receipt") << "0";
    QTest::newRow("service bill") << "1";
}

void TestPrintRows::deletedBillCountsNothing()
{
    QFETCH(QString, style);
    // The style decides the kind of bill made, the code for deleting it and the log flag looked
    // for, so both kinds go through the same checks.
    const bool service = style == QLatin1String("1");
    EditBill b;
    if (service) {
        b = newServiceBill("A栋102", 10, 1);
        b.addInsert("servicedetailid", kServiceLineFields, serviceLine("01", "换锁", 1, 10));
    } else {
        b = newReceipt(fourLineReceipt("2024-08-02"), 1);
        addFourLines(b);
    }
    const RpcReply saved = b.send(admin());
    QCOMPARE(saved.at(0), QString());
    const qint64 id = saved.at(1).toLongLong();
    // The delete command has its own code for the kind of bill: "2" is a service bill here, while
    // PR_Print calls it style "1". A receipt is "0" in both.
    const RpcReply deleted =
        admin().callArray("AA_NoPassDelBill", {"0", "0", service ? "2" : "0", QString::number(id), "1"});
    QCOMPARE(deleted.at(0), QString());
    const int logFlag = service ? 3 : 1;
    // Counts only the print entries, so whatever else was logged for the bill does not disturb the
    // check for 0.
    auto printLogs = [&] {
        return scalar(db(), "SELECT COUNT(*) FROM xt_log WHERE billid = ? AND logflag = ? AND opcontent = '打印单据'",
                      {id, logFlag})
            .toInt();
    };

    // Previews of the deleted bill are answered without an error, but with no rows for either
    // part.
    QCOMPARE(rows(admin().callArray("PR_Print", print(style, "0", id) << "1")).rows.size(), 0);
    QCOMPARE(rows(admin().callArray("PR_Print", print(style, "1", id) << "1")).rows.size(), 0);
    // Both forms that count as a print must be refused: the one with "0" as seventh text and the
    // one of six texts.
    for (const QStringList& counted : {print(style, "0", id) << "0", print(style, "0", id)}) {
        const RpcReply r = admin().callArray("PR_Print", counted);
        QVERIFY2(r.isError(), "a deleted bill's print was counted");
        QCOMPARE(r.error(), QStringLiteral("单据不存在或已被删除！"));
    }
    QCOMPARE(printLogs(), 0);
}

// The prints of one job counted in one call: each bill that is there once,
// with its log; one deleted since is left out; the rows answered are the
// counted bills', in the order named. Several ids only count.
void TestPrintRows::severalBillsCountedInOneCall()
{
    // Fresh receipts, so every count starts at 0 and can be checked as an exact number.
    QList<qint64> ids;
    for (const char* date : {"2024-08-03", "2024-08-04", "2024-08-05"}) {
        EditBill b = newReceipt(fourLineReceipt(date), 1);
        addFourLines(b);
        const RpcReply saved = b.send(admin());
        QCOMPARE(saved.at(0), QString());
        ids << saved.at(1).toLongLong();
    }
    // Deletes the second of the three, which the request below still names in the middle of its
    // list.
    QCOMPARE(admin().callArray("AA_NoPassDelBill", {"0", "0", "0", QString::number(ids.at(1)), "1"}).at(0),
             QString());
    auto count = [&](qint64 id) {
        return scalar(db(), "SELECT printqty FROM ss_sale WHERE saleid = ?", {id}).toInt();
    };
    auto logged = [&](qint64 id) {
        return scalar(
                   db(),
                   "SELECT COUNT(*) FROM xt_log WHERE billid = ? AND logflag = 1 AND opcontent = '打印单据'",
                   {id})
            .toInt();
    };
    // Names the third receipt first and the first last, against the order of their ids, so rows
    // sorted by id would fail the checks below.
    const QString named = QStringLiteral("%1,%2,%3").arg(ids.at(2)).arg(ids.at(1)).arg(ids.at(0));
    // The helper takes a single id, so the id text is replaced afterwards by the list with commas.
    QStringList request = print("0", "0", 0);
    request[3] = named;
    const protocol::DataSetPayload d = rows(admin().callArray("PR_Print", request << "0"));
    // The deleted receipt is skipped without failing the request: the third receipt is row 0 and
    // the first is row 1.
    QCOMPARE(d.rows.size(), 2);
    QCOMPARE(cell(d, 0, "saleid").toLongLong(), ids.at(2));
    QCOMPARE(cell(d, 1, "saleid").toLongLong(), ids.at(0));
    for (const qint64 id : {ids.at(0), ids.at(2)}) {
        QCOMPARE(count(id), 1);
        QCOMPARE(logged(id), 1);
    }
    // The deleted bill was named in the request but must have no print logged.
    QCOMPARE(logged(ids.at(1)), 0);

    // Reading calls name one bill.
    for (const QString& part : {QStringLiteral("0"), QStringLiteral("1")}) {
        // The same list of three ids sent as a preview, for the master rows and for the lines;
        // both must be refused.
        QStringList read = print("0", part, 0);
        read[3] = named;
        QVERIFY(admin().callArray("PR_Print", read << "1").isError());
    }
    // Still the 1 from the counted call, so the refused previews added nothing.
    QCOMPARE(count(ids.at(0)), 1);
}

QTEST_GUILESS_MAIN(TestPrintRows)
#include "tst_print_rows.moc"
