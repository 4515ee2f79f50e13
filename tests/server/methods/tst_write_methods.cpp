// The generic writes: inserts with their duplicate checks and generated
// codes, updates with their per-table limits, deletes with their reference
// checks, the rights each needs, and that a refusal writes nothing.

#include "server/server_fixture.h"

using namespace servertest;

namespace {

// Replies are compared as whole texts, so these constants have to match the server's wording to
// the character, line breaks included. kCodeTaken is expected from both inserts and updates.
const QString kCodeTaken = QStringLiteral("编号已存在，请重新输入！");
const QString kBadParameter = QStringLiteral("请求参数错误！");
const QString kAdminOnly = QStringLiteral(
    "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请在基础数据->员工目录->员工资料中增加管理员权限！");

// Builds the refusal for a right the operator lacks. missing("部门目录", "新增") ends in
// "部门目录中添加【新增】权限！", so a test also proves which right was asked for.
QString missing(const QString& module, const QString& operation)
{
    return QStringLiteral(
               "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->") +
           module + QStringLiteral("中添加【") + operation + QStringLiteral("】权限！");
}

// An AA_Insert2 request with a code chosen by the client. The nine parts are positional: table,
// fields, values, condition of the duplicate check, caption, key column, numbering flag, kind of
// table, operator id. The texts go into quoted literals as they are, so an argument must not
// contain a quote.
QStringList room(const QString& code, const QString& name, const QString& op = "1",
                 const QString& useflag = "0")
{
    return {"aa_adr",
            "tablecode,name,namecode,acreage,useflag",
            QStringLiteral("'%1','%2','',20,%3").arg(code, name, useflag),
            QStringLiteral("tablecode='%1'").arg(code),
            "编号",
            "adrid",
            "0",
            "1",
            op};
}

// The variant where the server gives the code: the numbering flag is "1" and tablecode comes last
// among the fields with no value for it, so there are three fields and two values. The check
// condition has an empty code for the same reason.
QStringList numberedRoom(const QString& name, const QString& op = "1")
{
    return {"aa_adr",
            "name,acreage,tablecode",
            QStringLiteral("'%1',20").arg(name),
            "tablecode=''",
            "编号",
            "adrid",
            "1",
            "1",
            op};
}

} // namespace

// Requests go through a logged-in client, and the reply is then compared with what the store
// holds. Qt runs a test function for all stores before it goes on to the next function, so
// sessions and ids are looked up by the current store. The rows are not cleaned up between
// functions: codes and names must stay distinct, and insert2Codes() has to run before other tests
// add units or items, because it expects the first generated code in those tables.
class TestWriteMethods : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }
    void init();

    void insert1Dictionary();
    void insert1Refused_data();
    void insert1Refused();
    void insert2Codes();
    void insert2Refused_data();
    void insert2Refused();
    void update1Rooms();
    void update1TableRules();
    void deleteReferenceChecks();
    void itemOfAGoneCategory();
    void deleteStaff();
    void deleteWhere_data();
    void deleteWhere();

private:
    // Ids differ between stores, so tests name staff by code and look the id up. init() takes 0 to
    // mean that the person is not there yet.
    qint64 staffId(const QString& code)
    {
        return scalar(m_servers.db(), "SELECT staffid FROM aa_staff WHERE tablecode = ?", {code})
            .toLongLong();
    }
    RpcClient& clerk(); // 收款员: rights of rooms (add, modify, delete) and dictionaries (add) only
    // The argument is pasted after FROM, so it may carry a condition, as in count("aa_unit WHERE
    // name = '件'"). Pass only texts written in this test.
    qint64 count(const QString& table)
    {
        return scalar(m_servers.db(), "SELECT COUNT(*) FROM " + table).toLongLong();
    }

    Servers m_servers;
    // One session of W1 for each store, opened on first use by clerk() and kept for later tests.
    std::map<QString, std::unique_ptr<RpcClient>> m_clerks;
};

// Runs before each test row but adds the staff once per store; W1 being there stands for both. The
// department "一部" given to W1 matters later: deleteReferenceChecks() expects it to be in use. W2
// holds the single right with which deleteStaff() removes staff.
void TestWriteMethods::init()
{
    if (staffId("W1") == 0) {
        addStaff(m_servers.db(), "W1", "收款员", "收款人", "pw", {"0100203", "0100204", "0100205", "0100103"},
                 "一部");
        addStaff(m_servers.db(), "W2", "人事", "会计", "pw", {"0100505"});
    }
}

// W1 must exist before the first call, which init() ensures. The reference stays valid because the
// map keeps the client by pointer and no test removes an entry.
RpcClient& TestWriteMethods::clerk()
{
    auto& slot = m_clerks[m_servers.currentStore()];
    if (!slot)
        slot = loggedIn(m_servers.server(), staffId("W1"), "pw");
    return *slot;
}

