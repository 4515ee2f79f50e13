// Two operators on one record: a change sent with the values its editor
// read is stored only while the row still holds them in the fields it
// changes (AA_Update1, the staff save, the category tree), and a room's new
// name reaches the paying units that live in it.

#include "server/server_fixture.h"

using namespace servertest;

namespace {

// An empty list becomes an empty JSON array, not null; staffSave passes an explicit null where a
// request part has to be null. Returning a QJsonValue keeps each part a single nested element of
// the outer QJsonArray.
QJsonValue strings(const QStringList& list)
{
    return QJsonValue(QJsonArray::fromStringList(list));
}

// Numbers compare as numbers (PostgreSQL gives 1500.0000, SQLite 1500),
// dates by their day.
bool sameText(const QString& stored, const QString& expected)
{
    // Ten characters with a dash at index 4, such as 2024-06-01, count as a date. Only the first
    // ten characters of the stored text are compared, so a time of day behind the date does not
    // matter.
    if (expected.size() == 10 && expected.at(4) == u'-')
        return stored.left(10) == expected;
    // Both texts must parse as numbers for the numeric comparison: 1500.0000 and 1500 both give
    // 1500 and match. 南 or an empty text fails to parse, and the two strings must then be
    // identical.
    bool a = false, b = false;
    const double x = stored.toDouble(&a), y = expected.toDouble(&b);
    return a && b ? x == y : stored == expected;
}

} // namespace

// Each test builds its own records through make, addStaff or a request. The exception is
// settingsSave, which changes rows the server already has and puts their values back at its end. A
// refusal is checked twice, by the message in the reply and by the value left in the database.
class TestReadCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Rows added in initTestCase_data are global test data: Qt repeats every test function for
    // each of them, so the tests must not rely on one particular store.
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }

    void update1_data();
    void update1();
    void staffSave();
    void treeChange();
    void settingsSave();
    void roomRenameCarriesUnits();

private:
    // A second operator at another workstation: the administrator again.
    RpcClient& other()
    {
        // The slot is a reference into the map, so filling it below keeps the client. There is one
        // login per store, made on first use, because a client belongs to the server of the store
        // that was current then.
        auto& slot = m_others[m_servers.currentStore()];
        if (!slot) {
            TestServer& s = m_servers.server();
            slot = loggedIn(s, s.adminStaffId(), s.adminPassword());
        }
        return *slot;
    }
    // A new record of `table` named `name`; its key.
    qint64 make(const QString& table, const QString& name);
    // Reads the column straight from the database, past the server's own replies, so a test sees
    // what was really stored. NULL and empty text both come back as an empty string, so this
    // cannot tell them apart.
    QString stored(const QString& table, const QString& column, qint64 id)
    {
        // Table, column and key names cannot be bound as parameters and are put into the SQL text;
        // only the id is bound. The table must be in the account set catalogue, since the pointer
        // is used without a check.
        const sql::Table* t = sql::Catalogue::accountSet().table(table);
        return scalar(m_servers.db(),
                      QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(column, table, t->key), {id})
            .toString();
    }

    // Declared before m_others, so when the object is destroyed the second operator's clients go
    // first.
    Servers m_servers;
    std::map<QString, std::unique_ptr<RpcClient>> m_others;
    // Counts up across all tests and stores and is never reset, so the codes and names built from
    // it do not collide between rows.
    int m_made = 0;
};

