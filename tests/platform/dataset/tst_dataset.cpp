/*
 * Exercises an in-memory table with a cursor, typed field conversions, edit states and a change
 * log, mostly against one three-row fixture. Qt Test runs the private slots; a slot with a
 * matching _data function runs once for each row that function adds. The tests build their own
 * data sets, so an edit in one can't reach another. Writes follow the order Edit or Append, set
 * the fields, Post; the change log is read after a Post or Delete. The last test gets the same
 * rows through a provider, which must be set, named and prepared before Open succeeds.
 */
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/dataset.h"

#include <QtTest>

using dataset::ChangeRecord;
using dataset::DataSet;
using dataset::DataSetError;
using protocol::DataSetPayload;
using protocol::Field;
using protocol::FieldType;

namespace {

// Three rooms as the server answers "select adrid,name,acreage,useflag,indate from aa_adr".
DataSetPayload rooms()
{
    // The values serve the conversion tests: the first row has a fraction, a true flag and a
    // midnight date, the second a whole decimal, a false flag and a time with seconds, the third
    // has nulls in its last three columns. The expected texts and numbers below depend on them.
    DataSetPayload p;
    p.fields = {{"adrid", FieldType::Integer},
                {"name", FieldType::Text},
                {"acreage", FieldType::Decimal},
                {"useflag", FieldType::Flag},
                {"indate", FieldType::DateTime}};
    // Cells stand in the order of p.fields. The change log tests use these positions, so
    // original.at(2) is the acreage and at(0) the key.
    p.rows = {
        {qint64(1), QString("A栋101"), 35.5, true, QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {qint64(2), QString("A栋102"), 40.0, false, QDateTime(QDate(2024, 5, 2), QTime(8, 3, 5))},
        {qint64(3), QString("A栋103"), QVariant(), QVariant(), QVariant()},
    };
    return p;
}

// Moves the cursor: the caller's position is lost and the set stands at Eof afterwards, which
// cursorWalk checks. An empty set gives an empty list, because Eof already holds after First.
QStringList names(DataSet& ds)
{
    QStringList out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out << ds.FieldByName("name").AsString();
    return out;
}

// Plays the remote side for ClientDataSet. It answers to one provider name and throws DataSetError
// for another name or while prepared is false, so one test can drive both the failing and the
// successful Open.
class ListProvider : public dataset::DataProvider
{
public:
    DataSetPayload rows;
    bool prepared = false;
    DataSetPayload providerRows(const QString& providerName) override
    {
        if (providerName != QLatin1String("MyDSP") || !prepared)
            throw DataSetError(QStringLiteral("没有准备数据"));
        return rows;
    }
};

} // namespace

class TestDataSet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void asString_data();
    void asString();
    void asInteger_data();
    void asInteger();
    void conversionFailures_data();
    void conversionFailures();
    void asFloatAndDateTime();
    void cursorWalk();
    void emptySetEndsAtOnce();
    void unknownFieldRaises();
    void writesNeedEditState();
    void typedWritesAreStrict_data();
    void typedWritesAreStrict();
    void changeLogEdit();
    void changeLogEditBackToOriginal();
    void changeLogInsertAndDelete();
    void changeLogEditThenDelete();
    void mergeAndCancel();
    void deleteLoopEnds();
    void clientDataSetOpensPreparedRows();
};

