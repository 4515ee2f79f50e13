// The service-category tree (AA_Tree1): adding nodes with typed and
// generated codes and their path codes, renaming and recoding, emptying
// the tree, the refusals and rights, and that a refused call writes nothing.

#include "server/server_fixture.h"

using namespace servertest;

namespace {

// The refusal for a missing right, which refused() compares whole, line breaks included. For 修改
// the last line ends in 添加【修改】权限！.
QString missing(const QString& operation)
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->"
                          "服务分类中添加【") +
           operation + QStringLiteral("】权限！");
}

// The editor's add request: name, initials, parent and the typed code.
QStringList addRequest(const QString& name, qint64 parent, const QString& code = QString())
{
    // The request carries pieces of SQL, so apostrophes are doubled here: W'9 travels as W''9 and
    // O'Neil as O''Neil.
    QString quoted = code;
    quoted.replace(u'\'', QStringLiteral("''"));
    QString n = name;
    n.replace(u'\'', QStringLiteral("''"));
    // Parent and code are each sent twice, the parent in the value list and as the fifth element,
    // the code in the third and the last. The two must agree, and some rows of refused_data()
    // break just that. Without a typed code the third element carries a fixed text and the last
    // stays empty, and the server numbers the node.
    return {"aa_goodstype",
            QStringLiteral("'%1','X',%2").arg(n).arg(parent),
            code.isEmpty() ? QStringLiteral("tablecode='zvk2016'") : "tablecode='" + quoted + "'",
            "goodstypeid",
            QString::number(parent),
            quoted};
}

// Seven elements against the six of an add. The id stands at index 5, where refused() fills in the
// real one, and codeValue repeats the code of the set list with its quotes.
QStringList changeRequest(qint64 id, const QString& setList, const QString& codeValue = "'zvk2016'")
{
    return {"0", "aa_goodstype", setList, codeValue, "goodstypeid", QString::number(id), "-1"};
}

QJsonArray treeArgs(int op, const QStringList& request)
{
    return QJsonArray{op, QJsonArray::fromStringList(request)};
}

} // namespace

// Operation 0 adds a node, 1 changes one and 2 empties the tree. Each test empties the tree first,
// so none depends on the order of the tests or on what another left behind.
class TestGoodsTree : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Rows added in initTestCase_data are global data in QtTest, so each test function runs again
    // for each of them.
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }
    void init();

    void addCodesAndPaths();
    void changeKeepsPath();
    void refused_data();
    void refused();
    void removeAll();

private:
    RpcReply tree(RpcClient& c, int op, const QStringList& request)
    {
        return c.call("AA_Tree1", treeArgs(op, request));
    }
    qint64 idOf(const QString& code)
    {
        return scalar(m_servers.db(), "SELECT goodstypeid FROM aa_goodstype WHERE tablecode = ?", {code})
            .toLongLong();
    }
    // The column name is joined into the SQL because a placeholder can only stand for a value; the
    // code is bound, so W'9 is passed here without doubling.
    QString field(const QString& code, const QString& column)
    {
        return scalar(m_servers.db(), "SELECT " + column + " FROM aa_goodstype WHERE tablecode = ?", {code})
            .toString();
    }
    // Flattens the tree into one string ordered by id, so that two states can be compared with one
    // QCOMPARE whatever order the rows are stored in.
    QString snapshot()
    {
        QString s;
        m_servers.db().read(1, [&](const QSqlDatabase& db) {
            QSqlQuery q = store::exec(db, "SELECT goodstypeid, parentid, name, tablecode, levelcode FROM "
                                          "aa_goodstype ORDER BY goodstypeid");
            // The bound of the inner loop must match the five columns selected above.
            while (q.next())
                for (int i = 0; i < 5; ++i)
                    s += q.value(i).toString() + u'|';
        });
        return s;
    }
    RpcClient& clerk(); // may add categories, nothing else

    Servers m_servers;
    // One logged-in clerk for each store, kept between tests. Declared after m_servers, so the
    // clients are destroyed before the servers they talk to.
    std::map<QString, std::unique_ptr<RpcClient>> m_clerks;
};

void TestGoodsTree::init()
{
    // init() runs before each test function and each data row, so the clerk is added only when the
    // current database has none yet.
    if (scalar(m_servers.db(), "SELECT COUNT(*) FROM aa_staff WHERE tablecode = 'T1'").toInt() == 0)
        addStaff(m_servers.db(), "T1", "分类员", "会计", "pw", {"0102003"});
}

RpcClient& TestGoodsTree::clerk()
{
    // A store seen for the first time gets an empty slot here, and the login below fills it
    // through the reference. init() must have added T1 by then.
    auto& slot = m_clerks[m_servers.currentStore()];
    if (!slot)
        slot = loggedIn(
            m_servers.server(),
            scalar(m_servers.db(), "SELECT staffid FROM aa_staff WHERE tablecode = 'T1'").toLongLong(), "pw");
    return *slot;
}

