/*
 * Holds the hand-written reply writer and byte reader of the wire format to what Qt's own JSON and
 * number conversion give. Most tests build a DataSetPayload or a literal JSON text and read it
 * back by one or both of two paths: Qt's parse followed by decodeDataSet, or decodeDataSetReply
 * working on the bytes. The first path is the reference, so where both run, a result of the second
 * must match it in types and bits. Random inputs come from fixed seeds, so a failure repeats on
 * the next run.
 */
#include "protocol/wire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <limits>

// Qt Test runs the private slots as tests in the order declared. A slot whose name ends in _data
// is not a test itself: it fills the table for the slot it is named after, which then runs once
// per row and takes its columns with QFETCH, so column names and types must agree between the two.
class TestWire : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void generalFormat_data();
    void generalFormat();
    void numbersAsQtWritesAndReadsThem();
    void dateTimes_data();
    void dateTimes();
    void dataSetRoundTrip();
    void dataSetReplyIsJson_data();
    void dataSetReplyIsJson();
    void dataSetRejectsMalformed_data();
    void dataSetRejectsMalformed();
    void replyWrittenRowByRow();
    void replyReadStraightAsParsed_data();
    void replyReadStraightAsParsed();
    void replyCutShortRefused();
    void replyDamagedNeverReadOtherwise();
    void stringArrays();
    void writeCalls_data();
    void writeCalls();
};

namespace {

// What the client made of a reply before it read the bytes itself: Qt's
// parse, then the data set of its "result".
bool decodeParsed(const QByteArray& reply, protocol::DataSetPayload& data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply, &error);
    // An "error" key refuses the reply even when a usable "result" stands beside it. The byte
    // reader is held to the same rule by the "error beside rows" case.
    if (error.error != QJsonParseError::NoError || !doc.isObject() || doc.object().contains("error") ||
        !doc.object().value("result").isObject())
        return false;
    return protocol::decodeDataSet(doc.object().value("result").toObject(), data);
}

// Equal down to the type of every value and the bits of every double.
QString payloadDifference(const protocol::DataSetPayload& a, const protocol::DataSetPayload& b)
{
    // Returns the first difference as text for the failure message, and an empty string when the
    // two are equal. Sizes are compared before contents at each level, so the indexes used below
    // are in range for both payloads.
    if (a.fields.size() != b.fields.size())
        return QStringLiteral("%1 fields against %2").arg(a.fields.size()).arg(b.fields.size());
    for (int i = 0; i < a.fields.size(); ++i)
        if (a.fields[i].name != b.fields[i].name || a.fields[i].type != b.fields[i].type)
            return QStringLiteral("field %1 differs").arg(i);
    if (a.rows.size() != b.rows.size())
        return QStringLiteral("%1 rows against %2").arg(a.rows.size()).arg(b.rows.size());
    for (int r = 0; r < a.rows.size(); ++r) {
        if (a.rows[r].size() != b.rows[r].size())
            return QStringLiteral("row %1 has %2 cells against %3")
                .arg(r)
                .arg(a.rows[r].size())
                .arg(b.rows[r].size());
        for (int c = 0; c < a.rows[r].size(); ++c) {
            const QVariant& x = a.rows[r][c];
            const QVariant& y = b.rows[r][c];
            // The type is compared first because QVariant's == converts between numbers: an
            // integer 7 equals a double 7.0 there, and a reader that picked the wrong type would
            // go unnoticed.
            bool same = x.typeId() == y.typeId() && x.isNull() == y.isNull();
            if (same && x.typeId() == QMetaType::Double) {
                // With == a negative zero equals zero although the sign bit differs, and a NaN
                // equals nothing, itself included. Comparing the bytes settles both.
                const double dx = x.toDouble(), dy = y.toDouble();
                same = std::memcmp(&dx, &dy, sizeof dx) == 0;
            } else if (same) {
                same = x == y;
            }
            if (!same)
                return QStringLiteral("row %1 cell %2: %3 against %4")
                    .arg(r)
                    .arg(c)
                    .arg(QDebug::toString(x), QDebug::toString(y));
        }
    }
    return QString();
}

QVector<protocol::Field> everyFieldType()
{
    // The rows in serverReply and dataSetRoundTrip list their cells in this order, and
    // dataSetRoundTrip expects "name" at index 2, so a field added or moved here means changing
    // those too.
    return {{"adrid", protocol::FieldType::Integer},
            {"acreage", protocol::FieldType::Decimal},
            {"name", protocol::FieldType::Text},
            {"indate", protocol::FieldType::DateTime},
            {"useflag", protocol::FieldType::Flag}};
}

