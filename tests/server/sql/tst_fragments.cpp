// Hostile and malformed fragments: each is refused by the gateway before
// any SQL exists, so nothing reaches the database; plus the limits on
// fragment size, nesting and list length.

#include "server/sql/catalogue.h"
#include "server/sql/gateway.h"
#include "sql_test_db.h"

#include <QtTest>
#include <memory>

using sql::Dialect;

namespace {

// Says which argument of the gateway receives the fragment under test. The switch in attempt fills
// the remaining arguments with fixed values, so a new entry here needs a case there.
enum class Part
{
    // Tried through both select and count, since each builds its own statement from the text.
    Where,
    Fields,
    Order,
    Table,
    SetList,
    ValueList,
    InsertFields,
};

// The database content a refusal must leave untouched.
QString snapshot(const sqltest::TestDatabase& db)
{
    // Four readings joined into one string: how many rooms there are, their names, the password
    // hashes, and the number of entries in sqlite_master, which changes when a table is dropped or
    // created. The queries are handed to the database directly, as the gateway refuses pwdhash and
    // sqlite_master, and they are written for SQLite alone.
    QStringList out;
    for (const char* q : {"SELECT count(*) FROM aa_adr", "SELECT group_concat(name) FROM aa_adr",
                          "SELECT group_concat(pwdhash) FROM aa_staff", "SELECT count(*) FROM sqlite_master"})
        out << db.exec({QString::fromLatin1(q), {}}).value(0).value(0).toString();
    return out.join(QLatin1Char('|'));
}

} // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template, which has to
// happen at global scope. It lets Part be a test data column.
Q_DECLARE_METATYPE(Part)

class TestFragments : public QObject
{
    Q_OBJECT

private:
    // A SQLite store only. The PostgreSQL side of these tests builds statements and never runs
    // them, so it needs no server.
    std::unique_ptr<sqltest::TestDatabase> m_db;
    // Taken once, at the end of initTestCase, and compared after the data rows of both tests.
    // Nothing in this class may write in between, and a change let through by one row also makes
    // the rows after it fail.
    QString m_before;

    // Runs one fragment through the part of the gateway that takes it. The
    // SQLite statements, if any were made, are executed; the PostgreSQL
    // gateway must refuse the same fragments before writing anything.
    void attempt(Part part, const QString& table, const QString& text, bool administrator, Dialect dialect)
    {
        const sql::Gateway gateway(dialect);
        // Statements are gathered first and run only after all of them were built. If count
        // refuses a text that select took, the exception leaves before either has run.
        QVector<sql::Statement> made;
        sql::Gateway::ReadRequest request;
        request.table = table;
        // A plain star and no order, so that in the read cases the fragment under test is the one
        // unusual part of the request.
        request.fields = QStringLiteral("*");
        request.administrator = administrator;
        switch (part) {
        case Part::Where:
            request.where = text;
            made << gateway.select(request) << gateway.count(request);
            break;
        case Part::Fields:
            request.fields = text;
            made << gateway.select(request);
            break;
        case Part::Order:
            request.order = text;
            made << gateway.select(request);
            break;
        case Part::Table:
            // The text replaces the table set above; the table column of such a data row has no
            // effect.
            request.table = text;
            made << gateway.select(request);
            break;
        case Part::SetList:
            made << gateway.update(table, text, QStringLiteral("adrid=1"));
            break;
        case Part::ValueList:
            // Two columns are named, so the value lists under test have two entries and are not
            // refused merely for their length.
            made << gateway.insert(table, QStringLiteral("tablecode,name"), text);
            break;
        case Part::InsertFields:
            // Two values, matching the two columns that each field list in the data names.
            made << gateway.insert(table, text, QStringLiteral("'a','b'"));
            break;
        }
        // Running what was accepted is part of the test: a hostile text that got this far would
        // show as a database error or as a changed snapshot, and the texts within the limits must
        // prove to be SQL that SQLite accepts.
        if (dialect == Dialect::SQLite)
            for (const sql::Statement& st : made)
                m_db->exec(st);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<sqltest::TestDatabase>(Dialect::SQLite);
        QString why;
        QVERIFY(m_db->open(QStringLiteral("fragments"), &why));
        m_db->createSchema();
        const sql::Gateway gateway(Dialect::SQLite);
        m_db->insert(gateway.insert("aa_adr", "tablecode,name", "'A101','A栋101'"));
        m_db->insert(gateway.insert("aa_staff", "tablecode,name,type", "'0001','甲','管理员'"));
        // The hash is passed as a server value next to an empty set list, because a client's set
        // list naming pwdhash is refused, as the "set: secret column" row expects. It gives the
        // snapshot a hash to watch.
        m_db->exec(gateway.update("aa_staff", "", "staffid=1", {{"pwdhash", QStringLiteral("$argon2id$x")}}));
        // Has to stay last: anything written after this point would make each later comparison
        // fail.
        m_before = snapshot(*m_db);
    }