void TestWriteMethods::insert1Dictionary()
{
    RpcClient& a = m_servers.adminClient();
    // The six parts are table, fields, values, duplicate check, caption and key column. The reply
    // has two: an empty message on success and the new row's key. The default flag is sent as -1
    // on purpose, to be found below with defaultflag=1 and read as true.
    RpcReply r = a.callArray(
        "AA_Insert1", {"aa_unit", "name,namecode,defaultflag", "'次','C',-1", "name='次'", "单位", "unitid"});
    QCOMPARE(r.strings().size(), 2);
    QCOMPARE(r.at(0), QString());
    QVERIFY(r.at(1).toLongLong() > 0);
    r = a.callArray("AA_GetDataSet", {"0", "aa_unit", "*", "name asc", "1", "defaultflag=1"});
    QCOMPARE(cell(rows(r), 0, "name").toString(), QStringLiteral("次"));
    QCOMPARE(cell(rows(r), 0, "defaultflag").toBool(), true);
    // A layout row: administrators only, with the never-matching check.
    r = a.callArray(
        "AA_Insert1",
        {"xt_lvcfg",
         "gridname,colname,colcaption,colwidth,alignment,colno,defaultcaption,defaultwidth,defaultcolno",
         "'单据查询主表','billcode','单据编号',120,0,1,'单据编号',120,1", "lvcfgid<0", "", "lvcfgid"});
    QCOMPARE(r.at(0), QString());
}

void TestWriteMethods::insert1Refused_data()
{
    QTest::addColumn<bool>("asClerk");
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<QString>("message");
    // The condition name='件' finds the existing row, and the caption "单位" opens the message. The
    // next row sends an empty caption and gets the general text.
    QTest::newRow("duplicate by the client's check")
        << false
        << QStringList{"aa_unit", "name,namecode,defaultflag", "'件','J',0", "name='件'", "单位", "unitid"}
        << "单位已存在，请重新输入！";
    QTest::newRow("duplicate without a caption")
        << false
        << QStringList{"aa_unit", "name,namecode,defaultflag", "'件','J',0", "name='件'", "", "unitid"}
        << "数据已存在！";
    // unitid<0 matches no row, so the client's check passes, yet the duplicate name is refused
    // with the same message. A client cannot get round the rule by sending a condition that finds
    // nothing.
    QTest::newRow("duplicate the check does not catch")
        << false << QStringList{"aa_unit", "name,namecode", "'件','J'", "unitid<0", "单位", "unitid"}
        << "单位已存在，请重新输入！";
    // The last part must be the table's own key column; "name" is a real column of aa_unit and is
    // still refused.
    QTest::newRow("not the table's key")
        << false << QStringList{"aa_unit", "name", "'台'", "name='台'", "单位", "name"} << kBadParameter;
    // aa_adr can be written through AA_Insert2, but AA_Insert1 does not take it.
    QTest::newRow("table outside the list")
        << false << QStringList{"aa_adr", "name", "'房'", "name='房'", "", "adrid"} << kBadParameter;
    QTest::newRow("a view") << false
                            << QStringList{"v_aa_company", "name", "'x'", "name='x'", "", "companyid"}
                            << kBadParameter;
    QTest::newRow("more values than fields")
        << false << QStringList{"aa_unit", "name,namecode", "'台','T','x'", "name='台'", "单位", "unitid"}
        << "数据格式不正确！";
    QTest::newRow("text too long") << false << QStringList{"aa_unit",  "name", "'" + QString(51, u'长') + "'",
                                                           "name='x'", "单位", "unitid"}
                                   << "name内容太长！";
    // The key is produced by the store, so a request may not choose it, even with an unused
    // condition and matching counts of fields and values.
    QTest::newRow("the key as a field")
        << false << QStringList{"aa_unit", "unitid,name", "5,'台'", "name='台'", "单位", "unitid"}
        << kBadParameter;
    QTest::newRow("layout by a non-administrator")
        << true << QStringList{"xt_lvcfg", "gridname,colname", "'单据查询主表','billcode'", "lvcfgid<0",
                               "",         "lvcfgid"}
        << kAdminOnly;
    // W1 may add dictionary entries, but that right does not extend to departments.
    QTest::newRow("department without the right")
        << true << QStringList{"aa_department", "name", "'工程部'", "name='工程部'", "部门", "departmentid"}
        << missing("部门目录", "新增");
}