// A reply of every field type as the server writes it.
QByteArray serverReply()
{
    protocol::DataSetPayload in;
    in.fields = everyFieldType();
    // The text holds what a JSON string must escape (quote, backslash, line feed) beside
    // multi-byte characters and one that needs a surrogate pair in UTF-16. The cut and damage
    // tests therefore also break escapes and UTF-8 sequences.
    in.rows.append({qint64(12), 35.5,
                    QStringLiteral("A栋101 \"引号\" \\ \n") + QString::fromUcs4(U"\U0001F600"),
                    QDateTime(QDate(2024, 5, 1), QTime(8, 9, 10)), true});
    // The integer is one past 2^53 in magnitude, which no double can hold: a path through double
    // would give -9007199254740992. The empty string beside the null text of the next row keeps
    // those two apart.
    in.rows.append({qint64(-9007199254740993), -0.007, QString(""),
                    QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), false});
    in.rows.append({QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    return protocol::dataSetReplyJson(in);
}

} // namespace

void TestWire::writeCalls_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<bool>("write");
    // The PR_Print rows differ in their second, third and seventh strings. With all three "0" the
    // call counts as a write, a missing seventh string is taken the same way, and a "1" in any one
    // of the three makes it a read.
    QTest::newRow("a bill's print counted")
        << "PR_Print" << QStringList{"0", "0", "0", "57", "", "1", "0"} << true;
    QTest::newRow("a print without the use counts, as before it")
        << "PR_Print" << QStringList{"0", "0", "0", "57", "", "1"} << true;
    QTest::newRow("a preview's rows")
        << "PR_Print" << QStringList{"0", "0", "0", "57", "", "1", "1"} << false;
    QTest::newRow("the lines of a counted print")
        << "PR_Print" << QStringList{"0", "0", "1", "57", "", "1", "0"} << false;
    QTest::newRow("the designer's columns")
        << "PR_Print" << QStringList{"0", "1", "0", "0", "", "1", "0"} << false;
    QTest::newRow("a row write") << "AA_Delete1" << QStringList{"aa_adr", "adrid=5"} << true;
    QTest::newRow("a read") << "AA_GetDataSet" << QStringList{"aa_adr"} << false;
}

// Only a call that may change stored data is kept until its answer is known.
void TestWire::writeCalls()
{
    QFETCH(QString, method);
    QFETCH(QStringList, request);
    QFETCH(bool, write);
    // A call's arguments are an array of string arrays, so the request is wrapped once more to
    // stand as the first argument.
    QCOMPARE(protocol::isWriteCall(method, QJsonArray{protocol::stringArray(request)}), write);
}

void TestWire::generalFormat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("trailing zero dropped") << 12.50 << "12.5";
    QTest::newRow("integer") << 35.0 << "35";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative") << -0.25 << "-0.25";
    // The sum is really 0.30000000000000004. Rounded to fifteen significant digits the tail
    // vanishes and the trailing zeros are dropped, which leaves 0.3.
    QTest::newRow("fifteen digits") << 0.1 + 0.2 << "0.3";
    QTest::newRow("cents") << 1234.05 << "1234.05";
    QTest::newRow("below one") << -0.007 << "-0.007";
    QTest::newRow("beyond four decimals") << 0.123456789 << "0.123456789";
    QTest::newRow("fifteen whole digits") << 123456789012345.0 << "123456789012345";
    // Fifteen digits cannot show sixteen whole ones, so the form changes to an exponent and the
    // last 6 rounds the 5 before it up to 6. The row above has exponent 14 and still fits in plain
    // form.
    QTest::newRow("sixteen whole digits") << 1234567890123456.0 << "1.23456789012346e+15";
    // The small end changes form too: exponent -4 is still written plainly, as 0.0001, while -5
    // becomes 1e-05.
    QTest::newRow("tiny") << 0.00001 << "1e-05";
}

void TestWire::generalFormat()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(protocol::formatGeneral(value), text);
}