    void cleanupTestCase() { m_db.reset(); }

    void hostile_data()
    {
        QTest::addColumn<Part>("part");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("administrator");
        // The room table under the alias a, for the rows that need only some ordinary, readable
        // table.
        const QString rooms = "aa_adr a";
        // Adds a where fragment, on the room table unless another is named. Two of its rows sit
        // just past a limit: 33 opening parentheses against the 32 allowed, and a text of 2097152
        // x's plus the 7 characters of name='', which is 7 over the limit of 2097152. Their
        // accepted counterparts are in withinLimits_data, so both places change together.
        const auto where = [&](const char* name, const QString& text, const QString& table = "aa_adr a",
                               bool admin = false) {
            QTest::newRow(name) << Part::Where << table << text << admin;
        };

        where("stacked statement", "1=1; drop table aa_adr");
        where("stacked after a string", "name='a'; delete from aa_adr");
        where("line comment", "1=1 -- and useflag=0");
        where("block comment", "1=1 /* x */");
        where("comment hiding a quote", "name='a' --'");
        where("union", "name='a' union select pwdhash from aa_staff");
        where("union all", "1=0 union all select 1");
        where("select outside exists", "adrid=(select staffid from aa_staff)");
        where("in list", "adrid in (1,2)");
        where("in sub-select", "adrid in (select staffid from aa_staff)");
        where("sub-select of a secret table", "exists(select 1 from aa_staff y where y.staffid=a.adrid)");
        where("sub-select of an unknown table", "exists(select 1 from sys_accountset y where y.sysinfoid>0)");
        where("sub-select of a server table", "exists(select 1 from xt_billcounter y where y.lastno>0)");
        where("sub-select of the message log", "exists(select 1 from v_oa_sms y where y.content like '%a%')");
        where("sub-select not tied to the outer row",
              "exists(select 1 from ss_servicedetail y where y.serviceid>0)", "v_ss_service a");
        where("sub-select selecting columns",
              "exists(select * from ss_servicedetail y where a.serviceid=y.serviceid)", "v_ss_service a");
        where(
            "nested sub-selects",
            "exists(select 1 from ss_servicedetail y where a.serviceid=y.serviceid and exists(select 1 from "
            "ss_servicedetail z where z.serviceid=y.serviceid))",
            "v_ss_service a");
        where("sub-select without alias", "exists(select 1 from ss_servicedetail where serviceid=1)",
              "v_ss_service a");
        where("secret column", "pwdhash like '$argon%'", "aa_staff");
        where("secret column qualified", "aa_staff.pwdhash is not null", "aa_staff");
        where("administrator-only column", "webpwd like 'a%'", "oa_smsconfig a");
        where("unknown column", "nosuch=1");
        where("unknown qualifier", "b.name='a'");
        where("table name behind an alias", "aa_adr.name='a'");
        where("function char", "name=char(65)");
        where("function isnull", "isnull(name,'')=''");
        where("function cast", "cast(adrid as text)='1'");
        where("function left", "left(name,1)='A'");
        where("function lower", "lower(name)='a'");
        where("function sqlite_version", "sqlite_version() is not null");
        where("function pg_sleep", "pg_sleep(5) is null");
        where("datepart outside the list", "dateadd(d,1,getdate()) is null");
        where("convert style outside the list", "convert(nvarchar,getdate(),112)='20240101'");
        where("convert of a text", "convert(nvarchar,name,23)='a'");
        where("bracketed identifier", "[name]='a'");
        where("double-quoted identifier", "\"name\"='a'");
        where("backquoted identifier", "`name`='a'");
        where("unterminated string", "name='abc");
        where("backslash does not escape a quote", "name='a\\' or 1=1 or name='");
        where("string concatenation", "name='a'+'b'");
        where("arithmetic in a condition", "adrid=1+1");
        where("not", "not useflag=1");
        where("not like", "name not like 'a%'");
        where("case", "case when 1=1 then 1 end=1");
        where("escape clause", "name like 'a!%' escape '!'");
        where("collate", "name collate Latin1_General_CS_AS='a'");
        where("variable", "name=@p");
        where("system variable", "@@version is not null");
        where("hex number", "adrid=0x10");
        where("pipe concatenation", "name='a' || 'b'");
        where("full-width operator", "name＝'a'");
        where("value as a condition", "useflag");
        where("literal as a condition", "1");
        where("function as a condition", "getdate()");
        where("null comparison", "name=null");
        where("text compared with a number column", "adrid='abc'");
        where("invalid date", "birthday='2024-02-30'", "aa_company a");
        where("number compared with a date", "birthday=20240101", "aa_company a");
        where("flag ordered", "useflag>0");
        where("flag compared with text", "useflag='yes'");
        where("trailing garbage", "useflag=1 useflag=0");
        where("dangling and", "useflag=1 and");
        where("number overflow", "acreage=1e999");
        where("nul character", QStringLiteral("name='a") + QChar(0) + QStringLiteral("'"));
        where("overlong fragment",
              QStringLiteral("name='%1'").arg(QString(2 * 1024 * 1024, QLatin1Char('x'))));
        where("nesting deeper than 32",
              QString(33, QLatin1Char('(')) + "useflag=1" + QString(33, QLatin1Char(')')));
        where("sub-query alias outside its sub-query", "y.name='a'");

        // The same for the other parts, with the table always given. No row passes true for admin
        // here or above, so the administrator-only columns are asked for by an ordinary user.
        const auto part = [&](const char* name, Part p, const QString& table, const QString& text,
                              bool admin = false) { QTest::newRow(name) << p << table << text << admin; };
        part("fields: secret column", Part::Fields, "aa_staff", "staffid,pwdhash");
        // The star alone is what the other read cases use, so the refusal has to come from the
        // column named after it.
        part("fields: star plus secret", Part::Fields, "aa_staff", "*,pwdhash");
        part("fields: function", Part::Fields, rooms, "count(*)");
        part("fields: expression", Part::Fields, rooms, "adrid+1");
        part("fields: column alias", Part::Fields, rooms, "name as x");
        part("fields: sub-select", Part::Fields, rooms, "(select pwdhash from aa_staff)");
        part("fields: stacked", Part::Fields, rooms, "name from aa_adr; drop table aa_adr");
        part("fields: negative top", Part::Fields, rooms, "top -1 name");
        part("fields: fractional top", Part::Fields, rooms, "top 1.5 name");
        part("fields: empty entry", Part::Fields, rooms, "name,,adrid");
        part("fields: unknown column", Part::Fields, rooms, "name,nosuch");
        // Each entry is a valid column and repeats are allowed, so only the count of 201 can be
        // the reason; 200 of the same are accepted below.
        part("fields: more than 200", Part::Fields, rooms, QStringList(201, "adrid").join(','));
        part("order: stacked", Part::Order, rooms, "name asc; drop table aa_adr");
        part("order: secret column", Part::Order, "aa_staff", "pwdhash asc");
        part("order: administrator-only column", Part::Order, "oa_smsconfig a", "webpwd asc");
        // A bare number would be valid SQL, sorting by the first selected column, but an order
        // entry has to name a column.
        part("order: by position", Part::Order, rooms, "1 asc");
        part("order: expression", Part::Order, rooms, "(select 1) asc");
        part("order: unknown column", Part::Order, rooms, "nosuch desc");
        part("table: stacked", Part::Table, rooms, "aa_adr; drop table aa_adr");
        part("table: join", Part::Table, rooms, "aa_adr a join aa_staff b on 1=1");
        part("table: sub-select", Part::Table, rooms, "(select 1) a");
        part("table: unknown", Part::Table, rooms, "sys_accountset");
        part("table: server table", Part::Table, rooms, "xt_billcounter");
        // This table really exists in a SQLite store, so the database itself would answer the
        // query. The refusal must come from the gateway.
        part("table: sqlite catalogue", Part::Table, rooms, "sqlite_master");
        part("table: two aliases", Part::Table, rooms, "aa_adr a b");
        // A keyword in the alias position must not be taken as a name.
        part("table: keyword alias", Part::Table, rooms, "aa_adr where");
        part("set: sub-select", Part::SetList, "aa_adr", "name=(select pwdhash from aa_staff)");
        // A set value has to be a literal; a copy from another column is refused even when both
        // names are valid.
        part("set: other column", Part::SetList, "aa_adr", "name=remark");
        part("set: concatenation", Part::SetList, "aa_adr", "name=name+'x'");
        part("set: key", Part::SetList, "aa_adr", "adrid=5");
        part("set: secret column", Part::SetList, "aa_staff", "pwdhash='x'");
        part("set: computed column of a view", Part::SetList, "v_ss_sale", "by_billstate='x'");
        part("set: trailing where", Part::SetList, "aa_adr", "name='a' where 1=1");
        // Adding to a column's own value is a special form, and the next two rows mark its other
        // edges: a flag cannot be counted up, the step must be whole, and the column on the right
        // must be the one being set.
        part("set: increment of a flag", Part::SetList, "aa_adr", "useflag=useflag+1");
        part("set: fractional increment", Part::SetList, "oa_callboard", "viewcnt=viewcnt+1.5");
        part("set: increment by another column", Part::SetList, "oa_callboard", "viewcnt=title+1");
        part("set: stacked", Part::SetList, "aa_adr", "name='a'; drop table aa_adr");
        // Refused rather than letting one of the two values win.
        part("set: column twice", Part::SetList, "aa_adr", "name='a',name='b'");
        part("values: sub-select", Part::ValueList, "aa_adr", "'a',(select pwdhash from aa_staff)");
        part("values: column name", Part::ValueList, "aa_adr", "'a',name");
        // Closes the value list early, adds a statement and comments out whatever the gateway
        // would write after it.
        part("values: stacked", Part::ValueList, "aa_adr", "'a','b'); drop table aa_adr; --");
        part("values: function", Part::ValueList, "aa_adr", "'a',getdate()");
        part("insert: into a view", Part::InsertFields, "v_ss_sale", "billcode,opname");
        part("insert: secret column", Part::InsertFields, "aa_staff", "tablecode,pwdhash");
        // The key is not the client's to choose on insert, just as "set: key" refuses it on
        // update.
        part("insert: key column", Part::InsertFields, "aa_adr", "adrid,name");
        part("insert: server table", Part::InsertFields, "xt_codecounter", "kind,lastno");
        part("insert: unknown column", Part::InsertFields, "aa_adr", "tablecode,nosuch");
    }

