#include "protocol/wire.h"

#include <QJsonDocument>
#include <QtTest>

class TestWire : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void generalFormat_data();
    void generalFormat();
    void dataSetRoundTrip();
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
}

void TestWire::generalFormat()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(protocol::formatGeneral(value), text);
}

void TestWire::dataSetRoundTrip()
{
    protocol::DataSetPayload in;
    in.fields = {{"adrid", protocol::FieldType::Integer},
                 {"acreage", protocol::FieldType::Decimal},
                 {"name", protocol::FieldType::Text},
                 {"indate", protocol::FieldType::DateTime},
                 {"useflag", protocol::FieldType::Flag}};
    in.rows.append({qint64(12), 35.5, QStringLiteral("A栋101"),
                    QDateTime(QDate(2024, 5, 1), QTime(0, 0)), true});
    in.rows.append({QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});

    const QByteArray bytes = QJsonDocument(protocol::encodeDataSet(in)).toJson(QJsonDocument::Compact);
    protocol::DataSetPayload out;
    QString error;
    QVERIFY2(protocol::decodeDataSet(QJsonDocument::fromJson(bytes).object(), out, &error), qPrintable(error));
    QCOMPARE(out.fields.size(), 5);
    QCOMPARE(out.indexOf("NAME"), 2);
    QCOMPARE(out.rows[0][0].toLongLong(), 12);
    QCOMPARE(out.rows[0][1].toDouble(), 35.5);
    QCOMPARE(out.rows[0][2].toString(), QStringLiteral("A栋101"));
    QCOMPARE(out.rows[0][3].toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    QCOMPARE(out.rows[0][4].toBool(), true);
    for (const QVariant &v : out.rows[1])
        QVERIFY(v.isNull());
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