// Amounts are written and read without going through Qt's number
// conversion; whatever the value, the text must be the one Qt writes, and
// reading it must give the double Qt reads.
void TestWire::numbersAsQtWritesAndReadsThem()
{
    QRandomGenerator random(45);
    QList<double> values;
    for (int i = 0; i < 20000; ++i) {
        // k runs from -1000000000 to 1000000000. Divided by a power of ten it gives amounts of up
        // to seven decimals, for example 123456 / 100 = 1234.56; multiplied by 1e6 first it
        // reaches 1e15, where the exponent form begins. The third value of each round spreads over
        // exponents from -8 to 17.
        const qint64 k = qint64(random.bounded(2000000001)) - 1000000000;
        static constexpr double kPowers[] = {1, 10, 100, 1000, 1e4, 1e5, 1e6, 1e7};
        values << k / kPowers[random.bounded(8)] << k * 1e6 / kPowers[random.bounded(8)]
               << (random.generateDouble() - 0.5) * std::pow(10.0, random.bounded(-8, 18));
    }
    // Sums of amounts, which are seldom the double nearest to their cents.
    double sum = 0;
    // Each step adds between -1000.00 and 1000.00. The rounding errors pile up in sum, so later
    // values lie slightly beside the cents they stand for.
    for (int i = 0; i < 20000; ++i)
        values << (sum += (random.bounded(200001) - 100000) / 100.0);
    // These sit on the borders of the plain form. 999999999999999.0 fits in fifteen digits, but
    // 999999999999999.9 rounds up to 1e+15; 0.0001 stays plain while 0.00009 becomes 9e-05.
    values << 999999999999999.0 << 999999999999999.9 << 99999999999999.99 << 1e15 << -1e15 << 0.0001
           << 0.00009 << 0.000099999999999999995 << 0.00010000000000000001 << 4503599627370496.5
           << 0.1 + 0.7
           // Fifteen digits and a half, exactly: Qt rounds away from zero.
           << 123456789012345.5 << -335890487996264.5 << 99999999999999.25 << 1234567890123.125;
    protocol::DataSetPayload in;
    in.fields = {{QStringLiteral("amt"), protocol::FieldType::Decimal}};
    for (double v : values)
        in.rows.append(QVector<QVariant>{v});
    // The cells are taken as raw text from Qt's parse, before decodeDataSet turns them into
    // numbers, so a fault in writing shows apart from a fault in reading.
    const QJsonArray rows = QJsonDocument::fromJson(protocol::dataSetReplyJson(in))
                                .object()["result"]
                                .toObject()["rows"]
                                .toArray();
    QCOMPARE(rows.size(), values.size());
    protocol::DataSetPayload out;
    QVERIFY(protocol::decodeDataSet(
        QJsonDocument::fromJson(protocol::dataSetReplyJson(in)).object()["result"].toObject(), out));
    protocol::DataSetPayload straight;
    // The same bytes now go through the byte reader, so one loop below can check writing and both
    // ways of reading. The sizes are checked first because that loop indexes rows by the position
    // in values.
    QVERIFY(protocol::decodeDataSetReply(protocol::dataSetReplyJson(in), straight));
    QCOMPARE(straight.rows.size(), values.size());
    for (int i = 0; i < values.size(); ++i) {
        const QString qt = QString::number(values[i], 'g', 15);
        QCOMPARE(protocol::formatGeneral(values[i]), qt);
        QCOMPARE(rows[i].toArray()[0].toString(), qt);
        // The expected double comes from the text and not from values[i], since fifteen digits do
        // not carry every double. 0.1 + 0.7 is 0.7999999999999999, is written as 0.8, and must be
        // read as 0.8.
        const double read = out.rows[i][0].toDouble(), expected = qt.toDouble();
        QCOMPARE(std::memcmp(&read, &expected, sizeof read), 0); // bit for bit, -0 too
        const double readStraight = straight.rows[i][0].toDouble();
        QCOMPARE(std::memcmp(&readStraight, &expected, sizeof read), 0);
    }
    // Texts Qt reads that the short path does not: left to Qt.
    for (const char* text :
         {"1e3", " 12.5", "+7", ".5", "5.", "1234567890123456789", "-0", "0.0000000000000001"}) {
        // The text becomes the one cell of a "dec" column. decodeDataSet takes the object that
        // stands under "result" in a full reply, so there is no outer wrapper here.
        const QByteArray json =
            QByteArray(R"({"fields":[{"name":"a","type":"dec"}],"rows":[[")") + text + R"("]]})";
        QVERIFY(protocol::decodeDataSet(QJsonDocument::fromJson(json).object(), out));
        // Qt's own reading sets the expected bits, so "-0" has to keep its sign and
        // "1234567890123456789" has to round to the same double as Qt's.
        const double expected = QString::fromLatin1(text).toDouble();
        const double read = out.rows[0][0].toDouble();
        QVERIFY2(std::memcmp(&read, &expected, sizeof read) == 0, text);
    }
}

void TestWire::dateTimes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("wire form") << "2024-03-05 08:09:10" << QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10));
    // A date without a time means midnight of that day.
    QTest::newRow("day only") << "2024-03-05" << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    QTest::newRow("spaces around") << " 2024-03-05 08:09:10 "
                                   << QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10));
    QTest::newRow("ISO with T") << "2024-03-05T08:09:10" << QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10));
    // A default QDateTime is invalid and stands for "must be refused". The check must look at the
    // day within its month, as 30 would pass a plain range of 1 to 31.
    QTest::newRow("no such day") << "2024-02-30 00:00:00" << QDateTime();
    QTest::newRow("no such hour") << "2024-02-03 24:00:01" << QDateTime();
    QTest::newRow("letters") << "2024-0a-03 10:00:00" << QDateTime();
}

