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

using sql::ColumnType;

Q_DECLARE_METATYPE(ColumnType)

namespace {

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
    return protocol::dataSetReplyJson(server::methods::readDataSet(db, st));
}

// Numbers 0..n-1 as column i of the rows `n` names.
QString numbers(int n)
{
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
        .arg(n - 1);
}

} // namespace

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

private:
    QSqlDatabase m_db;
};

void TestDataSet::initTestCase()
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("data_set"));
    m_db.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(m_db.open());
}

void TestDataSet::cleanupTestCase()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("data_set"));
}

void TestDataSet::sameBytesAsValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<ColumnType>("type");
    const auto row = [](const char* name, const char* value, ColumnType type) {
        QTest::newRow(name) << QString::fromUtf8(value) << type;
    };
    row("Chinese and an emoji", "'A栋101室 😀'", ColumnType::Text);
    row("quotes, controls, DEL", "'a\"b\\c' || char(10, 1, 9, 127, 31)", ColumnType::Text);
    row("empty text", "''", ColumnType::Text);
    row("NUL inside", "CAST(x'410042' AS TEXT)", ColumnType::Text);
    row("overlong slash", "CAST(x'41C0AF42' AS TEXT)", ColumnType::Text);
    row("overlong three bytes", "CAST(x'E08080' AS TEXT)", ColumnType::Text);
    row("cut short", "CAST(x'41E6A0' AS TEXT)", ColumnType::Text);
    row("lone continuation", "CAST(x'8041' AS TEXT)", ColumnType::Text);
    row("encoded surrogate", "CAST(x'EDA080' AS TEXT)", ColumnType::Text);
    row("U+FFFE", "CAST(x'EFBFBE' AS TEXT)", ColumnType::Text);
    row("U+FFFF", "CAST(x'41EFBFBF' AS TEXT)", ColumnType::Text);
    row("U+FFFD", "CAST(x'EFBFBD' AS TEXT)", ColumnType::Text);
    row("U+10FFFF", "CAST(x'F48FBFBF' AS TEXT)", ColumnType::Text);
    row("beyond U+10FFFF", "CAST(x'F4908080' AS TEXT)", ColumnType::Text);
    row("number in a text column", "12.5", ColumnType::Text);
    row("blob in a text column", "x'41E6A0'", ColumnType::Text);
    row("amount", "1234.05", ColumnType::Dec);
    row("inexact sum", "0.1 + 0.2 + 0.56 * 3", ColumnType::Dec);
    row("amount on a tie", "123456789012345.5", ColumnType::Dec);
    row("huge amount", "1e20", ColumnType::Dec);
    row("tiny amount", "-0.00001", ColumnType::Dec);
    row("negative zero", "-0.0", ColumnType::Dec);
    row("whole amount stored as integer", "7", ColumnType::Dec);
    row("amount stored as text", "'12.30'", ColumnType::Dec);
    row("count", "42", ColumnType::Int);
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
    QVERIFY(expected.contains("before"));
    QCOMPARE(server::methods::readDataSetReply(m_db, st), expected);
}

void TestDataSet::manyRowsAndKeptStatements()
{
    const QVector<ColumnType> types{ColumnType::Text, ColumnType::Int, ColumnType::Dec, ColumnType::Dec};
    for (const int rows : {0, 1, 2, 3000}) {
        for (const bool fresh : {true, false}) {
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
    QVERIFY_THROWS_EXCEPTION(store::DbError, server::methods::readDataSetReply(m_db, st));
    QVERIFY_THROWS_EXCEPTION(store::DbError, server::methods::readDataSet(m_db, st));
}

void TestDataSet::failsPartWayOnPostgreSql()
{
    sqltest::TestDatabase pg(sql::Dialect::PostgreSQL);
    QString why;
    if (!pg.open(QStringLiteral("data_set"), &why))
        QSKIP(qPrintable(why));
    // A division by zero at the sixth row, after five rows went out.
    const sql::SelectStatement st =
        select(QStringLiteral(
                   "SELECT CASE WHEN i < 5 THEN i ELSE 1 / (i - i) END FROM generate_series(0, 9) AS n(i)"),
               {ColumnType::Int});
    QVERIFY_THROWS_EXCEPTION(store::DbError, server::methods::readDataSetReply(pg.db(), st));
    QVERIFY_THROWS_EXCEPTION(store::DbError, server::methods::readDataSet(pg.db(), st));
}

QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_data_set.moc"
