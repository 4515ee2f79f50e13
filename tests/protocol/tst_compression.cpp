/*
 * Checks protocol::gunzip against streams that zlib itself produces. One helper packs data into a
 * gzip stream and another supplies bytes that hardly compress. Intact streams, single or joined,
 * must come back byte for byte, while damaged ones must give an empty optional rather than partial
 * data.
 */
#include "protocol/compression.h"

#include <QRandomGenerator>
#include <QtTest>
#include <zlib.h>

namespace {

// A gzip stream as zlib writes it, at `level`.
QByteArray zlibGzip(const QByteArray& data, int level)
{
    z_stream zs{};
    // 15 is the largest window, 32 KB, and adding 16 makes zlib write a gzip header and trailer
    // instead of its own.
    deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The bound is asked for after the setup above, so it allows for the gzip wrapper. With that
    // much room a single deflate call with Z_FINISH completes the stream.
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    // The fixed seed gives the same bytes on every run.
    QRandomGenerator random(45);
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

} // namespace

class TestCompression : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsWhatZlibWrites_data();
    void readsWhatZlibWrites();
    void severalMembers();
    void damagedStreamsRefused_data();
    void damagedStreamsRefused();
};

void TestCompression::readsWhatZlibWrites_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("level");
    const QByteArray reply =
        QByteArray(R"({"result":{"fields":[],"rows":[["A栋101室",12,"0","4884"]]}})").repeated(20000);
    QTest::newRow("nothing") << QByteArray() << 1;
    QTest::newRow("a few bytes") << QByteArray("收据") << 6;
    QTest::newRow("a report, fastest") << reply << 1;
    QTest::newRow("a report, smallest") << reply << 9;
    QTest::newRow("bytes that do not shrink") << randomBytes(300000) << 1;
}

void TestCompression::readsWhatZlibWrites()
{
    QFETCH(QByteArray, data);
    QFETCH(int, level);
    const std::optional<QByteArray> read = protocol::gunzip(zlibGzip(data, level));
    QVERIFY(read);
    QCOMPARE(read->size(), data.size());
    QVERIFY(*read == data);
}

// Members one after the other make one stream, whose last size says
// nothing of the whole.
void TestCompression::severalMembers()
{
    const QByteArray big = QByteArray("房租费 ").repeated(100000);
    // The last member is empty, so the size at the very end of the stream is 0 although the whole
    // result is big plus one byte.
    const std::optional<QByteArray> read =
        protocol::gunzip(zlibGzip(big, 1) + zlibGzip("x", 1) + zlibGzip(QByteArray(), 1));
    QVERIFY(read);
    QVERIFY(*read == big + "x");
}

void TestCompression::damagedStreamsRefused_data()
{
    QTest::addColumn<QByteArray>("stream");
    const QByteArray good = zlibGzip(QByteArray("收据编号 SK00000001 ").repeated(5000), 1);
    QByteArray flipped = good;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x20);
    QByteArray wrongSum = good;
    // A gzip stream ends in four bytes of check sum and four of size. The sixth byte from the end
    // therefore belongs to the check sum, and the data itself stays intact.
    wrongSum[wrongSum.size() - 6] = char(wrongSum[wrongSum.size() - 6] ^ 1);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not gzip") << QByteArray(R"({"result":[]})");
    QTest::newRow("a byte changed") << flipped;
    QTest::newRow("check sum changed") << wrongSum;
    QTest::newRow("cut in the middle") << good.left(good.size() / 2);
    // Leaves the check sum whole but only one of the four size bytes.
    QTest::newRow("cut before the sizes") << good.left(good.size() - 3);
    // Bytes after a member are accepted only if they form another member, as in severalMembers.
    QTest::newRow("text after the stream") << good + "x";
}

void TestCompression::damagedStreamsRefused()
{
    QFETCH(QByteArray, stream);
    QVERIFY(!protocol::gunzip(stream));
}

QTEST_GUILESS_MAIN(TestCompression)
#include "tst_compression.moc"