void TestWriteMethods::insert1Refused()
{
    QFETCH(bool, asClerk);
    QFETCH(QStringList, request);
    QFETCH(QString, message);
    RpcClient& c = asClerk ? clerk() : m_servers.adminClient();
    // The duplicate rows need a "件" to collide with. It is added once, by the administrator, and
    // before the counts below, so that it is not taken for a row written by the refused request.
    if (count("aa_unit WHERE name = '件'") == 0)
        m_servers.adminClient().callArray("AA_Insert1",
                                          {"aa_unit", "name", "'件'", "name='件'", "单位", "unitid"});
    const qint64 units = count("aa_unit");
    const qint64 layouts = count("xt_lvcfg");
    const RpcReply r = c.callArray("AA_Insert1", request);
    QCOMPARE(r.strings().size(), 2);
    // For these two kinds only the first four characters are compared, "name" or "数据格式", which
    // leaves room for details after them. The other messages must match in full.
    if (message.endsWith(QStringLiteral("内容太长！")) || message == QStringLiteral("数据格式不正确！"))
        QVERIFY2(r.at(0).startsWith(message.left(4)), qPrintable(r.at(0)));
    else
        QCOMPARE(r.at(0), message);
    // A refusal still has two parts, with "0" where a success has the new key. The unchanged
    // counts then show that neither units nor layouts gained a row.
    QCOMPARE(r.at(1), QStringLiteral("0"));
    QCOMPARE(count("aa_unit"), units);
    QCOMPARE(count("xt_lvcfg"), layouts);
}

void TestWriteMethods::insert2Codes()
{
    RpcClient& a = m_servers.adminClient();
    QCOMPARE(a.callArray("AA_Insert2", room("0005", "码房5")).strings().mid(0, 1), QStringList{""});
    // A code with a letter is accepted as typed and must not disturb the numbering: after 0005 and
    // A12 the next generated code is 0006, although A12 sorts last as text.
    QCOMPARE(a.callArray("AA_Insert2", room("A12", "码房A")).at(0), QString());
    RpcReply r = a.callArray("AA_Insert2", numberedRoom("码房6"));
    QCOMPARE(r.at(0), QString());
    // The third part of the reply is the code given. It is read back from the row by its key
    // below, since a client shows the reply's code without loading the row again.
    QCOMPARE(r.at(2), QStringLiteral("0006"));
    const QString id = r.at(1);
    r = a.callArray("AA_GetDataSet", {"0", "aa_adr a", "tablecode,name", "adrid asc", "1", "adrid=" + id});
    QCOMPARE(cell(rows(r), 0, "tablecode").toString(), QStringLiteral("0006"));
    // The second numbered room follows the first generated code, so the numbering goes on from
    // 0006 and not from the typed 0005.
    QCOMPARE(a.callArray("AA_Insert2", numberedRoom("码房7")).at(2), QStringLiteral("0007"));

    // Each table numbers on its own: the first unit and item get 0001.
    r = a.callArray("AA_Insert2", {"aa_company", "name,linkman,useflag,tablecode", "'单位一','联系人',0",
                                   "tablecode=''", "编号", "companyid", "1", "2", "1"});
    QCOMPARE(r.at(2), QStringLiteral("0001"));
    r = a.callArray("AA_Insert2", {"aa_goods", "name,price,tablecode", "'保洁',50", "tablecode=''", "编号",
                                   "goodsid", "1", "6", "1"});
    QCOMPARE(r.at(2), QStringLiteral("0001"));
}

void TestWriteMethods::insert2Refused_data()
{
    QTest::addColumn<bool>("asClerk");
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<QString>("message");
    // Code and name are tested apart: insert2Refused() stores D01 as "重名房". This row repeats only
    // the code, the next one only the name, so each message has a single cause.
    QTest::newRow("code in use") << false << room("D01", "别的房") << kCodeTaken;
    // The request's condition asks about tablecode only, so the refusal of the name comes from the
    // server's own rule for rooms.
    QTest::newRow("room name in use") << false << room("D02", "重名房") << "房间地址已存在！";
    QTest::newRow("numbered room with a name in use")
        << false << numberedRoom("重名房") << "房间地址已存在！";
    // The administrator's requests carry operator id 1. Sending 2 in the same session shows that
    // the id is compared with the login and not taken from the client.
    QTest::newRow("another operator's id") << false << room("D03", "房D3", "2") << "操作员与登录信息不符！";
    // Rooms go with kind 1, units with 2 and items with 6. Here a room request sends 2, and the
    // mismatch is refused before a code from the wrong numbering can be used.
    QTest::newRow("kind of another table")
        << false
        << QStringList{"aa_adr", "name,tablecode", "'房D4'", "tablecode=''", "编号", "adrid", "1", "2", "1"}
        << kBadParameter;
    // The generated code is added at the end of the values. With tablecode first, "'房D5'" would
    // line up with the code column, so this order is refused.
    QTest::newRow("numbered without a trailing code")
        << false
        << QStringList{"aa_adr", "tablecode,name", "'房D5'", "tablecode=''", "编号", "adrid", "1", "1", "1"}
        << "请求格式错误！";
    QTest::newRow("unknown numbering flag")
        << false
        << QStringList{"aa_adr", "tablecode,name", "'D6','房D6'", "tablecode='D6'", "编号", "adrid", "2", "1",
                       "1"}
        << kBadParameter;
    QTest::newRow("column only the server writes") << false << QStringList{"aa_company",
                                                                           "tablecode,name,jf_smsqty",
                                                                           "'C9','单位九',5",
                                                                           "tablecode='C9'",
                                                                           "编号",
                                                                           "companyid",
                                                                           "0",
                                                                           "2",
                                                                           "1"}
                                                   << kBadParameter;
    // acreage gets the quoted text '大'. The refusal names the column, which tells the client which
    // field to correct.
    QTest::newRow("number column given text") << false << QStringList{"aa_adr",
                                                                      "tablecode,name,acreage",
                                                                      "'D7','房D7','大'",
                                                                      "tablecode='D7'",
                                                                      "编号",
                                                                      "adrid",
                                                                      "0",
                                                                      "1",
                                                                      "1"}
                                              << "数据格式不正确：acreage";
    QTest::newRow("units without the right") << true << QStringList{"aa_company",
                                                                    "tablecode,name",
                                                                    "'C8','单位八'",
                                                                    "tablecode='C8'",
                                                                    "编号",
                                                                    "companyid",
                                                                    "0",
                                                                    "2",
                                                                    "W1"}
                                             << missing("交款单位", "新增");
}

