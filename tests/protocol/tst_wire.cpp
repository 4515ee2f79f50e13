#include "protocol/wire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <limits>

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
    void stringArrays();
};

void TestWire::generalFormat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("trailing zero dropped") << 12.50 << "12.5";
    QTest::newRow("integer") << 35.0 << "35";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative") << -0.25 << "-0.25";
    QTest::newRow("fifteen digits") << 0.1 + 0.2 << "0.3";
    QTest::newRow("cents") << 1234.05 << "1234.05";
    QTest::newRow("below one") << -0.007 << "-0.007";
    QTest::newRow("beyond four decimals") << 0.123456789 << "0.123456789";
    QTest::newRow("fifteen whole digits") << 123456789012345.0 << "123456789012345";
    QTest::newRow("sixteen whole digits") << 1234567890123456.0 << "1.23456789012346e+15";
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
        const qint64 k = qint64(random.bounded(2000000001)) - 1000000000;
        static constexpr double kPowers[] = {1, 10, 100, 1000, 1e4, 1e5, 1e6, 1e7};
        values << k / kPowers[random.bounded(8)] << k * 1e6 / kPowers[random.bounded(8)]
               << (random.generateDouble() - 0.5) * std::pow(10.0, random.bounded(-8, 18));
    }
    values << 999999999999999.0 << 1e15 << -1e15 << 0.0001 << 0.00009 << 4503599627370496.5 << 0.1 + 0.7;
    protocol::DataSetPayload in;
    in.fields = {{QStringLiteral("amt"), protocol::FieldType::Decimal}};
    for (double v : values)
        in.rows.append(QVector<QVariant>{v});
    const QJsonArray rows = QJsonDocument::fromJson(protocol::dataSetReplyJson(in))
                                .object()["result"]
                                .toObject()["rows"]
                                .toArray();
    QCOMPARE(rows.size(), values.size());
    protocol::DataSetPayload out;
    QVERIFY(protocol::decodeDataSet(
        QJsonDocument::fromJson(protocol::dataSetReplyJson(in)).object()["result"].toObject(), out));
    for (int i = 0; i < values.size(); ++i) {
        const QString qt = QString::number(values[i], 'g', 15);
        QCOMPARE(protocol::formatGeneral(values[i]), qt);
        QCOMPARE(rows[i].toArray()[0].toString(), qt);
        const double read = out.rows[i][0].toDouble(), expected = qt.toDouble();
        QCOMPARE(std::memcmp(&read, &expected, sizeof read), 0); // bit for bit, -0 too
    }
    // Texts Qt reads that the short path does not: left to Qt.
    for (const char* text :
         {"1e3", " 12.5", "+7", ".5", "5.", "1234567890123456789", "-0", "0.0000000000000001"}) {
        const QByteArray json =
            QByteArray(R"({"fields":[{"name":"a","type":"dec"}],"rows":[[")") + text + R"("]]})";
        QVERIFY(protocol::decodeDataSet(QJsonDocument::fromJson(json).object(), out));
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
    QTest::newRow("day only") << "2024-03-05" << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    QTest::newRow("spaces around") << " 2024-03-05 08:09:10 "
                                   << QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10));
    QTest::newRow("ISO with T") << "2024-03-05T08:09:10" << QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10));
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
    QCOMPARE(read.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(read, expected);
    protocol::DataSetPayload out;
    const QByteArray json = R"({"fields":[{"name":"d","type":"dt"}],"rows":[[")" + text.toUtf8() + R"("]]})";
    QCOMPARE(protocol::decodeDataSet(QJsonDocument::fromJson(json).object(), out), expected.isValid());
}

void TestWire::dataSetRoundTrip()
{
    protocol::DataSetPayload in;
    in.fields = {{"adrid", protocol::FieldType::Integer},
                 {"acreage", protocol::FieldType::Decimal},
                 {"name", protocol::FieldType::Text},
                 {"indate", protocol::FieldType::DateTime},
                 {"useflag", protocol::FieldType::Flag}};
    in.rows.append(
        {qint64(12), 35.5, QStringLiteral("A栋101"), QDateTime(QDate(2024, 5, 1), QTime(0, 0)), true});
    in.rows.append({QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});

    const QByteArray bytes = protocol::dataSetReplyJson(in);
    protocol::DataSetPayload out;
    QString error;
    QVERIFY2(protocol::decodeDataSet(QJsonDocument::fromJson(bytes).object().value("result").toObject(), out,
                                     &error),
             qPrintable(error));
    QCOMPARE(out.fields.size(), 5);
    QCOMPARE(out.indexOf("NAME"), 2);
    QCOMPARE(out.rows[0][0].toLongLong(), 12);
    QCOMPARE(out.rows[0][1].toDouble(), 35.5);
    QCOMPARE(out.rows[0][2].toString(), QStringLiteral("A栋101"));
    QCOMPARE(out.rows[0][3].toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    QCOMPARE(out.rows[0][4].toBool(), true);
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
    QTest::newRow("empty text") << FieldType::Text << QVariant(QString("")) << QJsonValue(QString(""));
    QTest::newRow("null") << FieldType::Text << QVariant() << QJsonValue(QJsonValue::Null);
    QTest::newRow("largest integer") << FieldType::Integer << QVariant(std::numeric_limits<qint64>::max())
                                     << QJsonValue(std::numeric_limits<qint64>::max());
    QTest::newRow("negative integer")
        << FieldType::Integer << QVariant(qint64(-42)) << QJsonValue(qint64(-42));
    QTest::newRow("decimal as text") << FieldType::Decimal << QVariant(12.50)
                                     << QJsonValue(QStringLiteral("12.5"));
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
    in.fields = {{QStringLiteral("名\"称"), type}, {QStringLiteral("b"), protocol::FieldType::Text}};
    in.rows = {{value, QStringLiteral("x")}, {value}}; // the second row is short: its missing cell is null
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(protocol::dataSetReplyJson(in), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject result = doc.object().value("result").toObject();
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
    QVERIFY(!error.isEmpty());
}

void TestWire::stringArrays()
{
    bool ok = false;
    auto list = protocol::toStringList(QJsonArray{"0", "aa_adr"}, &ok);
    QVERIFY(ok);
    QCOMPARE(*list, (QStringList{"0", "aa_adr"}));
    list = protocol::toStringList(QJsonValue::Null, &ok);
    QVERIFY(ok && !list);
    list = protocol::toStringList(QJsonArray{"0", 1}, &ok);
    QVERIFY(!ok);
}

QTEST_GUILESS_MAIN(TestWire)
#include "tst_wire.moc"