void TestDataSet::asString_data()
{
    // Zero-based distance from the first record, handed to MoveBy; 2 reaches the row with the
    // nulls.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << 0 << "adrid"
                             << "1";
    QTest::newRow("text") << 0 << "name"
                          << "A栋101";
    QTest::newRow("decimal in general format") << 0 << "acreage"
                                               << "35.5";
    QTest::newRow("whole decimal without point") << 1 << "acreage"
                                                 << "40";
    QTest::newRow("flag true shows -1") << 0 << "useflag"
                                        << "-1";
    QTest::newRow("flag false shows 0") << 1 << "useflag"
                                        << "0";
    // A midnight time is left out of the text, while 08:03:05 in the next case is shown in full.
    QTest::newRow("date at midnight without time") << 0 << "indate"
                                                   << "2024-05-01";
    QTest::newRow("date with time") << 1 << "indate"
                                    << "2024-05-02 08:03:05";
    // Nulls of three column types read as empty text, not as 0 or some fixed date.
    QTest::newRow("null decimal reads empty") << 2 << "acreage"
                                              << "";
    QTest::newRow("null flag reads empty") << 2 << "useflag"
                                           << "";
    QTest::newRow("null date reads empty") << 2 << "indate"
                                           << "";
    // Lookup by name ignores case, so NAME finds the column declared as name.
    QTest::newRow("field name in other case") << 0 << "NAME"
                                              << "A栋101";
}

void TestDataSet::asString()
{
    QFETCH(int, row);
    QFETCH(QString, field);
    QFETCH(QString, text);
    DataSet ds(rooms());
    // A new set already stands on its first row, so MoveBy(0) stays there and must still report
    // success.
    QVERIFY(ds.MoveBy(row));
    QCOMPARE(ds.FieldByName(field).AsString(), text);
}

void TestDataSet::asInteger_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("value");
    QTest::newRow("integer") << 1 << "adrid" << 2;
    QTest::newRow("flag true reads -1") << 0 << "useflag" << -1;
    QTest::newRow("flag false reads 0") << 1 << "useflag" << 0;
    // 35.5 lies halfway between 35 and 36 and gives 36; cutting off the fraction would give 35.
    QTest::newRow("decimal rounds half away from zero") << 0 << "acreage" << 36;
    // A null is no conversion failure: it reads 0, whereas empty text throws in
    // conversionFailures.
    QTest::newRow("null decimal reads 0") << 2 << "acreage" << 0;
    QTest::newRow("null flag reads 0") << 2 << "useflag" << 0;
}

void TestDataSet::asInteger()
{
    QFETCH(int, row);
    QFETCH(QString, field);
    QFETCH(int, value);
    DataSet ds(rooms());
    QVERIFY(ds.MoveBy(row));
    QCOMPARE(ds.FieldByName(field).AsInteger(), value);
}

// Text that can't be read as the wanted number must raise DataSetError. Returning 0 would make it
// look like a null or a real zero.
void TestDataSet::conversionFailures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asInteger"); // else AsFloat
    QTest::newRow("letters are no integer") << "abc" << true;
    QTest::newRow("a decimal is no integer") << "12.5" << true;
    QTest::newRow("empty text is no integer") << "" << true;
    // The comma is refused both as decimal sign and as thousands separator, so "12,50" can become
    // neither 12.5 nor 1250.
    QTest::newRow("decimal comma is no number") << "12,50" << false;
    QTest::newRow("grouped thousands are no number") << "1,234.5" << false;
}

void TestDataSet::conversionFailures()
{
    QFETCH(QString, text);
    QFETCH(bool, asInteger);
    // One text cell, so that the conversion starts from a string and not from a value already
    // typed.
    DataSetPayload p;
    p.fields = {{"v", FieldType::Text}};
    p.rows = {{text}};
    DataSet ds(p);
    if (asInteger)
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.FieldByName("v").AsInteger());
    else
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.FieldByName("v").AsFloat());
}

