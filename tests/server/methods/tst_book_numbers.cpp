// One collector's receipt book used from two workstations at once: each
// takes the first free number of his book, as receipt entry offers it, and
// saves a receipt with it; the one that comes second is told the number is
// taken and takes the next. Every number of the book ends on exactly one
// receipt, none is skipped, and a number outside the book or issued to
// someone else is refused.

#include "server/bill_requests.h"

#include <QMutex>

using namespace billtest;

namespace {

const QString kCodeTaken = QStringLiteral("单据编号已存在！");
const QString kNotInBook = QStringLiteral("票据号不在您领用的票据中或已使用！");
constexpr int kNumbers = 40;

} // namespace

class TestBookNumbers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }

    void twoWorkstationsDrainOneBook();
    void editedNumberFromOwnBooksOnly();

private:
    Servers m_servers;
};

void TestBookNumbers::twoWorkstationsDrainOneBook()
{
    TestServer& s = m_servers.server();
    store::Store& db = m_servers.db();
    const qint64 clerk = addStaff(db, "BK1", "收款员丙", "收款人", "pw", {"0100603"});
    addStaff(db, "BK2", "收款员丁", "收款人", "pw", {"0100603"});
    execAll(db, {{"UPDATE xt_accountset SET cfgvalues = '1' WHERE cfgkey = 'billcodelimit'", {}}});
    RpcClient& admin = m_servers.adminClient();
    QCOMPARE(issue("0001", kNumbers, "收款员丙", s.adminStaffId()).send(admin).at(0), QString());
    QCOMPARE(issue("0501", 1, "收款员丁", s.adminStaffId()).send(admin).at(0), QString());

    QMutex lock;
    QStringList failures;
    QStringList used;
    int taken = 0; // saves told that another workstation was quicker
    runTogether(2, [&](int c) {
        RpcClient client(s);
        QString failure = client.login(s.accountSetId(), clerk, "pw");
        QStringList mine;
        int lost = 0;
        while (failure.isEmpty()) {
            // The number receipt entry offers: the first unused one of his books.
            const RpcReply next = client.callArray(
                "AA_GetDataSet", {"0", "v_ss_myreceiptdetail a", "top 1 billcode", "receiptdetailid asc", "1",
                                  "a.by_billstate='未使用' and (a.skrname='收款员丙')"});
            const protocol::DataSetPayload rowsRead = rows(next);
            if (next.isError()) {
                failure = next.describe();
                break;
            }
            if (rowsRead.rows.isEmpty())
                break;
            const QString number = cell(rowsRead, 0, "billcode").toString();
            EditBill b =
                newReceipt(fourLineReceipt("2024-05-06", QStringLiteral("工位%1").arg(c)), clerk, number);
            addFourLines(b);
            const RpcReply r = b.send(client);
            if (r.isError())
                failure = r.describe();
            else if (r.at(0).isEmpty())
                mine << number;
            else if (r.at(0) == kCodeTaken || r.at(0) == kNotInBook)
                ++lost; // the other workstation saved it between the read and the save
            else
                failure = QStringLiteral("%1: %2").arg(number, r.at(0));
        }
        QMutexLocker guard(&lock);
        if (!failure.isEmpty())
            failures << QStringLiteral("workstation %1: %2").arg(c).arg(failure);
        used += mine;
        taken += lost;
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    qInfo("%d numbers saved, %d saves came second", int(used.size()), taken);

    QStringList expected;
    for (int n = 1; n <= kNumbers; ++n)
        expected << QString::number(n).rightJustified(4, u'0');
    used.sort();
    QCOMPARE(used, expected);
    QCOMPARE(scalar(db,
                    "SELECT count(*) FROM ss_sale WHERE billcode IN (SELECT billcode FROM ss_receiptdetail "
                    "WHERE skrname = '收款员丙')")
                 .toInt(),
             kNumbers);
    QCOMPARE(scalar(db, "SELECT count(DISTINCT billcode) FROM ss_sale WHERE adrname LIKE '工位%'").toInt(),
             kNumbers);

    // The book is used up; a number of another collector's book is refused.
    RpcClient client(s);
    QCOMPARE(client.login(s.accountSetId(), clerk, "pw"), QString());
    EditBill foreign = newReceipt(fourLineReceipt("2024-05-06", "工位9"), clerk, "0501");
    addFourLines(foreign);
    QCOMPARE(foreign.send(client).at(0), kNotInBook);
}

// A collector who may change a receipt's number gives it one of his own
// books' numbers only, as on a new receipt: another collector's unused
// number stays his, for his next receipt.
void TestBookNumbers::editedNumberFromOwnBooksOnly()
{
    TestServer& s = m_servers.server();
    store::Store& db = m_servers.db();
    // Receipt entry, the receipt list's edit and the change of a receipt's number.
    const qint64 clerk = addStaff(db, "BK3", "收款员戊", "收款人", "pw", {"0100603", "0100704", "0101804"});
    const qint64 other = addStaff(db, "BK4", "收款员己", "收款人", "pw", {"0100603"});
    execAll(db, {{"UPDATE xt_accountset SET cfgvalues = '1' WHERE cfgkey = 'billcodelimit'", {}}});
    RpcClient& admin = m_servers.adminClient();
    QCOMPARE(issue("0601", 3, "收款员戊", s.adminStaffId()).send(admin).at(0), QString());
    QCOMPARE(issue("0701", 1, "收款员己", s.adminStaffId()).send(admin).at(0), QString());

    RpcClient client(s);
    QCOMPARE(client.login(s.accountSetId(), clerk, "pw"), QString());
    EditBill added = newReceipt(fourLineReceipt("2024-05-07", "改号房"), clerk, "0601");
    addFourLines(added);
    const RpcReply saved = added.send(client);
    QCOMPARE(saved.at(0), QString());
    const QString id = saved.at(1);
    auto edit = [&](const QString& set) {
        EditBill b;
        b.master = {"0", "0", "2", id, "saleid", "", set, QString::number(clerk), "0601", "1"};
        return b.send(client).at(0);
    };
    auto number = [&] {
        return scalar(db, "SELECT billcode FROM ss_sale WHERE saleid = ?", {id.toLongLong()}).toString();
    };
    QCOMPARE(edit("billcode='0701'"), kNotInBook); // another collector's
    QCOMPARE(edit("billcode='0999'"), kNotInBook); // in no book
    QCOMPARE(edit("billcode=null"), kNotInBook);
    QCOMPARE(number(), QStringLiteral("0601"));
    QCOMPARE(edit("billcode='0602'"), QString()); // his own
    QCOMPARE(number(), QStringLiteral("0602"));
    QCOMPARE(edit("billcode='0602',remark='同号'"), QString()); // its own number again

    RpcClient owner(s);
    QCOMPARE(owner.login(s.accountSetId(), other, "pw"), QString());
    EditBill his = newReceipt(fourLineReceipt("2024-05-07", "原号房"), other, "0701");
    addFourLines(his);
    QCOMPARE(his.send(owner).at(0), QString());
}

QTEST_GUILESS_MAIN(TestBookNumbers)
#include "tst_book_numbers.moc"