void TestWriteMethods::insert2Refused()
{
    QFETCH(bool, asClerk);
    QFETCH(QStringList, request);
    QFETCH(QString, message);
    RpcClient& a = m_servers.adminClient();
    // Added once per store and before the counts, so that the first three data rows have a room to
    // collide with.
    if (count("aa_adr WHERE tablecode = 'D01'") == 0)
        a.callArray("AA_Insert2", room("D01", "重名房"));
    // The data row names the operator by staff code, because the numeric id is known only once a
    // store is running. The request needs the id: with the text left in, it would no longer reach
    // the missing right this row is about.
    if (request[8] == QLatin1String("W1"))
        request[8] = QString::number(staffId("W1"));
    RpcClient& c = asClerk ? clerk() : a;
    const qint64 rooms = count("aa_adr");
    const qint64 units = count("aa_company");
    const RpcReply r = c.callArray("AA_Insert2", request);
    // Three parts come back even on refusal: the message, "0" for the key and an empty code.
    // Comparing the whole list also catches a reply of the wrong length.
    QCOMPARE(r.strings(), (QStringList{message, "0", ""}));
    QCOMPARE(count("aa_adr"), rooms);
    QCOMPARE(count("aa_company"), units);
}

void TestWriteMethods::update1Rooms()
{
    RpcClient& c = clerk();
    // Both rooms are added by the clerk, whose rights cover adding and changing rooms, so the
    // refusals below come from the rules for the data and not from a missing right. The one
    // exception is the request for aa_company.
    RpcReply r = c.callArray("AA_Insert2", {"aa_adr", "tablecode,name", "'U1','改房1'", "tablecode='U1'",
                                            "编号", "adrid", "0", "1", QString::number(staffId("W1"))});
    const QString one = r.at(1);
    r = c.callArray("AA_Insert2", {"aa_adr", "tablecode,name", "'U2','改房2'", "tablecode='U2'", "编号",
                                   "adrid", "0", "1", QString::number(staffId("W1"))});
    const QString two = r.at(1);
    QVERIFY(one.toLongLong() > 0 && two.toLongLong() > 0);

    // The editor's save: a new code is checked, the own row is exempt.
    QCOMPARE(c.callArray("AA_Update1",
                         {"aa_adr", "tablecode='U2'", "adrid=" + one, "tablecode='U2'", "adrid=" + one})
                 .strings(),
             QStringList{kCodeTaken});
    QCOMPARE(c.callArray("AA_Update1", {"aa_adr", "tablecode='U1',remark='南'", "adrid=" + one,
                                        "tablecode='U1'", "adrid=" + one})
                 .strings(),
             QStringList{""});
    // The check adrid<0 finds nothing, so the name of room two is caught by the server's own rule,
    // as on insert.
    QCOMPARE(c.callArray("AA_Update1", {"aa_adr", "name='改房2'", "adrid=" + one, "adrid<0", "adrid=" + one})
                 .strings(),
             QStringList{"房间地址已存在！"});
    // Marks write 1 and -1; both are "rented" for the lists' filter.
    QCOMPARE(
        c.callArray("AA_Update1", {"aa_adr", "useflag=-1", "adrid=" + one, "adrid=0", "adrid=" + one}).at(0),
        QString());
    // The mark was written as -1 and is searched as 1, so both must end up as the same stored
    // value. The LIKE keeps rooms marked by other tests out of the result.
    r = c.callArray("AA_GetDataSet",
                    {"0", "aa_adr a", "tablecode", "adrid asc", "1", "useflag=1 and tablecode like 'U%'"});
    QCOMPARE(cell(rows(r), 0, "tablecode").toString(), QStringLiteral("U1"));

    QCOMPARE(c.callArray("AA_Update1", {"aa_adr", "remark='x'", "adrid=999999", "adrid=0", "adrid=999999"})
                 .strings(),
             QStringList{"数据不存在或已被删除！"});
    // An update has to name its row by key. "useflag=1" would change all rented rooms at once and
    // is refused.
    QCOMPARE(c.callArray("AA_Update1", {"aa_adr", "remark='x'", "useflag=1", "adrid=0", "adrid=1"}).strings(),
             QStringList{kBadParameter});
    // Changing the key itself is refused too, with another message than the one for a bad row
    // condition.
    QCOMPARE(
        c.callArray("AA_Update1", {"aa_adr", "adrid=5", "adrid=" + one, "adrid=0", "adrid=" + one}).strings(),
        QStringList{"查询条件不合法！"});
    QCOMPARE(
        c.callArray("AA_Update1", {"aa_company", "remark='x'", "companyid=1", "companyid=0", "companyid=1"})
            .strings(),
        QStringList{missing("交款单位", "修改")});
    // Several refused requests tried to write 'x'. The remark still being "南" shows that they left
    // the row alone, and that the change of useflag did not touch other columns.
    QCOMPARE(scalar(m_servers.db(), "SELECT remark FROM aa_adr WHERE tablecode = 'U1'").toString(),
             QStringLiteral("南"));
}

