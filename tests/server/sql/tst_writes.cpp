// Value and set lists on both stores: how the client's literals become
// stored values (flags, quoted numbers, dates, widths), what is refused,
// and the helpers the methods call before they write.

#include "server/sql/catalogue.h"
#include "server/sql/gateway.h"
#include "sql_test_db.h"

#include <QtTest>
#include <memory>

using sql::Dialect;

// Qt Test runs the private slots in the order they are declared and calls a slot named xxx_data
// first to fill the rows for xxx. storedValues and updates write to a real store and read back
// through readBack. The other tests look only at what Gateway parses, builds or throws, so they
// run without a database.
class TestWrites : public QObject
{
    Q_OBJECT

private:
    // Opened once and shared by the tests, so rows written by one test stay visible to later ones
    // unless they are deleted.
    sqltest::BothStores m_stores;

    // The result can be null when a store is not available, so callers check it and skip before
    // they use it.
    sqltest::TestDatabase* database(Dialect d) { return m_stores.get(d); }

    // Reads one column of one row back, as the wire would carry it.
    static QVariant readBack(sqltest::TestDatabase& db, const QString& table, qint64 id,
                             const QString& column)
    {
        // The gateway takes its dialect from the database it will read, so the statement always
        // fits the store that runs it.
        const sql::Gateway gateway(db.dialect());
        sql::Gateway::ReadRequest request;
        request.table = table;
        request.fields = column;
        // The key column comes from the catalogue, so callers pass just an id. The table has to be
        // listed in accountSet(), because the lookup result is dereferenced at once.
        request.where = QStringLiteral("%1=%2").arg(sql::Catalogue::accountSet().table(table)->key).arg(id);
        request.administrator = true;
        const sql::SelectStatement st = gateway.select(request);
        const auto rows = db.exec(st);
        // A missing row comes back as a text such as "<0 rows>" instead of a null, so it cannot
        // pass for a stored NULL. The delete check in updates compares against exactly this text.
        if (rows.size() != 1)
            return QStringLiteral("<%1 rows>").arg(rows.size());
        // The raw value is converted by the column type the select statement reports, which lets
        // one expected value serve both stores.
        return sql::toWireValue(rows[0][0], st.columns[0].type);
    }

    static void addDialects(const char* name)
    {
        // Gives one row per dialect, with the dialect's name in front so that the row names
        // differ.
        for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL})
            QTest::addRow("%s: %s", qPrintable(sqltest::dialectName(d)), name) << d;
    }