// Inserts through the server as the administrator. The values given here are the readings
// update1_data starts from: rent 1300, next date 2024-05-01, deposit 500, price 10. Changing one
// means changing the rows that send it as read. A table not named in the branches is inserted with
// the columns of aa_unit.
qint64 TestReadCheck::make(const QString& table, const QString& name)
{
    RpcClient& a = m_servers.adminClient();
    const QString code = QStringLiteral("RC%1").arg(++m_made);
    const QString op = QString::number(m_servers.server().adminStaffId());
    RpcReply r;
    if (table == QLatin1String("aa_adr"))
        r = a.callArray("AA_Insert2", {table, "tablecode,name,fz_amt", "'" + code + "','" + name + "',1300",
                                       "tablecode='" + code + "'", "编号", "adrid", "0", "1", op});
    else if (table == QLatin1String("aa_company"))
        r = a.callArray("AA_Insert2", {table, "tablecode,name,nextdate,yj_amt",
                                       "'" + code + "','" + name + "','2024-05-01',500",
                                       "tablecode='" + code + "'", "编号", "companyid", "0", "2", op});
    else if (table == QLatin1String("aa_goods"))
        r = a.callArray("AA_Insert2", {table, "tablecode,name,price", "'" + code + "','" + name + "',10",
                                       "tablecode='" + code + "'", "编号", "goodsid", "0", "6", op});
    else if (table == QLatin1String("aa_department"))
        r = a.callArray("AA_Insert1", {table, "name,namecode", "'" + name + "',''", "name='" + name + "'",
                                       "部门", "departmentid"});
    else
        r = a.callArray("AA_Insert1", {table, "name,namecode,defaultflag", "'" + name + "','',0",
                                       "name='" + name + "'", "单位", "unitid"});
    // QVERIFY leaves with a plain return, which a function with a result cannot do, so a refusal
    // is only logged here. The caller has to test the returned key.
    if (r.at(0) != QString())
        qWarning("fixture of %s refused: %s", qPrintable(table), qPrintable(r.at(0)));
    // Text that is not a number converts to 0, which is why update1 asks for a key above 0.
    return r.at(1).toLongLong();
}

