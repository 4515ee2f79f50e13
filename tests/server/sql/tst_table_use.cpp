// The tables a statement writes or reads, as the server's memory of its
// lists relies on them: a write names its table or counts as a change to
// every table, and a read names every table under it, through views and
// subqueries, but not words inside literals.

#include "server/sql/catalogue.h"
#include "server/sql/table_use.h"

#include <QtTest>

using sql::Dialect;
using sql::TableWrite;

// Registers the nested enum with Qt's meta-type system, so it can be a test-data column and be
// read back by QFETCH. The macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(TableWrite::Kind)

class TestTableUse : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writes_data()
    {
        // A table name is expected only with K::Table. K::None and K::Unknown both come with an
        // empty name, so a caller must look at the kind first: one means nothing changed, the
        // other that anything may have.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<TableWrite::Kind>("kind");
        QTest::addColumn<QString>("table");
        using K = TableWrite::Kind;
        QTest::newRow("insert") << "INSERT INTO ss_sale (billcode) VALUES (?)" << K::Table << "ss_sale";
        // Quotes are removed and the name is put in lower case, so "AA_Adr" and aa_adr count as
        // the same table.
        QTest::newRow("insert, quoted, upper case")
            << "insert into \"AA_Adr\" default values" << K::Table << "aa_adr";
        // Leading blanks and the schema prefix must not end up in the name.
        QTest::newRow("update with a schema")
            << "  UPDATE public.aa_adr SET useflag = 1" << K::Table << "aa_adr";
        QTest::newRow("delete") << "DELETE FROM ss_saledetail WHERE saleid = ?" << K::Table
                                << "ss_saledetail";
        // The word UPDATE occurs here, but the statement changes no rows; taking it for a write
        // would discard remembered lists for nothing.
        QTest::newRow("a locking read")
            << "SELECT saleid FROM ss_sale WHERE saleid = ? FOR UPDATE" << K::None << "";
        QTest::newRow("savepoint") << "SAVEPOINT line" << K::None << "";
        QTest::newRow("begin") << "BEGIN IMMEDIATE" << K::None << "";
        // No table is written, yet what a read through the view returns may change, so this cannot
        // count as K::None.
        QTest::newRow("a view made again")
            << "CREATE VIEW v_ss_sale AS SELECT * FROM ss_sale" << K::Unknown << "";
        QTest::newRow("a dropped view") << "DROP VIEW IF EXISTS v_ss_sale" << K::Unknown << "";
        // The statement starts like a read and deletes inside. K::Unknown is the cautious answer:
        // it costs some remembered lists, whereas K::None would keep stale ones.
        QTest::newRow("a write inside WITH")
            << "WITH d AS (DELETE FROM aa_adr RETURNING 1) SELECT 1" << K::Unknown << "";
        // The extra words between the verb and the table make this a form whose table is not
        // named, although aa_adr is plain to see. The next row does the same for UPDATE.
        QTest::newRow("insert or replace")
            << "INSERT OR REPLACE INTO aa_adr (name) VALUES ('a')" << K::Unknown << "";
        QTest::newRow("update or ignore") << "UPDATE OR IGNORE aa_adr SET name = 'a'" << K::Unknown << "";
    }
    void writes()
    {
        QFETCH(QString, sql);
        QFETCH(TableWrite::Kind, kind);
        QFETCH(QString, table);
        const TableWrite w = sql::tableWritten(sql);
        QCOMPARE(w.kind, kind);
        QCOMPARE(w.table, table);
    }

    void reads_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("tables");
        // The view is replaced by the table beneath it and is not listed itself. The words "from
        // aa_staff" lie inside a literal and add nothing.
        QTest::newRow("a view, a literal that reads like a table")
            << "SELECT count(*) FROM v_ss_sale a WHERE a.opname = 'x from aa_staff'"
            << QStringList{"ss_sale"};
        // Names are expected in alphabetical order, not in order of appearance: ss_sale comes
        // first in the text but second in the list.
        QTest::newRow("a subquery")
            << "SELECT a.* FROM ss_sale a WHERE a.adrname IN (SELECT name FROM aa_adr) LIMIT 20"
            << QStringList{"aa_adr", "ss_sale"};
        QTest::newRow("a view over three tables") << "SELECT * FROM v_ss_myreceiptdetail a"
                                                  << QStringList{"ss_receipt", "ss_receiptdetail", "ss_sale"};
        // Tables that the view reads just to count rows belong to the answer too, because a new
        // sale changes those counts.
        QTest::newRow("a view with counting subqueries")
            << "SELECT * FROM v_ss_receipt a" << QStringList{"ss_receipt", "ss_receiptdetail", "ss_sale"};
        QTest::newRow("quoted and joined") << "SELECT 1 FROM \"aa_goods\" g JOIN aa_goodstype t ON 1 = 1"
                                           << QStringList{"aa_goods", "aa_goodstype"};
    }
    void reads()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, tables);
        // These rows use the SQLite view definitions; everyViewResolves goes through the views of
        // both dialects.
        QCOMPARE(sql::tablesRead(sql, Dialect::SQLite), tables);
    }

    // Every view of the account set comes down to tables the account set has.
    void everyViewResolves()
    {
        const sql::Catalogue& catalogue = sql::Catalogue::accountSet();
        for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL}) {
            for (const sql::Table& t : catalogue.tables()) {
                if (!t.view)
                    continue;
                const QStringList tables = sql::tablesRead("SELECT * FROM " + t.name, d);
                // A view with no tables under it would be a list that no write to a named table
                // could ever mark as out of date.
                QVERIFY2(!tables.isEmpty(), qPrintable(t.name));
                // One view may read another, so a result that still names a view would mean the
                // search stopped a level too early.
                for (const QString& name : tables)
                    QVERIFY2(!catalogue.table(name)->view, qPrintable(t.name + ": " + name));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestTableUse)
#include "tst_table_use.moc"