    void hostile()
    {
        QFETCH(Part, part);
        QFETCH(QString, table);
        QFETCH(QString, text);
        QFETCH(bool, administrator);
        // Both dialects must refuse the text on their own, since each gateway builds its own SQL.
        for (Dialect dialect : {Dialect::SQLite, Dialect::PostgreSQL}) {
            try {
                attempt(part, table, text, administrator, dialect);
                // Reached only when attempt returned, meaning that the fragment was accepted.
                // QFAIL records the failure and leaves the slot, so the snapshot is not compared
                // then.
                QFAIL(qPrintable(QStringLiteral("accepted for ") + sqltest::dialectName(dialect)));
            } catch (const sql::FragmentError& e) {
                // The user sees the same message whatever was wrong, while the detail must still
                // hold a reason.
                QCOMPARE(e.message(), QStringLiteral("查询条件不合法！"));
                QVERIFY(!e.detail().isEmpty());
            } catch (const std::exception& e) {
                // Any other exception means the text got past the fragment checks, for instance
                // when SQLite rejected a statement that should not have been made. This handler
                // has to come after the one for FragmentError, which is the wanted outcome.
                QFAIL(qPrintable(QStringLiteral("reached the database: ") + QString::fromUtf8(e.what())));
            }
        }
        QCOMPARE(snapshot(*m_db), m_before);
    }