void TestGoodsTree::addCodesAndPaths()
{
    RpcClient& a = m_servers.adminClient();
    QCOMPARE(tree(a, 2, {"aa_goodstype"}).strings(), QStringList{""});

    QCOMPARE(tree(a, 0, addRequest("维修", -1)).strings(), QStringList{""});
    QCOMPARE(tree(a, 0, addRequest("保洁", -1)).strings(), QStringList{""});
    // A generated code grows by two digits a level and a path code by three: the first top node is
    // 01 with path 001.
    QCOMPARE(field("01", "name"), QStringLiteral("维修"));
    QCOMPARE(field("01", "levelcode"), QStringLiteral("001"));
    QCOMPARE(field("02", "levelcode"), QStringLiteral("002"));

    const qint64 repair = idOf("01");
    QCOMPARE(tree(a, 0, addRequest("水电", repair)).at(0), QString());
    QCOMPARE(tree(a, 0, addRequest("O'Neil", repair, "W'9")).at(0), QString());
    QCOMPARE(tree(a, 0, addRequest("家电", repair)).at(0), QString());
    QCOMPARE(field("0101", "levelcode"), QStringLiteral("001001"));
    QCOMPARE(field("W'9", "name"), QStringLiteral("O'Neil"));
    // The typed code takes the second place in the path but none in the code numbering, so the
    // next child is 0102 with path 001003.
    QCOMPARE(field("W'9", "levelcode"), QStringLiteral("001002"));
    QCOMPARE(field("0102", "levelcode"), QStringLiteral("001003"));
    QCOMPARE(field("0101", "parentid").toLongLong(), repair);

    // A child's child, and a typed top code leaves the numbering alone.
    QCOMPARE(tree(a, 0, addRequest("空调", idOf("0102"))).at(0), QString());
    QCOMPARE(field("010201", "levelcode"), QStringLiteral("001003001"));
    QCOMPARE(tree(a, 0, addRequest("绿化", -1, "G")).at(0), QString());
    QCOMPARE(tree(a, 0, addRequest("安保", -1)).at(0), QString());
    // G took path 003 without using up a code, so this node is 03 with path 004.
    QCOMPARE(field("03", "levelcode"), QStringLiteral("004"));

    // The item list's filter finds a category with everything below it.
    const RpcReply r = a.callArray(
        "AA_GetDataSet", {"0", "aa_goodstype", "tablecode", "tablecode asc", "1", "levelcode like '001%'"});
    // The five are 01, 0101, W'9, 0102 and 010201; the other top nodes have paths 002, 003 and
    // 004.
    QCOMPARE(rows(r).rows.size(), 5);
}

void TestGoodsTree::changeKeepsPath()
{
    RpcClient& a = m_servers.adminClient();
    QCOMPARE(tree(a, 2, {"aa_goodstype"}).at(0), QString());
    QCOMPARE(tree(a, 0, addRequest("维修", -1)).at(0), QString());
    const qint64 id = idOf("01");
    RpcReply r = tree(a, 1, changeRequest(id, "name='家电维修',namecode='JDWX',tablecode='01'"));
    QCOMPARE(r.strings(), QStringList{""});
    QCOMPARE(field("01", "name"), QStringLiteral("家电维修"));
    QCOMPARE(field("01", "namecode"), QStringLiteral("JDWX"));
    r = tree(a, 1, changeRequest(id, "tablecode='0102'", "'0102'"));
    QCOMPARE(r.at(0), QString());
    // The new code looks like that of a child of 01, yet the node keeps its id and its top-level
    // path 001.
    QCOMPARE(idOf("0102"), id);
    QCOMPARE(field("0102", "levelcode"), QStringLiteral("001"));
    // Its own code again is no duplicate.
    QCOMPARE(tree(a, 1, changeRequest(id, "tablecode='0102'", "'0102'")).at(0), QString());
}