void TestWriteMethods::update1TableRules()
{
    RpcClient& c = clerk();
    const QString me = QString::number(staffId("W1"));
    auto update = [&](const QStringList& request) { return c.callArray("AA_Update1", request).at(0); };

    // My settings: the idle minutes of one's own row only.
    QCOMPARE(update({"aa_staff", "idlemin=7", "staffid=" + me, "staffid=0", "staffid=" + me}), QString());
    QCOMPARE(scalar(m_servers.db(), "SELECT idlemin FROM aa_staff WHERE staffid = ?", {me}).toInt(), 7);
    QCOMPARE(update({"aa_staff", "idlemin=7", "staffid=1", "staffid=0", "staffid=1"}),
             QStringLiteral("操作员与登录信息不符！"));
    QCOMPARE(update({"aa_staff", "type='管理员'", "staffid=" + me, "staffid=0", "staffid=" + me}),
             kBadParameter);

    // The entry's layout switch is open to all; other settings are not.
    QCOMPARE(update({"xt_accountset", "cfgvalues=1", "accountsetid=24", "accountsetid<0", "accountsetid=24"}),
             QString());
    QCOMPARE(scalar(m_servers.db(), "SELECT cfgvalues FROM xt_accountset WHERE accountsetid = 24").toString(),
             QStringLiteral("1"));
    // Openness depends on both the row and the value: setting 24 takes 1 and, further down, 0 from
    // the clerk, while 2 is refused like any other setting. The last of these requests also puts
    // the switch back to 0.
    QCOMPARE(update({"xt_accountset", "cfgvalues=2", "accountsetid=24", "accountsetid<0", "accountsetid=24"}),
             kAdminOnly);
    QCOMPARE(
        update({"xt_accountset", "cfgvalues='50'", "accountsetid=4", "accountsetid<0", "accountsetid=4"}),
        kAdminOnly);
    QCOMPARE(update({"xt_accountset", "cfgvalues=0", "accountsetid=24", "accountsetid<0", "accountsetid=24"}),
             QString());

    // The notice view counter: only the increment; a missing notice is no error.
    QCOMPARE(update({"oa_callboard", "viewcnt=viewcnt+1", "callboardid=5", "callboardid=0", "callboardid=5"}),
             QString());
    execAll(m_servers.db(), {{"INSERT INTO oa_callboard (title, content, viewcnt) VALUES ('通知', '内容', 0)",
                              QVariantList()}});
    // The highest key is the notice just inserted; its number is not known in advance and differs
    // between stores.
    const QString notice = scalar(m_servers.db(), "SELECT MAX(callboardid) FROM oa_callboard").toString();
    QCOMPARE(update({"oa_callboard", "viewcnt=viewcnt+1", "callboardid=" + notice, "callboardid=0",
                     "callboardid=" + notice}),
             QString());
    QCOMPARE(
        scalar(m_servers.db(), "SELECT viewcnt FROM oa_callboard WHERE callboardid = ?", {notice}).toInt(),
        1);
    // The same row that accepted the increment refuses a new title, so the exception covers the
    // one assignment and not the table.
    QCOMPARE(update({"oa_callboard", "title='改'", "callboardid=" + notice, "callboardid=0",
                     "callboardid=" + notice}),
             kBadParameter);
    QCOMPARE(update({"oa_smsconfig", "signature='x'", "smsconfigid=1", "smsconfigid<0", "smsconfigid=1"}),
             kAdminOnly);

    // Dictionaries: the rename is checked against the other entries.
    RpcClient& a = m_servers.adminClient();
    a.callArray("AA_Insert1", {"aa_chargetype", "name", "'现金'", "name='现金'", "方式", "chargetypeid"});
    // The key of the second entry is kept for the rename. "现金" belongs to the first entry, so
    // exempting the own row does not help and the rename is refused.
    const QString cash =
        a.callArray("AA_Insert1", {"aa_chargetype", "name", "'转账'", "name='转账'", "方式", "chargetypeid"})
            .at(1);
    QCOMPARE(a.callArray("AA_Update1", {"aa_chargetype", "name='现金'", "chargetypeid=" + cash, "name='现金'",
                                        "chargetypeid=" + cash})
                 .at(0),
             QStringLiteral("名称已存在，请重新输入！"));
    // W1 may add dictionary entries but not change them, so the name being free makes no
    // difference.
    QCOMPARE(update({"aa_chargetype", "name='支票'", "chargetypeid=" + cash, "name='支票'",
                     "chargetypeid=" + cash}),
             missing("系统字典", "修改"));
}

