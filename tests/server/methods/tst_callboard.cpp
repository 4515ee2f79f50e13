// Internal notices (AA_BigFld): a new notice and a change as the notice
// editor sends them, the operator stamped by the server, the checks, the
// rights, that a refused call writes nothing, and two operators changing
// one notice from the same reading.

#include "server/server_fixture.h"

using namespace servertest;

namespace {

// The order here is the order in which values() writes its literals; the two are matched by
// position, so a column added, dropped or moved here needs the same change there.
const QString kFields =
    QStringLiteral("title,content,opdate,opname,startdate,enddate,updatetime,updateopname");

// refused() compares the whole reply text, so the line breaks and the brackets around the
// operation must match the server's message exactly. The operation is the word inside the
// brackets, 修改 or 新增 in the rows below.
QString missing(const QString& operation)
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->"
                          "内部公告中添加【") +
           operation + QStringLiteral("】权限！");
}

// The texts go between single quotes unescaped, so a caller doubles a quote himself, as in
// O''Neil. The operator's name fills both opname and updateopname; its default belongs to neither
// staff member added in init(), which lets a test tell a name stamped by the server from the one
// sent.
QString values(const QString& title, const QString& content, const QString& start, const QString& end,
               const QString& operatorName = "冒名")
{
    // One arg() call with all five texts replaces the markers in a single pass, so a percent sign
    // followed by a digit inside a title or content would not be filled in again.
    return QStringLiteral("'%1','%2','2024-03-01 08:00:00','%5','%3','%4','2024-03-01 08:00:00','%5'")
        .arg(title, content, start, end, operatorName);
}

// The first element selects the operation, 0 to add and 1 to change. The last is the notice's id,
// which a new notice does not have yet, hence 0.
QStringList addRequest(const QString& valueList)
{
    return {"0", "2", kFields, valueList, "0"};
}

} // namespace

// The test functions share the notice table and delete nothing from it, so notices pile up during
// a run. Each test adds its own notice and then works with the id returned for it, which keeps it
// independent of the order of the tests and of what earlier ones left.
class TestCallboard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test repeats the test functions for each global data row, so whatever a test sets up must
    // exist for the current store and not just once for the program.
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }
    void init();

    void addAndChange();
    void endBeforeStartIsTaken();
    void refused_data();
    void refused();
    void changeFromAnOldReading_data();
    void changeFromAnOldReading();

private:
    // Joins the selected columns of all notices into one text, for refused() to compare before and
    // after a call. Ordering by id makes equal tables give equal texts. A new row shows up as well
    // as an altered one, since the query has no condition.
    QString snapshot()
    {
        QString s;
        m_servers.db().read(1, [&](const QSqlDatabase& db) {
            // The loop below reads eight values by position; a column added to this list is
            // compared only if that bound grows with it.
            QSqlQuery q = store::exec(db, "SELECT callboardid, title, content, startdate, enddate, opname, "
                                          "updateopname, viewcnt FROM oa_callboard ORDER BY callboardid");
            while (q.next())
                for (int i = 0; i < 8; ++i)
                    s += q.value(i).toString() + u'|';
        });
        return s;
    }
    RpcClient& writer(); // may add notices, not change them
    RpcClient& nobody(); // no right of the notices
    RpcClient& otherAdmin(); // the administrator at another workstation

    // Declared before the client maps and therefore destroyed after them, so the clients are gone
    // before the object that holds their servers.
    Servers m_servers;
    // Keyed by store name: a client is logged in to one store's server and cannot serve the next.
    // The maps own the clients, so the references handed out by writer(), nobody() and
    // otherAdmin() stay valid until the test object is destroyed.
    std::map<QString, std::unique_ptr<RpcClient>> m_writers;
    std::map<QString, std::unique_ptr<RpcClient>> m_others;
    std::map<QString, std::unique_ptr<RpcClient>> m_otherAdmins;
};

