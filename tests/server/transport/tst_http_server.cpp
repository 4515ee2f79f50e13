// The HTTP side: every bad request gets an answer in the shape its method's
// callers read, large replies are compressed for clients that accept gzip,
// oversized and unbounded bodies are refused, a stalled connection is
// closed, and the server keeps serving through all of it.

#include "protocol/compression.h"
#include "server/server_fixture.h"
#include "server/transport/http_server.h"

#include <QTcpSocket>
#include <zlib.h>

using namespace servertest;

namespace {

// Unpacks a gzip body as it came off the wire. An empty result stands for failure, so callers
// check the size or the exact text of what they get; a gzip of nothing would look the same.
QByteArray gunzip(const QByteArray& data)
{
    z_stream zs{};
    // 15 is zlib's largest window and the added 16 makes it accept a gzip wrapper only, so a reply
    // packed as plain zlib or raw deflate fails here instead of passing as gzip.
    if (inflateInit2(&zs, 15 + 16) != Z_OK)
        return QByteArray();
    QByteArray out;
    char buffer[65536];
    // zlib declares its input pointer non-const unless told otherwise, hence the cast; inflate
    // only reads from it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    int rc = Z_OK;
    // Each round offers the whole buffer again and keeps what was filled. Input that stops short
    // cannot loop forever: once inflate can make no progress it returns Z_BUF_ERROR, which ends
    // the loop.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, int(sizeof buffer - zs.avail_out));
    }
    inflateEnd(&zs);
    // Only a stream read to its end marker and checksum counts; truncated or damaged data gives an
    // empty array rather than the part already unpacked.
    return rc == Z_STREAM_END ? out : QByteArray();
}

// Sends raw bytes and returns what came back until the answer's JSON body
// ended, the server closed, or `waitMs` passed.
QByteArray rawExchange(quint16 port, const QByteArray& bytes, int waitMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A failed connect returns an empty array, which the callers' startsWith and contains checks
    // then report as a failure.
    if (!socket.waitForConnected(3000))
        return QByteArray();
    socket.write(bytes);
    socket.waitForBytesWritten(3000);
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    // The end is recognised by a closing brace as the last byte received, not by Content-Length,
    // so this fits one short JSON answer per connection. Waiting in slices of 100 ms lets the loop
    // look at the time limit and the socket state between reads.
    while (timer.elapsed() < waitMs && socket.state() == QAbstractSocket::ConnectedState &&
           !got.endsWith('}')) {
        if (socket.waitForReadyRead(100))
            got += socket.readAll();
    }
    // When the server answers and closes at once, the state may change before the last bytes were
    // taken; they are still in the socket's buffer and are collected here.
    got += socket.readAll();
    return got;
}

} // namespace

// All tests share the servers and the signed-in client of m_servers, and the rows added by
// initTestCase_data make each test run once per store. Data left by one test is therefore seen by
// later ones: aa_unit has to stay empty for the oversized-body test, and the aa_remark rows may
// already exist. The 1 MiB limit and the 1 s timeouts given to the servers are what the size and
// stall tests count on.
class TestHttpServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }

    void badRequestsAnsweredInShape_data();
    void badRequestsAnsweredInShape();
    void unknownMethodAndPath();
    void missingSessionHeader();
    void oversizedBodyRefused();
    void bodyWithoutLengthRefused();
    void stalledRequestAnswered();
    void pipelinedRequestsAllAnswered();
    void largeRepliesCompressed();
    void everyMethodAnswersEveryElement_data();
    void everyMethodAnswersEveryElement();
    void gzipRoundTrip();

private:
    // Plain HTTP: these tests write and read the wire byte by byte.
    Servers m_servers{{"--max-request-mib", "1", "--io-timeout", "1", "--request-timeout", "1"}, false};
};