// Each row is one race on a fresh record: "before" prepares it by SQL, "others" is saved first,
// then "set" is sent together with "read". An empty "message" means the save must be accepted.
// "column" and "stored" name the field checked afterwards, which may be the other operator's field
// and not the one being set.
void TestReadCheck::update1_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("before"); // SQL on the fresh row (? its key), or empty
    QTest::addColumn<QString>("others"); // the other operator's set list, or empty
    QTest::addColumn<QString>("set");
    // Written like the set list, as column=value pairs, but holding the old values.
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("stored");

    // Shared by the aa_adr rows that expect a conflict; the other tables have their own wording.
    const QString room = QStringLiteral("房间资料已被其他操作员修改，请重新读取后再改！");
    // The row goes from 1300 to 1500, then 1600 arrives with the reading 1300. The stored 1500 is
    // neither the value read nor the new one, so the save is refused and 1500 stays.
    QTest::newRow("a rent changed since is refused") << "aa_adr"
                                                     << ""
                                                     << "fz_amt=1500"
                                                     << "fz_amt=1600"
                                                     << "fz_amt=1300" << room << "fz_amt"
                                                     << "1500";
    // The checked column is the other operator's gl_amt: the accepted save must not have put back
    // the old value of a field it did not send.
    QTest::newRow("another field changed since merges") << "aa_adr"
                                                        << ""
                                                        << "gl_amt=80"
                                                        << "fz_amt=1600"
                                                        << "fz_amt=1300"
                                                        << ""
                                                        << "gl_amt"
                                                        << "80";
    // make stored 1300, and the reading says 1300.00. A comparison of texts would refuse this save
    // although nobody changed the rent.
    QTest::newRow("the rent read as 1300.00") << "aa_adr"
                                              << ""
                                              << ""
                                              << "fz_amt=1600"
                                              << "fz_amt=1300.00"
                                              << ""
                                              << "fz_amt"
                                              << "1600";
    // The row holds 1600 and no longer the 1300 that was read, but 1600 is also what this save
    // writes. Nothing of the other operator's is lost, so it passes.
    QTest::newRow("both wrote the same rent") << "aa_adr"
                                              << ""
                                              << "fz_amt=1600"
                                              << "fz_amt=1600"
                                              << "fz_amt=1300"
                                              << ""
                                              << "fz_amt"
                                              << "1600";
    // The NULL is set directly in the database. An SQL comparison of NULL with '' is not true, so
    // the two need to be treated as equal for this save to pass.
    QTest::newRow("a NULL remark reads as empty") << "aa_adr"
                                                  << "UPDATE aa_adr SET remark = NULL WHERE adrid = ?"
                                                  << ""
                                                  << "remark='南'"
                                                  << "remark=''"
                                                  << ""
                                                  << "remark"
                                                  << "南";
    // Starts from the same NULL as the row above, but 北 has been written in between. Treating NULL
    // as empty must not let this one through.
    QTest::newRow("a remark written since is refused") << "aa_adr"
                                                       << "UPDATE aa_adr SET remark = NULL WHERE adrid = ?"
                                                       << "remark='北'"
                                                       << "remark='南'"
                                                       << "remark=''" << room << "remark"
                                                       << "北";
    // make sets no useflag, so the reading 0 must match what a fresh room holds by itself. The
    // other operator's rent of 1500 has to survive the marking.
    QTest::newRow("the rented mark as read") << "aa_adr"
                                             << ""
                                             << "fz_amt=1500"
                                             << "useflag=-1"
                                             << "useflag=0"
                                             << ""
                                             << "fz_amt"
                                             << "1500";
    QTest::newRow("a date as read") << "aa_company"
                                    << ""
                                    << ""
                                    << "nextdate='2024-06-01'"
                                    << "nextdate='2024-05-01'"
                                    << ""
                                    << "nextdate"
                                    << "2024-06-01";
    // A blank date is read as NULL, without quotes. The reading has to fail once the field holds
    // 2024-07-01, so NULL is a value to compare and not a missing reading.
    QTest::newRow("a blank date filled since is refused") << "aa_company"
                                                          << ""
                                                          << "outdate='2024-07-01'"
                                                          << "outdate='2024-08-01'"
                                                          << "outdate=NULL"
                                                          << "单位资料已被其他操作员修改，请重新读取后再改！"
                                                          << "outdate"
                                                          << "2024-07-01";
    // Only yj_amt is out of date, 800 against the 500 read, while the remark was left alone. One
    // stale field is enough to refuse the whole set list.
    QTest::newRow("a deposit changed since is refused") << "aa_company"
                                                        << ""
                                                        << "yj_amt=800"
                                                        << "yj_amt=600,remark='x'"
                                                        << "yj_amt=500,remark=''"
                                                        << "单位资料已被其他操作员修改，请重新读取后再改！"
                                                        << "yj_amt"
                                                        << "800";
    QTest::newRow("a price changed since is refused") << "aa_goods"
                                                      << ""
                                                      << "price=12"
                                                      << "price=15"
                                                      << "price=10"
                                                      << "项目资料已被其他操作员修改，请重新读取后再改！"
                                                      << "price"
                                                      << "12";
    // The contested field is controller; the name stays as make wrote it.
    QTest::newRow("a department renamed since is refused") << "aa_department"
                                                           << ""
                                                           << "controller='乙'"
                                                           << "controller='丙'"
                                                           << "controller=''"
                                                           << "部门资料已被其他操作员修改，请重新读取后再改！"
                                                           << "controller"
                                                           << "乙";
    // Two fields pass for different reasons: defaultflag already holds the -1 being written,
    // though 0 was read, and namecode still holds the empty text that was read. N must then be
    // stored.
    QTest::newRow("a flag the other set the same way") << "aa_unit"
                                                       << ""
                                                       << "defaultflag=-1"
                                                       << "defaultflag=-1,namecode='N'"
                                                       << "defaultflag=0,namecode=''"
                                                       << ""
                                                       << "namecode"
                                                       << "N";
    QTest::newRow("a dictionary code changed since is refused")
        << "aa_unit"
        << ""
        << "namecode='M'"
        << "namecode='N'"
        << "namecode=''"
        << "项目单位已被其他操作员修改，请重新读取后再改！"
        << "namecode"
        << "M";
    // The reading names gl_amt while the set list writes only fz_amt. The request is turned down
    // as malformed, with no conflict message, and the rent stays at 1300.
    QTest::newRow("a value read of a column not set") << "aa_adr"
                                                      << ""
                                                      << ""
                                                      << "fz_amt=1600"
                                                      << "gl_amt=0"
                                                      << "请求参数错误！"
                                                      << "fz_amt"
                                                      << "1300";
}