// Dates of the wire's own form are read field by field: the same as
// Qt reads them, and never a day that does not exist.
void TestWire::dateTimes()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const QDateTime read = protocol::parseDateTime(text);
    // Validity is compared first, and the values only when a date is expected, so a refused text
    // needs no particular value.
    QCOMPARE(read.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(read, expected);
    protocol::DataSetPayload out;
    const QByteArray json = R"({"fields":[{"name":"d","type":"dt"}],"rows":[[")" + text.toUtf8() + R"("]]})";
    // One unreadable date refuses the whole data set instead of leaving a null cell, so success
    // here must equal the validity expected of the text.
    QCOMPARE(protocol::decodeDataSet(QJsonDocument::fromJson(json).object(), out), expected.isValid());
}

void TestWire::dataSetRoundTrip()
{
    protocol::DataSetPayload in;
    in.fields = everyFieldType();
    in.rows.append(
        {qint64(12), 35.5, QStringLiteral("A栋101"), QDateTime(QDate(2024, 5, 1), QTime(0, 0)), true});
    in.rows.append({QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});

    const QByteArray bytes = protocol::dataSetReplyJson(in);
    protocol::DataSetPayload out;
    QString error;
    // The error text is filled by the decoder and becomes the failure message; qPrintable is
    // evaluated after the call, when the check has failed.
    QVERIFY2(protocol::decodeDataSet(QJsonDocument::fromJson(bytes).object().value("result").toObject(), out,
                                     &error),
             qPrintable(error));
    QCOMPARE(out.fields.size(), 5);
    // Field lookup ignores case: the field is named "name".
    QCOMPARE(out.indexOf("NAME"), 2);
    QCOMPARE(out.rows[0][0].toLongLong(), 12);
    QCOMPARE(out.rows[0][1].toDouble(), 35.5);
    QCOMPARE(out.rows[0][2].toString(), QStringLiteral("A栋101"));
    QCOMPARE(out.rows[0][3].toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    QCOMPARE(out.rows[0][4].toBool(), true);
    // A null must come back as null in all five types, not as 0, false or an empty text.
    for (const QVariant& v : out.rows[1])
        QVERIFY(v.isNull());
}

// The reply text is written by hand: whatever a cell holds, it must parse
// as JSON and give back exactly the value Qt's own JSON would carry.
void TestWire::dataSetReplyIsJson_data()
{
    QTest::addColumn<protocol::FieldType>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QJsonValue>("expected");
    using protocol::FieldType;
    QTest::newRow("quote and backslash")
        << FieldType::Text << QVariant(QStringLiteral(R"(a"b\c)")) << QJsonValue(QStringLiteral(R"(a"b\c)"));
    const QString controls =
        QStringLiteral("1\n2\r3\t4") + QChar(0x01) + QChar(0x1f) + QChar(0x08) + QChar(0x0c);
    QTest::newRow("control characters") << FieldType::Text << QVariant(controls) << QJsonValue(controls);
    const QString wide = QStringLiteral("房租费 €") + QString::fromUcs4(U"\U0001F600") + QChar(0x2028);
    QTest::newRow("beyond ASCII") << FieldType::Text << QVariant(wide) << QJsonValue(wide);
    // An empty text and a null are different values on the wire: this row expects "" and the next
    // one the JSON null.
    QTest::newRow("empty text") << FieldType::Text << QVariant(QString("")) << QJsonValue(QString(""));
    QTest::newRow("null") << FieldType::Text << QVariant() << QJsonValue(QJsonValue::Null);
    // 9223372036854775807 has more digits than a double can keep, so the integer has to be written
    // and compared as a whole number.
    QTest::newRow("largest integer") << FieldType::Integer << QVariant(std::numeric_limits<qint64>::max())
                                     << QJsonValue(std::numeric_limits<qint64>::max());
    QTest::newRow("negative integer")
        << FieldType::Integer << QVariant(qint64(-42)) << QJsonValue(qint64(-42));
    // Decimals travel as JSON strings and not as JSON numbers, in the short general form: 12.50
    // goes out as "12.5".
    QTest::newRow("decimal as text") << FieldType::Decimal << QVariant(12.50)
                                     << QJsonValue(QStringLiteral("12.5"));
    QTest::newRow("zero amount") << FieldType::Decimal << QVariant(0.0) << QJsonValue(QStringLiteral("0"));
    QTest::newRow("negative zero") << FieldType::Decimal << QVariant(-0.0) << QJsonValue(QStringLiteral("0"));
    // The field's type decides the form, not the type the variant happens to hold. An integer 7 or
    // a text "12.50" in a decimal column comes out like the double of that value.
    QTest::newRow("decimal held as an integer")
        << FieldType::Decimal << QVariant(qint64(7)) << QJsonValue(QStringLiteral("7"));
    QTest::newRow("decimal held as text")
        << FieldType::Decimal << QVariant(QStringLiteral("12.50")) << QJsonValue(QStringLiteral("12.5"));
    QTest::newRow("decimal zero held as text")
        << FieldType::Decimal << QVariant(QStringLiteral("0.00")) << QJsonValue(QStringLiteral("0"));
    QTest::newRow("date and time") << FieldType::DateTime
                                   << QVariant(QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10)))
                                   << QJsonValue(QStringLiteral("2024-03-05 08:09:10"));
    QTest::newRow("flag") << FieldType::Flag << QVariant(false) << QJsonValue(false);
}

