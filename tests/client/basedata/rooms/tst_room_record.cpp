// The room record without its dialog: the save checks, the change test
// (numbers compared as the numbers they stand for) and the texts of the
// insert and update requests.
#include "client/basedata/rooms/room_record.h"
#include "platform/dataset/dataset.h"

#include <QtTest>

using namespace rooms;

namespace {

// A new room's fields as the dialog shows them: numbers "0", rates "1".
RoomFields blankRoom()
{
    RoomFields f;
    // Text and number columns share one map, and both loops run over the module's own column
    // lists, so each column of those lists has an entry.
    for (const QString& t : RoomTextColumns())
        f.texts.insert(t, QString());
    for (const QString& n : RoomNumberColumns())
        f.texts.insert(n, IsRateColumn(n) ? QStringLiteral("1") : QStringLiteral("0"));
    return f;
}

// A stored room: code A01, address 一号楼, area 35.5, rent 1200, not rented.
RoomLoaded storedRoom()
{
    // Starts from the values of a new room, so columns not set here keep those defaults, which
    // fieldsOf() relies on.
    RoomLoaded l = NewRoomLoaded();
    l.texts[QStringLiteral("tablecode")] = QStringLiteral("A01");
    l.texts[QStringLiteral("name")] = QStringLiteral("一号楼");
    l.numbers[QStringLiteral("acreage")] = 35.5;
    l.numbers[QStringLiteral("fz_amt")] = 1200;
    l.numbers[QStringLiteral("d_price")] = 0.1 + 0.2; // as a double read back may hold it
    return l;
}

// Gives the dialog fields that match a loaded room, so that a test can then alter a single one.
// Only texts and the rented flag are copied from the argument. The three numbers are written out
// as storedRoom() sets them and the rest are the blank room's defaults, so a room with other
// numbers would come out as already changed.
RoomFields fieldsOf(const RoomLoaded& l)
{
    RoomFields f = blankRoom();
    for (auto it = l.texts.constBegin(); it != l.texts.constEnd(); ++it)
        f.texts[it.key()] = it.value();
    f.texts[QStringLiteral("acreage")] = QStringLiteral("35.5");
    f.texts[QStringLiteral("fz_amt")] = QStringLiteral("1200");
    f.texts[QStringLiteral("d_price")] = QStringLiteral("0.3");
    f.rented = l.useflag != 0;
    return f;
}

} // namespace

