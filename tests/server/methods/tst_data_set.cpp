// A report's rows are written from SQLite's own values, with no QVariant
// between: the reply must be the bytes the QVariant road writes, whatever
// the values (text that is not well-formed UTF-8, a count stored as text,
// an amount on a tie), kept statements must run again, and a statement
// that fails part way must fail the read instead of answering the rows
// read before it.

#include "server/methods/data_set.h"
#include "server/sql/sql_test_db.h"
#include "server/store/db.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QtTest>
#include <cmath>

using sql::ColumnType;

// QtTest keeps each data column in a QVariant, so ColumnType must be a known metatype before
// addColumn<ColumnType> and QFETCH can carry it.
Q_DECLARE_METATYPE(ColumnType)

namespace {

// Builds a statement whose columns are named by position (c0, c1 and so on). The list of types
// must follow the order of the SELECT, because the values are read by index. With freshPlan false
// it is what the tests call a kept statement; params and orderKeys are left for the caller to
// fill.
sql::SelectStatement select(const QString& sql, const QVector<ColumnType>& types, bool freshPlan = true)
{
    sql::SelectStatement st;
    st.sql = sql;
    st.freshPlan = freshPlan;
    for (int i = 0; i < types.size(); ++i) {
        sql::Column c;
        c.name = QStringLiteral("c%1").arg(i);
        c.type = types[i];
        st.columns << c;
    }
    return st;
}

// The reply as the QVariant road writes it: the values read into a data
// set, then written.
QByteArray throughValues(const QSqlDatabase& db, const sql::SelectStatement& st)
{
    // The expected bytes come from the program's own reader and writer, so a match proves that the
    // two roads agree, not that either is right by itself.
    return protocol::dataSetReplyJson(server::methods::readDataSet(db, st));
}

// Numbers 0..n-1 as column i of the rows `n` names.
QString numbers(int n)
{
    // The recursion adds a row while i is below n - 1: for n = 10 the last step goes from 8 to 9,
    // which gives 0 to 9. The seed row 0 is there even for n = 0, so a caller that wants no rows
    // must filter it out.
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
        .arg(n - 1);
}

} // namespace

// Each comparison runs one statement down two roads and compares what comes out. On SQLite the
// road under test writes the reply directly and the reference goes through a data set; on
// PostgreSQL readDataSet is under test and the reference is a plain QSqlQuery. The data-driven
// slots splice an SQL expression into the statement, so the database itself decides how the value
// is stored.
class TestDataSet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void sameBytesAsValues_data();
    void sameBytesAsValues();
    void manyRowsAndKeptStatements();
    void failsPartWay();
    void failsPartWayOnPostgreSql();
    void pgCellsAsQtSqlReadsThem_data();
    void pgCellsAsQtSqlReadsThem();
    void pgValuesAndKeptStatements();

private:
    // Serves the SQLite tests only; each PostgreSQL test opens a database of its own.
    QSqlDatabase m_db;
};

void TestDataSet::initTestCase()
{
    // An in-memory database lives only as long as its connection, so this one stays open for the
    // whole run. No table is needed, since the SQLite statements compute their own rows.
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("data_set"));
    m_db.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(m_db.open());
}

void TestDataSet::cleanupTestCase()
{
    m_db.close();
    // The member must let go of the connection before removeDatabase, or Qt warns that the
    // connection is still in use.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("data_set"));
}