// The steps must keep this order: make the row, prepare it, let the other operator save, then send
// the save under test. A refusal expected by the row can only come from the change made in
// between.
void TestReadCheck::update1()
{
    QFETCH(QString, table);
    QFETCH(QString, before);
    QFETCH(QString, others);
    QFETCH(QString, set);
    QFETCH(QString, read);
    QFETCH(QString, message);
    QFETCH(QString, column);
    QFETCH(QString, stored);

    // make raises the counter before using it, so m_made + 1 gives the name the same number as the
    // code: 读1 goes with RC1.
    const QString name = QStringLiteral("读%1").arg(m_made + 1);
    const qint64 id = make(table, name);
    QVERIFY(id > 0);
    if (!before.isEmpty())
        execAll(m_servers.db(), {{before, {id}}});
    // For a room with key 7 this is "adrid=7". The part before the equals sign gives the second
    // condition, "adrid<0", which no positive key meets.
    const QString key = sql::Catalogue::accountSet().table(table)->key + "=" + QString::number(id);
    // The other operator saves first, from his own reading.
    if (!others.isEmpty())
        QCOMPARE(
            other().callArray("AA_Update1", {table, others, key, key.section('=', 0, 0) + "<0", key}).at(0),
            QString());
    // The sixth string is the reading. The other operator's call above has only five, so his
    // change is stored without any comparison.
    const RpcReply r = m_servers.adminClient().callArray(
        "AA_Update1", {table, set, key, key.section('=', 0, 0) + "<0", key, read});
    // The whole reply is compared, not just its first string: success is exactly one empty string
    // and a refusal exactly one message.
    QCOMPARE(r.strings(), QStringList{message});
    // The fetched column "stored" hides the method of that name, hence this->.
    QVERIFY2(sameText(this->stored(table, column, id), stored),
             qPrintable(column + ": " + this->stored(table, column, id)));
}

void TestReadCheck::staffSave()
{
    const qint64 op = m_servers.server().adminStaffId();
    const QString code = QStringLiteral("RS%1").arg(++m_made);
    // Inserted directly in the database, so the test depends only on the staff save itself. 读员 is
    // the name sent later as read.
    const qint64 id = addStaff(m_servers.db(), code, "读员", "收款人", "pw");
    // A null read leaves the eighth string out altogether, which is how a save without a reading
    // is sent. An empty but not null text would still be sent as a string.
    auto change = [&](RpcClient& c, const QString& set, const QString& read) {
        const QString k = QString::number(id);
        QStringList update{"aa_staff", set, "staffid=" + k, "staffid<0", "staffid=" + k, "staffid", k};
        if (!read.isNull())
            update << read;
        return c.call("AA_MutliTB",
                      QJsonArray{strings({"1", "1", "1", "1"}), strings({"0", "3", QString::number(op)}),
                                 QJsonValue(QJsonValue::Null), strings(update),
                                 strings({"xt_authoritydetail"}), strings({"0"}), strings({}), strings({"0"}),
                                 strings({}), strings({"0"}), strings({})});
    };
    // Saved without a reading, so it goes through and leaves 一部. The next save still claims to
    // have read an empty department and must be refused.
    QCOMPARE(change(other(), "departmentname='一部'", QString()).at(0), QString());
    QCOMPARE(change(m_servers.adminClient(), "departmentname='二部'", "departmentname=''").at(0),
             QStringLiteral("员工资料已被其他操作员修改，请重新读取后再改！"));
    QCOMPARE(stored("aa_staff", "departmentname", id), QStringLiteral("一部"));
    // A field nobody else touched: stored beside the other's change.
    QCOMPARE(change(m_servers.adminClient(), "name='读员乙'", "name='读员'").at(0), QString());
    QCOMPARE(stored("aa_staff", "name", id), QStringLiteral("读员乙"));
    QCOMPARE(stored("aa_staff", "departmentname", id), QStringLiteral("一部"));
}

// The steps build on each other: the recoding, the first rename and the refused rename each start
// from what the step before left in the same node.
void TestReadCheck::treeChange()
{
    // Operation 0 adds a node and operation 1 changes one; the layout of the request strings
    // differs between the two.
    auto tree = [](RpcClient& c, int op, const QStringList& request) {
        return c.call("AA_Tree1", QJsonArray{op, strings(request)});
    };
    RpcClient& a = m_servers.adminClient();
    const QString code = QStringLiteral("T%1").arg(++m_made);
    QCOMPARE(
        tree(a, 0, {"aa_goodstype", "'保洁','BJ',-1", "tablecode='" + code + "'", "goodstypeid", "-1", code})
            .at(0),
        QString());
    // The key is looked up by the new code, which is unique to this run because it holds the
    // counter.
    const QString id =
        scalar(m_servers.db(), "SELECT goodstypeid FROM aa_goodstype WHERE tablecode = ?", {code}).toString();
    // codeValue travels as a string of its own beside the set list. When the code changes it
    // repeats the new code; the renames pass a fixed text there, and the stored code checked
    // afterwards shows that this text is not written to the node.
    auto change = [&](RpcClient& c, const QString& set, const QString& codeValue, const QString& read) {
        return tree(c, 1, {"0", "aa_goodstype", set, codeValue, "goodstypeid", id, "-1", read}).at(0);
    };
    // The other operator recodes the node; a rename from the old reading
    // keeps his code.
    QCOMPARE(change(other(), "tablecode='" + code + "X'", "'" + code + "X'", "tablecode='" + code + "'"),
             QString());
    // The set list writes name and namecode but the reading covers only name, so a reading may
    // list fewer columns than are written. The other operator touched only tablecode, so there is
    // no conflict.
    QCOMPARE(change(a, "name='日常保洁',namecode='RCBJ'", "'zvk2016'", "name='保洁'"), QString());
    QCOMPARE(stored("aa_goodstype", "tablecode", id.toLongLong()), code + "X");
    QCOMPARE(stored("aa_goodstype", "name", id.toLongLong()), QStringLiteral("日常保洁"));
    // A second rename from the first reading is refused.
    QCOMPARE(change(other(), "name='深度保洁',namecode='SDBJ'", "'zvk2016'", "name='保洁'"),
             QStringLiteral("分类资料已被其他操作员修改，请重新读取后再改！"));
    QCOMPARE(stored("aa_goodstype", "name", id.toLongLong()), QStringLiteral("日常保洁"));
}