// Runs before each test function and each data row, so the staff are added only when N1 is not
// there yet. N2 is added in the same step and needs no check of its own.
void TestCallboard::init()
{
    if (scalar(m_servers.db(), "SELECT COUNT(*) FROM aa_staff WHERE tablecode = 'N1'").toInt() == 0) {
        // N1 holds the single right 0101703, with which he can add a notice; the row "change
        // without the right" relies on its not covering changes.
        addStaff(m_servers.db(), "N1", "文员", "会计", "pw", {"0101703"});
        addStaff(m_servers.db(), "N2", "无权者", "会计", "pw");
    }
}

RpcClient& TestCallboard::writer()
{
    // The slot is a reference into the map: the first call for a store creates an empty entry and
    // fills it with a logged-in client, and later calls return that same client. The staff id is
    // looked up by code because it is assigned separately in each store.
    auto& slot = m_writers[m_servers.currentStore()];
    if (!slot)
        slot = loggedIn(
            m_servers.server(),
            scalar(m_servers.db(), "SELECT staffid FROM aa_staff WHERE tablecode = 'N1'").toLongLong(), "pw");
    return *slot;
}

RpcClient& TestCallboard::nobody()
{
    auto& slot = m_others[m_servers.currentStore()];
    if (!slot)
        slot = loggedIn(
            m_servers.server(),
            scalar(m_servers.db(), "SELECT staffid FROM aa_staff WHERE tablecode = 'N2'").toLongLong(), "pw");
    return *slot;
}

RpcClient& TestCallboard::otherAdmin()
{
    // A second login under the same administrator account, separate from m_servers.adminClient().
    // The tests of an old reading thus have two connections of equal rights, and only the order of
    // their saves can decide the result.
    auto& slot = m_otherAdmins[m_servers.currentStore()];
    if (!slot)
        slot = admin(m_servers.server());
    return *slot;
}

void TestCallboard::addAndChange()
{
    RpcClient& w = writer();
    // The quote is doubled in the request and must come back single, with the line break kept:
    // O''Neil is read as O'Neil below.
    RpcReply r = w.callArray("AA_BigFld", addRequest(values("停水通知", "明天停水。\r\n请储水，O''Neil",
                                                            "2024-03-01 00:00:00", "2024-03-31 23:59:59")));
    QCOMPARE(r.strings().size(), 2);
    QCOMPARE(r.at(0), QString());
    const QString id = r.at(1);
    QVERIFY(id.toLongLong() > 0);

    RpcClient& a = m_servers.adminClient();
    r = a.callArray("AA_GetDataSet",
                    {"0", "oa_callboard", "*", "callboardid desc", "1", "callboardid=" + id});
    const protocol::DataSetPayload d = rows(r);
    QCOMPARE(d.rows.size(), 1);
    QCOMPARE(cell(d, 0, "title").toString(), QStringLiteral("停水通知"));
    QCOMPARE(cell(d, 0, "content").toString(), QStringLiteral("明天停水。\r\n请储水，O'Neil"));
    // The request named 冒名 as operator; the stored name has to be that of the logged-in writer, in
    // both name columns.
    QCOMPARE(cell(d, 0, "opname").toString(), QStringLiteral("文员"));
    QCOMPARE(cell(d, 0, "updateopname").toString(), QStringLiteral("文员"));
    QCOMPARE(cell(d, 0, "viewcnt").toLongLong(), 0);
    QCOMPARE(cell(d, 0, "enddate").toDateTime().toString("yyyy-MM-dd hh:mm:ss"),
             QStringLiteral("2024-03-31 23:59:59"));

    // The main window's count of notices valid at a time.
    r = a.callArray("AA_GetPackData",
                    {"0", "oa_callboard", "callboardid", "callboardid asc", "1",
                     "convert(nvarchar(20),startdate,20)<='2024-03-15 12:00:00' and "
                     "convert(nvarchar(20),enddate,20)>='2024-03-15 12:00:00' and callboardid=" +
                         id});
    // Style 20 writes times as yyyy-mm-dd hh:mm:ss, so comparing the texts compares the times.
    // Noon on 15 March lies between 1 March 00:00:00 and 31 March 23:59:59, which gives one row;
    // the condition on the id keeps out notices of other tests.
    QCOMPARE(rows(r).rows.size(), 1);

    // A change by the administrator: only what changed, plus the stamp.
    r = a.callArray("AA_BigFld", {"1", "2", "",
                                  "title='停水通知（改）',enddate='2024-04-30 18:00:00',"
                                  "updatetime='2024-03-02 09:00:00',updateopname='别人'",
                                  id});
    // A change sends a set list in the fourth element, leaves the field list empty and gets back
    // the id it sent.
    QCOMPARE(r.strings(), (QStringList{"", id}));
    r = a.callArray("AA_GetDataSet",
                    {"0", "oa_callboard", "*", "callboardid desc", "1", "callboardid=" + id});
    const protocol::DataSetPayload e = rows(r);
    QCOMPARE(cell(e, 0, "title").toString(), QStringLiteral("停水通知（改）"));
    // The publisher stays the writer although the administrator made the change; only updateopname
    // moves, and to the administrator's own name instead of the 别人 sent.
    QCOMPARE(cell(e, 0, "opname").toString(), QStringLiteral("文员"));
    QCOMPARE(cell(e, 0, "updateopname").toString(), m_servers.server().adminName());
    QCOMPARE(cell(e, 0, "content").toString(), QStringLiteral("明天停水。\r\n请储水，O'Neil"));
}