void TestWriteMethods::deleteReferenceChecks()
{
    RpcClient& a = m_servers.adminClient();
    // Returns only the message: an empty text means that the request went through, not that a row
    // was there.
    auto del = [&](const QString& table, const QString& where) {
        return a.callArray("AA_Delete1", {table, where}).at(0);
    };
    const QString rented = a.callArray("AA_Insert2", room("X1", "租出房", "1", "1")).at(1);
    const QString occupied = a.callArray("AA_Insert2", room("X2", "住人房")).at(1);
    const QString free = a.callArray("AA_Insert2", room("X3", "空房")).at(1);
    // The unit points to its room by name: its adr is "住人房", the name of X2, and useflag 0 marks
    // it as living there. The room's own useflag stays 0, which is the case the second message is
    // for.
    a.callArray("AA_Insert2", {"aa_company", "tablecode,name,adr,useflag", "'X2','住户','住人房',0",
                               "tablecode='X2'", "编号", "companyid", "0", "2", "1"});
    // Marked rented, or not marked but lived in by a paying unit: each
    // refusal says which, so a room the list shows under 未出租 is not
    // refused as "rented".
    QCOMPARE(del("aa_adr", "adrid=" + rented), QStringLiteral("房间已出租，不能删除！"));
    QCOMPARE(del("aa_adr", "adrid=" + occupied), QStringLiteral("该房间有在住的交款单位，不能删除！"));
    // ... and the list's 未出租 filter still holds it.
    QCOMPARE(rows(a.callArrays("AA_GetDataSet", {{"0", "aa_adr a", "useflag", "adrid asc", "1",
                                                  "adrid=" + occupied + " and useflag=0"}}))
                 .rows.size(),
             1);
    QCOMPARE(del("aa_adr", "adrid=" + free), QString());
    // X1 and X2 were refused and must still be there; only X3 is gone.
    QCOMPARE(count("aa_adr WHERE tablecode IN ('X1', 'X2', 'X3')"), 2);
    QCOMPARE(del("aa_adr", "adrid=" + free), QString()); // nothing left to delete is no error

    // Departments named by staff stay, alone or in a delete-all.
    const QString dept =
        a.callArray("AA_Insert1", {"aa_department", "name", "'一部'", "name='一部'", "部门", "departmentid"})
            .at(1);
    a.callArray("AA_Insert1", {"aa_department", "name", "'空部门'", "name='空部门'", "部门", "departmentid"});
    const QString inUse = QStringLiteral("该部门已被员工使用，不能删除！");
    QCOMPARE(del("aa_department", "departmentid=" + dept), inUse);
    // An empty condition means the whole table. One used department stops all of it: "空部门" could
    // go alone, but both rows are still there afterwards.
    QCOMPARE(del("aa_department", ""), inUse);
    QCOMPARE(count("aa_department"), 2);

    // Categories with children or items.
    execAll(
        m_servers.db(),
        {{"INSERT INTO aa_goodstype (parentid, name, tablecode, levelcode) VALUES (-1, '维修', '01', '001')",
          {}},
         {"INSERT INTO aa_goodstype (parentid, name, tablecode, levelcode) VALUES (-1, '保洁', '02', '002')",
          {}}});
    const QString repair =
        scalar(m_servers.db(), "SELECT goodstypeid FROM aa_goodstype WHERE tablecode = '01'").toString();
    const QString cleaning =
        scalar(m_servers.db(), "SELECT goodstypeid FROM aa_goodstype WHERE tablecode = '02'").toString();
    execAll(m_servers.db(), {{"INSERT INTO aa_goodstype (parentid, name, tablecode, levelcode) VALUES (?, "
                              "'水电', '0101', '001001')",
                              {repair.toLongLong()}},
                             {"INSERT INTO aa_goods (tablecode, name, goodstypeid) VALUES ('G1', '擦窗', ?)",
                              {cleaning.toLongLong()}}});
    const QString used = QStringLiteral("该分类下有下级分类或项目，不能删除！");
    QCOMPARE(del("aa_goodstype", "goodstypeid=" + repair), used);
    QCOMPARE(del("aa_goodstype", "goodstypeid=" + cleaning), used);

    // Dictionaries may be emptied at once.
    a.callArray("AA_Insert1", {"aa_phrase", "name", "'您好'", "name='您好'", "短信", "phraseid"});
    QCOMPARE(del("aa_phrase", ""), QString());
    QCOMPARE(count("aa_phrase"), 0);

    // Messages: non-administrators delete only their own.
    execAll(m_servers.db(),
            {{"INSERT INTO oa_sms (mobile, content, opname) VALUES ('13800000000', 'a', '管理员')", {}},
             {"INSERT INTO oa_sms (mobile, content, opname) VALUES ('13800000000', 'b', '收款员')", {}}});
    // W3 carries the same name as the opname of message 'b', and that makes the message W3's own.
    // Its one right lets it delete messages, so the refusal for message 'a' is about ownership.
    addStaff(m_servers.db(), "W3", "收款员", "收款人", "pw", {"0101105"});
    auto sender = loggedIn(m_servers.server(), staffId("W3"), "pw");
    const QString adminsMessage =
        scalar(m_servers.db(), "SELECT smsid FROM oa_sms WHERE content = 'a'").toString();
    const QString ownMessage =
        scalar(m_servers.db(), "SELECT smsid FROM oa_sms WHERE content = 'b'").toString();
    QCOMPARE(sender->callArray("AA_Delete1", {"oa_sms", "smsid=" + adminsMessage}).at(0),
             QStringLiteral("只能删除自己发送的短信！"));
    QCOMPARE(sender->callArray("AA_Delete1", {"oa_sms", "smsid=" + ownMessage}).at(0), QString());
    QCOMPARE(count("oa_sms"), 1);
}