void TestDataSet::sameBytesAsValues_data()
{
    // The value is SQL source, not a bound parameter: '17' with its quotes reaches SQLite as text
    // and 2.5 as a real, whatever column type stands beside it.
    QTest::addColumn<QString>("value");
    QTest::addColumn<ColumnType>("type");
    const auto row = [](const char* name, const char* value, ColumnType type) {
        QTest::newRow(name) << QString::fromUtf8(value) << type;
    };
    row("Chinese and an emoji", "'A栋101室 😀'", ColumnType::Text);
    row("quotes, controls, DEL", "'a\"b\\c' || char(10, 1, 9, 127, 31)", ColumnType::Text);
    row("empty text", "''", ColumnType::Text);
    row("NUL inside", "CAST(x'410042' AS TEXT)", ColumnType::Text);
    // C0 AF is the two-byte spelling of 2F, the slash, which UTF-8 forbids; the letters on both
    // sides show how much of the text a decoder replaces.
    row("overlong slash", "CAST(x'41C0AF42' AS TEXT)", ColumnType::Text);
    row("overlong three bytes", "CAST(x'E08080' AS TEXT)", ColumnType::Text);
    // E6 opens a sequence of three bytes and only A0 follows before the text ends.
    row("cut short", "CAST(x'41E6A0' AS TEXT)", ColumnType::Text);
    row("lone continuation", "CAST(x'8041' AS TEXT)", ColumnType::Text);
    // ED A0 80 would decode to D800, half of a surrogate pair, which is no character by itself.
    row("encoded surrogate", "CAST(x'EDA080' AS TEXT)", ColumnType::Text);
    row("U+FFFE", "CAST(x'EFBFBE' AS TEXT)", ColumnType::Text);
    row("U+FFFF", "CAST(x'41EFBFBF' AS TEXT)", ColumnType::Text);
    row("U+FFFD", "CAST(x'EFBFBD' AS TEXT)", ColumnType::Text);
    row("U+10FFFF", "CAST(x'F48FBFBF' AS TEXT)", ColumnType::Text);
    // F4 90 80 80 would decode to 110000, one past the last code point; the row above holds that
    // last one.
    row("beyond U+10FFFF", "CAST(x'F4908080' AS TEXT)", ColumnType::Text);
    row("number in a text column", "12.5", ColumnType::Text);
    // The same bytes as the text cut short above, but stored as a blob, so SQLite reports another
    // storage class for the cell.
    row("blob in a text column", "x'41E6A0'", ColumnType::Text);
    row("amount", "1234.05", ColumnType::Dec);
    row("inexact sum", "0.1 + 0.2 + 0.56 * 3", ColumnType::Dec);
    // The half is exact in a double and lies midway between two whole numbers of 15 digits, so a
    // writer that rounds ties differently gives other bytes.
    row("amount on a tie", "123456789012345.5", ColumnType::Dec);
    row("huge amount", "1e20", ColumnType::Dec);
    row("tiny amount", "-0.00001", ColumnType::Dec);
    row("negative zero", "-0.0", ColumnType::Dec);
    row("whole amount stored as integer", "7", ColumnType::Dec);
    row("amount stored as text", "'12.30'", ColumnType::Dec);
    row("count", "42", ColumnType::Int);
    // The largest signed 64-bit integer; a detour through double would round it up to
    // 9223372036854775808.
    row("largest count", "9223372036854775807", ColumnType::Int);
    row("count stored as real", "2.5", ColumnType::Int);
    row("count stored as text", "'17'", ColumnType::Int);
    row("date and time", "'2025-06-01 08:09:10'", ColumnType::DateTime);
    row("date", "'2025-06-01'", ColumnType::Date);
    row("not a date", "'someday'", ColumnType::DateTime);
    row("flag", "1", ColumnType::Flag);
    for (const ColumnType type :
         {ColumnType::Int, ColumnType::Dec, ColumnType::Text, ColumnType::DateTime, ColumnType::Flag})
        QTest::addRow("null of type %d", int(type)) << QStringLiteral("NULL") << type;
}

// The value is spliced in twice, since arg replaces each %1: once between two texts and once
// between two nulls. Damage to the cell before or after it therefore shows in the compared bytes
// too.
void TestDataSet::sameBytesAsValues()
{
    QFETCH(QString, value);
    QFETCH(ColumnType, type);
    // Between two texts of every kind, so that a cell taken back after a
    // failed fast road leaves its neighbours as they were.
    const sql::SelectStatement st = select(QStringLiteral("SELECT 'before', %1, 'after' UNION ALL "
                                                          "SELECT NULL, %1, NULL")
                                               .arg(value),
                                           {ColumnType::Text, type, ColumnType::Text});
    const QByteArray expected = throughValues(m_db, st);
    // Guards against two replies that are equal only because neither holds any rows.
    QVERIFY(expected.contains("before"));
    QCOMPARE(server::methods::readDataSetReply(m_db, st), expected);
}

