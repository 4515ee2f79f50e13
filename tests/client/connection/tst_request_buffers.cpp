/*
 * Checks the global buffers that requests and replies pass through, and the conversion of numbers
 * to and from their text form. Tests fill the SQL lists, the array slots and the reply, then clear
 * them directly or through a scope guard, and check what is emptied and what stays. The number
 * tests switch the process-wide default locale to German around the call, so that text depending
 * on the locale would show. Buffers and locale are both global state shared by the tests, so each
 * has to be put back before the next test runs.
 */
#include "client/connection/request_buffers.h"

#include <QLocale>
#include <QtTest>
#include <climits>

class TestRequestBuffers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formatInt_data();
    void formatInt();
    void requestArrayIsSlotTen();
    void resetKeepsCountsAndDataSet();
    void guardClearsOnException();
    void replyElements();
    void numbersIgnoreTheLocale_data();
    void numbersIgnoreTheLocale();
    void canonicalNumberText_data();
    void canonicalNumberText();
};

void TestRequestBuffers::formatInt_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "0";
    QTest::newRow("largest") << INT_MAX << "2147483647";
    QTest::newRow("smallest") << INT_MIN << "-2147483648";
    QTest::newRow("negative") << -42 << "-42";
    // The German locale set by the test would group this as 1.234.567; the text must stay bare
    // digits.
    QTest::newRow("no grouping") << 1234567 << "1234567";
}

void TestRequestBuffers::formatInt()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(FormatInt(value), text);
    QLocale::setDefault(QLocale::c());
}

void TestRequestBuffers::requestArrayIsSlotTen()
{
    RequestArray = {"0", "aa_staff"};
    QCOMPARE(RequestArrays[10].count(), 2);
    // Equal addresses prove that the name is an alias of slot 10, not a copy, so clearing the
    // slots clears RequestArray too.
    QCOMPARE(&RequestArray, &RequestArrays[10]);
    ResetRequestBuffers();
    QVERIFY(RequestArray.isNull());
}

void TestRequestBuffers::resetKeepsCountsAndDataSet()
{
    InsertSqlList = {"name,remark", "'a','b'"};
    UpdateSqlList = {"name='c'"};
    DeleteSqlList = {"saleid=3"};
    InsertSqlCount = 3;
    UpdateSqlCount = 1;
    DeleteSqlCount = 0;
    RequestArrays[0] = {"0"};
    RequestArrays[6] = {"x"};
    ReplyArray = {"", "12"};
    RequestString = "x";
    ReplyDataSet = std::make_shared<dataset::DataSet>();
    // A second reference, so the later comparison shows that the reset left the very same object
    // in place, not merely some data set.
    const DataSetPtr before = ReplyDataSet;

    ResetRequestBuffers();

    QVERIFY(InsertSqlList.isEmpty() && UpdateSqlList.isEmpty() && DeleteSqlList.isEmpty());
    QCOMPARE(InsertSqlCount, 3);
    QCOMPARE(UpdateSqlCount, 1);
    QCOMPARE(DeleteSqlCount, 0);
    // Walks all slots, not just the 0 and 6 filled above.
    for (const auto& slot : RequestArrays)
        QVERIFY(slot.isNull());
    QVERIFY(ReplyArray.isNull());
    QVERIFY(RequestString.isNull());
    QCOMPARE(ReplyDataSet, before);
    // The reset does not release the result, so the test does it here.
    ReplyDataSet.reset();
}

void TestRequestBuffers::guardClearsOnException()
{
    try {
        // The guard's destructor clears the buffers while the exception unwinds the block, so they
        // are already empty when the handler is entered. It has to be created before the work it
        // covers.
        RequestBuffersReset reset;
        InsertSqlList << "part of one bill";
        RequestArrays[2] = {"x"};
        throw std::runtime_error("save failed");
    } catch (const std::runtime_error&) {
    }
    QVERIFY(InsertSqlList.isEmpty());
    QVERIFY(RequestArrays[2].isNull());
}

void TestRequestBuffers::replyElements()
{
    const connection::JsonArray reply{"", " 12 ", "abc", "-3"};
    QCOMPARE(reply[0], QString());
    QCOMPARE(reply.toInt(1), 12);
    QCOMPARE(reply.toInt(3), -3);
    QCOMPARE(reply[7], QString()); // an element the reply lacks reads empty
    // Conversion trims blanks, as " 12 " gives 12, but throws on letters, on an empty element and
    // on a missing one, since index 7 reads as empty text.
    QVERIFY_THROWS_EXCEPTION(connection::ConvertError, reply.toInt(2));
    QVERIFY_THROWS_EXCEPTION(connection::ConvertError, reply.toInt(0));
    QVERIFY_THROWS_EXCEPTION(connection::ConvertError, reply.toInt(7));
    QVERIFY(connection::JsonArray().isNull());
    QVERIFY(connection::JsonArray().toJson().isNull());
    // Null and empty are different states: a default-constructed array is null and turns into a
    // null JSON value, while empty() is an array without elements.
    QVERIFY(!connection::JsonArray::empty().isNull());
}

void TestRequestBuffers::numbersIgnoreTheLocale_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("value");
    QTest::newRow("point") << "12.50" << true << 12.5;
    QTest::newRow("blanks around") << " 8 " << true << 8.0;
    QTest::newRow("sign") << "+3" << true << 3.0;
    QTest::newRow("exponent") << "1e3" << true << 1000.0;
    // Both this and the grouped form below are valid German numbers, 12.5 and 1234.5, so a parser
    // following the default locale would accept them.
    QTest::newRow("comma as decimal separator refused") << "12,50" << false << 0.0;
    QTest::newRow("grouping refused") << "1.234,5" << false << 0.0;
    QTest::newRow("letters refused") << "12a" << false << 0.0;
    QTest::newRow("empty refused") << "" << false << 0.0;
}

void TestRequestBuffers::numbersIgnoreTheLocale()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(double, value);
    // A German desktop writes 12,5; the wire never sees its separator.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    double parsed = 0;
    QCOMPARE(ParseRequestNumber(typed, parsed), accepted);
    // For refused text the value column is only a filler and is not compared.
    if (accepted)
        QCOMPARE(parsed, value);
    QLocale::setDefault(QLocale::c());
}

void TestRequestBuffers::canonicalNumberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("trailing zero dropped") << 12.50 << "12.5";
    QTest::newRow("whole") << 35.0 << "35";
    QTest::newRow("negative") << -0.25 << "-0.25";
    // The sum is stored as 0.30000000000000004; rounded to fifteen significant digits it becomes
    // 0.3, which hides the binary remainder.
    QTest::newRow("fifteen digits") << 0.1 + 0.2 << "0.3";
}

void TestRequestBuffers::canonicalNumberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    // Under this locale a localized conversion would write 12,5 instead of 12.5.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(RequestNumberText(value), text);
    QLocale::setDefault(QLocale::c());
}

QTEST_GUILESS_MAIN(TestRequestBuffers)
#include "tst_request_buffers.moc"
