// The server's own conditions, built as trees: they bind and write exactly
// as the same condition typed by a client would, a value in them is only
// ever a value, and the equality shapes the read rules look for are
// recognised on the tree. Multi-row inserts made from parsed values.

#include "server/sql/catalogue.h"
#include "server/sql/condition.h"
#include "server/sql/gateway.h"
#include "sql_test_db.h"

#include <QtTest>
#include <memory>

using sql::Condition;
using sql::Dialect;

// The tree itself is a column in the test data, so addColumn and QFETCH need Condition as a meta
// type to carry it from the data slot to the test.
Q_DECLARE_METATYPE(sql::Condition)

namespace {

using EqualityMap = QHash<QString, qint64>;

} // namespace

class TestConditions : public QObject
{
    Q_OBJECT

private:
    // Opened once and shared by the slots below, which do not restore what they change: insertRows
    // leaves its lines under saleid 77 and updateByTree leaves the remark on S2. A new slot must
    // not count on those being absent.
    sqltest::BothStores m_stores;

    // The result can be null for a store that is not there; the callers then move on to the next
    // dialect instead of failing.
    sqltest::TestDatabase* database(Dialect d) { return m_stores.get(d); }

    // Selects billcode alone, so column 0 of a result row is the bill's code. Callers add the
    // order, where text and restrictions they test.
    static sql::Gateway::ReadRequest billsRead()
    {
        sql::Gateway::ReadRequest r;
        r.table = QStringLiteral("ss_sale");
        r.fields = QStringLiteral("billcode");
        r.administrator = true;
        return r;
    }

private Q_SLOTS:
    // The codes expected further down follow from these rows. By opname or skrname, 甲 is on S1 and
    // S2, 乙 on S2 and S3, and O'Brien on S4. Department 一部 holds S1 and S3. Changing a row here
    // means working out the expected lists again.
    void initTestCase()
    {
        m_stores.open(QStringLiteral("conditions"), [](sqltest::TestDatabase& test) {
            const sql::Gateway g(test.dialect());
            for (const char* row : {"'S1','甲','甲','一部'", "'S2','乙','甲','二部'", "'S3','乙','乙','一部'",
                                    "'S4','O''Brien','丙','三部'"})
                test.exec(g.insert(QStringLiteral("ss_sale"),
                                   QStringLiteral("billcode,opname,skrname,departmentname"),
                                   QString::fromUtf8(row)));
        });
    }

    void cleanupTestCase() { m_stores.close(); }