void TestDataSet::manyRowsAndKeptStatements()
{
    const QVector<ColumnType> types{ColumnType::Text, ColumnType::Int, ColumnType::Dec, ColumnType::Dec};
    // No row, one and two cover the separators between rows, and 3000 makes a long reply. For 0
    // the generator still yields its seed row, and the WHERE clause drops it.
    for (const int rows : {0, 1, 2, 3000}) {
        for (const bool fresh : {true, false}) {
            // Row i = 4 holds U+679B followed by 4, then 28, 2.24 and 4 / 3.0; row i = 3 ends in a
            // null. Text beyond ASCII, inexact amounts and nulls so alternate throughout the
            // reply.
            const sql::SelectStatement st =
                select(numbers(std::max(rows, 1)) +
                           QStringLiteral("SELECT char(0x6797 + i % 50) || i, i * 7, i * 0.56, "
                                          "CASE WHEN i % 3 = 0 THEN NULL ELSE i / 3.0 END FROM n "
                                          "WHERE i < %1")
                               .arg(rows),
                       types, fresh);
            const QByteArray expected = throughValues(m_db, st);
            // A kept statement is run twice: the second run must start
            // from its first row again.
            for (int run = 0; run < 2; ++run)
                QCOMPARE(server::methods::readDataSetReply(m_db, st), expected);
            // Equal bytes do not tell how many rows were written, so the expected reply is decoded
            // and its rows counted.
            protocol::DataSetPayload read;
            QVERIFY(protocol::decodeDataSetReply(expected, read));
            QCOMPARE(read.rows.size(), rows);
        }
    }
}

void TestDataSet::failsPartWay()
{
    // abs() of the smallest integer is an error, met at the sixth row.
    const sql::SelectStatement st = select(
        numbers(10) + QStringLiteral("SELECT CASE WHEN i < 5 THEN i ELSE abs(-9223372036854775807 - 1) END "
                                     "FROM n"),
        {ColumnType::Int});
    // Rows 0 to 4 are read without trouble before the error. A reader that took any end of
    // stepping for the end of the rows would answer those five, so both roads must throw.
    QVERIFY_THROWS_EXCEPTION(store::DbError, server::methods::readDataSetReply(m_db, st));
    QVERIFY_THROWS_EXCEPTION(store::DbError, server::methods::readDataSet(m_db, st));
}

void TestDataSet::failsPartWayOnPostgreSql()
{
    sqltest::TestDatabase pg(sql::Dialect::PostgreSQL);
    QString why;
    // Without a PostgreSQL database to open, the test is skipped with the reason in why, so a run
    // can pass without having covered this road.
    if (!pg.open(QStringLiteral("data_set"), &why))
        QSKIP(qPrintable(why));
    // A division by zero at the sixth row, after five rows went out.
    const sql::SelectStatement st =
        select(QStringLiteral(
                   "SELECT CASE WHEN i < 5 THEN i ELSE 1 / (i - i) END FROM generate_series(0, 9) AS n(i)"),
               {ColumnType::Int});
    // The divisor i - i depends on the row. A constant 1 / 0 could be worked out while the
    // statement is planned and fail before the first row, which would not test a failure part way.
    QVERIFY_THROWS_EXCEPTION(store::DbError, server::methods::readDataSetReply(pg.db(), st));
    QVERIFY_THROWS_EXCEPTION(store::DbError, server::methods::readDataSet(pg.db(), st));
}

