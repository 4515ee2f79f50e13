// The fetch of the provider's small web pages and the account-name lookup
// built on it, against a local HTTP server standing in for the provider.
#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/connection/account_lookup.h"
#include "client/connection/http_text.h"
#include "client/connection/provider_settings.h"
#include "support/closed_port.h"
#include "support/temp_app_dir.h"

#include <QFile>
#include <QMutex>
#include <QtTest>
#include <httplib.h>
#include <thread>

// Runs HttpGetText and the account lookup built on it against a local httplib server, which
// initTestCase starts on its own thread and cleanupTestCase stops. The handlers leave the last
// request in members that the test thread reads under m_lock. The day's error log is shared too:
// init deletes it before each test function and data row, so a test finds only its own entries.
// lookupQuery and lookupReply check the query text and the reply parsing without the network.
class TestHttpText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void bodyIsTheResult_data();
    void bodyIsTheResult();
    void sendsTheProviderHeaders();
    void redirectIsFollowed();
    void unreachableHostIsEmptyAndLogged();
    void lookupQuery_data();
    void lookupQuery();
    void lookupReply_data();
    void lookupReply();
    void lookupAsksTheServiceForServerHost();

private:
    QString url(const QString& path) const
    {
        // The path goes in last, so a % with digits in it is not taken for a place marker.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    QString logText() const;

    testsupport::TempAppDir m_dir;
    httplib::Server m_http;
    std::thread m_thread;
    int m_port = 0;
    QMutex m_lock;
    httplib::Headers m_lastHeaders; // guarded by m_lock
    std::string m_lastTarget;       // guarded by m_lock
};

void TestHttpText::initTestCase()
{
    AppDir = m_dir.path();
    LoadProviderSettings();
    // Set after the settings are loaded, so this value holds whatever loading assigned;
    // sendsTheProviderHeaders expects it.
    HttpUserAgent = QStringLiteral("www.lishu.example.com");
    // Runs on the server's threads, hence the lock. A handler finishes before its response is
    // sent, so the values are in place once HttpGetText has returned the body.
    auto remember = [this](const httplib::Request& req) {
        QMutexLocker lock(&m_lock);
        m_lastHeaders = req.headers;
        m_lastTarget = req.target;
    };
    m_http.Get("/text", [remember](const httplib::Request& req, httplib::Response& res) {
        remember(req);
        res.set_content("ip:10.0.0.5\r\n备注：演示服务器", "text/plain; charset=utf-8");
    });
    m_http.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("<html>没有这个页面</html>", "text/html");
    });
    m_http.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    m_http.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/text"); });
    m_http.Get("/api/getwanip.php", [remember](const httplib::Request& req, httplib::Response& res) {
        remember(req);
        res.set_content("ok;ip:203.0.113.7", "text/plain");
    });
    // Binding comes before the thread starts, so the port is known to url() and early requests
    // queue on the socket instead of being refused.
    m_port = m_http.bind_to_any_port("127.0.0.1");
    QVERIFY(m_port > 0);
    m_thread = std::thread([this] { m_http.listen_after_bind(); });
}

void TestHttpText::cleanupTestCase()
{
    // stop() makes listen_after_bind return, without which the join would wait forever. The thread
    // is not joinable when the bind failed, because initTestCase then returned before starting it.
    m_http.stop();
    if (m_thread.joinable())
        m_thread.join();
}

void TestHttpText::init()
{
    QFile::remove(common::errorLogPath(QDate::currentDate()));
}

QString TestHttpText::logText() const
{
    QFile f(common::errorLogPath(QDate::currentDate()));
    // After init has deleted the file, a log that cannot be opened counts as nothing logged.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // Each UTF-16 unit takes two bytes, so a 10-byte file gives (10 - 2) / 2 = 4 units.
    const QByteArray bytes = f.readAll();
    // UTF-16 little-endian after the byte-order mark.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                              (bytes.size() - 2) / 2);
}

void TestHttpText::bodyIsTheResult_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("UTF-8 text with Chinese") << "/text" << QStringLiteral("ip:10.0.0.5\r\n备注：演示服务器");
    QTest::newRow("404 page is returned like any body")
        << "/missing" << QStringLiteral("<html>没有这个页面</html>");
    // QCOMPARE takes a null and an empty QString as equal, so this row accepts either.
    QTest::newRow("empty body") << "/empty" << QString();
}

void TestHttpText::bodyIsTheResult()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(HttpGetText(url(path)), expected);
    // This holds for the 404 row too: an error status with a page is not logged as a failed fetch.
    QVERIFY2(logText().isEmpty(), qPrintable(logText()));
}

void TestHttpText::sendsTheProviderHeaders()
{
    HttpGetText(url("/text"));
    // Locked only after the fetch: the handler needs the same mutex, and holding it during the
    // call would block the reply.
    QMutexLocker lock(&m_lock);
    // A header that was not sent reads as an empty string, so the comparison fails instead of
    // dereferencing end().
    auto header = [this](const char* name) {
        auto it = m_lastHeaders.find(name);
        return it == m_lastHeaders.end() ? std::string() : it->second;
    };
    QCOMPARE(header("User-Agent"), std::string("www.lishu.example.com"));
    QCOMPARE(header("Accept"), std::string("application/json;"));
    QCOMPARE(header("Accept-Language"), std::string("zh-CN"));
    QCOMPARE(header("Accept-Charset"), std::string("UTF-8"));
}