private Q_SLOTS:
    void initTestCase() { m_stores.open(QStringLiteral("writes")); }

    void cleanupTestCase() { m_stores.close(); }

    void storedValues_data()
    {
        // The names and types declared here must match the QFETCH calls in storedValues, and each
        // row must supply its values in this order.
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("values");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("expected");
        // Each call yields two rows, one per dialect, so a rule is stated once and both stores
        // must agree on it.
        const auto add = [](const char* name, const QString& table, const QString& fields,
                            const QString& values, const QString& column, const QVariant& expected) {
            for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL})
                QTest::addRow("%s: %s", qPrintable(sqltest::dialectName(d)), name)
                    << d << table << fields << values << column << expected;
        };
        // Builds the expected time from text. storedValues compares date-times as text again, so
        // the time zone setting of the two sides plays no part.
        const auto at = [](const char* text) {
            return QVariant(QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd hh:mm:ss"));
        };
        add("flag written -1 is true", "aa_adr", "useflag", "-1", "useflag", true);
        add("flag written 2 is true", "aa_adr", "useflag", "2", "useflag", true);
        // The quotes do not turn this into a non-empty and therefore true text: the digits inside
        // are read as a number, and 0 gives false.
        add("flag written '0' is false", "aa_adr", "useflag", "'0'", "useflag", false);
        add("decimal keeps its value", "aa_adr", "acreage", "12.50", "acreage", 12.5);
        add("quoted number into a number column", "aa_adr", "acreage", "'35.5'", "acreage", 35.5);
        // Blanks around the digits inside the quotes are ignored, so ' 8 ' is stored as 8.
        add("number with blanks", "aa_adr", "acreage", "' 8 '", "acreage", 8.0);
        // 1e3 is stored as 1000. The notation is accepted as such; refusals_data shows 1e15
        // failing for its size.
        add("exponent", "aa_adr", "acreage", "1e3", "acreage", 1000.0);
        add("plus sign", "aa_adr", "acreage", "+3", "acreage", 3.0);
        add("negative amount", "ss_sale", "yj_amt", "-20", "yj_amt", -20.0);
        // Leading zeros do not mean octal: 0150 becomes 150, not 104.
        add("leading zeros into an integer", "aa_company", "cycledays", "0150", "cycledays", qint64(150));
        // The same literal as in the row above, but a text column must get the characters as
        // written. Going through a number would lose the zero and store 150.
        add("number into a text column keeps its text", "aa_adr", "tablecode", "0150", "tablecode", "0150");
        add("date", "aa_company", "birthday", "'2024-03-05'", "birthday", at("2024-03-05 00:00:00"));
        add("datetime", "ss_sale", "billdate", "'2024-03-05 13:14:15'", "billdate",
            at("2024-03-05 13:14:15"));
        // What counts is the column, not the literal: birthday keeps the day and reads back as
        // midnight, while billdate above keeps 13:14:15.
        add("date column drops the time", "aa_company", "birthday", "'2024-03-05 13:14:15'", "birthday",
            at("2024-03-05 00:00:00"));
        add("blank date is NULL", "aa_company", "birthday", "NULL", "birthday", QVariant());
        // The C++ escapes put a real carriage return and line feed inside the quoted literal, and
        // both must survive the round trip.
        add("text with line breaks", "oa_callboard", "content", "'第一行\r\n第二行'", "content",
            QStringLiteral("第一行\r\n第二行"));
        add("doubled quote", "aa_adr", "name", "'O''Brien'", "name", "O'Brien");
        // QString("") is empty but not null. The extra check at the end of storedValues uses this
        // row to tell '' from NULL.
        add("empty text stays a text", "aa_adr", "remark", "''", "remark", QString(""));
        // After C++ unescaping the literal is 'c:\d\', with a backslash right before the closing
        // quote. If backslash escaped anything, that quote would no longer end the text.
        add("backslash is an ordinary character", "aa_adr", "remark", "'c:\\d\\'", "remark", "c:\\d\\");
        // 200 characters just fit. Each takes three bytes in UTF-8, 600 in total, so the width has
        // to be counted in characters; refusals_data tries 201.
        add("full width in Chinese", "aa_adr", "name",
            QStringLiteral("'%1'").arg(QString(200, QChar(0x623F))), "name", QString(200, QChar(0x623F)));
        // The N prefix belongs to the literal's syntax and must not end up in the stored text.
        add("national string", "aa_adr", "name", "N'北区'", "name", QStringLiteral("北区"));
    }

    void storedValues()
    {
        QFETCH(Dialect, dialect);
        QFETCH(QString, table);
        QFETCH(QString, fields);
        QFETCH(QString, values);
        QFETCH(QString, column);
        QFETCH(QVariant, expected);
        auto* db = database(dialect);
        // A store that is not configured makes the row skip rather than fail.
        if (!db)
            QSKIP("LISHU_TEST_PG is not set");
        // The gateway only builds the statement; the database runs it and returns the new row's
        // id, which readBack then uses as the key.
        const qint64 id = db->insert(sql::Gateway(dialect).insert(table, fields, values));
        QVERIFY(id > 0);
        const QVariant got = readBack(*db, table, id, column);
        // Compared as text down to the second, so milliseconds and time zone settings cannot cause
        // a mismatch.
        if (expected.typeId() == QMetaType::QDateTime)
            QCOMPARE(got.toDateTime().toString("yyyy-MM-dd hh:mm:ss"),
                     expected.toDateTime().toString("yyyy-MM-dd hh:mm:ss"));
        else if (expected.isNull())
            QVERIFY2(got.isNull(), qPrintable(got.toString()));
        else
            QCOMPARE(got, expected);
        // Qt holds a null QString equal to an empty one, so the comparison above may not tell NULL
        // from ''. This asks for it directly.
        if (expected.typeId() == QMetaType::QString)
            QVERIFY(!got.isNull());
        // Rows of this test leave codes and names blank: clear them for the next.
        db->exec(sql::Gateway(dialect).remove(table, ""));
    }

    void refusals_data()
    {
        // There is no dialect column, because refusals goes through both dialects itself.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("values");
        QTest::addColumn<QString>("message");
        QTest::newRow("text into a number column") << "aa_adr"
                                                   << "acreage"
                                                   << "'abc'"
                                                   << "数据格式不正确：acreage";
        // Empty text is not taken as 0 or NULL for a number, although a text column accepts it.
        QTest::newRow("empty text into a number column") << "aa_adr"
                                                         << "acreage"
                                                         << "''"
                                                         << "数据格式不正确：acreage";
        // A fraction is refused instead of being rounded or cut to 3.
        QTest::newRow("fraction into an integer column") << "aa_company"
                                                         << "cycledays"
                                                         << "3.5"
                                                         << "数据格式不正确：cycledays";
        // 99999999999 would fit a 64-bit integer, so the limit checked here is narrower than that.
        QTest::newRow("integer out of range") << "aa_company"
                                              << "cycledays"
                                              << "99999999999"
                                              << "数据格式不正确：cycledays";
        QTest::newRow("decimal out of range") << "aa_adr"
                                              << "acreage"
                                              << "1e15"
                                              << "数据格式不正确：acreage";
        // A flag takes whole numbers such as -1, 0 and 2. 0.5 is neither cut to 0 nor counted as
        // non-zero.
        QTest::newRow("fraction into a flag") << "aa_adr"
                                              << "useflag"
                                              << "0.5"
                                              << "数据格式不正确：useflag";
        // The date has the right shape, but February 2024 ends on the 29th, so the calendar is
        // checked too.
        QTest::newRow("invalid date") << "aa_company"
                                      << "birthday"
                                      << "'2024-02-30'"
                                      << "数据格式不正确：birthday";
        // A date column is blanked with NULL; '' is an error.
        QTest::newRow("empty text into a date") << "aa_company"
                                                << "birthday"
                                                << "''"
                                                << "数据格式不正确：birthday";
        // A bare number is not read as year, month and day, even when its digits would form a
        // date.
        QTest::newRow("number into a date") << "aa_company"
                                            << "birthday"
                                            << "20240101"
                                            << "数据格式不正确：birthday";
        // One character more than the 200 that storedValues accepts. Width errors have their own
        // message, with the column name in front.
        QTest::newRow("text longer than the column")
            << "aa_adr"
            << "name" << QStringLiteral("'%1'").arg(QString(201, QChar(0x623F))) << "name内容太长！";
        QTest::newRow("digit column holds one character") << "ss_sale"
                                                          << "f1"
                                                          << "'12'"
                                                          << "f1内容太长！";
        // Two fields with one value. The count is wrong as a whole, so the message names no
        // column.
        QTest::newRow("fewer values than fields") << "aa_adr"
                                                  << "tablecode,name"
                                                  << "'a'"
                                                  << "数据格式不正确！";
        // 35,5 splits into 35 and 5, which makes four values for three fields. The list is
        // refused, so acreage does not silently become 35.
        QTest::newRow("decimal comma shifts the values") << "aa_adr"
                                                         << "tablecode,name,acreage"
                                                         << "'a','b',35,5"
                                                         << "数据格式不正确！";
    }

    void refusals()
    {
        QFETCH(QString, table);
        QFETCH(QString, fields);
        QFETCH(QString, values);
        QFETCH(QString, message);
        for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL}) {
            // The exception must come while the statement is being built, since nothing here runs
            // it.
            try {
                sql::Gateway(d).insert(table, fields, values);
                // Reached when insert did not throw. QFAIL records the failure and returns from
                // the test.
                QFAIL("accepted");
            } catch (const sql::FragmentError& e) {
                QCOMPARE(e.message(), message);
            }
        }
        // The same rules hold in a set list.
        if (!fields.contains(QLatin1Char(','))) {
            try {
                // Joins field and value into one assignment, such as acreage='abc', and expects
                // the same message as for insert. Rows with several fields are left out, because
                // their lists do not form a single assignment.
                sql::Gateway(Dialect::SQLite).parseSetList(table, fields + QLatin1Char('=') + values);
                QFAIL("accepted in a set list");
            } catch (const sql::FragmentError& e) {
                QCOMPARE(e.message(), message);
            }
        }
    }

    void updates_data()
    {
        QTest::addColumn<Dialect>("dialect");
        addDialects("set lists");
    }

    void updates()
    {
        // The steps below build on each other: ids returned by earlier inserts are used in later
        // updates, checks and deletes, so their order matters.
        QFETCH(Dialect, dialect);
        auto* db = database(dialect);
        if (!db)
            QSKIP("LISHU_TEST_PG is not set");
        const sql::Gateway gateway(dialect);

        // The entry window's layout switch writes a number into the text value.
        db->exec(gateway.update("xt_accountset", "cfgvalues=1", "accountsetid=24"));
        // Row 24 is not inserted here, so the opened store must already hold it. The bare 1 has to
        // come back as text.
        QCOMPARE(readBack(*db, "xt_accountset", 24, "cfgvalues"), QVariant("1"));

        // nextdate starts filled and useflag starts at 0, so the updates that follow cause a
        // visible change.
        const qint64 unit = db->insert(
            gateway.insert("aa_company", "tablecode,name,nextdate,useflag", "'U1','甲','2024-06-01',0"));
        db->exec(gateway.update("aa_company", "nextdate=NULL,yj_amt=500",
                                QStringLiteral("companyid=%1").arg(unit)));
        QVERIFY(readBack(*db, "aa_company", unit, "nextdate").isNull());
        QCOMPARE(readBack(*db, "aa_company", unit, "yj_amt"), QVariant(500.0));
        db->exec(gateway.update("aa_company", "useflag=1,outdate='2024-05-01'",
                                QStringLiteral("companyid=%1").arg(unit)));
        QCOMPARE(readBack(*db, "aa_company", unit, "useflag"), QVariant(true));
        QCOMPARE(readBack(*db, "aa_company", unit, "outdate").toDateTime().date(), QDate(2024, 5, 1));
        // Column names in mixed case must work in the set list and in the condition alike.
        db->exec(
            gateway.update("aa_company", "UseFlag=-1,NAME='乙'", QStringLiteral("CompanyID=%1").arg(unit)));
        QCOMPARE(readBack(*db, "aa_company", unit, "name"), QVariant("乙"));

        // The notice counter counts.
        const qint64 notice = db->insert(gateway.insert("oa_callboard", "title,viewcnt", "'通知',0"));
        // Two rounds are needed: after one, adding 1 to 0 looks the same as setting the value to
        // 1.
        for (int i = 0; i < 2; ++i)
            db->exec(gateway.update("oa_callboard", "viewcnt=viewcnt+1",
                                    QStringLiteral("callboardid=%1").arg(notice)));
        QCOMPARE(readBack(*db, "oa_callboard", notice, "viewcnt"), QVariant(qint64(2)));

        const qint64 item =
            db->insert(gateway.insert("aa_goods", "tablecode,name,goodstypeid", "'G1','洗衣',3"));
        db->exec(gateway.update("aa_goods", "goodstypeid=null", QStringLiteral("goodsid=%1").arg(item)));
        QVERIFY(readBack(*db, "aa_goods", item, "goodstypeid").isNull());

        // The server's values replace what the client sent for the same column.
        const qint64 sale =
            db->insert(gateway.insert("ss_sale", "billcode,opname,totalamt", "'SK-9','冒充',830",
                                      {{"opname", QStringLiteral("张三")}}));
        // The client sent '冒充' for opname, and the server's pair given as the last argument wins.
        QCOMPARE(readBack(*db, "ss_sale", sale, "opname"), QVariant("张三"));
        // saleid is missing from the client's fields, so here the server's pair adds a column
        // instead of replacing one.
        const qint64 line =
            db->insert(gateway.insert("ss_saledetail", "defaultname,amt", "'押金',100", {{"saleid", sale}}));
        QCOMPARE(readBack(*db, "ss_saledetail", line, "saleid"), QVariant(sale));
        // update takes server values as well: billstate and empdate are written next to the
        // client's totalamt, and a QDateTime can be passed directly.
        db->exec(gateway.update("ss_sale", "totalamt=0", QStringLiteral("saleid=%1").arg(sale),
                                {{"billstate", 1}, {"empdate", QDateTime(QDate(2024, 3, 5), QTime(8, 0))}}));
        QCOMPARE(readBack(*db, "ss_sale", sale, "billstate"), QVariant(qint64(1)));
        QCOMPARE(readBack(*db, "ss_sale", sale, "empdate").toDateTime().toString("yyyy-MM-dd hh:mm:ss"),
                 QStringLiteral("2024-03-05 08:00:00"));

        // Duplicate checks.
        QCOMPARE(db->exec(gateway.exists("ss_sale", "billcode='SK-9'")).size(), 1);
        // No match shows as an empty result, so callers test the number of rows, not a returned
        // value.
        QCOMPARE(db->exec(gateway.exists("ss_sale", "saleid<0")).size(), 0);

        // Deletes: one row by key, a whole dictionary with an empty condition.
        db->exec(gateway.remove("ss_saledetail", QStringLiteral("saledetailid=%1").arg(line)));
        // The text comes from readBack, which found no row under this key.
        QCOMPARE(readBack(*db, "ss_saledetail", line, "saleid"), QVariant("<0 rows>"));
        // Two rows go in, so the delete with an empty condition has to remove more than one.
        db->insert(gateway.insert("aa_unit", "name,namecode,defaultflag", "'次','C',-1"));
        db->insert(gateway.insert("aa_unit", "name,namecode,defaultflag", "'件','J',0"));
        db->exec(gateway.remove("aa_unit", ""));
        QCOMPARE(db->exec({"SELECT count(*) FROM aa_unit", {}}).value(0).value(0).toInt(), 0);

        // Unlike remove, update refuses an empty condition, and the next line shows that an empty
        // set list is refused too. Both throw while building, so no row is touched.
        QVERIFY_THROWS_EXCEPTION(sql::FragmentError, gateway.update("aa_adr", "name='x'", ""));
        QVERIFY_THROWS_EXCEPTION(sql::FragmentError, gateway.update("aa_adr", "", "adrid=1"));
    }

    void setLists_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("setList");
        QTest::addColumn<QString>("column");
        // The kind travels as an int, and setLists casts the parsed kind the same way before
        // comparing.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("value");
        using K = sql::Assignment::Kind;
        QTest::newRow("integer") << "aa_staff"
                                 << "idlemin=7"
                                 << "idlemin" << int(K::Value) << QVariant(qint64(7));
        QTest::newRow("number into text") << "xt_accountset"
                                          << "cfgvalues=1"
                                          << "cfgvalues" << int(K::Value) << QVariant("1");
        QTest::newRow("quoted value") << "xt_accountset"
                                      << "cfgvalues='30'"
                                      << "cfgvalues" << int(K::Value) << QVariant("30");
        QTest::newRow("flag -1") << "aa_staff"
                                 << "loginflag=-1"
                                 << "loginflag" << int(K::Value) << QVariant(true);
        QTest::newRow("flag 0") << "xt_billconfig"
                                << "dateseparator=0"
                                << "dateseparator" << int(K::Value) << QVariant(false);
        // NULL has a kind of its own and an invalid variant as value, so code that handles
        // assignments must look at the kind first.
        QTest::newRow("NULL") << "aa_company"
                              << "nextdate=NULL"
                              << "nextdate" << int(K::Null) << QVariant();
        QTest::newRow("null in lower case") << "aa_goods"
                                            << "goodstypeid=null"
                                            << "goodstypeid" << int(K::Null) << QVariant();
        // For a counter the value holds the step, here 1, and not the new total, which depends on
        // the stored row.
        QTest::newRow("counter") << "oa_callboard"
                                 << "viewcnt=viewcnt+1"
                                 << "viewcnt" << int(K::Increment) << QVariant(qint64(1));
        // QDateTime compares points in time, so UTC matters here: local midnight would differ from
        // the parsed value in most time zones.
        QTest::newRow("date") << "ss_sale"
                              << "billdate='2024-03-05'"
                              << "billdate" << int(K::Value)
                              << QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC));
        // The parsed column name is in lower case, whatever the client wrote.
        QTest::newRow("name in capitals") << "aa_adr"
                                          << "NAME='x'"
                                          << "name" << int(K::Value) << QVariant("x");
    }

    void setLists()
    {
        QFETCH(QString, table);
        QFETCH(QString, setList);
        QFETCH(QString, column);
        QFETCH(int, kind);
        QFETCH(QVariant, value);
        const QVector<sql::Assignment> a = sql::Gateway(Dialect::SQLite).parseSetList(table, setList);
        // QCOMPARE leaves the test on a mismatch, so a[0] below is reached only when there is
        // exactly one assignment.
        QCOMPARE(a.size(), 1);
        QCOMPARE(a[0].column, column);
        QCOMPARE(int(a[0].kind), kind);
        QCOMPARE(a[0].value, value);
    }

    void keyEquality_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("where");
        QTest::addColumn<qint64>("expected"); // -1 = not a key equality
        QTest::newRow("key") << "aa_adr"
                             << "adrid=12" << qint64(12);
        QTest::newRow("leading blank") << "ss_sale"
                                       << " saleid=5" << qint64(5);
        // Zero is a proper result and differs from finding no key equality, so callers must not
        // treat 0 as "none".
        QTest::newRow("never-true zero") << "aa_adr"
                                         << "adrid=0" << qint64(0);
        QTest::newRow("any case") << "aa_adr"
                                  << "ADRID = 7" << qint64(7);
        QTest::newRow("less than") << "aa_adr"
                                   << "adrid<0" << qint64(-1);
        QTest::newRow("other column") << "aa_adr"
                                      << "tablecode='A'" << qint64(-1);
        // The whole condition has to be the equality. Reading just the start would give 12 for a
        // condition that matches every row.
        QTest::newRow("widened by or") << "aa_adr"
                                       << "adrid=12 or 1=1" << qint64(-1);
        // The id must be a bare whole number; a quoted one does not count, even with the same
        // digits.
        QTest::newRow("quoted id") << "aa_adr"
                                   << "adrid='12'" << qint64(-1);
        QTest::newRow("fraction") << "aa_adr"
                                  << "adrid=1.5" << qint64(-1);
        // A key name with a prefix such as a. is not recognised.
        QTest::newRow("qualified") << "aa_adr"
                                   << "a.adrid=1" << qint64(-1);
        QTest::newRow("garbage") << "aa_adr"
                                 << "adrid=1; drop" << qint64(-1);
        QTest::newRow("empty") << "aa_adr"
                               << "" << qint64(-1);
    }

    void keyEquality()
    {
        QFETCH(QString, table);
        QFETCH(QString, where);
        QFETCH(qint64, expected);
        // An empty result is turned into -1 to fit the data column. This is unambiguous because no
        // row expects a key of -1.
        const auto got = sql::Gateway(Dialect::SQLite).keyEquality(table, where);
        QCOMPARE(got.value_or(-1), expected);
    }

    void listHelpers()
    {
        const sql::Gateway gateway(Dialect::SQLite);
        // Names come back in lower case and in the order the client gave them.
        QCOMPARE(gateway.fieldListColumns("aa_adr", "TableCode,NAME"), QStringList({"tablecode", "name"}));
        // Values are already typed by their columns, so -1 for defaultflag arrives as true.
        QCOMPARE(gateway.parseValueList("aa_unit", "name,namecode,defaultflag", "'次','C',-1"),
                 QVariantList({QStringLiteral("次"), QStringLiteral("C"), true}));
        // NULL keeps its place as an invalid variant, so values still line up with fields. A date
        // column yields a QDate here, while billdate in setLists yields a QDateTime.
        QCOMPARE(gateway.parseValueList("aa_company", "birthday,indate", "NULL,'2024-01-02'"),
                 QVariantList({QVariant(), QVariant(QDate(2024, 1, 2))}));
        // A column may be named once per list; a repeated one throws.
        QVERIFY_THROWS_EXCEPTION(sql::FragmentError, gateway.fieldListColumns("aa_adr", "name,name"));
        QCOMPARE(sql::quoteLiteral("O'Brien"), QStringLiteral("'O''Brien'"));
        // The literal leaves the condition and becomes a bound parameter without its quotes, even
        // when it stands left of the equals sign.
        QCOMPARE(gateway.exists("aa_adr", sql::quoteLiteral("x") + "=name").params,
                 QVariantList({QStringLiteral("x")}));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWrites)
#include "tst_writes.moc"