namespace {

// The data set as QtSql reads the statement: each cell as Qt's driver
// makes it a QVariant, then converted for the wire.
protocol::DataSetPayload throughQtSql(const QSqlDatabase& db, const sql::SelectStatement& st,
                                      QVariantList* firstKeys = nullptr)
{
    QSqlQuery q(db);
    // The rows are read once from first to last, so the driver need not keep them for going back.
    q.setForwardOnly(true);
    if (!q.prepare(st.sql))
        throw store::DbError(q.lastError(), st.sql);
    // Values are bound by position from 0, so params must stand in the order of the placeholders.
    for (int i = 0; i < st.params.size(); ++i)
        q.bindValue(i, st.params[i]);
    if (!q.exec())
        throw store::DbError(q.lastError(), st.sql);
    protocol::DataSetPayload data;
    // The fields come from the statement, not from the result, so they are present even when no
    // row follows.
    for (const sql::Column& c : st.columns)
        data.fields.append({c.name, sql::toWireType(c.type)});
    while (q.next()) {
        QVector<QVariant> row;
        for (int i = 0; i < st.columns.size(); ++i)
            row << sql::toWireValue(q.value(i), st.columns[i].type);
        // The keys are taken raw, before toWireValue, so that their driver types can be compared.
        // An empty data.rows marks the first row, so this must run before the row is appended.
        if (firstKeys && data.rows.isEmpty())
            for (int at : st.orderKeys)
                *firstKeys << q.value(at);
        data.rows << row;
    }
    return data;
}

} // namespace

// On PostgreSQL the rows come straight from libpq: every cell must reach
// the wire as it did through QtSql, and the order keys a page keeps must
// be the values, of the types, QtSql gave.
void TestDataSet::pgCellsAsQtSqlReadsThem_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<ColumnType>("type");
    const auto row = [](const char* name, const char* value, ColumnType type) {
        QTest::newRow(name) << QString::fromUtf8(value) << type;
    };
    row("text", "CAST('A栋101室 😀' AS text)", ColumnType::Text);
    row("varchar", "CAST('x' AS varchar(8))", ColumnType::Text);
    // PostgreSQL pads char(4) with blanks, so the cell holds x and three spaces.
    row("padded char", "CAST('x' AS char(4))", ColumnType::Text);
    row("empty text", "CAST('' AS text)", ColumnType::Text);
    // The scale of the column shows in the text: 12.50 comes out as 12.5000.
    row("number in a text column", "CAST(12.50 AS numeric(18,4))", ColumnType::Text);
    row("flag in a text column", "true", ColumnType::Text);
    row("amount", "CAST(1234.05 AS numeric(18,4))", ColumnType::Dec);
    row("amount on a tie", "CAST(123456789012345.5 AS numeric)", ColumnType::Dec);
    row("huge amount", "CAST(1e20 AS numeric)", ColumnType::Dec);
    row("negative zero", "CAST(-0.0 AS float8)", ColumnType::Dec);
    // 1.1 has no exact single-precision form; widened to double it is about 1.10000002, so the two
    // roads must widen or parse it alike.
    row("real", "CAST(1.1 AS real)", ColumnType::Dec);
    row("not a number", "CAST('NaN' AS numeric)", ColumnType::Dec);
    // This is 2^53 + 1, the first whole number a double cannot hold; as a double it becomes
    // 9007199254740992.
    row("count as an amount", "CAST(9007199254740993 AS bigint)", ColumnType::Dec);
    row("amount as text", "CAST('12.30' AS text)", ColumnType::Dec);
    row("count", "CAST(42 AS integer)", ColumnType::Int);
    row("small count", "CAST(-7 AS smallint)", ColumnType::Int);
    row("largest count", "CAST(9223372036854775807 AS bigint)", ColumnType::Int);
    row("smallest count", "CAST(-9223372036854775808 AS bigint)", ColumnType::Int);
    row("count of rows", "(SELECT count(*) FROM generate_series(1, 3))", ColumnType::Int);
    row("amount as a count", "CAST(2.5 AS numeric)", ColumnType::Int);
    row("count as text", "CAST('17' AS text)", ColumnType::Int);
    row("date and time", "CAST('2025-06-01 08:09:10' AS timestamp(0))", ColumnType::DateTime);
    // PostgreSQL keeps microseconds while QDateTime stops at milliseconds, so the last three
    // digits need the same treatment on both roads.
    row("fraction of a second", "CAST('2025-06-01 08:09:10.123456' AS timestamp)", ColumnType::DateTime);
    row("early year", "CAST('0999-12-31 23:59:59' AS timestamp)", ColumnType::DateTime);
    row("before Christ", "CAST('0044-03-15 BC' AS date)", ColumnType::DateTime);
    row("infinity", "CAST('infinity' AS timestamp)", ColumnType::DateTime);
    // PostgreSQL prints such a value in the time zone of the session. Both roads read over the
    // same connection, so the expected text follows that zone too.
    row("with a time zone", "CAST('2025-06-01 08:09:10+08' AS timestamptz)", ColumnType::DateTime);
    row("date as a date and time", "CAST('2025-06-01' AS date)", ColumnType::DateTime);
    row("date", "CAST('2025-06-01' AS date)", ColumnType::Date);
    row("date and time as a date", "CAST('2025-06-01 08:09:10' AS timestamp)", ColumnType::Date);
    row("date as text", "CAST('2025-06-01 08:09:10' AS text)", ColumnType::DateTime);
    row("flag", "true", ColumnType::Flag);
    row("flag off", "false", ColumnType::Flag);
    row("flag as a count", "CAST(1 AS integer)", ColumnType::Flag);
    row("binary", "CAST('\\x41e6a0' AS bytea)", ColumnType::Text);
    // The cast gives the null a server type, numeric, whatever wire type the row asks for; the
    // type of the null key is compared as well.
    for (const ColumnType type :
         {ColumnType::Int, ColumnType::Dec, ColumnType::Text, ColumnType::DateTime, ColumnType::Flag})
        QTest::addRow("null of type %d", int(type)) << QStringLiteral("CAST(NULL AS numeric)") << type;
}

