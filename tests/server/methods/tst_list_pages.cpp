// Pages of a list read the way a list window reads them (next, previous,
// straight to the last page, a jump, the same page again) are exactly the
// rows the whole list holds at those places: for orders with ties and
// NULLs, descending, text and numeric keys, conditions and the rows a
// restricted operator sees. A write between two reads is seen by both the
// page count and the pages.

#include "server/bill_requests.h"
#include "server/server_fixture.h"

using namespace servertest;

namespace {

constexpr int kPageSize = 7;
constexpr int kReceipts = 61;

QStringList codes(const protocol::DataSetPayload& d)
{
    QStringList out;
    for (int i = 0; i < d.rows.size(); ++i)
        out << cell(d, i, "billcode").toString();
    return out;
}

enum class Walk
{
    Next,     // 1, 2, ... last
    Previous, // last, last-1, ... 1
    Jumps,    // 1, then here and there, each page twice
};

} // namespace

Q_DECLARE_METATYPE(Walk)

class TestListPages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }
    void init();

    void pagesAreTheWholeListCut_data();
    void pagesAreTheWholeListCut();
    void writeBetweenReads();
    void writeUnderAView();

private:
    void ensureFixtures();
    Servers m_servers;
    QSet<QString> m_filled;
    qint64 m_restricted = 0;
};

void TestListPages::init()
{
    ensureFixtures();
}

// Receipts with repeated dates, operators and amounts, some without a date
// or an amount; a page size of seven.
void TestListPages::ensureFixtures()
{
    const QString store = m_servers.currentStore();
    if (m_filled.contains(store))
        return;
    m_filled.insert(store);
    QList<QPair<QString, QVariantList>> st;
    const QStringList operators{"甲", "乙", "丙", "Ann", "ann"};
    for (int i = 1; i <= kReceipts; ++i) {
        const QVariant date =
            i % 9 == 0 ? QVariant()
                       : QVariant(QStringLiteral("2024-03-%1 00:00:00").arg(1 + i % 4, 2, 10, QChar('0')));
        const QVariant amount =
            i % 11 == 0 ? QVariant() : QVariant(double(100 + (i * 37) % 5 * 25) + (i % 2 ? 0.5 : 0));
        st.append(
            {"INSERT INTO ss_sale (billcode, billdate, opname, skrname, departmentname, adrname, totalamt) "
             "VALUES (?, ?, ?, ?, ?, ?, ?)",
             {QStringLiteral("B%1").arg(i, 3, 10, QChar('0')), date, operators[i % 5], operators[(i + 2) % 5],
              i % 3 ? QStringLiteral("一部") : QStringLiteral("二部"), QStringLiteral("房%1").arg(i % 6),
              amount}});
    }
    st.append(
        {"UPDATE xt_accountset SET cfgvalues = ? WHERE cfgkey = 'pagesize'", {QString::number(kPageSize)}});
    execAll(m_servers.db(), st);
    m_restricted = addStaff(m_servers.db(), "P1", "甲", "收款人", "pw", {"0100702", "0101202"}, "一部");
}

void TestListPages::pagesAreTheWholeListCut_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<Walk>("walk");
    const QList<std::tuple<const char*, const char*, const char*, bool>> lists{
        {"key descending", "saleid desc", "saleid>0", false},
        {"no order", "", "", false},
        {"dates with ties and NULLs", "billdate asc", "", false},
        {"dates descending", "billdate desc", "1=1", false},
        {"text then amount descending", "opname asc,totalamt desc", "", false},
        {"amount descending then date", "totalamt desc,billdate asc", "", false},
        {"text key with a condition", "billcode desc", "totalamt>150 or totalamt is null", false},
        {"own bills only", "billdate desc,billcode asc", "", true},
    };
    for (const auto& [name, order, where, restricted] : lists)
        for (const auto& [walkName, walk] : {std::pair<const char*, Walk>{"next", Walk::Next},
                                             {"previous", Walk::Previous},
                                             {"jumps", Walk::Jumps}})
            QTest::addRow("%s, %s", name, walkName) << QString(order) << QString(where) << restricted << walk;
}

void TestListPages::pagesAreTheWholeListCut()
{
    QFETCH(QString, order);
    QFETCH(QString, where);
    QFETCH(bool, restricted);
    QFETCH(Walk, walk);
    TestServer& s = m_servers.server();
    // A fresh session: nothing remembered of earlier walks.
    auto c = restricted ? loggedIn(s, m_restricted, "pw") : admin(s);
    const QString table = QStringLiteral("v_ss_sale a");
    const QString fields = QStringLiteral("billcode,billdate,totalamt,opname");

    // The whole list in its order, as one unpaged read gives it.
    const QStringList all =
        codes(rows(c->callArray("AA_GetDataSet", {"0", table, fields, order, "1", where})));
    QVERIFY(all.size() > 2 * kPageSize);
    const RpcReply count = c->callArray("AA_GetRowsPages", {"2", table, "*", order, "1", where});
    const int pages = (int(all.size()) + kPageSize - 1) / kPageSize;
    QCOMPARE(count.strings(), (QStringList{QString::number(pages), QString::number(all.size())}));

    QList<int> sequence;
    switch (walk) {
    case Walk::Next:
        for (int p = 1; p <= pages; ++p)
            sequence << p;
        break;
    case Walk::Previous:
        for (int p = pages; p >= 1; --p)
            sequence << p;
        break;
    case Walk::Jumps:
        sequence = {1, pages / 2, pages / 2, pages, pages - 2, 2, pages / 2 + 1, pages, 1, pages + 1};
        break;
    }
    for (int page : sequence) {
        const QStringList got = codes(
            rows(c->callArray("AA_GetDataSet", {"1", table, fields, order, QString::number(page), where})));
        QCOMPARE(got, all.mid((page - 1) * kPageSize, kPageSize));
    }
}