void TestDataSet::asFloatAndDateTime()
{
    DataSetPayload p;
    p.fields = {{"t", FieldType::Text}, {"d", FieldType::DateTime}, {"n", FieldType::Decimal}};
    // Blanks around the number are ignored, so " 12.50 " reads 12.5. The value 2.675 has three
    // decimals, so rounding to two places on the way would fail the comparison.
    p.rows = {{QString(" 12.50 "), QVariant(), 2.675}};
    DataSet ds(p);
    QCOMPARE(ds.FieldByName("t").AsFloat(), 12.5);
    QCOMPARE(ds.FieldByName("n").AsFloat(), 2.675);
    // A null date comes back as an invalid QDateTime without an exception; callers have to test
    // isValid or IsNull.
    QVERIFY(!ds.FieldByName("d").AsDateTime().isValid());
    QVERIFY(ds.FieldByName("d").IsNull());

    DataSetPayload q;
    q.fields = {{"t", FieldType::Text}};
    q.rows = {{QString("2024-05-01")}};
    DataSet dq(q);
    // Text with a date alone is read as midnight of that day.
    QCOMPARE(dq.FieldByName("t").AsDateTime(), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
}

void TestDataSet::cursorWalk()
{
    DataSet ds(rooms());
    QCOMPARE(ds.RecordCount(), 3);
    QVERIFY(!ds.IsEmpty());
    // Bof holds as soon as the set is loaded, before the cursor has moved, and can do so while a
    // record is current.
    QVERIFY(ds.Bof());
    QVERIFY(!ds.Eof());
    QCOMPARE(names(ds), (QStringList{"A栋101", "A栋102", "A栋103"}));
    QVERIFY(ds.Eof());
    // names() left the cursor past the end, so Last is what puts it back on a record. RecNo counts
    // from 1, which makes the last of three rows 3.
    ds.Last();
    QCOMPARE(ds.RecNo(), 3);
    ds.Prior();
    QCOMPARE(ds.FieldByName("adrid").AsInteger(), 2);
    ds.Close();
    QVERIFY(!ds.Active());
    // A closed set answers Eof and IsEmpty with true and doesn't throw, so a loop over it ends at
    // once.
    QVERIFY(ds.Eof());
    QVERIFY(ds.IsEmpty());
}

void TestDataSet::emptySetEndsAtOnce()
{
    DataSetPayload p = rooms();
    // Only the rows go; the columns stay, so FieldByName still finds "name" below and reads empty
    // text although there is no current record.
    p.rows.clear();
    DataSet ds(p);
    QVERIFY(ds.IsEmpty());
    QVERIFY(ds.Eof());
    QCOMPARE(ds.FieldByName("name").AsString(), QString());
    QCOMPARE(names(ds), QStringList());
}

void TestDataSet::unknownFieldRaises()
{
    DataSet ds(rooms());
    QVERIFY(!ds.HasField("nosuch"));
    // Caught by hand because the message matters too: it must contain the name that was looked up.
    try {
        ds.FieldByName("nosuch");
        QFAIL("no exception");
    } catch (const DataSetError& e) {
        QVERIFY2(e.message().contains("nosuch"), qPrintable(e.message()));
    }
}

void TestDataSet::writesNeedEditState()
{
    DataSet ds(rooms());
    // The set is open and stands on a record, but without Edit or Append a field write is refused.
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds.FieldByName("name").SetAsString("x"));
    // Default constructed and never given columns, so it isn't active and can't take a new record.
    DataSet closed;
    QVERIFY_THROWS_EXCEPTION(DataSetError, closed.Append());
}

void TestDataSet::typedWritesAreStrict_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    // The text read back after Post. Refused cases leave it empty, since the test returns before
    // comparing.
    QTest::addColumn<QString>("shown");
    // Text is parsed into the column's type, so it comes back in the normal form of that type:
    // "12.50" as 12.5 and " 8 " as 8.
    QTest::newRow("decimal with point") << "acreage"
                                        << "12.50" << true << "12.5";
    QTest::newRow("decimal with comma refused") << "acreage"
                                                << "12,50" << false << "";
    QTest::newRow("integer text") << "adrid"
                                  << " 8 " << true << "8";
    QTest::newRow("integer with letters refused") << "adrid"
                                                  << "8a" << false << "";
    QTest::newRow("flag written -1") << "useflag"
                                     << "-1" << true << "-1";
    // Both 1 and -1 are stored as true, and true is shown as -1.
    QTest::newRow("flag written 1") << "useflag"
                                    << "1" << true << "-1";
    QTest::newRow("flag written 0") << "useflag"
                                    << "0" << true << "0";
    QTest::newRow("date text") << "indate"
                               << "2024-06-30" << true << "2024-06-30";
    QTest::newRow("bad date refused") << "indate"
                                      << "2024-13-40" << false << "";
}