void TestGoodsTree::refused_data()
{
    QTest::addColumn<bool>("asClerk");
    QTest::addColumn<int>("op");
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<QString>("message");

    // "%1" in a request stands for the id of category "01", "%2" for "02".
    QTest::newRow("duplicate code on add")
        << false << 0 << addRequest("重复", -1, "02") << "分类编号已存在！";
    // No node has this id in the small tree that refused() builds.
    QTest::newRow("parent that does not exist")
        << false << 0 << addRequest("孤儿", 999999) << "上级分类不存在或已被删除！";
    QTest::newRow("empty name") << false << 0 << addRequest("", -1) << "名称不能为空！";
    // The value list names the top level as parent while the fifth element becomes the id of 01.
    QTest::newRow("parent differs between elements")
        << false << 0
        << QStringList{"aa_goodstype", "'甲','J',-1", "tablecode='zvk2016'", "goodstypeid", "%1", ""}
        << "请求格式错误！";
    QTest::newRow("code elements differ")
        << false << 0 << QStringList{"aa_goodstype", "'甲','J',-1", "tablecode='A'", "goodstypeid", "-1", "B"}
        << "请求格式错误！";
    QTest::newRow("add in the change's shape")
        << false << 0 << changeRequest(1, "name='甲'") << "请求格式错误！";
    QTest::newRow("change in the add's shape") << false << 1 << addRequest("乙", -1) << "请求格式错误！";
    QTest::newRow("unknown operation") << false << 3 << QStringList{"aa_goodstype"} << "请求参数错误！";
    QTest::newRow("another table") << false << 2 << QStringList{"aa_goods"} << "请求参数错误！";
    QTest::newRow("another table on add")
        << false << 0 << QStringList{"aa_unit", "'甲','J',-1", "tablecode='zvk2016'", "unitid", "-1", ""}
        << "请求参数错误！";
    QTest::newRow("duplicate code on change")
        << false << 1 << changeRequest(-1, "tablecode='02'", "'02'") << "分类编号已存在！";
    QTest::newRow("empty code on change")
        << false << 1 << changeRequest(-1, "tablecode=''", "''") << "分类编号不能为空！";
    // The path code is derived by the server, so a set list that names it is refused even with a
    // valid code beside it.
    QTest::newRow("path code in the set list")
        << false << 1 << changeRequest(-1, "levelcode='009',tablecode='01'") << "请求参数错误！";
    QTest::newRow("parent in the set list")
        << false << 1 << changeRequest(-1, "parentid=5,tablecode='01'") << "请求参数错误！";
    QTest::newRow("change of a deleted node")
        << false << 1 << changeRequest(999999, "name='甲',tablecode='X'") << "数据不存在或已被删除！";
    QTest::newRow("change without the right")
        << true << 1 << changeRequest(-1, "name='甲',tablecode='01'") << missing("修改");
    QTest::newRow("delete all without the right")
        << true << 2 << QStringList{"aa_goodstype"} << missing("删除");
}

// Rebuilds a tree of 01 and 02 for each row, sends the request and expects the message as the only
// element of the reply.
void TestGoodsTree::refused()
{
    QFETCH(bool, asClerk);
    QFETCH(int, op);
    QFETCH(QStringList, request);
    QFETCH(QString, message);
    RpcClient& a = m_servers.adminClient();
    QCOMPARE(tree(a, 2, {"aa_goodstype"}).at(0), QString());
    QCOMPARE(tree(a, 0, addRequest("维修", -1)).at(0), QString());
    QCOMPARE(tree(a, 0, addRequest("保洁", -1)).at(0), QString());
    // changeRequest(-1, ...) targets category "01".
    if (op == 1 && request.value(5) == QLatin1String("-1"))
        request[5] = QString::number(idOf("01"));
    for (QString& e : request)
        e.replace("%1", QString::number(idOf("01")));

    // Taken after the setup, so any difference found afterwards was written by the refused call.
    const QString before = snapshot();
    const RpcReply r = tree(asClerk ? clerk() : a, op, request);
    QCOMPARE(r.strings(), QStringList{message});
    QCOMPARE(snapshot(), before);
}

void TestGoodsTree::removeAll()
{
    RpcClient& a = m_servers.adminClient();
    QCOMPARE(tree(a, 2, {"aa_goodstype"}).at(0), QString());
    // The clerk adds this node, which shows that the same login refused for changing and deleting
    // does hold the right to add.
    QCOMPARE(tree(clerk(), 0, addRequest("维修", -1)).at(0), QString());
    const qint64 id = idOf("01");
    // An item is filed under the category so that emptying the tree has a reference to clear.
    RpcReply r = a.callArray("AA_Insert2",
                             {"aa_goods", "name,goodstypeid,tablecode", QStringLiteral("'换灯泡',%1").arg(id),
                              "tablecode=''", "编号", "goodsid", "1", "6", QString::number(a.operatorId())});
    QCOMPARE(r.at(0), QString());
    const QString goodsId = r.at(1);

    QCOMPARE(tree(a, 2, {"aa_goodstype"}).strings(), QStringList{""});
    QCOMPARE(scalar(m_servers.db(), "SELECT COUNT(*) FROM aa_goodstype").toInt(), 0);
    const QVariant category =
        scalar(m_servers.db(), "SELECT goodstypeid FROM aa_goods WHERE goodsid = ?", {goodsId.toLongLong()});
    // The item must not go on pointing at a category that is gone.
    QVERIFY(category.isNull());
    // Numbering starts again in an empty tree.
    QCOMPARE(tree(a, 0, addRequest("保洁", -1)).at(0), QString());
    QCOMPARE(field("01", "levelcode"), QStringLiteral("001"));
}

QTEST_GUILESS_MAIN(TestGoodsTree)
#include "tst_goods_tree.moc"