void TestListPages::writeBetweenReads()
{
    TestServer& s = m_servers.server();
    auto c = admin(s);
    auto other = admin(s);
    const QStringList count{"2", "aa_adr a", "*", "adrid asc", "1", ""};
    const int before = c->callArray("AA_GetRowsPages", count).strings().value(1).toInt();
    QCOMPARE(other->callArray("AA_GetRowsPages", count).strings().value(1).toInt(), before);
    const QString code = QStringLiteral("W%1").arg(before);
    QCOMPARE(c->callArray("AA_Insert2", billtest::insertRoom(code, QStringLiteral("新房") + code)).at(0),
             QString());
    // Both sessions count the room the write added.
    for (RpcClient* client : {c.get(), other.get()}) {
        const QStringList after = client->callArray("AA_GetRowsPages", count).strings();
        QCOMPARE(after.value(1).toInt(), before + 1);
        // The new room is the last row of the last page.
        const protocol::DataSetPayload last = rows(client->callArray(
            "AA_GetDataSet", {"1", "aa_adr a", "adrid,tablecode", "adrid asc", after.value(0), ""}));
        QVERIFY(last.rows.size() > 0);
        QCOMPARE(cell(last, int(last.rows.size()) - 1, "tablecode").toString(), code);
    }
}

// A list over a view is counted again after a write to a table under the
// view, and every list after the page size is changed in the settings;
// a write to a table no list reads leaves the counts as they were.
void TestListPages::writeUnderAView()
{
    TestServer& s = m_servers.server();
    auto c = admin(s);
    const QStringList receipts{"2", "v_ss_sale a", "*", "billcode asc", "1", ""};
    const QStringList rooms{"2", "aa_adr a", "*", "adrid asc", "1", ""};
    const auto counted = [&](const QStringList& list) {
        const QStringList r = c->callArray("AA_GetRowsPages", list).strings();
        return std::pair{r.value(0).toInt(), r.value(1).toInt()};
    };
    const auto lastCode = [&](int page) {
        const protocol::DataSetPayload d = rows(c->callArray(
            "AA_GetDataSet", {"1", "v_ss_sale a", "billcode", "billcode asc", QString::number(page), ""}));
        return d.rows.isEmpty() ? QString() : cell(d, int(d.rows.size()) - 1, "billcode").toString();
    };
    const auto [receiptPages, receiptCount] = counted(receipts);
    const int roomCount = counted(rooms).second;
    QVERIFY(!lastCode(receiptPages).isEmpty());

    // A dictionary entry: no list here reads it.
    QCOMPARE(c->callArray("AA_Insert1", {"aa_unit", "name,namecode,defaultflag", "'只','Z',0", "name='只'",
                                         "单位", "unitid"})
                 .at(0),
             QString());
    QCOMPARE(counted(receipts).second, receiptCount);

    // A receipt, saved the way the receipt frame saves one: its number
    // sorts after every fixture's "B…".
    const billtest::EditBill b =
        billtest::newReceipt(billtest::fourLineReceipt("2024-03-09"), s.adminStaffId(), "Z001");
    QCOMPARE(b.send(*c).at(0), QString());
    const auto [pagesAfter, countAfter] = counted(receipts);
    QCOMPARE(countAfter, receiptCount + 1);
    QCOMPARE(lastCode(pagesAfter), QStringLiteral("Z001"));
    QCOMPARE(counted(rooms).second, roomCount);

    // The page size, changed in the settings (row 4), and back.
    const auto setPageSize = [&](int size) {
        billtest::EditBill settings;
        settings.master = {"100", "0", "0", "0", "", "", "", QString::number(s.adminStaffId()), "", "2"};
        settings.insertCounts = {"0", "0"};
        settings.updateCounts = {"1", "0"};
        settings.deleteCounts = {"0", "0"};
        settings.updateRows = {QStringLiteral("cfgvalues='%1'").arg(size), "accountsetid=4", "accountsetid=0",
                               "accountsetid=4"};
        QCOMPARE(settings.send(*c).at(0), QString());
    };
    setPageSize(countAfter);
    QCOMPARE(counted(receipts).first, 1);
    QCOMPARE(lastCode(1), QStringLiteral("Z001"));
    setPageSize(kPageSize);
    QCOMPARE(counted(receipts).first, (countAfter + kPageSize - 1) / kPageSize);
}

QTEST_GUILESS_MAIN(TestListPages)
#include "tst_list_pages.moc"