void TestWire::dataSetReplyIsJson()
{
    QFETCH(protocol::FieldType, type);
    QFETCH(QVariant, value);
    QFETCH(QJsonValue, expected);
    protocol::DataSetPayload in;
    // The quote and the Chinese characters in the name show that field names are escaped as cell
    // texts are. The second column follows the tested value, so a value that ended badly would
    // spoil its neighbour.
    in.fields = {{QStringLiteral("名\"称"), type}, {QStringLiteral("b"), protocol::FieldType::Text}};
    in.rows = {{value, QStringLiteral("x")}, {value}}; // the second row is short: its missing cell is null
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(protocol::dataSetReplyJson(in), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject result = doc.object().value("result").toObject();
    // The list of keys is compared whole, so a reply of rows may carry nothing beside "result".
    QCOMPARE(doc.object().keys(), QStringList{"result"});
    QCOMPARE(result.value("fields").toArray().at(0).toObject().value("name").toString(),
             QStringLiteral("名\"称"));
    const QJsonArray rows = result.value("rows").toArray();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).toArray(), (QJsonArray{expected, QStringLiteral("x")}));
    QCOMPARE(rows.at(1).toArray(), (QJsonArray{expected, QJsonValue::Null}));
}

void TestWire::dataSetRejectsMalformed_data()
{
    QTest::addColumn<QString>("json");
    QTest::newRow("no rows") << R"({"fields":[]})";
    QTest::newRow("unknown type") << R"({"fields":[{"name":"a","type":"blob"}],"rows":[]})";
    // The decoder refuses a row with fewer cells than fields, although the writer accepts one: the
    // writer fills it with nulls before it reaches the wire.
    QTest::newRow("short row") << R"({"fields":[{"name":"a","type":"int"}],"rows":[[]]})";
    QTest::newRow("text in int") << R"({"fields":[{"name":"a","type":"int"}],"rows":[["x"]]})";
    QTest::newRow("bad date") << R"({"fields":[{"name":"a","type":"dt"}],"rows":[["2024-13-40"]]})";
}

void TestWire::dataSetRejectsMalformed()
{
    QFETCH(QString, json);
    protocol::DataSetPayload out;
    QString error;
    QVERIFY(!protocol::decodeDataSet(QJsonDocument::fromJson(json.toUtf8()).object(), out, &error));
    // Each refusal has to come with a reason, not just a false.
    QVERIFY(!error.isEmpty());
}