// 系统设置 at two workstations: each changed setting or numbering rule
// carries, as a fifth string of its part, the values the window read.
void TestReadCheck::settingsSave()
{
    const QString op = QString::number(m_servers.server().adminStaffId());
    // Settings and rules go as one flat list, and the counts sent ahead of it tell where each part
    // ends. Two settings of five strings are 10 / 5 = 2 parts. All parts of one call must
    // therefore have the same width.
    auto save = [&](RpcClient& c, const QStringList& settings, const QStringList& rules, int width = 5) {
        return c
            .call("AA_EditBill",
                  QJsonArray{strings({"100", "0", "0", "0", "", "", "", op, "", "2"}), strings({"0", "0"}),
                             strings({}),
                             strings({QString::number(settings.size() / width), QString::number(rules.size() / width)}),
                             strings(settings + rules), strings({"0", "0"}), strings({})})
            .at(0);
    };
    // For setting 8 the strings are the set list, "accountsetid=8", "accountsetid=0",
    // "accountsetid=8" again and the reading.
    auto part = [](const QString& key, int id, const QString& set, const QString& read) {
        const QString row = key + QLatin1Char('=') + QString::number(id);
        return QStringList{set, row, key + QStringLiteral("=0"), row, read};
    };
    auto setting = [&](int id, const QString& set, const QString& read) {
        return part(QStringLiteral("accountsetid"), id, set, read);
    };
    auto rule = [&](int id, const QString& set, const QString& read) {
        return part(QStringLiteral("billconfigid"), id, set, read);
    };
    RpcClient& a = m_servers.adminClient();
    const QString changed = QStringLiteral("系统设置已被其他操作员修改，请重新读取后再改！");

    // The other stores a title; this one's title from the old reading is
    // refused, and with it the whole save.
    QCOMPARE(save(other(), setting(1, "cfgvalues='甲的标题'", "cfgvalues=''"), {}), QString());
    // The valid change to setting 8 comes first on purpose: it must not remain when setting 1
    // behind it is refused. Setting 8 still holding 3 shows that the save is all or nothing.
    QCOMPARE(save(a, setting(8, "cfgvalues='5'", "cfgvalues='3'") + setting(1, "cfgvalues='乙的标题'", "cfgvalues=''"),
                  {}),
             changed);
    QCOMPARE(stored("xt_accountset", "cfgvalues", 1), QStringLiteral("甲的标题"));
    QCOMPARE(stored("xt_accountset", "cfgvalues", 8), QStringLiteral("3"));
    // A setting the other left alone is stored beside his; what he stored
    // is what this one writes: nothing of his is lost.
    QCOMPARE(save(a, setting(8, "cfgvalues='5'", "cfgvalues='3'") + setting(1, "cfgvalues='甲的标题'", "cfgvalues=''"),
                  {}),
             QString());
    QCOMPARE(stored("xt_accountset", "cfgvalues", 8), QStringLiteral("5"));
    // A title cleared to NULL reads as the empty text.
    QCOMPARE(save(other(), setting(1, "cfgvalues=NULL", "cfgvalues='甲的标题'"), {}), QString());
    QCOMPARE(save(a, setting(1, "cfgvalues='乙的标题'", "cfgvalues=''"), {}), QString());
    QCOMPARE(stored("xt_accountset", "cfgvalues", 1), QStringLiteral("乙的标题"));

    // A numbering rule: the other changes the mark; a start number from the
    // old reading is stored beside it (the sample, built by the server, is
    // not compared), a mark from it is refused.
    QCOMPARE(save(other(), {}, rule(2, "billmark='AA'", "billmark='LY'")), QString());
    // The example sent is still built with the old mark LY and is left out of the reading. The
    // stored one must start with AA-, so the server forms it from the current mark.
    QCOMPARE(save(a, {}, rule(2, "startno='001',example='LY-001'", "startno='0001'")), QString());
    QCOMPARE(save(a, {}, rule(2, "billmark='BB'", "billmark='LY'")),
             QStringLiteral("编号配置已被其他操作员修改，请重新读取后再改！"));
    QCOMPARE(stored("xt_billconfig", "billmark", 2), QStringLiteral("AA"));
    QCOMPARE(stored("xt_billconfig", "startno", 2), QStringLiteral("001"));
    QVERIFY(stored("xt_billconfig", "example", 2).startsWith(QStringLiteral("AA-")));

    // A value read of a column the part does not write is a bad request;
    // parts of four strings (a window that sends no reading) are stored as
    // before.
    QCOMPARE(save(a, setting(8, "cfgvalues='6'", "cfgkey='jfahead'"), {}), QStringLiteral("请求参数错误！"));
    // mid(0, 4) cuts off the reading, and width 4 keeps the count at 4 / 4 = 1. The reading cut
    // off says 0 while the row holds 5, so the save could not pass if it were still compared. It
    // also puts setting 8 back to 3.
    QCOMPARE(save(a, setting(8, "cfgvalues='3'", "cfgvalues='0'").mid(0, 4), {}, 4), QString());
    QCOMPARE(stored("xt_accountset", "cfgvalues", 8), QStringLiteral("3"));
    // This and the next save restore the mark LY, the start number 0001 and the empty title that
    // the first steps took as read. Without them a later run on the same store would meet other
    // values.
    QCOMPARE(save(a, {}, rule(2, "billmark='LY',startno='0001'", "billmark='AA',startno='001'")), QString());
    QCOMPARE(save(a, setting(1, "cfgvalues=''", "cfgvalues='乙的标题'"), {}), QString());
}