// A notice that ends before it starts is never current: nothing needs it
// refused, and the operator may put its times right later.
void TestCallboard::endBeforeStartIsTaken()
{
    RpcClient& a = m_servers.adminClient();
    RpcReply r = a.callArray(
        "AA_BigFld", addRequest(values("倒置", "内容", "2024-03-31 00:00:00", "2024-03-01 00:00:00")));
    QCOMPARE(r.at(0), QString());
    const QString id = r.at(1);
    // Moves the start from 31 March to 1 May, still later than the end on 1 March, so a change is
    // held to be as free in this as an add. The set list also carries no update stamp, and is
    // accepted without one.
    r = a.callArray("AA_BigFld", {"1", "2", "", "startdate='2024-05-01 00:00:00'", id});
    QCOMPARE(r.strings(), (QStringList{"", id}));
    r = a.callArray("AA_GetDataSet",
                    {"0", "oa_callboard", "*", "callboardid desc", "1", "callboardid=" + id});
    const protocol::DataSetPayload e = rows(r);
    QCOMPARE(cell(e, 0, "startdate").toDateTime().toString("yyyy-MM-dd hh:mm:ss"),
             QStringLiteral("2024-05-01 00:00:00"));
    QCOMPARE(cell(e, 0, "enddate").toDateTime().toString("yyyy-MM-dd hh:mm:ss"),
             QStringLiteral("2024-03-01 00:00:00"));
}