void TestHttpText::redirectIsFollowed()
{
    QCOMPARE(HttpGetText(url("/moved")), QStringLiteral("ip:10.0.0.5\r\n备注：演示服务器"));
}

// Two kinds of failure, a refused connection and a text that is no URL, each give an empty result
// and one log entry, hence the count of 2.
void TestHttpText::unreachableHostIsEmptyAndLogged()
{
    const quint16 closedPort = testsupport::ClosedLoopbackPort();
    QVERIFY(closedPort != 0);

    QCOMPARE(HttpGetText(QStringLiteral("http://127.0.0.1:%1/text").arg(closedPort)), QString());
    QCOMPARE(HttpGetText(QStringLiteral("not an address")), QString());
    const QString log = logText();
    QCOMPARE(log.count(QStringLiteral("\t错误代码：W_10001_A\t错误信息：")), 2);
    QVERIFY(log.startsWith(QLatin1Char('[')));
    QVERIFY(log.endsWith(QStringLiteral("\r\n")));
}

void TestHttpText::lookupQuery_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("query");
    QTest::newRow("plain name") << "abc"
                                << "type=3&softid=16&version=16.0&accountname=abc&";
    QTest::newRow("blank") << "a b"
                           << "type=3&softid=16&version=16.0&accountname=a%20b&";
    QTest::newRow("percent sign") << "50%"
                                  << "type=3&softid=16&version=16.0&accountname=50%25&";
    // If the % passed unencoded, the service would decode %41 and look up "aAb".
    QTest::newRow("encoded-looking text") << "a%41b"
                                          << "type=3&softid=16&version=16.0&accountname=a%2541b&";
    // Unencoded, the & would end the name and b=c would become a parameter of its own.
    QTest::newRow("ampersand and equals") << "a&b=c"
                                          << "type=3&softid=16&version=16.0&accountname=a%26b%3Dc&";
    // Each of the two characters is three bytes in UTF-8, which makes six escapes.
    QTest::newRow("Chinese as UTF-8")
        << QStringLiteral("房东") << "type=3&softid=16&version=16.0&accountname=%E6%88%BF%E4%B8%9C&";
    QTest::newRow("unreserved kept") << "A-z.0_~"
                                     << "type=3&softid=16&version=16.0&accountname=A-z.0_~&";
    QTest::newRow("empty name") << ""
                                << "type=3&softid=16&version=16.0&accountname=&";
}

void TestHttpText::lookupQuery()
{
    QFETCH(QString, name);
    QFETCH(QString, query);
    QCOMPARE(WanIpLookupQuery(name), query);
}

void TestHttpText::lookupReply_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("address");
    QTest::newRow("address alone") << "ip:203.0.113.7"
                                   << "203.0.113.7";
    QTest::newRow("line end dropped") << "ip:203.0.113.7\r\n"
                                      << "203.0.113.7";
    QTest::newRow("text before") << "ok;ip:203.0.113.7"
                                 << "203.0.113.7";
    QTest::newRow("upper case is no match") << "IP:203.0.113.7"
                                            << "";
    // The rest of the line is returned as it stands, without a check that it is an address.
    QTest::newRow("two markers on a line: all after the first") << "ip:1.2.3.4 ip:5.6.7.8"
                                                                << "1.2.3.4 ip:5.6.7.8";
    QTest::newRow("text on the next lines") << "ip:10.0.0.5\r\n<p>试用服务器</p>\r\n"
                                            << "10.0.0.5";
    // The marker may stand on a later line, and a line feed without a carriage return also ends
    // the address.
    QTest::newRow("a bare line feed") << "<body>\nip:10.0.0.5\nport:8016"
                                      << "10.0.0.5";
    QTest::newRow("blanks around it") << "ip: 10.0.0.5 \n"
                                      << "10.0.0.5";
    QTest::newRow("no marker") << "unknown account"
                               << "";
}

// The account-name lookup and the demonstration server's page are read
// alike: the address's line only.
void TestHttpText::lookupReply()
{
    QFETCH(QString, body);
    QFETCH(QString, address);
    QCOMPARE(ReadWanIpReply(body), address);
}

void TestHttpText::lookupAsksTheServiceForServerHost()
{
    // The address ends in "?" because the query is appended to it directly.
    WanIpLookupUrl = url("/api/getwanip.php?");
    ServerHost = QStringLiteral("房东");
    QCOMPARE(LookupServerWanIp(), QStringLiteral("203.0.113.7"));
    {
        QMutexLocker lock(&m_lock);
        // The target is compared as sent, still percent-encoded.
        QCOMPARE(QString::fromStdString(m_lastTarget),
                 QStringLiteral(
                     "/api/getwanip.php?type=3&softid=16&version=16.0&accountname=%E6%88%BF%E4%B8%9C&"));
    }
    // Relies on nothing listening on port 1. The failed fetch gives an empty body without a
    // marker, hence no address. The count of 1 also shows that the successful lookup before it
    // logged nothing.
    WanIpLookupUrl = QStringLiteral("http://127.0.0.1:1/api/getwanip.php?");
    QCOMPARE(LookupServerWanIp(), QString());
    QCOMPARE(logText().count(QStringLiteral("W_10001_A")), 1);
}

QTEST_GUILESS_MAIN(TestHttpText)
#include "tst_http_text.moc"