// A report writes its reply as it reads the rows: short rows end in
// nulls, values past the fields are left out, rows of no field stay rows.
void TestWire::replyWrittenRowByRow()
{
    // The order of calls is the field list in the constructor, then beginRow, the appends and
    // endRow for each row, then finish, which closes the text and returns it.
    protocol::DataSetReplyWriter writer(
        {{"a", protocol::FieldType::Integer}, {"b", protocol::FieldType::Text}});
    writer.beginRow();
    writer.append(qint64(1));
    writer.append(QStringLiteral("x"));
    writer.append(QStringLiteral("past the fields"));
    writer.endRow();
    writer.beginRow();
    writer.append(qint64(2));
    writer.endRow();
    // The exact bytes are fixed here, the order of keys included. "fields" has to come before
    // "rows", because the byte reader gives up on a reply that has them the other way round.
    QCOMPARE(writer.finish(),
             QByteArray(R"({"result":{"fields":[{"name":"a","type":"int"},{"name":"b","type":"text"}],)"
                        R"("rows":[[1,"x"],[2,null]]}})"));
    // Without fields no cell is ever written, so the comma between two rows cannot depend on one:
    // two empty rows must give [[],[]].
    protocol::DataSetReplyWriter none({});
    none.beginRow();
    none.endRow();
    none.beginRow();
    none.endRow();
    QCOMPARE(none.finish(), QByteArray(R"({"result":{"fields":[],"rows":[[],[]]}})"));
    QCOMPARE(protocol::DataSetReplyWriter({}).finish(), QByteArray(R"({"result":{"fields":[],"rows":[]}})"));
}