// Each row names a method, a body sent exactly as written, the size of the reply and the text
// expected in it. An empty message means that some text must be there but its wording is left
// open.
void TestHttpServer::badRequestsAnsweredInShape_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("elements"); // reply array size, -1 = call error
    QTest::addColumn<QString>("message");

    const QString format = QStringLiteral("请求格式错误！");
    const QString parameter = QStringLiteral("请求参数错误！");
    QTest::newRow("not JSON") << "AA_Update1" << QByteArray("[[\"aa_adr\",") << 1 << format;
    QTest::newRow("object instead of array") << "AA_Delete1" << QByteArray("{\"a\":1}") << 1 << format;
    QTest::newRow("no argument") << "AA_Insert2" << QByteArray("[]") << 3 << format;
    QTest::newRow("two arguments for one")
        << "AA_Delete1" << QByteArray("[[\"aa_adr\",\"adrid=1\"],[]]") << 1 << format;
    QTest::newRow("number instead of array") << "AA_Update1" << QByteArray("[5]") << 1 << format;
    QTest::newRow("array of numbers") << "AA_Delete1" << QByteArray("[[1,2]]") << 1 << format;
    QTest::newRow("wrong element count")
        << "AA_Update1" << QByteArray("[[\"aa_adr\",\"useflag=1\",\"adrid=1\",\"adrid=0\"]]") << 1 << format;
    QTest::newRow("insert with five elements")
        << "AA_Insert1" << QByteArray("[[\"aa_unit\",\"name\",\"'x'\",\"name='x'\",\"单位\"]]") << 2
        << format;
    // From here on some bodies have the right shape and only a value that cannot be used, which is
    // why they expect the parameter message instead of the format one.
    QTest::newRow("non-numeric account set") << "XT_LoginAccout" << QByteArray("[\"abc\"]") << 1 << parameter;
    QTest::newRow("fractional account set") << "XT_LoginAccout" << QByteArray("[1.5]") << 1 << parameter;
    QTest::newRow("non-numeric page")
        << "AA_GetDataSet" << QByteArray("[[\"1\",\"aa_adr\",\"*\",\"adrid asc\",\"x\",\"\"]]") << -1
        << parameter;
    // The page number is the fifth element. Blanks around it are not trimmed away: \" 1\" and \"1
    // \" are refused just as \"x\" is.
    QTest::newRow("page with a leading blank")
        << "AA_GetDataSet" << QByteArray("[[\"1\",\"aa_adr\",\"*\",\"adrid asc\",\" 1\",\"\"]]") << -1
        << parameter;
    QTest::newRow("page with a trailing blank")
        << "AA_GetDataSet" << QByteArray("[[\"1\",\"aa_adr\",\"*\",\"adrid asc\",\"1 \",\"\"]]") << -1
        << parameter;
    // The shape is right and only the condition's value is bad, so the test asks for some text
    // without fixing which.
    QTest::newRow("non-numeric key") << "AA_Delete1" << QByteArray("[[\"aa_adr\",\"adrid=abc\"]]") << 1
                                     << QString();
    QTest::newRow("data set of a malformed body") << "AA_GetDataSet" << QByteArray("[[") << -1 << format;
    QTest::newRow("page count of a malformed body")
        << "AA_GetRowsPages" << QByteArray("nonsense") << -1 << format;
    QTest::newRow("login with four elements")
        << "XT_LoginUser" << QByteArray("[[\"1\",\"1\",\"1\",\"x\"]]") << 6 << format;
}

void TestHttpServer::badRequestsAnsweredInShape()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, body);
    QFETCH(int, elements);
    QFETCH(QString, message);
    RpcClient* c = &m_servers.adminClient();
    // The table may hold rows already, so the check is that the count does not move, not that it
    // has a certain value.
    const qint64 before = scalar(m_servers.db(), "SELECT COUNT(*) FROM aa_adr").toLongLong();

    const RpcReply r = c->post(method, body);
    // A refused call is still HTTP 200; the refusal is told in the JSON body.
    QCOMPARE(r.httpStatus, 200);
    // Two shapes are possible: a call error with a kind and a message, or an ordinary array of the
    // method's usual length that carries the message in one of its elements.
    if (elements < 0) {
        QVERIFY2(r.isError(), qPrintable(r.describe()));
        QCOMPARE(r.errorKind(), QStringLiteral("bad_request"));
        if (!message.isEmpty())
            QCOMPARE(r.error(), message);
    } else {
        QVERIFY2(!r.isError(), qPrintable(r.describe()));
        QCOMPARE(r.strings().size(), elements);
        // XT_LoginUser has its message in the second element, the other array methods in the
        // first.
        const QString shown = method == QLatin1String("XT_LoginUser") ? r.at(1) : r.at(0);
        if (message.isEmpty())
            QVERIFY(!shown.isEmpty());
        else
            QCOMPARE(shown, message);
    }
    QCOMPARE(scalar(m_servers.db(), "SELECT COUNT(*) FROM aa_adr").toLongLong(), before);
    // The same client calls again, which shows that the bad body harmed neither the server nor the
    // session.
    QCOMPARE(c->call("EchoString", QJsonArray{"x"}).result().toString(), QStringLiteral("x"));
}

