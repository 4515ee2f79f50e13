// DeltaToSqlLists: the insert, update and delete parts that a data set's
// pending changes become, value by value and part by part.
#include "client/connection/request_buffers.h"
#include "client/system/delta_sql.h"
#include "platform/dataset/dataset.h"

#include <QtTest>
#include <functional>

using dataset::DataSet;
using protocol::FieldType;

namespace {

// Month, day, hour, minute and second are all single digits or mixed widths, so the expected text
// 2016-03-05 14:07:09 also checks the zero padding.
const QDateTime kStamp(QDate(2016, 3, 5), QTime(14, 7, 9));

// Row 0 has id 7 and row 1 has id 9. The cases rely on these loaded values: stamp is null and done
// is true only in row 1, so setting kStamp or false there is a real change, while row 0 serves for
// setting done to true.
DataSet sample()
{
    protocol::DataSetPayload p;
    p.fields = {{"id", FieldType::Integer},     {"name", FieldType::Text}, {"amount", FieldType::Decimal},
                {"stamp", FieldType::DateTime}, {"done", FieldType::Flag}, {"by_state", FieldType::Text}};
    p.rows = {{qint64(7), QString("a"), 1.5, kStamp, false, QString("x")},
              {qint64(9), QString("b"), 2.0, QVariant(), true, QString("y")}};
    return DataSet(p);
}

// The row is counted from the first row, not from the current one: the case that changes row 1,
// then row 0, expects the second change on id 7. Each call is a complete edit and post.
void change(DataSet& d, int row, const char* field, const QVariant& value)
{
    d.MoveBy(row);
    d.Edit();
    d.FieldByName(QLatin1String(field)).SetValue(value);
    d.Post();
}

// The lists hold several strings per row, the counts hold rows. An updated row gives four strings,
// such as name='n7', id=7, id=0, id=7; an inserted row gives five and a deleted row one.
struct Expected
{
    QStringList inserts, updates, deletes;
    int insertCount = 0, updateCount = 0, deleteCount = 0;
};

using Action = std::function<void(DataSet&)>;

} // namespace

// QTest carries column values in QVariant, so addColumn and QFETCH need both types declared as
// metatypes. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Expected)