// The client reads a data-set reply from its bytes. Whatever it reads must
// be exactly what Qt's parse and decodeDataSet make of the same bytes, and
// whatever that way refuses it must refuse too. It may give up on valid
// JSON that the server never writes (the client then parses it the general
// way), but never on the server's own replies.
void TestWire::replyReadStraightAsParsed_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("read"); // read straight from the bytes
    // The prefix stops inside the quotes of the type, so what is appended starts with the type's
    // name and its closing quote: a + int"}],"rows":[]}} is a whole reply.
    const QByteArray a = R"({"result":{"fields":[{"name":"a","type":")";
    QTest::newRow("the server's reply") << serverReply() << true;
    QTest::newRow("no rows") << a + R"(int"}],"rows":[]}})" << true;
    // Unknown keys are skipped at three levels, whatever value they hold, and "type" may come
    // before "name". White space is allowed between all tokens, before the reply and after it.
    QTest::newRow("spaces, other keys and values")
        << QByteArray(
               " {\r\n \"x\" : [1, {\"y\": null}, \"z\", true, -2.5e-3] , \"result\" : { \"fields\" : [ "
               "{ \"type\" : \"int\" , \"name\" : \"a\" , \"w\" : {} } ] , \"more\" : [] , \"rows\" : [ [ 7 "
               "] , [ null ] ] }, \"tail\": \"\" }\t\n")
        << true;
    // Decimals are also accepted as plain JSON numbers. The last one is 2^53 + 1, which has to
    // round to the same double in both readers, and -0 has to agree in its sign.
    QTest::newRow("JSON numbers in decimals")
        << a + R"(dec"}],"rows":[[1.5],[-0],[0],[1e3],[12345678901234567890],[-1.25E-2],[9007199254740993]]}})"
        << true;
    QTest::newRow("JSON numbers in integers")
        << a + R"(int"}],"rows":[[-0],[2.9],[-2.9],[1e3],[9007199254740993]]}})" << true;
    QTest::newRow("numbers in flags") << a + R"(flag"}],"rows":[[0],[1],[-0.5],[true],[false]]}})" << true;
    // The last cell spells "12" with two escapes, so escapes must be resolved before the text is
    // read as a number. The date row below does the same with an escaped hyphen.
    QTest::newRow("decimal texts Qt reads")
        << a + R"(dec"}],"rows":[["1e3"],[" 12.5"],["+7"],[".5"],["5."],["-0"],["1234567890123456789"],["\u0031\u0032"]]}})"
        << true;
    QTest::newRow("dates in other forms")
        << a + R"(dt"}],"rows":[["2024-03-05"],[" 2024-03-05 08:09:10 "],["2024-03-05T08:09:10"],["2024\u002d03-05 01:02:03"]]}})"
        << true;
    QTest::newRow("escapes") << a + R"(text"}],"rows":[["\u00e9\n\\\"\/\b\f\r\t\u0001\ud83d\ude00\u623f"]]}})"
                             << true;
    QTest::newRow("error reply") << QByteArray(R"({"error":"没有权限","kind":"refused"})") << false;
    // The error comes after complete rows, so rows already read may not be handed out until the
    // whole reply has been seen.
    QTest::newRow("error beside rows") << a + R"(int"}],"rows":[]},"error":"x"})" << false;
    QTest::newRow("result of strings") << QByteArray(R"({"result":["0","1"]})") << false;
    // Qt's parse keeps one of two equal keys. The byte reader has met the first by then and gives
    // up instead of choosing.
    QTest::newRow("result twice") << a + R"(int"}],"rows":[[1]]},"result":{"fields":[],"rows":[]}})" << false;
    // A cell is read by its field's type, which is not known yet when the rows come first.
    QTest::newRow("rows before fields")
        << QByteArray(R"({"result":{"rows":[[1]],"fields":[{"name":"a","type":"int"}]}})") << false;
    QTest::newRow("top-level array") << QByteArray(R"([{"result":{"fields":[],"rows":[]}}])") << false;
    QTest::newRow("text after the reply") << a + R"(int"}],"rows":[]}} x)" << false;
    QTest::newRow("two replies") << a + R"(int"}],"rows":[]}}{})" << false;
    QTest::newRow("no rows key") << a + R"(int"}]}})" << false;
    QTest::newRow("unknown type") << a + R"(blob"}],"rows":[]}})" << false;
    QTest::newRow("empty name") << QByteArray(R"({"result":{"fields":[{"name":"","type":"int"}],"rows":[]}})")
                                << false;
    QTest::newRow("name twice")
        << QByteArray(R"({"result":{"fields":[{"name":"a","name":"b","type":"int"}],"rows":[]}})") << false;
    QTest::newRow("short row") << a + R"(int"}],"rows":[[]]}})" << false;
    QTest::newRow("long row") << a + R"(int"}],"rows":[[1,2]]}})" << false;
    QTest::newRow("row not an array") << a + R"(int"}],"rows":[1]}})" << false;
    QTest::newRow("text in integer") << a + R"(int"}],"rows":[["1"]]}})" << false;
    // 1e19 is above 9223372036854775807, the largest qint64, so there is no integer to give back.
    QTest::newRow("integer past 64 bits") << a + R"(int"}],"rows":[[1e19]]}})" << false;
    QTest::newRow("array in text") << a + R"(text"}],"rows":[[["x"]]]}})" << false;
    QTest::newRow("number in text") << a + R"(text"}],"rows":[[1]]}})" << false;
    QTest::newRow("text in flag") << a + R"(flag"}],"rows":[["true"]]}})" << false;
    QTest::newRow("bad decimal text") << a + R"(dec"}],"rows":[["12,5"]]}})" << false;
    QTest::newRow("bad date") << a + R"(dt"}],"rows":[["2024-13-40"]]}})" << false;
    QTest::newRow("no such day") << a + R"(dt"}],"rows":[["2024-02-30 00:00:00"]]}})" << false;
    QTest::newRow("leading zero") << a + R"(int"}],"rows":[[01]]}})" << false;
    QTest::newRow("plus sign") << a + R"(dec"}],"rows":[[+1]]}})" << false;
    QTest::newRow("bare point") << a + R"(dec"}],"rows":[[1.]]}})" << false;
    QTest::newRow("huge exponent") << a + R"(dec"}],"rows":[[1e400]]}})" << false;
    QTest::newRow("hex escape") << a + R"(text"}],"rows":[["\x41"]]}})" << false;
    QTest::newRow("short unicode escape") << a + R"(text"}],"rows":[["\u12"]]}})" << false;
    QTest::newRow("lone high surrogate") << a + R"(text"}],"rows":[["\ud83d"]]}})" << false;
    QTest::newRow("lone low surrogate") << a + R"(text"}],"rows":[["\ude00x"]]}})" << false;
    // This and the next four broken texts are ordinary literals, not raw ones, so \t and \xff put
    // the byte itself into the reply instead of a backslash and letters.
    QTest::newRow("tab in a text") << a + "text\"}],\"rows\":[[\"a\tb\"]]}}" << false;
    QTest::newRow("byte that is no UTF-8") << a + "text\"}],\"rows\":[[\"a\xff\"]]}}" << false;
    // C0 AF would decode to the slash, which UTF-8 must write as the single byte 2F; longer forms
    // are not valid.
    QTest::newRow("overlong UTF-8") << a + "text\"}],\"rows\":[[\"\xc0\xaf\"]]}}" << false;
    QTest::newRow("UTF-8 cut short") << a + "text\"}],\"rows\":[[\"\xe6\x88\"]]}}" << false;
    // ED A0 80 would decode to U+D800, half of a surrogate pair, which UTF-8 does not allow.
    QTest::newRow("surrogate in UTF-8") << a + "text\"}],\"rows\":[[\"\xed\xa0\x80\"]]}}" << false;
    // U+FFFF and U+FDD0 are noncharacters, yet their UTF-8 is well formed, so they must be read
    // and not taken for damage.
    QTest::newRow("noncharacters") << a + "text\"}],\"rows\":[[\"\xef\xbf\xbf\xef\xb7\x90\\uffff\"]]}}"
                                   << true;
    QTest::newRow("escaped nul") << a + R"(text"}],"rows":[["a\u0000b"]]}})" << true;
    QTest::newRow("misspelt null") << a + R"(int"}],"rows":[[nul]]}})" << false;
    // The nesting sits under a key that is skipped, so skipping needs a limit of its own:
    // following 100000 levels by recursion could exhaust the stack.
    QTest::newRow("deep nesting") << QByteArray(R"({"x":)") + QByteArray(100000, '[') +
                                         QByteArray(100000, ']') + R"(,"result":{}})"
                                  << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestWire::replyReadStraightAsParsed()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, read);
    protocol::DataSetPayload straight, parsed;
    const bool readStraight = protocol::decodeDataSetReply(reply, straight);
    const bool readParsed = decodeParsed(reply, parsed);
    // The column speaks for the byte reader alone. When it gives up, the parse may still succeed,
    // so readParsed is checked just for replies that were read straight.
    QCOMPARE(readStraight, read);
    if (readStraight) {
        QVERIFY(readParsed);
        const QString difference = payloadDifference(straight, parsed);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    } else {
        QVERIFY(straight.fields.isEmpty() && straight.rows.isEmpty()); // nothing half read is left
    }
}