void TestDataSet::typedWritesAreStrict()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, shown);
    DataSet ds(rooms());
    ds.Edit();
    if (!accepted) {
        // The refusal comes from SetAsString itself, so the caller learns of it before Post.
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.FieldByName(field).SetAsString(text));
        return;
    }
    ds.FieldByName(field).SetAsString(text);
    ds.Post();
    QCOMPARE(ds.FieldByName(field).AsString(), shown);
}

void TestDataSet::changeLogEdit()
{
    DataSet ds(rooms());
    // Works on the second row, so a log that recorded the first row would fail the key check for 2
    // below.
    ds.Next();
    ds.Edit();
    ds.FieldByName("acreage").SetValue(42.5);
    ds.FieldByName("name").SetAsString("A栋102"); // same value: not a change
    ds.Post();
    QCOMPARE(ds.ChangeCount(), 1);
    const ChangeRecord& rec = ds.changeLog().at(0);
    QCOMPARE(rec.kind, ChangeRecord::Kind::Modified);
    QCOMPARE(rec.original.at(0).toLongLong(), 2);
    QCOMPARE(rec.original.at(2).toDouble(), 40.0);
    QCOMPARE(rec.current.at(2).toDouble(), 42.5);
    // One entry for each column in field order. Only index 2 is set: the acreage went from 40.0 to
    // 42.5, and the name was written with the value it had.
    QCOMPARE(rec.changed, (QVector<bool>{false, false, true, false, false}));

    // A second edit of the same row stays one record against the loaded values.
    ds.Edit();
    ds.FieldByName("useflag").SetValue(true);
    ds.Post();
    QCOMPARE(ds.ChangeCount(), 1);
    // The acreage stays marked although this edit touched only the flag, because changes are
    // measured from the loaded row and not from the previous Post.
    QCOMPARE(ds.changeLog().at(0).changed, (QVector<bool>{false, false, true, true, false}));
}

void TestDataSet::changeLogEditBackToOriginal()
{
    DataSet ds(rooms());
    ds.Edit();
    ds.FieldByName("name").SetAsString("改名");
    ds.Post();
    QCOMPARE(ds.ChangeCount(), 1);
    ds.Edit();
    ds.FieldByName("name").SetAsString("A栋101");
    ds.Post();
    // Once the row equals its loaded values again, its record is dropped from the log, so nothing
    // is left to send for it.
    QCOMPARE(ds.ChangeCount(), 0);
}

void TestDataSet::changeLogInsertAndDelete()
{
    DataSet ds(rooms());
    ds.Append();
    ds.FieldByName("name").SetAsString("B栋201");
    ds.FieldByName("acreage").SetAsString("20");
    ds.Post();
    QCOMPARE(ds.RecordCount(), 4);
    QCOMPARE(ds.ChangeCount(), 1);
    QCOMPARE(ds.changeLog().at(0).kind, ChangeRecord::Kind::Inserted);
    // An inserted row has no loaded state, hence the empty original. Columns that were never set,
    // such as adrid at index 0, are null in current.
    QVERIFY(ds.changeLog().at(0).original.isEmpty());
    QCOMPARE(ds.changeLog().at(0).current.at(1).toString(), QString("B栋201"));
    QVERIFY(ds.changeLog().at(0).current.at(0).isNull());

    // Editing the new row keeps it an insert; deleting it leaves no trace.
    ds.Edit();
    ds.FieldByName("acreage").SetValue(21.0);
    ds.Post();
    QCOMPARE(ds.changeLog().at(0).kind, ChangeRecord::Kind::Inserted);
    QCOMPARE(ds.changeLog().at(0).current.at(2).toDouble(), 21.0);
    // The cursor has stayed on the appended row since Post, so Edit and Delete reach it without a
    // move. The count goes from 4 back to 3.
    ds.Delete();
    QCOMPARE(ds.ChangeCount(), 0);
    QCOMPARE(ds.RecordCount(), 3);
}