// Reads one statement through QtSql and through readDataSet, fresh and kept, and sends both data
// sets through the same writer, so a difference in the bytes comes from the cells or fields.
void TestDataSet::pgCellsAsQtSqlReadsThem()
{
    QFETCH(QString, value);
    QFETCH(ColumnType, type);
    sqltest::TestDatabase pg(sql::Dialect::PostgreSQL);
    QString why;
    if (!pg.open(QStringLiteral("data_set"), &why))
        QSKIP(qPrintable(why));
    for (const bool fresh : {true, false}) {
        sql::SelectStatement st = select(QStringLiteral("SELECT CAST('before' AS text), %1, CAST('after' AS text) "
                                                        "UNION ALL SELECT NULL, %1, NULL")
                                             .arg(value),
                                         {ColumnType::Text, type, ColumnType::Text}, fresh);
        // Index 1 is the column under test, so the same value serves both as a cell and as the
        // order key of the page.
        st.orderKeys = {1};
        QVariantList qtKeys;
        const QByteArray expected = protocol::dataSetReplyJson(throughQtSql(pg.db(), st, &qtKeys));
        QVERIFY(expected.contains("before"));
        server::methods::PageEdges edges;
        const protocol::DataSetPayload read = server::methods::readDataSet(pg.db(), st, true, &edges);
        QCOMPARE(protocol::dataSetReplyJson(read), expected);
        // The statement answers two rows, yet the first edge holds one value for the single order
        // key.
        QCOMPARE(edges.first.size(), 1);
        // QVariant equality converts between numeric types, so an integer 1 equals a double 1.0.
        // The type and the null state are therefore compared separately from the value.
        QCOMPARE(edges.first[0].metaType(), qtKeys[0].metaType());
        QCOMPARE(edges.first[0].isNull(), qtKeys[0].isNull());
        // NaN is unequal even to itself, so for a NaN key only the type and null checks above
        // apply.
        if (qtKeys[0].typeId() != QMetaType::Double || !std::isnan(qtKeys[0].toDouble()))
            QCOMPARE(edges.first[0], qtKeys[0]);
    }
}