// The functions under test work on plain values, so the tests need neither a server nor an
// application object.
class TestRoomRecord : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row replaces one field of a valid room. Mode 0 is adding and 1 is changing. An empty
    // message means the save may go on, and focus names the column the dialog should return to.
    void saveChecks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");

        QTest::newRow("a blank code is numbered when adding") << 0 << "tablecode"
                                                              << " "
                                                              << ""
                                                              << "";
        // Blanks and tabs count as an empty code. When changing, the code is required; when
        // adding, the same input passes because the server will number the room.
        QTest::newRow("a blank code is refused when changing") << 1 << "tablecode"
                                                               << " \t"
                                                               << "编号不能为空！"
                                                               << "tablecode";
        QTest::newRow("an empty address is refused") << 0 << "name"
                                                     << ""
                                                     << "地址不能为空！"
                                                     << "name";
        // Unlike the code, the address is not trimmed before the check: two blanks are not empty,
        // so they pass.
        QTest::newRow("an address of blanks passes") << 0 << "name"
                                                     << "  "
                                                     << ""
                                                     << "";
        // The text has to be a number as a whole; the leading 12 is not enough. The focus goes to
        // tablecode, not to the column that holds the bad text.
        QTest::newRow("a number field holding no number fails the save") << 0 << "fz_amt"
                                                                         << "12a"
                                                                         << "保存失败！"
                                                                         << "tablecode";
        // An empty box is not read as 0 by this check. The case uses a rate column and mode 1, so
        // the rule is seen for both kinds of number column.
        QTest::newRow("an empty number field fails the save too") << 1 << "d_rate2"
                                                                  << ""
                                                                  << "保存失败！"
                                                                  << "tablecode";
        QTest::newRow("a number with blanks around passes") << 1 << "acreage"
                                                            << " 35.5 "
                                                            << ""
                                                            << "";
    }

    void saveChecks()
    {
        QFETCH(int, mode);
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // The starting fields pass the check in both modes, so the replaced column alone decides
        // the result.
        RoomFields f = fieldsOf(storedRoom());
        f.texts[column] = text;
        const RoomSaveCheck check = CheckRoomSave(f, mode);
        QCOMPARE(check.message, message);
        QCOMPARE(check.focusColumn, focus);
    }

    void changes_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        // The two flags are RoomChanged() without and with trimming of the texts. They differ only
        // where a text has blanks around it.
        QTest::addColumn<bool>("changed");        // the question before leaving
        QTest::addColumn<bool>("changedTrimmed"); // the save's test
        QTest::addColumn<QString>("setText");

        // An empty column name tells changes() to leave the fields as they are.
        QTest::newRow("nothing touched") << ""
                                         << "" << false << false << "";
        QTest::newRow("35.50 against a stored 35.5 is no change") << "acreage"
                                                                  << "35.50" << false << false << "";
        // The stored sum is 0.30000000000000004 as a double, so an exact comparison with 0.3 would
        // ask the user about a change nobody made.
        QTest::newRow("0.3 against a stored 0.1+0.2 is no change") << "d_price"
                                                                   << "0.3" << false << false << "";
        QTest::newRow("a different area") << "acreage"
                                          << "36" << true << true << "acreage=36";
        // Text that is no number cannot be compared with the stored 1200, so both tests report a
        // change. CheckRoomSave() answers such text with the failure message, as the "12a" case
        // above shows.
        QTest::newRow("no number counts as changed") << "fz_amt"
                                                     << "x" << true << true << "fz_amt=x";
        // Text values are quoted in the set list and a quote inside them is doubled, while numbers
        // such as acreage=36 stand bare.
        QTest::newRow("only the address") << "name"
                                          << "二号楼's" << true << true << "name='二号楼''s'";
        // The untrimmed test sees " A01 " as different from "A01" and asks before leaving. The
        // save trims first, finds the same code and has nothing to set.
        QTest::newRow("blanks around the code change nothing when saving") << "tablecode"
                                                                           << " A01 " << true << false << "";
        QTest::newRow("a new code") << "tablecode"
                                    << "A02" << true << true << "tablecode='A02'";
    }

    void changes()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(bool, changed);
        QFETCH(bool, changedTrimmed);
        QFETCH(QString, setText);
        const RoomLoaded loaded = storedRoom();
        RoomFields f = fieldsOf(loaded);
        if (!column.isEmpty())
            f.texts[column] = text;
        QCOMPARE(RoomChanged(f, loaded, false), changed);
        QCOMPARE(RoomChanged(f, loaded, true), changedTrimmed);
        QCOMPARE(RoomUpdateSetText(f, loaded), setText);
        // A new code must be checked against the other rooms. With the code unchanged, a condition
        // on it would match the room being saved, so adrid<0 is expected instead.
        QCOMPARE(RoomUpdateDuplicateCheck(f, loaded),
                 column == "tablecode" && text == "A02" ? QString("tablecode='A02'") : QString("adrid<0"));
    }

    void nullNumberRead_data()
    {
        QTest::addColumn<QString>("text"); // typed into 房租费, read NULL
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("setText");
        QTest::newRow("left empty") << "" << false << "";
        QTest::newRow("blanks") << "  " << false << "";
        // The NULL was loaded as 0, so a typed 0 equals it and no update is sent for the column.
        QTest::newRow("0, as the save's check writes an empty box") << "0" << false << "";
        QTest::newRow("a rent typed") << "1300" << true << "fz_amt=1300";
    }

    // A number column read NULL shows an empty field; what was read is no
    // change, and a NULL counts as 0 as the server compares it.
    void nullNumberRead()
    {
        QFETCH(QString, text);
        QFETCH(bool, changed);
        QFETCH(QString, setText);
        protocol::DataSetPayload payload;
        // Values belong to fields by position, so each loop appends to payload.fields and to row
        // together, and the flag is added to both last.
        QVector<QVariant> row;
        for (const QString& t : RoomTextColumns()) {
            payload.fields.append({t, protocol::FieldType::Text});
            row.append(t == QLatin1String("tablecode") ? QStringLiteral("A01") : QString());
        }
        for (const QString& n : RoomNumberColumns()) {
            payload.fields.append({n, protocol::FieldType::Decimal});
            // An invalid QVariant stands for NULL. The other numbers get the defaults that
            // blankRoom() shows, 1 for rates and 0 otherwise, so fz_amt is the only column that
            // can differ.
            row.append(n == QLatin1String("fz_amt") ? QVariant() : QVariant(IsRateColumn(n) ? 1.0 : 0.0));
        }
        payload.fields.append({QStringLiteral("useflag"), protocol::FieldType::Flag});
        row.append(false);
        payload.rows.append(row);
        // The payload is moved into the data set and must not be used after this line.
        dataset::DataSet record(std::move(payload));
        // Puts the data set on its only row before the fields are read.
        record.First();
        const RoomLoaded loaded = RoomLoadedFromRecord(record);
        QCOMPARE(loaded.numbers.value(QStringLiteral("fz_amt")), 0.0);

        RoomFields f = blankRoom();
        // The texts come from the record itself, as the dialog would show them. The fz_amt box is
        // filled afterwards with the text under test.
        for (const QString& t : RoomTextColumns())
            f.texts[t] = record.FieldByName(t).AsString();
        f.texts[QStringLiteral("fz_amt")] = text;
        QCOMPARE(RoomChanged(f, loaded, false), changed);
        QCOMPARE(RoomChanged(f, loaded, true), changed);
        QCOMPARE(RoomUpdateSetText(f, loaded), setText);
        // The read text gives the earlier value of each changed column. With 1300 typed over NULL
        // it is fz_amt=0, the value the NULL was loaded as; with no change it is empty.
        QCOMPARE(RoomUpdateReadText(f, loaded), changed ? QStringLiteral("fz_amt=0") : QString());
    }

    void rentedFlag_data()
    {
        // A rented room is stored as -1 and a free one as 0, so ticking the box has to write -1,
        // not 1.
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("setText");
        QTest::newRow("ticking a free room") << 0 << true << "useflag=-1";
        QTest::newRow("unticking a rented room") << -1 << false << "useflag=0";
        QTest::newRow("a rented room left ticked") << -1 << true << "";
    }

    void rentedFlag()
    {
        QFETCH(int, stored);
        QFETCH(bool, ticked);
        QFETCH(QString, setText);
        RoomLoaded loaded = storedRoom();
        loaded.useflag = stored;
        // The fields are built after useflag is set and then get the tick under test, so the flag
        // is the only possible difference.
        RoomFields f = fieldsOf(loaded);
        f.rented = ticked;
        QCOMPARE(RoomUpdateSetText(f, loaded), setText);
    }

    void insertLists_data()
    {
        QTest::addColumn<QString>("code");
        // Tells where tablecode stands in the field list: first when the user gave a code, last
        // when the server is to number the room.
        QTest::addColumn<bool>("codeFirst");
        QTest::addColumn<QString>("firstValue");
        QTest::addColumn<QString>("duplicate");
        QTest::newRow("blank code: the server numbers it") << "  " << false << "'一号楼'"
                                                           << "tablecode=''";
        // The code is trimmed and its quote doubled, both in the value and in the duplicate
        // condition.
        QTest::newRow("a code with a quote") << " B'1 " << true << "'B''1'"
                                             << "tablecode='B''1'";
    }

    void insertLists()
    {
        QFETCH(QString, code);
        QFETCH(bool, codeFirst);
        QFETCH(QString, firstValue);
        QFETCH(QString, duplicate);
        RoomFields f = fieldsOf(storedRoom());
        f.texts[QStringLiteral("tablecode")] = code;
        const basedata::InsertTexts insert = RoomInsert(f);
        const QStringList fields = insert.fields.split(',');
        // Both cases name 44 columns, as a code left to the server still has its place in the
        // list.
        QCOMPARE(fields.size(), 44);
        QCOMPARE(fields.first() == "tablecode", codeFirst);
        QCOMPARE(fields.last() == "tablecode", !codeFirst);
        const QString& values = insert.values;
        // With no code given, the values begin with the address, because tablecode has no value of
        // its own.
        QVERIFY2(values.startsWith(firstValue), qPrintable(values));
        // 44 values have 43 commas between them. A numbered room sends 43 values, so 42 commas.
        // Counting works because no value in the sample room contains a comma.
        QCOMPARE(values.count(','), codeFirst ? 43 : 42);
        QVERIFY2(values.endsWith(",0,'','',1,1"), qPrintable(values)); // useflag, wifi, remark, rates
        QCOMPARE(insert.duplicate, duplicate);
        QCOMPARE(insert.numbered, !codeFirst);
    }
};

QTEST_APPLESS_MAIN(TestRoomRecord)
#include "tst_room_record.moc"