void TestWriteMethods::deleteStaff()
{
    TestServer& s = m_servers.server();
    RpcClient& a = m_servers.adminClient();
    const qint64 temp = addStaff(m_servers.db(), "W9", "临时工", "服务人", "pw", {"0100202", "0100302"});
    auto tempSession = loggedIn(s, temp, "pw");
    // Proves that the session works and has the right before the person is deleted. Otherwise the
    // error from the same request further down could have another cause.
    QVERIFY(
        !tempSession->callArray("AA_GetRowsPages", {"2", "aa_adr a", "*", "adrid asc", "1", ""}).isError());

    // The administrator is refused for deleting the own login. That rule would hide the one about
    // the last administrator, so W2 repeats the request from another session.
    QCOMPARE(a.callArray("AA_Delete1", {"aa_staff", "staffid=" + QString::number(s.adminStaffId())}).at(0),
             QStringLiteral("不能删除当前登录的操作员！"));
    // The personnel clerk may delete staff, but not the last administrator.
    auto personnel = loggedIn(s, staffId("W2"), "pw");
    QCOMPARE(personnel->callArray("AA_Delete1", {"aa_staff", "staffid=" + QString::number(s.adminStaffId())})
                 .at(0),
             QStringLiteral("至少保留一名管理员！"));
    QCOMPARE(personnel->callArray("AA_Delete1", {"aa_staff", "staffid=" + QString::number(temp)}).at(0),
             QString());
    QCOMPARE(count("aa_staff WHERE tablecode = 'W9'"), 0);
    // The rights of the deleted person go with the staff row; the id is held in temp because it
    // can no longer be looked up by code.
    QCOMPARE(
        scalar(m_servers.db(), "SELECT COUNT(*) FROM xt_authoritydetail WHERE staffid = ?", {temp}).toInt(),
        0);
    // The deleted staff member's session is logged out.
    QCOMPARE(
        tempSession->callArray("AA_GetRowsPages", {"2", "aa_adr a", "*", "adrid asc", "1", ""}).errorKind(),
        QStringLiteral("not_logged_in"));
    QCOMPARE(clerk().callArray("AA_Delete1", {"aa_staff", "staffid=" + QString::number(staffId("W2"))}).at(0),
             missing("员工目录", "删除"));
}

void TestWriteMethods::deleteWhere_data()
{
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<QString>("message");
    QTest::newRow("rooms need a key") << QStringList{"aa_adr", ""} << kBadParameter;
    // Only the key may pick the room. A condition on another column could match many rows, so it
    // is refused even though the column exists.
    QTest::newRow("condition other than the key") << QStringList{"aa_adr", "useflag=0"} << kBadParameter;
    // The condition is judged as a whole: starting with a valid key does not help when "or 1=1"
    // would widen it to all rooms.
    QTest::newRow("key or more") << QStringList{"aa_adr", "adrid=1 or 1=1"} << kBadParameter;
    QTest::newRow("table outside the list") << QStringList{"ss_sale", "saleid=1"} << kBadParameter;
    QTest::newRow("a view") << QStringList{"v_ss_sale", "saleid=1"} << kBadParameter;
    // Layout rows are the exception to deleting by key: a grid's rows go together by gridname. The
    // next row shows that other columns of the table do not get this treatment.
    QTest::newRow("layouts by grid") << QStringList{"xt_lvcfg", "gridname='单据查询主表'"} << QString();
    QTest::newRow("layouts by another column")
        << QStringList{"xt_lvcfg", "colname='billcode'"} << kBadParameter;
    QTest::newRow("unknown table") << QStringList{"sys_accountset", "sysinfoid=1"} << "查询条件不合法！";
}