void TestDataSet::pgValuesAndKeptStatements()
{
    sqltest::TestDatabase pg(sql::Dialect::PostgreSQL);
    QString why;
    if (!pg.open(QStringLiteral("data_set"), &why))
        QSKIP(qPrintable(why));
    QSqlDatabase db = pg.db();
    const auto run = [&](const QString& sql) {
        QSqlQuery q(db);
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    };
    // Every kind of value a statement binds, a question mark in a literal
    // that is no placeholder, and a value only QtSql writes (a date).
    sql::SelectStatement st = select(
        QStringLiteral("SELECT CAST(? AS bigint), CAST(? AS text), CAST(? AS boolean), CAST(? AS numeric), "
                       "CAST(? AS text), CAST(? AS text), CAST(? AS float8), '?', \"?\" FROM (SELECT 1 AS \"?\") AS t"),
        {ColumnType::Int, ColumnType::Text, ColumnType::Flag, ColumnType::Dec, ColumnType::Text, ColumnType::Text,
         ColumnType::Dec, ColumnType::Text, ColumnType::Int},
        false);
    // Each list holds seven values for the seven bare question marks; the quoted ones take none.
    // An invalid QVariant or a null QString binds a null, and the lists move the nulls about so
    // that a kept statement meets values and nulls in the same place.
    for (const QVariantList& params :
         {QVariantList{qint64(-12), QStringLiteral("A栋'101"), true, QStringLiteral("12.3456"), QString(),
                       QStringLiteral(""), 0.1},
          QVariantList{QVariant(), QStringLiteral("x"), false, QVariant(), QStringLiteral(" "), QString(), 1e300},
          QVariantList{qint64(1), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)), true, QStringLiteral("1"),
                       QString(), QString(), 2.5}}) {
        st.params = params;
        // throughQtSql does not look at freshPlan, so one expected reply serves both passes below.
        const QByteArray expected = protocol::dataSetReplyJson(throughQtSql(db, st));
        for (const bool fresh : {true, false}) {
            st.freshPlan = fresh;
            QCOMPARE(protocol::dataSetReplyJson(server::methods::readDataSet(db, st)), expected);
        }
    }

    // A kept statement outlives the table it was prepared for: read again
    // once the table has another column type, it is prepared anew.
    run(QStringLiteral("CREATE TABLE kept (v integer)"));
    run(QStringLiteral("INSERT INTO kept VALUES (7)"));
    // The integer column is read as Text, so 7 arrives as the string "7" and the statement can
    // stay the same when the column becomes text.
    const sql::SelectStatement kept = select(QStringLiteral("SELECT v FROM kept"), {ColumnType::Text}, false);
    QCOMPARE(server::methods::readDataSet(db, kept).rows.value(0).value(0), QVariant(QStringLiteral("7")));
    run(QStringLiteral("DROP TABLE kept"));
    run(QStringLiteral("CREATE TABLE kept (v text)"));
    run(QStringLiteral("INSERT INTO kept VALUES ('seven')"));
    // The SQL text has not changed but its result type has, and PostgreSQL refuses to run a
    // prepared statement whose result type changed. The read must get past that refusal without
    // the caller noticing.
    QCOMPARE(server::methods::readDataSet(db, kept).rows.value(0).value(0), QVariant(QStringLiteral("seven")));

    // A failure is the statement's, with its SQLSTATE, and the connection
    // goes on.
    try {
        server::methods::readDataSet(db, select(QStringLiteral("SELECT v FROM missing"), {ColumnType::Text}, false));
        QFAIL("a read of a missing table succeeded");
    } catch (const store::DbError& e) {
        // A mistake in a statement must not be taken for a lost connection.
        QVERIFY(!e.isConnectionLost());
        QVERIFY2(QString::fromUtf8(e.what()).contains(QLatin1String("missing")), e.what());
    }
    // The kept statement still answers its one row after the failed read on the same connection.
    QCOMPARE(server::methods::readDataSet(db, kept).rows.size(), 1);
}

QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_data_set.moc"
