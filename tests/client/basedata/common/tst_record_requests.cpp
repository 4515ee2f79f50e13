// The four row-writing requests, element by element.
#include "client/basedata/common/record_requests.h"

#include <QtTest>

using connection::JsonArray;

namespace {
// Reads every element as text, so flags and numbers in a request are compared in their text form,
// such as 1 for true.
QStringList elements(const JsonArray& a)
{
    QStringList out;
    for (int i = 0; i < a.count(); ++i)
        out << a.text(i);
    return out;
}
} // namespace

class TestRecordRequests : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Both columns are plain string lists, so requests of different lengths share one comparison.
    // The requests themselves are built while this table is filled.
    void requests_data()
    {
        QTest::addColumn<QStringList>("built");
        QTest::addColumn<QStringList>("expected");

        // One set of values serves the insert row and the set text row. addText quotes its value
        // and doubles the inner quote, giving 'O''Neil', while addRaw puts 12.50 in unquoted with
        // its zero kept.
        basedata::FieldValues values;
        values.addText("name", "O'Neil");
        values.addRaw("acreage", "12.50");
        QTest::newRow("insert with a quoted text")
            << elements(basedata::InsertRequest("aa_department", values.fieldList(), values.valueList(),
                                                "name='O''Neil'", "部门", "departmentid"))
            << QStringList{"aa_department",  "name,acreage", "'O''Neil',12.50",
                           "name='O''Neil'", "部门",         "departmentid"};
        // Two fields face one value because the blank code has none yet. The flag true arrives as
        // 1, ahead of the two closing numbers.
        QTest::newRow("numbered insert with a blank code")
            << elements(basedata::NumberedInsertRequest("aa_adr", "name,tablecode", "'A'", "tablecode=''",
                                                        "编号", "adrid", true, 1, 7))
            << QStringList{"aa_adr", "name,tablecode", "'A'", "tablecode=''", "编号", "adrid", "1", "1", "7"};
        // With a typed code both lists have two items and the flag arrives as 0.
        QTest::newRow("numbered insert with a code")
            << elements(basedata::NumberedInsertRequest("aa_company", "tablecode,name", "'C1','A'",
                                                        "tablecode='C1'", "编号", "companyid", false, 2, 1))
            << QStringList{"aa_company", "tablecode,name", "'C1','A'", "tablecode='C1'",
                           "编号",       "companyid",      "0",        "2",
                           "1"};
        QTest::newRow("update with the set text of a flag")
            << elements(basedata::UpdateRequest("aa_adr", "useflag=1", "adrid=12", "adrid=0", "adrid=12"))
            << QStringList{"aa_adr", "useflag=1", "adrid=12", "adrid=0", "adrid=12"};
        // This row builds no request; the text is wrapped in a list of one element to fit the
        // columns.
        QTest::newRow("set text joins items without a trailing comma")
            << QStringList{values.setText()} << QStringList{"name='O''Neil',acreage=12.50"};
        QTest::newRow("delete") << elements(basedata::DeleteRequest("aa_adr", "adrid=5"))
                                << QStringList{"aa_adr", "adrid=5"};
    }

    // Comparing whole lists checks order and length too, so a missing, extra or swapped element
    // fails.
    void requests()
    {
        QFETCH(QStringList, built);
        QFETCH(QStringList, expected);
        QCOMPARE(built, expected);
    }
};

QTEST_GUILESS_MAIN(TestRecordRequests)
#include "tst_record_requests.moc"