void TestWriteMethods::deleteWhere()
{
    QFETCH(QStringList, request);
    QFETCH(QString, message);
    // Rooms are counted for all data rows, also those for other tables, since a condition that
    // slips through on aa_adr would show up here as missing rows.
    const qint64 rooms = count("aa_adr");
    const RpcReply r = m_servers.adminClient().callArray("AA_Delete1", request);
    QCOMPARE(r.strings(), QStringList{message});
    QCOMPARE(count("aa_adr"), rooms);
}

// A category deleted after the client read its tree: an item saved into it
// by the editor (insert or update) or by "更新服务类别" is refused, and
// nothing of it is stored; an item leaves any category (NULL) or goes into
// one that is there as before.
void TestWriteMethods::itemOfAGoneCategory()
{
    RpcClient& a = m_servers.adminClient();
    const QString store = m_servers.currentStore();
    // The store's name is part of the names and codes, so the lookups below find exactly these
    // rows. They have no children or items yet, so the first can be deleted.
    execAll(m_servers.db(),
            {{"INSERT INTO aa_goodstype (parentid, name, tablecode, levelcode) VALUES (-1, ?, ?, ?)",
              {"将删-" + store, "D1" + store, "901"}},
             {"INSERT INTO aa_goodstype (parentid, name, tablecode, levelcode) VALUES (-1, ?, ?, ?)",
              {"留下-" + store, "D2" + store, "902"}}});
    const QString gone =
        scalar(m_servers.db(), "SELECT goodstypeid FROM aa_goodstype WHERE tablecode = ?", {"D1" + store})
            .toString();
    const QString kept =
        scalar(m_servers.db(), "SELECT goodstypeid FROM aa_goodstype WHERE tablecode = ?", {"D2" + store})
            .toString();
    // From here on gone holds a key that was valid when it was read but no longer has a row, as in
    // a client with an old tree.
    QCOMPARE(a.callArray("AA_Delete1", {"aa_goodstype", "goodstypeid=" + gone}).at(0), QString());

    const QString refusal = QStringLiteral("所选类别不存在或已被删除，请刷新类别后重试！");
    auto insert = [&](const QString& name, const QString& category) {
        // The category is pasted without quotes because it is a number; the code is left to the
        // server's numbering for items, kind 6.
        return a.callArray("AA_Insert2", {"aa_goods", "name,goodstypeid,tablecode",
                                          QStringLiteral("'%1',%2").arg(name, category), "tablecode=''",
                                          "编号", "goodsid", "1", "6", "1"});
    };
    // Counted after the setup, so that the refused insert has to leave the number as it was.
    const qint64 items = count("aa_goods");
    QCOMPARE(insert("无类项目", gone).at(0), refusal);
    QCOMPARE(count("aa_goods"), items);
    const RpcReply stored = insert("有类项目", kept);
    QCOMPARE(stored.at(0), QString());
    const QString id = stored.at(1);
    // Reads the category from the store at each call. NULL becomes a word, so that "no category"
    // cannot be mistaken for an empty text or 0.
    auto categoryOf = [&] {
        const QVariant v =
            scalar(m_servers.db(), "SELECT goodstypeid FROM aa_goods WHERE goodsid = ?", {id.toLongLong()});
        return v.isNull() ? QStringLiteral("NULL") : v.toString();
    };
    QCOMPARE(categoryOf(), kept);

    // Sends empty texts for the duplicate check and the exempt row, which an update of an item
    // accepts.
    auto update = [&](const QString& set) {
        return a.callArray("AA_Update1", {"aa_goods", set, "goodsid=" + id, "", ""}).at(0);
    };
    // The editor's change of category, sent with the value read.
    QCOMPARE(a.callArray("AA_Update1",
                         {"aa_goods", "goodstypeid=" + gone, "goodsid=" + id, "", "", "goodstypeid=" + kept})
                 .at(0),
             refusal);
    // "更新服务类别".
    QCOMPARE(update("goodstypeid=" + gone), refusal);
    // A valid new name travels with the bad category. The request is refused as a whole, and the
    // name is read back below to show that it was not saved alone.
    QCOMPARE(update("name='改名',goodstypeid=" + gone), refusal);
    QCOMPARE(categoryOf(), kept);
    QCOMPARE(
        scalar(m_servers.db(), "SELECT name FROM aa_goods WHERE goodsid = ?", {id.toLongLong()}).toString(),
        QStringLiteral("有类项目"));
    QCOMPARE(update("goodstypeid=null"), QString());
    QCOMPARE(categoryOf(), QStringLiteral("NULL"));
    QCOMPARE(update("goodstypeid=" + kept), QString());
    QCOMPARE(categoryOf(), kept);
    // An item left in a category gone before this rule keeps its other changes.
    execAll(m_servers.db(), {{"UPDATE aa_goods SET goodstypeid = ? WHERE goodsid = ?",
                              {gone.toLongLong(), id.toLongLong()}}});
    QCOMPARE(update("name='旧类项目'"), QString());
}

QTEST_GUILESS_MAIN(TestWriteMethods)
#include "tst_write_methods.moc"