// A reply cut anywhere (a connection dropped mid-body) is never rows.
void TestWire::replyCutShortRefused()
{
    const QByteArray reply = serverReply();
    protocol::DataSetPayload data;
    // The whole reply has to be readable first; otherwise the refusals below would prove nothing.
    // It also leaves data filled when the cuts begin.
    QVERIFY(protocol::decodeDataSetReply(reply, data));
    // Every length from 0 to one byte short is tried. The view covers n bytes of a longer buffer
    // with no nul at its end, so the reader must go by the length.
    for (qsizetype n = 0; n < reply.size(); ++n)
        QVERIFY2(!protocol::decodeDataSetReply(QByteArrayView(reply.constData(), n), data),
                 qPrintable(QStringLiteral("read the first %1 bytes").arg(n)));
}

// Bytes changed at random: whatever is still read from the bytes is what
// the parse gives.
void TestWire::replyDamagedNeverReadOtherwise()
{
    const QByteArray reply = serverReply();
    static const char kBytes[] = "{}[]\",:\\ 0123456789.-+eEtrufalsn\x80\xbf\xe6\xff\x01";
    QRandomGenerator random(4545);
    int read = 0;
    for (int i = 0; i < 20000; ++i) {
        QByteArray damaged = reply;
        // One to three bytes are replaced. The minus one leaves out the nul that closes the
        // literal, and a replacement may happen to equal the byte it replaces.
        for (int k = 1 + random.bounded(3); k > 0; --k)
            damaged[random.bounded(damaged.size())] = kBytes[random.bounded(int(sizeof kBytes) - 1)];
        protocol::DataSetPayload straight, parsed;
        // A refusal is an acceptable answer to damage. Just the replies still read are compared,
        // and those must also pass Qt's parse.
        if (!protocol::decodeDataSetReply(damaged, straight))
            continue;
        ++read;
        QVERIFY2(decodeParsed(damaged, parsed), damaged.constData());
        const QString difference = payloadDifference(straight, parsed);
        QVERIFY2(difference.isEmpty(),
                 qPrintable(difference + QStringLiteral(" in ") + QString::fromUtf8(damaged)));
    }
    // If the reader refused everything, the loop would compare nothing and still pass, so at least
    // one damaged reply must have been read.
    QVERIFY(read > 0);
}

void TestWire::stringArrays()
{
    // toStringList has three outcomes: a list, no list with ok true for a JSON null, and ok false.
    // A caller that looks at the list alone could not tell the last two apart by meaning.
    bool ok = false;
    auto list = protocol::toStringList(QJsonArray{"0", "aa_adr"}, &ok);
    QVERIFY(ok);
    QCOMPARE(*list, (QStringList{"0", "aa_adr"}));
    list = protocol::toStringList(QJsonValue::Null, &ok);
    QVERIFY(ok && !list);
    // One element that is not a string refuses the whole array; the number 1 is not turned into
    // "1".
    list = protocol::toStringList(QJsonArray{"0", 1}, &ok);
    QVERIFY(!ok);
}

// Runs under a QCoreApplication, so no display is needed. The moc file is included below because a
// Q_OBJECT class defined in a .cpp file needs its generated code in the same unit.
QTEST_GUILESS_MAIN(TestWire)
#include "tst_wire.moc"