void TestDataSet::changeLogEditThenDelete()
{
    DataSet ds(rooms());
    ds.Edit();
    ds.FieldByName("name").SetAsString("改名");
    ds.Post();
    // The delete turns the earlier Modified record into a Deleted one; the two don't stand side by
    // side.
    ds.Delete();
    QCOMPARE(ds.ChangeCount(), 1);
    const ChangeRecord& rec = ds.changeLog().at(0);
    QCOMPARE(rec.kind, ChangeRecord::Kind::Deleted);
    QCOMPARE(rec.original.at(1).toString(), QString("A栋101")); // the key and values as loaded
    QCOMPARE(rec.original.at(0).toLongLong(), 1);
    QCOMPARE(ds.FieldByName("adrid").AsInteger(), 2); // the cursor moved to the next row
}

void TestDataSet::mergeAndCancel()
{
    DataSet ds(rooms());
    ds.Edit();
    ds.FieldByName("name").SetAsString("改名");
    ds.Post();
    // Post leaves the cursor on the edited first row, so Next reaches the second, and the three
    // changes fall on three different rows.
    ds.Next();
    ds.Delete();
    ds.Append();
    ds.FieldByName("name").SetAsString("新增");
    ds.Post();
    QCOMPARE(ds.ChangeCount(), 3);
    // Takes back all three kinds of change: the old name returns, the deleted row reappears in its
    // old place and the appended row is gone.
    ds.CancelUpdates();
    QCOMPARE(ds.ChangeCount(), 0);
    QCOMPARE(names(ds), (QStringList{"A栋101", "A栋102", "A栋103"}));

    ds.First();
    ds.Edit();
    ds.FieldByName("name").SetAsString("改名");
    ds.Post();
    // Makes the present values the new base. The CancelUpdates after it has nothing to take back,
    // so the new name stays.
    ds.MergeChangeLog();
    QCOMPARE(ds.ChangeCount(), 0);
    ds.CancelUpdates();
    QCOMPARE(names(ds).first(), QString("改名"));
}

void TestDataSet::deleteLoopEnds()
{
    DataSet ds(rooms());
    ds.First();
    // Stops the loop after ten rounds if Eof is never reached, so that the test fails in the
    // comparison and doesn't hang.
    int guard = 0;
    while (!ds.Eof() && guard++ < 10) {
        // Delete already brings the following row under the cursor, so Next belongs in the other
        // branch alone; calling it after a Delete would skip a row. Here 1 is deleted, 2 is
        // stepped over and 3 is deleted.
        if (ds.FieldByName("adrid").AsInteger() != 2)
            ds.Delete();
        else
            ds.Next();
    }
    QCOMPARE(names(ds), QStringList{"A栋102"});
    QCOMPARE(ds.ChangeCount(), 2);
}

void TestDataSet::clientDataSetOpensPreparedRows()
{
    // Declared before cds, which receives its address, so it is destroyed after cds.
    ListProvider provider;
    dataset::ClientDataSet cds(QStringLiteral("CltPrint1"));
    QVERIFY_THROWS_EXCEPTION(DataSetError, cds.Open()); // no remote server yet
    cds.setRemoteServer(&provider);
    cds.setProviderName(QStringLiteral("MyDSP"));
    // The name matches now, so it is the prepared flag that makes the provider throw, and its
    // DataSetError comes out through Open.
    QVERIFY_THROWS_EXCEPTION(DataSetError, cds.Open()); // nothing prepared
    provider.rows = rooms();
    provider.prepared = true;
    // The same object opens after two failed attempts and stands on the first row.
    cds.Open();
    QCOMPARE(cds.RecordCount(), 3);
    QCOMPARE(cds.FieldByName("name").AsString(), QString("A栋101"));
    cds.Close();
    QVERIFY(cds.IsEmpty());
}

// Runs with a core application, so no display is needed. The moc file is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
