// The account-set schema on both stores: every table and view is created
// from the catalogue, the views answer, and the seed rows the client
// addresses by id are where it expects them.

#include "server/sql/catalogue.h"
#include "server/sql/gateway.h"
#include "sql_test_db.h"

#include <QtTest>
#include <memory>

using sql::Dialect;

// Both stores are opened once and shared by every test, so a row one test inserts is still there
// for the next. Qt Test runs the slots in the order they are declared, and that order matters:
// seededSettings counts exactly 30 settings, and keysAndDefaults then adds the 31st. Put a test
// that writes to a seeded table after the ones that count its rows.
class TestSchema : public QObject
{
    Q_OBJECT

private:
    sqltest::BothStores m_stores;

    sqltest::TestDatabase* database(Dialect d) { return m_stores.get(d); }

    // Makes one data row per dialect, so a test body runs twice and its failures carry the
    // dialect's name. The column name must stay "dialect", because QFETCH looks it up by the name
    // of the variable.
    void addDialectRows(const char* name)
    {
        QTest::addColumn<Dialect>("dialect");
        for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL})
            QTest::addRow("%s: %s", qPrintable(sqltest::dialectName(d)), name) << d;
    }

private Q_SLOTS:
    void initTestCase() { m_stores.open(QStringLiteral("schema")); }

    void cleanupTestCase() { m_stores.close(); }

    void everyTableAndViewAnswers_data() { addDialectRows("tables and views"); }
    void everyTableAndViewAnswers()
    {
        QFETCH(Dialect, dialect);
        auto* db = database(dialect);
        // A null pointer means this store was not opened. The row is then reported as skipped,
        // while the row of the other dialect still runs.
        if (!db)
            QSKIP("LISHU_TEST_PG is not set");
        auto& test = *db;
        const sql::Gateway gateway(dialect);
        for (const sql::Table& t : sql::Catalogue::accountSet().tables()) {
            // Tables marked internal are left out, so this loop proves nothing about them.
            if (t.internal)
                continue;
            sql::Gateway::ReadRequest request;
            request.table = t.name + QStringLiteral(" a");
            request.fields = QStringLiteral("*");
            request.administrator = true;
            const sql::SelectStatement st = gateway.select(request);
            QSqlQuery q(test.db());
            QVERIFY2(q.prepare(st.sql), qPrintable(t.name + ": " + q.lastError().text()));
            // Values are bound by position, so the order of st.params has to be that of the
            // placeholders in st.sql.
            for (const QVariant& p : st.params)
                q.addBindValue(p);
            QVERIFY2(q.exec(), qPrintable(t.name + ": " + q.lastError().text()));
            // The columns the database returns are the catalogue's, in order.
            QCOMPARE(q.record().count(), st.columns.size());
            // Order matters as much as presence, since readers of a result take the type of value
            // i from st.columns.at(i).
            for (int i = 0; i < st.columns.size(); ++i)
                QCOMPARE(q.record().fieldName(i), st.columns.at(i).name);
        }
    }

    void seededSettings_data() { addDialectRows("settings rows"); }
    void seededSettings()
    {
        QFETCH(Dialect, dialect);
        auto* db = database(dialect);
        if (!db)
            QSKIP("LISHU_TEST_PG is not set");
        auto& test = *db;
        const auto rows =
            test.exec({"SELECT accountsetid, cfgkey, cfgvalues, remark, typeflag FROM xt_accountset"
                       " ORDER BY accountsetid",
                       {}});
        QCOMPARE(rows.size(), 30);
        // The whole row is kept under its id, so the indexes below follow the SELECT list: 1 is
        // cfgkey, 2 cfgvalues, 3 remark and 4 typeflag. Looking rows up by id also catches a seed
        // that has the right rows under the wrong numbers.
        QHash<qint64, QVariantList> byId;
        for (const auto& r : rows) {
            byId.insert(r.at(0).toLongLong(), r);
            QCOMPARE(r.at(4).toInt(), 0);
        }
        QCOMPARE(byId.value(4).at(1).toString(), QStringLiteral("pagesize"));
        QCOMPARE(byId.value(4).at(2).toString(), QStringLiteral("20"));
        QCOMPARE(byId.value(24).at(1).toString(), QStringLiteral("listsample"));
        QCOMPARE(byId.value(24).at(2).toString(), QStringLiteral("0"));
        QCOMPARE(byId.value(24).at(3).toString(), QStringLiteral("1---是   0---否"));
        QCOMPARE(byId.value(2).at(3).toString(), QStringLiteral("服务器电脑上路径"));
        QCOMPARE(byId.value(3).at(2).toString(), QStringLiteral("2"));

        const auto rules =
            test.exec({"SELECT billconfigid, billmark, codetype, separator, startno, tablename, example"
                       " FROM xt_billconfig ORDER BY billconfigid",
                       {}});
        QCOMPARE(rules.size(), 3);
        // The stored example contains the current day, so the expected text is built at run time:
        // on 5 March 2024 it is SK-20240305-0001.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        QCOMPARE(rules.at(0).at(1).toString(), QStringLiteral("SK"));
        QCOMPARE(rules.at(0).at(2).toString(), QStringLiteral("年月日"));
        QCOMPARE(rules.at(0).at(4).toString(), QStringLiteral("0001"));
        QCOMPARE(rules.at(0).at(5).toString(), QStringLiteral("ss_sale"));
        QCOMPARE(rules.at(0).at(6).toString(), QStringLiteral("SK-%1-0001").arg(today));
        QCOMPARE(rules.at(1).at(5).toString(), QStringLiteral("ss_receipt"));
        QCOMPARE(rules.at(2).at(1).toString(), QStringLiteral("FW"));

        QCOMPARE(test.exec({"SELECT smsconfigid FROM oa_smsconfig", {}}).size(), 1);
    }

    // Keys continue after the seeded ids, and a new row takes the column
    // defaults (a rate of 1, flags off, login allowed).
    void keysAndDefaults_data() { addDialectRows("keys and defaults"); }
    void keysAndDefaults()
    {
        QFETCH(Dialect, dialect);
        auto* db = database(dialect);
        if (!db)
            QSKIP("LISHU_TEST_PG is not set");
        auto& test = *db;
        const sql::Gateway gateway(dialect);
        // Thirty settings are seeded, so the next key has to be 31. A key generator that had not
        // moved past the seeded rows would collide with one of them or return another number.
        const qint64 id = test.insert(gateway.insert("xt_accountset", "cfgkey", "'extra'"));
        QCOMPARE(id, 31);
        // Just the code and the name are given; what is read back for the other columns comes from
        // the defaults in the schema.
        const qint64 room = test.insert(gateway.insert("aa_adr", "tablecode,name", "'D1','默认'"));
        const auto rows =
            test.exec({QStringLiteral("SELECT d_rate, d_rate2, acreage, useflag, remark FROM aa_adr"
                                      " WHERE adrid = %1")
                           .arg(room),
                       {}});
        QCOMPARE(rows.size(), 1);
        // The stores may hand back numbers and flags in different types, so values are converted
        // to their wire form first and one expectation serves both.
        QCOMPARE(sql::toWireValue(rows[0][0], sql::ColumnType::Dec).toDouble(), 1.0);
        QCOMPARE(sql::toWireValue(rows[0][1], sql::ColumnType::Dec).toDouble(), 1.0);
        QCOMPARE(sql::toWireValue(rows[0][2], sql::ColumnType::Dec).toDouble(), 0.0);
        QCOMPARE(sql::toWireValue(rows[0][3], sql::ColumnType::Flag), QVariant(false));
        // This accepts a null remark as well as an empty one, because toString turns a null into a
        // string that equals QString().
        QCOMPARE(rows[0][4].toString(), QString());
        const qint64 staff = test.insert(gateway.insert("aa_staff", "tablecode,name", "'0001','管理员'"));
        const auto staffRows = test.exec(
            {QStringLiteral("SELECT loginflag, pwdhash FROM aa_staff WHERE staffid = %1").arg(staff), {}});
        QCOMPARE(sql::toWireValue(staffRows[0][0], sql::ColumnType::Flag), QVariant(true));
        // Tested on the raw value, since a conversion to text would hide the difference between no
        // password hash and an empty one.
        QVERIFY(staffRows[0][1].isNull());
    }

    // The unique rules hold in the database itself, whatever a method checks.
    void uniqueRules_data()
    {
        // Each row gives values that are inserted twice. Where they contain %1 the two inserts
        // differ at that place, which leaves a single column to clash; where they do not, the same
        // values go in again. The first insert has to succeed, so pick values that neither the
        // seed nor an earlier test has used.
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("values");
        for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL}) {
            const QString n = sqltest::dialectName(d);
            // The inserts are 'U1','u-1' and 'U1','u-2': the names differ, so the repeated code
            // alone can be refused.
            QTest::addRow("%s: room code", qPrintable(n)) << d << "aa_adr"
                                                          << "tablecode,name"
                                                          << "'U1','u-%1'";
            // The reverse case: the codes N1 and N2 differ and the name is shared.
            QTest::addRow("%s: room name", qPrintable(n)) << d << "aa_adr"
                                                          << "tablecode,name"
                                                          << "'N%1','同名'";
            QTest::addRow("%s: department name", qPrintable(n)) << d << "aa_department"
                                                                << "name"
                                                                << "'财务部'";
            QTest::addRow("%s: dictionary entry", qPrintable(n)) << d << "aa_unit"
                                                                 << "name"
                                                                 << "'次'";
            QTest::addRow("%s: receipt number", qPrintable(n)) << d << "ss_sale"
                                                               << "billcode"
                                                               << "'SK-U'";
            QTest::addRow("%s: issued number", qPrintable(n)) << d << "ss_receiptdetail"
                                                              << "billcode"
                                                              << "'0009'";
            // Both columns repeat together here, so this checks the pair; it does not say that
            // either column may or may not repeat alone.
            QTest::addRow("%s: granted right", qPrintable(n)) << d << "xt_authoritydetail"
                                                              << "staffid,tablecode"
                                                              << "7,'0100202'";
        }
    }
    void uniqueRules()
    {
        QFETCH(Dialect, dialect);
        QFETCH(QString, table);
        QFETCH(QString, fields);
        QFETCH(QString, values);
        auto* db = database(dialect);
        if (!db)
            QSKIP("LISHU_TEST_PG is not set");
        auto& test = *db;
        const sql::Gateway gateway(dialect);
        // "%1" makes the other unique columns of the row differ.
        const auto row = [&](int i) { return values.contains("%1") ? values.arg(i) : values; };
        // This insert stands outside the exception check: if it throws, the test fails, so a
        // refusal below can be put down to the second row.
        test.insert(gateway.insert(table, fields, row(1)));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test.insert(gateway.insert(table, fields, row(2))));
    }

    // Views can be dropped and made again (the refresh command does).
    void viewsRecreate_data() { addDialectRows("drop and create views"); }
    void viewsRecreate()
    {
        QFETCH(Dialect, dialect);
        auto* db = database(dialect);
        if (!db)
            QSKIP("LISHU_TEST_PG is not set");
        auto& test = *db;
        // The dropped views are gone before the first one is made, so the create statements have
        // to work in their own order, without leaning on a view left from before.
        for (const QString& s : sql::dropViewStatements(dialect))
            sqltest::TestDatabase::run(test.db(), s);
        for (const QString& s : sql::createViewStatements(dialect))
            sqltest::TestDatabase::run(test.db(), s);
        QVERIFY(sql::schemaVersion() >= 1);
    }
};

// Starts a core application without a GUI, which is enough for Qt to load its SQL drivers and lets
// the test run without a display.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