void TestCallboard::refused_data()
{
    // Rows that test the content of a request use a caller who has the right for that operation,
    // so that a missing right cannot be the cause of the refusal.
    QTest::addColumn<int>("who"); // 0 administrator, 1 may add only, 2 no right
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<QString>("message");
    // "%1" stands for the id of an existing notice.
    const QString start = "2024-03-01 00:00:00", end = "2024-03-31 00:00:00";
    QTest::newRow("empty title") << 1 << addRequest(values("", "内容", start, end)) << "标题不能为空！";
    QTest::newRow("empty content") << 1 << addRequest(values("标题", "", start, end)) << "内容不能为空！";
    // The message names the column, so this row also shows that the bad value was matched to
    // startdate by its position in the field list.
    QTest::newRow("not a time") << 1 << addRequest(values("标题", "内容", "明天", end))
                                << "数据格式不正确：startdate";
    QTest::newRow("another table") << 1
                                   << QStringList{"0", "1", kFields, values("标题", "内容", start, end), "0"}
                                   << "请求参数错误！";
    QTest::newRow("unknown operation")
        << 1 << QStringList{"2", "2", kFields, values("标题", "内容", start, end), "0"} << "请求参数错误！";
    // The view counter is the server's to keep: the otherwise valid add is refused as a whole,
    // rather than saved without that column.
    QTest::newRow("view counter in the field list")
        << 1
        << QStringList{"0", "2", "title,content,startdate,enddate,viewcnt",
                       "'a','b','" + start + "','" + end + "',99", "0"}
        << "请求参数错误！";
    QTest::newRow("change without the right")
        << 1 << QStringList{"1", "2", "", "title='新标题',updatetime='2024-03-02 09:00:00'", "%1"}
        << missing("修改");
    QTest::newRow("add without the right")
        << 2 << addRequest(values("标题", "内容", start, end)) << missing("新增");
    QTest::newRow("change empties the title")
        << 0 << QStringList{"1", "2", "", "title=''", "%1"} << "标题不能为空！";
    // Unlike updateopname, which a change may carry and the server overwrites, opname in a set
    // list gets the whole change refused.
    QTest::newRow("change of the publisher")
        << 0 << QStringList{"1", "2", "", "opname='别人'", "%1"} << "请求参数错误！";
    // The id only has to be one that no notice has; 999999 is far above what the few adds of this
    // test reach.
    QTest::newRow("change of a deleted notice")
        << 0 << QStringList{"1", "2", "", "title='新'", "999999"} << "数据不存在或已被删除！";
}

void TestCallboard::refused()
{
    QFETCH(int, who);
    QFETCH(QStringList, request);
    QFETCH(QString, message);
    RpcClient& a = m_servers.adminClient();
    const RpcReply made = a.callArray(
        "AA_BigFld", addRequest(values("旧", "旧内容", "2024-03-01 00:00:00", "2024-03-31 00:00:00")));
    QCOMPARE(made.at(0), QString());
    // The id is known only at run time, so the rows carry a marker. Requests without the marker
    // pass through unchanged.
    for (QString& e : request)
        e.replace("%1", made.at(1));
    RpcClient& c = who == 0 ? a : who == 1 ? writer() : nobody();
    // Taken after the notice was added and just before the call under test, so any difference
    // afterwards comes from the refused call alone.
    const QString before = snapshot();
    const RpcReply r = c.callArray("AA_BigFld", request);
    QCOMPARE(r.strings().size(), 2);
    QCOMPARE(r.at(0), message);
    // A refusal returns 0 in place of an id, for a change of an existing notice too.
    QCOMPARE(r.at(1), QStringLiteral("0"));
    QCOMPARE(snapshot(), before);
}