// A unit refers to its room by the room's name in adr, not by a key, so a rename would cut the
// link unless the units are changed with it.
void TestReadCheck::roomRenameCarriesUnits()
{
    RpcClient& a = m_servers.adminClient();
    const QString op = QString::number(m_servers.server().adminStaffId());
    const QString old = QStringLiteral("改名房%1").arg(++m_made);
    const qint64 room = make("aa_adr", old);
    // The units are inserted with the room's old name. useflag 0 makes a unit that lives there and
    // -1 one that has moved out.
    auto unit = [&](const QString& code, const QString& useflag) {
        return a
            .callArray("AA_Insert2", {"aa_company", "tablecode,name,adr,useflag",
                                      "'" + code + "','住户" + code + "','" + old + "'," + useflag,
                                      "tablecode='" + code + "'", "编号", "companyid", "0", "2", op})
            .at(1)
            .toLongLong();
    };
    const qint64 living = unit(old + "L", "0");
    const qint64 movedOut = unit(old + "M", "-1");
    // A refused insert gives key 0 and must stop the test here, before the rename is judged on
    // units that do not exist.
    QVERIFY(living > 0 && movedOut > 0);

    const QString key = "adrid=" + QString::number(room);
    QCOMPARE(a.callArray("AA_Update1",
                         {"aa_adr", "name='" + old + "新'", key, "adrid<0", key, "name='" + old + "'"})
                 .at(0),
             QString());
    QCOMPARE(stored("aa_company", "adr", living), old + "新");
    // A unit that has moved out keeps the name the room had in its time.
    QCOMPARE(stored("aa_company", "adr", movedOut), old);
    // The unit that lives there still keeps the room.
    QCOMPARE(a.callArray("AA_Delete1", {"aa_adr", key}).at(0),
             QStringLiteral("该房间有在住的交款单位，不能删除！"));
    QCOMPARE(stored("aa_adr", "name", room), old + "新");
}

// Supplies main and runs the private slots in the order they are declared. The moc include below
// is needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestReadCheck)
#include "tst_read_check.moc"