// Covers two levels: an unknown method called through the client is HTTP 200 with an error kind,
// while a path that is no call at all gets a real 404, also with bad_request in its body.
void TestHttpServer::unknownMethodAndPath()
{
    TestServer& s = m_servers.server();
    RpcClient* c = &m_servers.adminClient();
    RpcReply r = c->call("XT_TestLink");
    QCOMPARE(r.httpStatus, 200);
    QCOMPARE(r.errorKind(), QStringLiteral("bad_request"));

    const QByteArray answer =
        rawExchange(s.port(), "GET /index.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 2000);
    QVERIFY2(answer.startsWith("HTTP/1.1 404"), answer.constData());
    QVERIFY(answer.contains("bad_request"));
}

// Uses a client of its own, because changing the session id on the shared admin client would break
// the tests that follow.
void TestHttpServer::missingSessionHeader()
{
    TestServer& s = m_servers.server();
    RpcClient c(s.port());
    c.setSessionId(QString());
    RpcReply r = c.call("EchoString", QJsonArray{""});
    QCOMPARE(r.errorKind(), QStringLiteral("unknown_session"));
    r = c.call("XT_CheckSrvState", QJsonArray{""});
    QCOMPARE(r.errorKind(), QStringLiteral("bad_request"));
    // A refused state check must not hand out a token either.
    QVERIFY(r.token.isEmpty());

    // An id that is present but malformed is refused the same way as an empty one.
    c.setSessionId(QStringLiteral("bad id with blanks"));
    r = c.call("XT_CheckSrvState", QJsonArray{""});
    QCOMPARE(r.errorKind(), QStringLiteral("bad_request"));
}

void TestHttpServer::oversizedBodyRefused()
{
    RpcClient* c = &m_servers.adminClient();
    // 700000 characters of 3 bytes each make 2,100,000 bytes, against a limit of 1,048,576.
    const QString big(700000, u'名'); // about 2 MiB of UTF-8, above the 1 MiB limit
    const RpcReply r =
        c->callArray("AA_Insert1", {"aa_unit", "name", "'" + big + "'", "name='x'", "单位", "unitid"});
    QCOMPARE(r.httpStatus, 200);
    QCOMPARE(r.errorKind(), QStringLiteral("bad_request"));
    QCOMPARE(r.error(), QStringLiteral("请求数据过大！"));
    // Expects an empty table, so no other test here may leave rows in aa_unit.
    QCOMPARE(scalar(m_servers.db(), "SELECT COUNT(*) FROM aa_unit").toLongLong(), 0);
    QCOMPARE(c->call("EchoString", QJsonArray{"y"}).result().toString(), QStringLiteral("y"));
}

void TestHttpServer::bodyWithoutLengthRefused()
{
    TestServer& s = m_servers.server();
    // The chunk itself is well formed: its length 4 matches the four bytes of [\"\"]. What is
    // refused is the missing Content-Length. The session was never signed in, so a server that
    // took the body would be expected to complain of an unknown session, not of a bad request.
    const QByteArray request = "POST /rpc/EchoString HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                               "X-Lishu-Session: 20240101_000000000_0123456789ABCDEF012\r\n\r\n"
                               "4\r\n[\"\"]\r\n0\r\n\r\n";
    const QByteArray answer = rawExchange(s.port(), request, 2000);
    QVERIFY2(answer.contains("bad_request"), answer.constData());
    RpcClient* c = &m_servers.adminClient();
    QCOMPARE(c->call("EchoString", QJsonArray{"z"}).result().toString(), QStringLiteral("z"));
}

void TestHttpServer::stalledRequestAnswered()
{
    TestServer& s = m_servers.server();
    // Headers announce a body that never comes: the request deadline (1 s
    // here) ends the wait with an answer instead of holding the worker.
    const QByteArray answer = rawExchange(
        s.port(), "POST /rpc/EchoString HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n[", 10000);
    // Closing the connection silently would fail here, since the answer has to contain the error
    // kind. The 10 s wait leaves ample room above the 1 s deadline.
    QVERIFY2(answer.contains("bad_request"), answer.constData());
    RpcClient* c = &m_servers.adminClient();
    QCOMPARE(c->call("EchoString", QJsonArray{"w"}).result().toString(), QStringLiteral("w"));
}

void TestHttpServer::pipelinedRequestsAllAnswered()
{
    // Three requests in one write on one kept-alive connection: each is
    // answered, in order, although the first read takes in all three.
    TestServer& s = m_servers.server();
    QByteArray bytes;
    // The unknown method in the middle serves as a marker: its name comes back in the error text,
    // which lets the order of the answers be checked.
    for (const char* method : {"EchoString", "NoSuchMethod", "EchoString"}) {
        const QByteArray body = "[\"x\"]";
        // Content-Length must be exact, 5 for [\"x\"], because it alone tells the server where the
        // next request starts in the shared bytes.
        bytes += "POST /rpc/" + QByteArray(method) +
                 " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" +
                 "X-Lishu-Session: 20240101_000000000_0123456789ABCDEF012\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    // rawExchange cannot be used here: it may stop at the brace that ends the first answer. This
    // loop counts status lines instead.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, s.port());
    QVERIFY(socket.waitForConnected(3000));
    socket.write(bytes);
    QVERIFY(socket.waitForBytesWritten(3000));
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (got.count("HTTP/1.1 ") < 3 && timer.elapsed() < 10000 &&
           socket.state() == QAbstractSocket::ConnectedState)
        if (socket.waitForReadyRead(100))
            got += socket.readAll();
    got += socket.readAll();
    QCOMPARE(got.count("HTTP/1.1 "), 3);
    // Searching from 1 skips the status line at position 0 and finds the second one; the last one
    // found is the third. The name must lie between them, so inside the second answer. If it is
    // missing, -1 fails the first comparison.
    const int unknown = got.indexOf("NoSuchMethod");
    QVERIFY2(unknown > got.indexOf("HTTP/1.1 ", 1) && unknown < got.lastIndexOf("HTTP/1.1 "),
             got.constData());
}

void TestHttpServer::largeRepliesCompressed()
{
    RpcClient* c = &m_servers.adminClient();
    // The fixed part of each name is 26 characters of 3 bytes, 78 bytes, so 120 rows bring at
    // least 9360 bytes of names alone, above the 8192 checked below.
    for (int i = 0; i < 120; ++i) {
        const RpcReply r = c->callArray(
            "AA_Insert1",
            {"aa_remark", "name,namecode,defaultflag",
             QStringLiteral("'备注文字%1：为了让回复超过八千字节而写得很长的一条备注','BZ%1',0").arg(i),
             "remarkid<0", "备注", "remarkid"});
        // An empty first element means the row was inserted. A refusal for any other reason would
        // also end the loop, but then the count of 120 below fails.
        if (!r.at(0).isEmpty())
            break; // filled by the other store row already
    }
    // The body is an array of arguments, and this method's single argument is itself an array of
    // strings, hence the two levels.
    const QByteArray body =
        QJsonDocument(QJsonArray{protocol::stringArray({"0", "aa_remark", "*", "name asc", "1", ""})})
            .toJson(QJsonDocument::Compact);
    RpcReply r = c->post("AA_GetDataSet", body, {}, "gzip");
    QCOMPARE(r.contentEncoding, QByteArray("gzip"));
    // Unpacks the bytes as received, so the test does not depend on the client decoding them.
    const QByteArray plain = gunzip(r.raw);
    QVERIFY(plain.size() > 8 * 1024);
    const QJsonObject decoded = QJsonDocument::fromJson(plain).object();
    QCOMPARE(decoded.value("result").toObject().value("rows").toArray().size(), 120);

    // The same request without gzip has to give the same rows, readable directly.
    r = c->post("AA_GetDataSet", body, {}, "identity");
    QVERIFY(r.contentEncoding.isEmpty());
    QCOMPARE(r.body.value("result").toObject().value("rows").toArray().size(), 120);

    // Small replies travel as they are.
    r = c->post("EchoString", "[\"a\"]", {}, "gzip");
    QVERIFY(r.contentEncoding.isEmpty());
    // Compares the exact bytes, so added whitespace or another member in the reply would show.
    QCOMPARE(r.raw, QByteArray("{\"result\":\"a\"}"));
}

void TestHttpServer::everyMethodAnswersEveryElement_data()
{
    // Requests of the right shape whose content the method refuses (or, for
    // a method not offered yet, any request): the callers read the reply by
    // index, so every element must be there.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("elements"); // -1: a data set or an error object
    QTest::newRow("AA_MutliTB") << "AA_MutliTB"
                                << QByteArray("[[\"9\"],null,null,null,null,null,null,null,null,null,null]")
                                << 3;
    QTest::newRow("AA_EditBill") << "AA_EditBill" << QByteArray("[[\"7\"],[],[],[],[],[],[]]") << 3;
    QTest::newRow("XT_Refresh") << "XT_Refresh" << QByteArray("[99,1]") << 1;
    QTest::newRow("AA_InputData") << "AA_InputData" << QByteArray("[[\"9\"],[],[]]") << 1;
    QTest::newRow("PR_Print") << "PR_Print" << QByteArray("[[\"0\",\"0\",\"0\",\"999999\",\"\",\"1\"]]")
                              << -1;
    QTest::newRow("AA_NoPassDelBill")
        << "AA_NoPassDelBill" << QByteArray("[[\"0\",\"1\",\"0\",\"999999\",\"1\"]]") << 1;
    QTest::newRow("OA_Mysms") << "OA_Mysms" << QByteArray("[[\"0\"],[]]") << 1;
    QTest::newRow("RE_AllReport") << "RE_AllReport" << QByteArray("[[\"0\",\"999\",\"\",\"\"]]") << -1;
    QTest::newRow("XT_Warndata") << "XT_Warndata" << QByteArray("[]") << 4;
    QTest::newRow("AA_BigFld") << "AA_BigFld" << QByteArray("[[\"0\",\"9\",\"\",\"\",\"0\"]]") << 2;
    QTest::newRow("AA_Tree1") << "AA_Tree1" << QByteArray("[7,[\"aa_goodstype\"]]") << 1;
    QTest::newRow("XT_BakMyData") << "XT_BakMyData" << QByteArray("[[\"999\",\"管理员\"]]") << 2;
    // The same method with no argument at all is among the bad requests above, also with 3
    // elements: the reply keeps its length whichever way the call is refused.
    QTest::newRow("AA_Insert2") << "AA_Insert2"
                                << QByteArray("[[\"aa_adr\",\"x\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]]") << 3;
}

// Checks the form of the reply only, not its text. For rows with -1 either an error or a data set
// object will do; for the others a short array fails, as callers would read past its end.
void TestHttpServer::everyMethodAnswersEveryElement()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, body);
    QFETCH(int, elements);
    RpcClient* c = &m_servers.adminClient();
    const RpcReply r = c->post(method, body);
    QCOMPARE(r.httpStatus, 200);
    if (elements < 0) {
        QVERIFY2(r.isError() || r.result().isObject(), qPrintable(r.describe()));
    } else {
        QVERIFY2(r.result().isArray(), qPrintable(r.describe()));
        QCOMPARE(r.strings().size(), elements);
    }
}

// Checks the compressor and the gunzip helper without a server, on 5000 times 6 bytes, so 30000
// bytes. A failed unpacking gives an empty array, which cannot equal the text.
void TestHttpServer::gzipRoundTrip()
{
    const QByteArray text = QByteArray("收据").repeated(5000);
    QCOMPARE(gunzip(protocol::gzip(text)), text);
}

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestHttpServer)
#include "tst_http_server.moc"