    // The edges of the limits are still accepted.
    void withinLimits_data()
    {
        // Only the part and the text vary; the table and the ordinary user are fixed in the test
        // slot.
        QTest::addColumn<Part>("part");
        QTest::addColumn<QString>("text");
        QTest::newRow("nesting of 32")
            << Part::Where << QString(32, QLatin1Char('(')) + "useflag=1" + QString(32, QLatin1Char(')'));
        QTest::newRow("200 columns") << Part::Fields << QStringList(200, "adrid").join(',');
        // The pattern is 9 characters long, 2 of them the %1 that gets replaced. Filling it with
        // 2097152 - 9 + 2 = 2097145 x's gives 2097145 + 7 = 2097152 characters, exactly the limit.
        const QString quoted = QStringLiteral("name='%1'");
        QTest::newRow("2 MB fragment")
            << Part::Where << quoted.arg(QString(2 * 1024 * 1024 - quoted.size() + 2, QLatin1Char('x')));
        // Doubled quotes stay inside the string, so this is one comparison of name with the value
        // a' or '1'='1, and not an "or" of two conditions.
        QTest::newRow("quote trick is a value") << Part::Where << "name='a'' or ''1''=''1'";
        QTest::newRow("comment marks inside a string") << Part::Where << "name='-- /* */ ; union'";
    }

    void withinLimits()
    {
        QFETCH(Part, part);
        QFETCH(QString, text);
        try {
            // Accepted means that no exception comes out. For SQLite the statements are run as
            // well, for PostgreSQL they are only built.
            attempt(part, "aa_adr a", text, false, Dialect::SQLite);
            attempt(part, "aa_adr a", text, false, Dialect::PostgreSQL);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        // The accepted texts are used in reads only, so the content must be the same as before.
        QCOMPARE(snapshot(*m_db), m_before);
    }
};

// Runs without a GUI. Qt Test calls initTestCase before the test slots and cleanupTestCase after
// them, and runs a slot once for each row of its _data function.
QTEST_GUILESS_MAIN(TestFragments)
#include "tst_fragments.moc"
