// Quotes inside SQL string literals.

#include "client/common/sql_text.h"

#include <QTest>

using namespace common;

// Checks that QuoteSqlText turns each U+0027 quote into two and passes other text unchanged. Qt
// Test runs quote once for each row of quote_data. No expected value has quotes around it, so the
// result is only the inside of a literal.
class TestSqlText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quote_data();
    void quote();
};

void TestSqlText::quote_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("one quote inside a word") << "O'Brien"
                                             << "O''Brien";
    QTest::newRow("two quotes") << "a'b'c"
                                << "a''b''c";
    QTest::newRow("a lone quote") << "'"
                                  << "''";
    // Text that looks escaped gets no special treatment: two quotes become four, so a text must be
    // quoted exactly once.
    QTest::newRow("doubled quotes are doubled again") << "''"
                                                      << "''''";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no quote") << "房间101"
                              << "房间101";
    // The LIKE wildcards % and _ keep their meaning in the result.
    QTest::newRow("double quotes, backslash and patterns pass") << "a\"b\\c%d_e"
                                                                << "a\"b\\c%d_e";
    QTest::newRow("full-width apostrophe passes") << "a＇b"
                                                  << "a＇b";
    QTest::newRow("typographic quotes pass") << "‘a’"
                                             << "‘a’";
    QTest::newRow("blanks are kept") << " a' "
                                     << " a'' ";
}

void TestSqlText::quote()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    QCOMPARE(QuoteSqlText(text), quoted);
}

QTEST_GUILESS_MAIN(TestSqlText)
#include "tst_sql_text.moc"