// Both operators read the notice 旧 / 旧内容 / 2024-03-01 / 2024-03-31; the
// other saves his change first, then this one saves his with the values he
// read. A field both changed is refused with nothing written; a field only
// one of them changed is kept beside the other's.
void TestCallboard::changeFromAnOldReading_data()
{
    QTest::addColumn<QString>("others");  // the other operator's set list
    QTest::addColumn<QString>("set");     // this operator's
    QTest::addColumn<QString>("read");    // the values this operator read
    QTest::addColumn<QString>("message"); // the reply
    QTest::addColumn<QString>("stored");  // title|content|startdate|enddate afterwards
    const QString changed = QStringLiteral("公告已被其他操作员修改，请重新读取后再改！");
    QTest::newRow("both change the content")
        << "content='他的内容'"
        << "content='我的内容'"
        << "content='旧内容'" << changed << "旧|他的内容|2024-03-01 00:00:00|2024-03-31 00:00:00";
    QTest::newRow("both change the title")
        << "title='他的标题'"
        << "title='我的标题'"
        << "title='旧'" << changed << "他的标题|旧内容|2024-03-01 00:00:00|2024-03-31 00:00:00";
    // The stored end is 30 April, the first save; the later 31 May must not replace it, because
    // the value read, 31 March, no longer matches.
    QTest::newRow("both change the end")
        << "enddate='2024-04-30 00:00:00'"
        << "enddate='2024-05-31 00:00:00'"
        << "enddate='2024-03-31 00:00:00'" << changed << "旧|旧内容|2024-03-01 00:00:00|2024-04-30 00:00:00";
    QTest::newRow("he the title, this one the content")
        << "title='他的标题'"
        << "content='我的内容'"
        << "content='旧内容'" << QString() << "他的标题|我的内容|2024-03-01 00:00:00|2024-03-31 00:00:00";
    QTest::newRow("he the content, this one the title and the start")
        << "content='他的内容'"
        << "title='我的标题',startdate='2024-03-02 08:00:00'"
        << "title='旧',startdate='2024-03-01 00:00:00'" << QString()
        << "我的标题|他的内容|2024-03-02 08:00:00|2024-03-31 00:00:00";
    // The value read is out of date here too, but the stored content already equals the one being
    // saved, so nothing of the other operator's would be lost and the save succeeds.
    QTest::newRow("both wrote the same content")
        << "content='同样的内容'"
        << "content='同样的内容'"
        << "content='旧内容'" << QString() << "旧|同样的内容|2024-03-01 00:00:00|2024-03-31 00:00:00";
    // The values read may name only columns that the same request sets. Content is read but only
    // the title is set, so the request is refused and the title stays 旧.
    QTest::newRow("a value read of a column not changed")
        << "content='他的内容'"
        << "title='我的标题'"
        << "content='旧内容'"
        << "请求参数错误！"
        << "旧|他的内容|2024-03-01 00:00:00|2024-03-31 00:00:00";
}

void TestCallboard::changeFromAnOldReading()
{
    QFETCH(QString, others);
    QFETCH(QString, set);
    QFETCH(QString, read);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    RpcClient& a = m_servers.adminClient();
    RpcReply r = a.callArray(
        "AA_BigFld", addRequest(values("旧", "旧内容", "2024-03-01 00:00:00", "2024-03-31 00:00:00")));
    QCOMPARE(r.at(0), QString());
    const QString id = r.at(1);
    // Both changes carry the same stamp, and no row lists it among the values read. The rows where
    // the operators change different fields still succeed, so the stamp columns do not count as a
    // conflict.
    const QString stamp = QStringLiteral(",updatetime='2024-03-02 09:00:00',updateopname='x'");
    r = otherAdmin().callArray("AA_BigFld", {"1", "2", "", others + stamp, id});
    QCOMPARE(r.at(0), QString());
    // The optional sixth element holds the values this operator read before the other's save; the
    // first change above goes without it.
    r = a.callArray("AA_BigFld", {"1", "2", "", set + stamp, id, read});
    QCOMPARE(r.strings(), (QStringList{message, message.isEmpty() ? id : QStringLiteral("0")}));
    const protocol::DataSetPayload d = rows(a.callArray(
        "AA_GetDataSet", {"0", "oa_callboard", "*", "callboardid desc", "1", "callboardid=" + id}));
    QCOMPARE(d.rows.size(), 1);
    // Read back after refusals as well as successes, and joined in the order of the "stored"
    // column, so one comparison shows both what was written and what was left alone.
    const QString now = QStringList{cell(d, 0, "title").toString(), cell(d, 0, "content").toString(),
                                    cell(d, 0, "startdate").toDateTime().toString("yyyy-MM-dd hh:mm:ss"),
                                    cell(d, 0, "enddate").toDateTime().toString("yyyy-MM-dd hh:mm:ss")}
                            .join(u'|');
    QCOMPARE(now, stored);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCallboard)
#include "tst_callboard.moc"