class TestDeltaSql : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs this before every data row as well as every test function. The lists are shared
    // and DeltaToSqlLists appends to them, so leftovers from one row would break the exact
    // comparisons of the next.
    void init() { ResetRequestBuffers(); }
    void cleanup() { ResetRequestBuffers(); }

    void parts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Action>("action");
        QTest::addColumn<Expected>("expected");

        QTest::newRow("no change appends nothing") << "id" << Action([](DataSet&) {}) << Expected{};
        QTest::newRow("changed text keeps only the changed field, quote doubled")
            << "id" << Action([](DataSet& d) { change(d, 0, "name", QString("O'Brien")); })
            << Expected{{}, {"name='O''Brien'", "id=7", "id=0", "id=7"}, {}, 0, 1, 0};
        QTest::newRow("flag true is 1, unquoted")
            << "id" << Action([](DataSet& d) { change(d, 0, "done", true); })
            << Expected{{}, {"done=1", "id=7", "id=0", "id=7"}, {}, 0, 1, 0};
        QTest::newRow("flag false is 0") << "id" << Action([](DataSet& d) { change(d, 1, "done", false); })
                                         << Expected{{}, {"done=0", "id=9", "id=0", "id=9"}, {}, 0, 1, 0};
        QTest::newRow("date-time with seconds")
            << "id" << Action([](DataSet& d) { change(d, 1, "stamp", kStamp); })
            << Expected{{}, {"stamp='2016-03-05 14:07:09'", "id=9", "id=0", "id=9"}, {}, 0, 1, 0};
        QTest::newRow("date alone at midnight") << "id" << Action([](DataSet& d) {
            change(d, 0, "stamp", QDateTime(QDate(2016, 3, 5), QTime(0, 0)));
        }) << Expected{{}, {"stamp='2016-03-05 00:00:00'", "id=7", "id=0", "id=7"}, {}, 0, 1, 0};
        QTest::newRow("decimal in plain notation")
            << "id" << Action([](DataSet& d) { change(d, 0, "amount", 12.50); })
            << Expected{{}, {"amount=12.5", "id=7", "id=0", "id=7"}, {}, 0, 1, 0};
        QTest::newRow("a value cleared to null is written as NULL")
            << "id" << Action([](DataSet& d) { change(d, 0, "amount", QVariant()); })
            << Expected{{}, {"amount=NULL", "id=7", "id=0", "id=7"}, {}, 0, 1, 0};
        QTest::newRow("a change of a by_ field alone sends no row")
            << "id" << Action([](DataSet& d) { change(d, 0, "by_state", QString("z")); }) << Expected{};
        // The fields are set as by_state, done, name, yet the result is name then done: the order
        // comes from the field list in sample, not from the edits.
        QTest::newRow("two fields of one row in field order, by_ left out") << "id" << Action([](DataSet& d) {
            d.MoveBy(1);
            d.Edit();
            d.FieldByName("by_state").SetValue(QString("q"));
            d.FieldByName("done").SetValue(false);
            d.FieldByName("name").SetValue(QString("c"));
            d.Post();
        }) << Expected{{}, {"name='c',done=0", "id=9", "id=0", "id=9"}, {}, 0, 1, 0};
        // Row 1 is changed twice but keeps its first place, and both changes merge into one group
        // of four strings. That gives eight strings and a count of 2.
        QTest::newRow("rows in the order they were first changed") << "id" << Action([](DataSet& d) {
            change(d, 1, "name", QString("n9"));
            change(d, 0, "name", QString("n7"));
            change(d, 1, "done", false);
        }) << Expected{{}, {"name='n9',done=0", "id=9", "id=0", "id=9", "name='n7'", "id=7", "id=0", "id=7"},
                       {}, 0,
                       2,  0};
        // The key is left out although it is set to 0, and stamp is left out because it was never
        // set.
        QTest::newRow("inserted row: no key, no nulls, no by_ fields") << "id" << Action([](DataSet& d) {
            d.Append();
            d.FieldByName("id").SetValue(qint64(0));
            d.FieldByName("name").SetValue(QString("new"));
            d.FieldByName("amount").SetValue(3.0);
            d.FieldByName("done").SetValue(true);
            d.FieldByName("by_state").SetValue(QString("s"));
            d.Post();
        }) << Expected{{"name,amount,done", "'new',3,1", "id=0", "", "id"}, {}, {}, 1, 0, 0};
        QTest::newRow("deleted row by its loaded key") << "id" << Action([](DataSet& d) {
            d.MoveBy(1);
            d.Delete();
        }) << Expected{{}, {}, {"id=9"}, 0, 0, 1};
        QTest::newRow("a changed row that is then deleted is only deleted") << "id" << Action([](DataSet& d) {
            change(d, 0, "name", QString("gone"));
            d.MoveBy(0);
            d.Delete();
        }) << Expected{{}, {}, {"id=7"}, 0, 0, 1};
        // Two posts take name from a to b and back to a. The result depends on the difference from
        // the loaded value, not on whether the row was edited.
        QTest::newRow("a change undone before the save sends nothing") << "id" << Action([](DataSet& d) {
            change(d, 0, "name", QString("b"));
            change(d, 0, "name", QString("a"));
        }) << Expected{};
    }

    void parts()
    {
        QFETCH(QString, key);
        QFETCH(Action, action);
        QFETCH(Expected, expected);
        DataSet d = sample();
        action(d);
        // The counts start at a value no case expects, so a call that leaves one unwritten, or
        // adds to it, fails even where 0 is expected.
        InsertSqlCount = UpdateSqlCount = DeleteSqlCount = 99;
        DeltaToSqlLists(d, key);
        QCOMPARE(InsertSqlList, expected.inserts);
        QCOMPARE(UpdateSqlList, expected.updates);
        QCOMPARE(DeleteSqlList, expected.deletes);
        QCOMPARE(InsertSqlCount, expected.insertCount);
        QCOMPARE(UpdateSqlCount, expected.updateCount);
        QCOMPARE(DeleteSqlCount, expected.deleteCount);
    }

    // The first call leaves 2 rows of 4 strings, and those 8 are still there after the second
    // call. The counts are overwritten instead, so the update count falls from 2 to 0.
    void twoCallsAppendAndCountTheSecondOnly()
    {
        DataSet first = sample();
        change(first, 0, "name", QString("x"));
        change(first, 1, "name", QString("y"));
        DataSet second = sample();
        second.MoveBy(0);
        second.Delete();
        DeltaToSqlLists(first, "id");
        QCOMPARE(UpdateSqlCount, 2);
        DeltaToSqlLists(second, "id");
        QCOMPARE(UpdateSqlList.size(), 8);
        QCOMPARE(DeleteSqlList, QStringList{"id=7"});
        QCOMPARE(UpdateSqlCount, 0);
        QCOMPARE(DeleteSqlCount, 1);
    }

    void reservedServiceLineFields_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("expected");
        // The same value 0 is written as null or as 0 depending only on the key name passed in.
        QTest::newRow("service line, 0 is null") << "servicedetailid" << qint64(0) << "providerid=null";
        QTest::newRow("service line, 7 stays") << "servicedetailid" << qint64(7) << "providerid=7";
        QTest::newRow("other key, 0 stays") << "accountsetid" << qint64(0) << "providerid=0";
    }

    void reservedServiceLineFields()
    {
        QFETCH(QString, key);
        QFETCH(qint64, value);
        QFETCH(QString, expected);
        protocol::DataSetPayload p;
        p.fields = {{key, FieldType::Integer}, {"providerid", FieldType::Integer}};
        // The loaded value must differ from the new one, or there would be no pending change and
        // no update. For 0 the row starts at 1, for 7 it starts at 0.
        p.rows = {{qint64(5), qint64(value == 0 ? 1 : 0)}};
        DataSet d(p);
        change(d, 0, "providerid", value);
        DeltaToSqlLists(d, key);
        // value(0) returns an empty string when the list is empty, so a missing update shows as a
        // failed comparison rather than an out-of-range access.
        QCOMPARE(UpdateSqlList.value(0), expected);
    }

    void missingKeyColumnRaises()
    {
        DataSet d = sample();
        change(d, 0, "name", QString("x"));
        QVERIFY_THROWS_EXCEPTION(dataset::DataSetError, DeltaToSqlLists(d, "nosuchkey"));
    }
};

// The guiless main creates a QCoreApplication, so the test needs no display. The moc include after
// it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDeltaSql)
#include "tst_delta_sql.moc"