    // A tree writes the same SQL with the same parameters as its text.
    void treeWritesAsItsText_data()
    {
        // The column names must match the QFETCH names in the test slot, since values are looked
        // up by name.
        QTest::addColumn<Condition>("tree");
        QTest::addColumn<QString>("text");
        QTest::addRow("text value") << Condition::equals("opname", QStringLiteral("甲")) << "opname='甲'";
        QTest::addRow("whole number") << Condition::equals("saleid", qint64(12)) << "saleid=12";
        QTest::addRow("not equal") << Condition::notEquals("totalamt", qint64(0)) << "totalamt<>0";
        // The tree takes the name as it is, with one apostrophe, while the text has to double it
        // as SQL does. Both must end up as the same parameter.
        QTest::addRow("quote in a name")
            << Condition::equals("opname", QStringLiteral("O'Brien")) << "opname='O''Brien'";
        // The parentheses in the text matter: anyOf has to write them itself, so that its "or"
        // keeps together when further conditions are joined to it with "and".
        QTest::addRow("any of") << Condition::anyOf({Condition::equals("opname", QStringLiteral("甲")),
                                                     Condition::equals("skrname", QStringLiteral("甲"))})
                                << "(opname='甲' or skrname='甲')";
        // A plain "and" list gets no parentheses, unlike the "or" above.
        QTest::addRow("all of") << Condition::allOf(
                                       {Condition::equals("saleid", qint64(3)),
                                        Condition::equals("departmentname", QStringLiteral("一部"))})
                                << "saleid=3 and departmentname='一部'";
        QTest::addRow("qualified") << Condition::equals("opname", QStringLiteral("甲")).qualified("a")
                                   << "a.opname='甲'";
    }
    void treeWritesAsItsText()
    {
        QFETCH(Condition, tree);
        QFETCH(QString, text);
        // Only SQL is built here, nothing is executed, so both dialects are checked even when a
        // store is not available.
        for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL}) {
            const sql::Gateway g(d);
            // The table carries the alias a, which the "qualified" row needs. The other rows use
            // bare column names and are resolved against the same scope.
            const QVector<sql::TableRef> scope{
                {QStringLiteral("ss_sale"), QStringLiteral("a"), QStringLiteral("s")}};
            const sql::Statement fromText = g.condition(scope, text);
            const sql::Statement fromTree = g.condition(scope, tree);
            // An exact string comparison, so spacing and parentheses count as well as meaning. The
            // parameters are compared apart from it, because the values are bound and a wrong one
            // would not show in the SQL.
            QCOMPARE(fromTree.sql, fromText.sql);
            QCOMPARE(fromTree.params, fromText.params);
        }
    }

    // Rows a restriction leaves, on both stores; a name that looks like SQL
    // is compared as a name.
    void restrictionsSelectRows_data()
    {
        QTest::addColumn<sql::Conditions>("restrictions");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("codes");
        // A bill is someone's own when the name stands in either column, so one bill can match
        // through opname, skrname or both.
        const auto own = [](const char* name) {
            return Condition::anyOf({Condition::equals("opname", QString::fromUtf8(name)),
                                     Condition::equals("skrname", QString::fromUtf8(name))});
        };
        // S1 matches in both columns. S2 has 乙 as its opname and matches through skrname alone.
        QTest::addRow("own bills") << sql::Conditions{own("甲")} << "" << QStringList{"S1", "S2"};
        // Entries in the list are joined with "and": 乙 gives S2 and S3, 一部 gives S1 and S3, and
        // only S3 is in both.
        QTest::addRow("own bills and department")
            << sql::Conditions{own("乙"), Condition::equals("departmentname", QStringLiteral("一部"))} << ""
            << QStringList{"S3"};
        // The client asks for S3 or S4, the restriction allows S1 and S2, so nothing is left. Were
        // the texts joined without parentheses, "and" would bind tighter than "or" and S4 would
        // come through.
        QTest::addRow("client or stays inside its own condition")
            << sql::Conditions{own("甲")} << "billcode='S3' or billcode='S4'" << QStringList{};
        QTest::addRow("quote in a name") << sql::Conditions{own("O'Brien")} << "" << QStringList{"S4"};
        // Pasted into the SQL, this name would make the condition true for each bill. Bound as a
        // value it equals no stored name, so the result is empty.
        QTest::addRow("a name that looks like SQL")
            << sql::Conditions{own("x' or '1'='1")} << "" << QStringList{};
        QTest::addRow("none") << sql::Conditions{} << "" << QStringList{"S1", "S2", "S3", "S4"};
    }
    void restrictionsSelectRows()
    {
        QFETCH(sql::Conditions, restrictions);
        QFETCH(QString, where);
        QFETCH(QStringList, codes);
        for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL}) {
            sqltest::TestDatabase* db = database(d);
            if (!db)
                continue;
            sql::Gateway::ReadRequest r = billsRead();
            // The codes are compared as ordered lists, so the order has to be fixed.
            r.order = QStringLiteral("billcode asc");
            r.where = where;
            r.restrictions = restrictions;
            QStringList got;
            for (const QVariantList& row : db->exec(sql::Gateway(d).select(r)))
                got << row.value(0).toString();
            QCOMPARE(got, codes);
            // The same request goes to count, which must apply the where text and the restrictions
            // just as select does; otherwise a total would disagree with the rows shown.
            const auto count = db->exec(sql::Gateway(d).count(r));
            QCOMPARE(count.value(0).value(0).toLongLong(), qint64(codes.size()));
        }
    }

    void integerEqualities_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("recognised");
        QTest::addColumn<EqualityMap>("expected");
        QTest::addRow("one bill's log")
            << "xt_log"
            << "billid=12 and logflag=1" << true << EqualityMap{{"billid", 12}, {"logflag", 1}};
        // Keys come back in lower case whatever the client typed, and 0012 is read as the number
        // 12.
        QTest::addRow("either order, blanks, case")
            << "xt_log"
            << "  LOGFLAG = 3 AND BillId = 0012 " << true << EqualityMap{{"billid", 12}, {"logflag", 3}};
        QTest::addRow("one column") << "xt_authoritydetail"
                                    << " staffid=7" << true << EqualityMap{{"staffid", 7}};
        QTest::addRow("or") << "xt_log"
                            << "billid=12 or logflag=1" << false << EqualityMap{};
        // Digits inside quotes are text, so this is not taken as an integer equality even though
        // the column holds numbers.
        QTest::addRow("a quoted number") << "xt_log"
                                         << "billid='12'" << false << EqualityMap{};
        QTest::addRow("a fraction") << "xt_log"
                                    << "billid=1.5" << false << EqualityMap{};
        QTest::addRow("a qualifier") << "xt_log"
                                     << "t.billid=1" << false << EqualityMap{};
        // The map has room for one value per column. Keeping either of the two would misstate the
        // condition, so it is not recognised at all.
        QTest::addRow("a column twice") << "xt_log"
                                        << "billid=1 and billid=2" << false << EqualityMap{};
        QTest::addRow("another comparison") << "xt_log"
                                            << "billid>1" << false << EqualityMap{};
        QTest::addRow("an unknown column") << "xt_log"
                                           << "nosuch=1" << false << EqualityMap{};
        // Two good equalities are not enough: the whole condition must have this shape. A map of
        // just the first two would hide the remaining part from the caller.
        QTest::addRow("a further condition")
            << "xt_log"
            << "billid=1 and logflag=1 and (1=1 or 1=1)" << false << EqualityMap{};
        // Empty text gives no map, rather than a map with no entries.
        QTest::addRow("nothing") << "xt_log"
                                 << "" << false << EqualityMap{};
        // Malformed text must also come back as "not recognised"; the test catches nothing, so an
        // exception would fail it.
        QTest::addRow("not a condition") << "xt_log"
                                         << "billid=1;drop table xt_log" << false << EqualityMap{};
    }
    void integerEqualities()
    {
        QFETCH(QString, table);
        QFETCH(QString, where);
        QFETCH(bool, recognised);
        QFETCH(EqualityMap, expected);
        const auto got = sql::Gateway(Dialect::SQLite).integerEqualities(table, where);
        QCOMPARE(got.has_value(), recognised);
        if (got)
            QCOMPARE(*got, expected);
    }

    // Several parsed rows in one statement, the server's value in each.
    void insertRows()
    {
        for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL}) {
            sqltest::TestDatabase* db = database(d);
            if (!db)
                continue;
            const sql::Gateway g(d);
            const QString fields = QStringLiteral("name,qty,amt");
            // The column list and each row are parsed from the same field text, which keeps value
            // i of a row under column i.
            const QStringList columns = g.fieldListColumns(QStringLiteral("ss_saledetail"), fields);
            const QVector<QVariantList> rows{
                g.parseValueList(QStringLiteral("ss_saledetail"), fields, QStringLiteral("'水费',2,'3.5'")),
                g.parseValueList(QStringLiteral("ss_saledetail"), fields, QStringLiteral("'电费',1,4")),
                g.parseValueList(QStringLiteral("ss_saledetail"), fields,
                                 QStringLiteral("'O''Brien',NULL,0"))};
            // The last argument is a value the server sets on each row. The client's field list
            // does not name saleid, yet all three rows are found under 77 below.
            const sql::Statement st = g.insertRows(QStringLiteral("ss_saledetail"), columns, rows,
                                                   {{QStringLiteral("saleid"), qint64(77)}});
            // Three rows must share one INSERT, not become three statements.
            QCOMPARE(st.sql.count(QStringLiteral("INSERT")), 1);
            db->exec(st);
            sql::Gateway::ReadRequest r;
            r.table = QStringLiteral("ss_saledetail");
            // This order fixes the indexes used below: 0 is name, 1 is qty, 2 is amt.
            r.fields = QStringLiteral("name,qty,amt");
            r.where = QStringLiteral("saleid=77");
            r.administrator = true;
            const auto stored = db->exec(g.select(r));
            QCOMPARE(stored.size(), 3);
            QCOMPARE(stored[0].value(0).toString(), QStringLiteral("水费"));
            QCOMPARE(stored[0].value(2).toDouble(), 3.5);
            QCOMPARE(stored[1].value(1).toDouble(), 1.0);
            QCOMPARE(stored[2].value(0).toString(), QStringLiteral("O'Brien"));
            // The unquoted NULL must be stored as a null, not as zero or as text.
            QVERIFY(stored[2].value(1).isNull());
            // A row that does not line up with its columns is never written.
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                     g.insertRows(QStringLiteral("ss_saledetail"), columns, {{QVariant()}}));
        }
    }

    // An update made from a parsed set list on rows the server names.
    void updateByTree()
    {
        for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL}) {
            sqltest::TestDatabase* db = database(d);
            if (!db)
                continue;
            const sql::Gateway g(d);
            // The set list is client text and is parsed by itself, while the condition that picks
            // the row is a tree and never exists as client text.
            const auto set = g.parseSetList(QStringLiteral("ss_sale"), QStringLiteral("remark='改过'"));
            db->exec(g.update(QStringLiteral("ss_sale"), set,
                              Condition::equals("billcode", QStringLiteral("S2"))));
            sql::Gateway::ReadRequest r = billsRead();
            // Reading back by the new remark, not by the code, shows both that S2 was changed and
            // that no other bill was.
            r.where = QStringLiteral("remark='改过'");
            const auto rows = db->exec(g.select(r));
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0].value(0).toString(), QStringLiteral("S2"));
        }
    }
};

QTEST_GUILESS_MAIN(TestConditions)
#include "tst_conditions.moc"
