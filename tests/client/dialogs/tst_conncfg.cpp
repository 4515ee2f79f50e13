// The connection dialog "服务器配置" and its connect procedure against a
// real server that asks for a verification code: by IP, domain name and
// account name, the refusals and failures with their messages, the saved
// "Server" row, the start-up mode, the demo-server button, and the busy
// state that keeps a second connect (and the dialog's closing) out.
#include "client/connection/application_exit.h"
#include "client/connection/provider_settings.h"
#include "client/connection/request_buffers.h"
#include "client/connection/tst_login_support.h"
#include "client/dialogs/conncfg_dialog.h"
#include "client_support/case_messages.h"
#include "platform/os/machine.h"
#include "platform/ui/busy_overlay.h"
#include "support/closed_port.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolButton>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <httplib.h>
#include <mutex>
#include <thread>

using namespace logintest;
using connection::JsonArray;

namespace {
const QString kCode = QStringLiteral("暗号-1");
}

class TestConnCfg : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void connectsByIpAndSavesTheRow();
    void addressWithBlanksAroundIt_data();
    void addressWithBlanksAroundIt();
    void connectsByDomainName();
    void connectsByAccountName();
    void refusedOrFailed_data();
    void refusedOrFailed();
    void wrongServerThenBackStartsANewSession();
    void stateCheckReply_data();
    void stateCheckReply();
    void inputChecks_data();
    void inputChecks();
    void startupModeUsesTheSavedRow();
    void startupModeWithoutRowUsesDefaultsThenTheEditedControls();
    void busyWhileConnecting();
    void demoServerButton();
    void enterOnTheFocusedButtonPressesIt();
    void cancelAndEscape();
    void endingWhileTheWorkerRunsEndsIt();
    void machineDescription();
    void hostResolution();

private:
    std::unique_ptr<TFrm_Clt_ConCfg> openDialog(int mode);
    void connectWith(TFrm_Clt_ConCfg& dialog, int kind, const QString& host, const QString& port,
                     const QString& code);
    int serverRows();
    quint16 closedPort();

    QTemporaryDir m_codeDir;
    std::unique_ptr<testsupport::TestServer> m_server;
    std::unique_ptr<ClientFolder> m_folder;
    testsupport::CaseMessages m_messages;
    httplib::Server m_http;
    std::thread m_httpThread;
    int m_httpPort = 0;
    int m_terminateRequests = 0;
};

void TestConnCfg::initTestCase()
{
    QFile code(m_codeDir.filePath("code"));
    QVERIFY(code.open(QIODevice::WriteOnly));
    code.write(kCode.toUtf8());
    code.close();
    testsupport::TestServer::Options options;
    options.serveArgs = {QStringLiteral("--verify-code-file"), code.fileName()};
    m_server = std::make_unique<testsupport::TestServer>(options);
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));

    m_folder = std::make_unique<ClientFolder>();
    LoadProviderSettings();
    m_http.Get("/api/getwanip.php", [](const httplib::Request& req, httplib::Response& res) {
        if (req.target.find("accountname=%E6%88%BF%E4%B8%9C&") != std::string::npos)
            res.set_content("ip:127.0.0.1\r\n", "text/plain");
        else
            res.set_content("unknown account", "text/plain");
    });
    m_http.Get("/testsrvinfo.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ip:127.0.0.1\r\n", "text/plain");
    });
    // A page as a web site writes it: the address line, then more.
    m_http.Get("/testsrvinfo-page.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ip:127.0.0.1\r\n<p>试用服务器</p>\r\n", "text/html");
    });
    m_httpPort = m_http.bind_to_any_port("127.0.0.1");
    QVERIFY(m_httpPort > 0);
    m_httpThread = std::thread([this] { m_http.listen_after_bind(); });
    WanIpLookupUrl = QStringLiteral("http://127.0.0.1:%1/api/getwanip.php?").arg(m_httpPort);
    SetTerminateHandler([this] { ++m_terminateRequests; });
}

void TestConnCfg::cleanupTestCase()
{
    SetTerminateHandler({});
    m_http.stop();
    if (m_httpThread.joinable())
        m_httpThread.join();
    m_server.reset();
}

void TestConnCfg::init()
{
    m_messages.start();
    m_folder->execLocal(QStringLiteral("delete from Server"));
    SessionId = newSessionId();
    Connected = false;
    ConCfgParentIsMain = false;
    pointAt(*m_server, kCode);
    m_terminateRequests = 0;
}

void TestConnCfg::cleanup()
{
    m_messages.finish();
}

std::unique_ptr<TFrm_Clt_ConCfg> TestConnCfg::openDialog(int mode)
{
    auto dialog = std::make_unique<TFrm_Clt_ConCfg>();
    dialog->ConnectMode = mode;
    dialog->show();
    return dialog;
}

void TestConnCfg::connectWith(TFrm_Clt_ConCfg& dialog, int kind, const QString& host, const QString& port,
                              const QString& code)
{
    dialog.ComboBox1->setCurrentIndex(kind);
    dialog.Edit1->setText(host);
    dialog.Edit2->setText(port);
    dialog.Edit3->setText(code);
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isConnecting(), 20000);
}

int TestConnCfg::serverRows()
{
    return m_folder->localRow(QStringLiteral("select count(*) from Server")).value(0).toInt();
}

quint16 TestConnCfg::closedPort()
{
    return testsupport::ClosedLoopbackPort();
}

void TestConnCfg::connectsByIpAndSavesTheRow()
{
    auto dialog = openDialog(3);
    QCOMPARE(dialog->Edit1->text(), m_server->host());
    QCOMPARE(dialog->LB_Ver->text(),
             QStringLiteral("V16.0(Build2026060901)[Linux%1位]").arg(QSysInfo::WordSize));
    connectWith(*dialog, 0, m_server->host(), QString::number(m_server->port()), kCode);
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join('|')));
    QVERIFY(!dialog->isVisible());
    QVERIFY(Connected);
    QCOMPARE(ServerVersionCode, LISHU_BUILD_CODE);
    QVERIFY(ShareDM1->ShareConn.Password().startsWith(QStringLiteral("PC@")));

    const QStringList row =
        m_folder->localRow(QStringLiteral("select ConType, ServerIP, Port, PWD from Server"));
    QCOMPARE(row.mid(0, 3), (QStringList{"0", m_server->host(), QString::number(m_server->port())}));
    QVERIFY2(os::isProtectedText(row[3]), qPrintable(row[3]));
    QCOMPARE(os::unprotectText(row[3]), kCode);

    // A second success edits the row; the table never holds two.
    auto again = openDialog(3);
    connectWith(*again, 0, m_server->host(), QString::number(m_server->port()), kCode);
    QVERIFY(Connected);
    QCOMPARE(serverRows(), 1);
}

void TestConnCfg::addressWithBlanksAroundIt_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("kept");
    QTest::newRow("IP with a trailing blank") << 0 << "127.0.0.1 "
                                              << "127.0.0.1";
    QTest::newRow("IP with blanks and a tab") << 0 << " 127.0.0.1\t"
                                              << "127.0.0.1";
    QTest::newRow("domain with a trailing blank") << 1 << "localhost "
                                                  << "localhost";
}

// An address pasted with a blank connects, and is kept without it.
void TestConnCfg::addressWithBlanksAroundIt()
{
    QFETCH(int, kind);
    QFETCH(QString, host);
    QFETCH(QString, kept);
    auto dialog = openDialog(3);
    m_messages->answerNext(ui::Answer::Yes); // a certificate not seen before under this name
    connectWith(*dialog, kind, host, QString::number(m_server->port()), kCode);
    QVERIFY2(Connected, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(ServerHost, kept);
    QCOMPARE(m_folder->localRow(QStringLiteral("select ServerIP from Server")), QStringList{kept});
}

void TestConnCfg::connectsByDomainName()
{
    auto dialog = openDialog(3);
    // A new server entry: the operator confirms the certificate shown.
    m_messages->answerNext(ui::Answer::Yes);
    connectWith(*dialog, 1, QStringLiteral("localhost"), QString::number(m_server->port()), kCode);
    QVERIFY2(Connected, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(ShareDM1->ShareConn.HostName(), QStringLiteral("127.0.0.1"));
    QCOMPARE(m_folder->localRow(QStringLiteral("select ConType, ServerIP from Server")),
             (QStringList{"1", "localhost"}));
}

void TestConnCfg::connectsByAccountName()
{
    auto dialog = openDialog(3);
    // A new server entry: the operator confirms the certificate shown.
    m_messages->answerNext(ui::Answer::Yes);
    connectWith(*dialog, 2, QStringLiteral("房东"), QString::number(m_server->port()), kCode);
    QVERIFY2(Connected, qPrintable(m_messages->texts().join('|')));
    // The service's line end is not part of the address.
    QCOMPARE(ShareDM1->ShareConn.HostName(), QStringLiteral("127.0.0.1"));
    QCOMPARE(m_folder->localRow(QStringLiteral("select ConType, ServerIP from Server")),
             (QStringList{"2", QStringLiteral("房东")}));
}

void TestConnCfg::refusedOrFailed_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("closedServerPort");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong verification code")
        << 0 << "127.0.0.1" << false << "暗号-2" << VerifyCodeRefusedText;
    QTest::newRow("server that is down") << 0 << "127.0.0.1" << true << kCode << ConnectFailedText;
    QTest::newRow("domain name that does not resolve")
        << 1 << "no-such-host.invalid" << false << kCode << ConnectFailedText;
    QTest::newRow("account name the service does not know")
        << 2 << "nobody" << false << kCode << ConnectFailedText;
    QTest::newRow("host text with blanks only") << 0 << "   " << false << kCode << ConnectFailedText;
}

void TestConnCfg::refusedOrFailed()
{
    QFETCH(int, kind);
    QFETCH(QString, host);
    QFETCH(bool, closedServerPort);
    QFETCH(QString, code);
    QFETCH(QString, message);

    Connected = true;
    auto dialog = openDialog(3);
    const quint16 port = closedServerPort ? closedPort() : m_server->port();
    connectWith(*dialog, kind, host, QString::number(port), code);
    QCOMPARE(m_messages->texts(), QStringList{message});
    QVERIFY(!Connected);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->focusWidget(), dialog->Edit1);
    QCOMPARE(dialog->Edit1->cursorPosition(), host.size());
    QCOMPARE(serverRows(), 0);
    QVERIFY(dialog->BitBtn1->isEnabled());
    if (message == VerifyCodeRefusedText) {
        // A session the server did not verify is not kept open.
        QVERIFY(!ShareDM1->ShareConn.Connected());
    }
}

// How the state check's reply is read and told, where the connect and the
// reconnect decide. Our server answers only once it serves, so element 0 is
// never 0 from it (the real server's answers are in refusedOrFailed); a
// server that runs but does not serve yet is told so.
void TestConnCfg::wrongServerThenBackStartsANewSession()
{
    // Logged in, as the main window's "服务器配置" finds the client; it logs
    // the operator out but the server keeps the session and its token.
    QVERIFY(openSession());
    QCOMPARE(loginAsAdmin(*m_server, m_server->adminPassword()), QString());
    const QString loggedInSession = SessionId;
    ServerProxy->XT_LoginUser(LogoutRequest());
    Connected = true;

    auto dialog = openDialog(2);
    connectWith(*dialog, 0, m_server->host(), QString::number(closedPort()), kCode);
    QCOMPARE(m_messages->texts(), QStringList{ConnectFailedText});
    QVERIFY(!Connected);

    m_messages->clear();
    connectWith(*dialog, 0, m_server->host(), QString::number(m_server->port()), kCode);
    QVERIFY2(Connected, qPrintable(m_messages->texts().join('|')));
    QVERIFY(!dialog->isVisible());
    QVERIFY(SessionId != loggedInSession);
    QCOMPARE(SessionId.size(), loggedInSession.size());
    QCOMPARE(loginAsAdmin(*m_server, m_server->adminPassword()), QString());
}

void TestConnCfg::stateCheckReply_data()
{
    QTest::addColumn<QStringList>("reply");
    QTest::addColumn<int>("check"); // -1: the reply cannot be read
    QTest::addColumn<QString>("message");
    QTest::newRow("serving, code accepted")
        << QStringList{"1", "1", "2026060901"} << int(ServerCheck::Accepted) << QString();
    QTest::newRow("not serving yet") << QStringList{"0", "1", "2026060901"} << int(ServerCheck::NotStarted)
                                     << ServerNotStartedText;
    QTest::newRow("not serving yet outranks the code")
        << QStringList{"0", "0", "0"} << int(ServerCheck::NotStarted) << ServerNotStartedText;
    QTest::newRow("code refused") << QStringList{"1", "0", "2026060901"} << int(ServerCheck::CodeRefused)
                                  << VerifyCodeRefusedText;
    QTest::newRow("no version") << QStringList{"0", "1"} << -1 << QString();
    QTest::newRow("state no number") << QStringList{"否", "1", "1"} << -1 << QString();
}

void TestConnCfg::stateCheckReply()
{
    QFETCH(QStringList, reply);
    QFETCH(int, check);
    QFETCH(QString, message);
    try {
        const ServerCheck read = ReadServerCheck(JsonArray(reply));
        QCOMPARE(int(read), check);
        QCOMPARE(ServerCheckMessage(read), message);
    } catch (const connection::ConvertError&) {
        QCOMPARE(check, -1);
    }
}

void TestConnCfg::inputChecks_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");
    QTest::newRow("empty address") << ""
                                   << "8016"
                                   << "请重新输入服务器IP/域名/解析号！"
                                   << "Edit1";
    QTest::newRow("port that is no number") << "127.0.0.1"
                                            << "80a"
                                            << "端口号应为整数！"
                                            << "Edit2";
    QTest::newRow("port above 65535") << "127.0.0.1"
                                      << "99999"
                                      << "端口号应为整数！"
                                      << "Edit2";
    QTest::newRow("port 0") << "127.0.0.1"
                            << "0"
                            << "端口号应为整数！"
                            << "Edit2";
}

void TestConnCfg::inputChecks()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, message);
    QFETCH(QString, focused);

    auto dialog = openDialog(3);
    dialog->Edit1->setText(host);
    dialog->Edit2->setText(port);
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    QVERIFY(!dialog->isConnecting());
    QCOMPARE(m_messages->texts(), QStringList{message});
    QCOMPARE(dialog->focusWidget()->objectName(), focused);
}

void TestConnCfg::startupModeUsesTheSavedRow()
{
    // A code stored in the clear by an earlier release is still read, and
    // stored sealed after the next success.
    m_folder->execLocal(
        QStringLiteral("insert into Server (ConType, ServerIP, Port, PWD) values (0, ?, ?, ?)"),
        {m_server->host(), m_server->port(), kCode});
    ServerHost = QStringLiteral("192.0.2.1");
    ServerPort = 8016;
    VerifyCode.clear();
    auto dialog = openDialog(1);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 20000);
    QVERIFY2(Connected, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(dialog->Edit3->text(), kCode);
    QCOMPARE(ServerPort, int(m_server->port()));
    QVERIFY(dialog->AutoConnectDone);
    const QString stored = m_folder->localRow(QStringLiteral("select PWD from Server")).value(0);
    QVERIFY(os::isProtectedText(stored));
    QCOMPARE(os::unprotectText(stored), kCode);
}

void TestConnCfg::startupModeWithoutRowUsesDefaultsThenTheEditedControls()
{
    const quint16 down = closedPort();
    ConType = 0;
    ServerHost = QStringLiteral("127.0.0.1");
    ServerPort = down;
    VerifyCode.clear();
    auto dialog = openDialog(1);
    // The hint names the port in use when the dialog opens.
    QCOMPARE(dialog->Label5->text(), QStringLiteral("*在服务器中设置，默认") + QString::number(down));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->AutoConnectDone && !dialog->isConnecting(), 20000);
    QCOMPARE(m_messages->texts(), QStringList{ConnectFailedText});
    QCOMPARE(dialog->ComboBox1->currentText(), QStringLiteral("IP"));
    QCOMPARE(dialog->Edit1->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(dialog->Edit2->text(), QString::number(down));
    QVERIFY(dialog->isVisible());

    // The retry takes what the operator typed, not the defaults.
    dialog->Edit2->setText(QString::number(m_server->port()));
    dialog->Edit3->setText(kCode);
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 20000);
    QVERIFY(Connected);
    QCOMPARE(serverRows(), 1);
}

void TestConnCfg::busyWhileConnecting()
{
    // A peer that takes the connection and says nothing until told to.
    QTcpServer stalled;
    QVERIFY(stalled.listen(QHostAddress::LocalHost));
    auto dialog = openDialog(3);
    dialog->Edit1->setText(QStringLiteral("127.0.0.1"));
    dialog->Edit2->setText(QString::number(stalled.serverPort()));
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(stalled.hasPendingConnections(), 10000);

    QVERIFY(dialog->isConnecting());
    QVERIFY(!dialog->BitBtn1->isEnabled());
    QVERIFY(!dialog->BitBtn2->isEnabled());
    QTRY_VERIFY(BusyWindow && BusyWindow->isVisible());
    dialog->close();
    QVERIFY(dialog->isVisible());
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);

    QTcpSocket* peer = stalled.nextPendingConnection();
    peer->abort();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isConnecting(), 20000);
    QCOMPARE(m_messages->texts(), QStringList{ConnectFailedText});
    QVERIFY(!BusyWindow);
    QVERIFY(dialog->BitBtn1->isEnabled());
    QVERIFY(!stalled.hasPendingConnections());
}

void TestConnCfg::demoServerButton()
{
    DemoServerInfoUrl = QStringLiteral("http://127.0.0.1:%1/testsrvinfo.html").arg(m_httpPort);
    auto dialog = openDialog(3);
    dialog->ComboBox1->setCurrentIndex(2);
    dialog->Edit3->setText(QStringLiteral("旧的验证码"));
    QTest::mouseClick(dialog->SpeedButton1, Qt::LeftButton);
    QCOMPARE(dialog->ComboBox1->currentIndex(), 0);
    QCOMPARE(dialog->Edit1->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(dialog->Edit2->text(), QString::number(m_server->port()));
    QCOMPARE(dialog->Edit3->text(), QString());
    // The demo address is used as it stands; this server wants a code.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isConnecting(), 20000);
    QCOMPARE(m_messages->texts(), QStringList{VerifyCodeRefusedText});

    // A page that goes on after its address line: the address alone.
    m_messages->clear();
    DemoServerInfoUrl = QStringLiteral("http://127.0.0.1:%1/testsrvinfo-page.html").arg(m_httpPort);
    QTest::mouseClick(dialog->SpeedButton1, Qt::LeftButton);
    QCOMPARE(dialog->Edit1->text(), QStringLiteral("127.0.0.1"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isConnecting(), 20000);
    QCOMPARE(m_messages->texts(), QStringList{VerifyCodeRefusedText});

    // A page that cannot be read: 连接方式 on IP, no address and no code, the
    // port in use, and 确定's check asks for an address.
    m_messages->clear();
    DemoServerInfoUrl = QStringLiteral("http://127.0.0.1:%1/testsrvinfo.html").arg(closedPort());
    dialog->ComboBox1->setCurrentIndex(1);
    dialog->Edit1->setText(QStringLiteral("lishu.example"));
    dialog->Edit2->setText(QStringLiteral("9016"));
    dialog->Edit3->setText(kCode);
    QTest::mouseClick(dialog->SpeedButton1, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("请重新输入服务器IP/域名/解析号！")});
    QVERIFY(!dialog->isConnecting());
    QCOMPARE(dialog->ComboBox1->currentIndex(), 0);
    QCOMPARE(dialog->Edit1->text(), QString());
    QCOMPARE(dialog->Edit2->text(), QString::number(ServerPort));
    QCOMPARE(dialog->Edit3->text(), QString());
    QVERIFY(dialog->Edit1->hasFocus());
}

void TestConnCfg::enterOnTheFocusedButtonPressesIt()
{
    auto dialog = openDialog(3);
    dialog->Edit1->setText(m_server->host());
    dialog->Edit2->setText(QString::number(m_server->port()));
    dialog->Edit3->setText(kCode);
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    // Enter in the last field only moves on to 确定 ...
    dialog->Edit3->setFocus();
    QTest::keyClick(dialog->Edit3, Qt::Key_Return);
    QVERIFY(dialog->BitBtn1->hasFocus());
    QVERIFY(!dialog->isConnecting());
    QVERIFY(!Connected);
    // ... where the next Enter connects.
    QTest::keyClick(dialog->BitBtn1, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 20000);
    QVERIFY2(Connected, qPrintable(m_messages->texts().join('|')));

    // Enter on a focused 取消 cancels.
    Connected = true;
    auto cancelled = openDialog(3);
    QVERIFY(QTest::qWaitForWindowActive(cancelled.get()));
    cancelled->BitBtn2->setFocus();
    QTest::keyClick(cancelled->BitBtn2, Qt::Key_Return);
    QVERIFY(!cancelled->isVisible());
    QVERIFY(!Connected);
}

void TestConnCfg::cancelAndEscape()
{
    Connected = true;
    auto dialog = openDialog(3);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
    QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QVERIFY(!Connected);

    // From the main window the cancel asks first and may end the program.
    Connected = true;
    auto fromMain = openDialog(2);
    m_messages->answerNext(ui::Answer::No);
    QTest::mouseClick(fromMain->BitBtn2, Qt::LeftButton);
    QCOMPARE(m_messages->lastText(), QStringLiteral("是否确定退出？"));
    QVERIFY(fromMain->isVisible());
    QCOMPARE(m_terminateRequests, 0);
    m_messages->answerNext(ui::Answer::Yes);
    QTest::mouseClick(fromMain->BitBtn2, Qt::LeftButton);
    QCOMPARE(m_terminateRequests, 1);
    QVERIFY(Connected);

    // The close box only closes, without a question and without touching
    // Connected, in every mode.
    ResetApplicationTerminate();
    for (int mode : {2, 3}) {
        for (bool connected : {true, false}) {
            Connected = connected;
            auto closed = openDialog(mode);
            m_messages->clear();
            closed->close();
            QVERIFY(!closed->isVisible());
            QCOMPARE(Connected, connected);
            QCOMPARE(m_messages->texts(), QStringList());
            QCOMPARE(m_terminateRequests, 1);
        }
    }
    Connected = true;
    ResetApplicationTerminate();
}

void TestConnCfg::machineDescription()
{
    const QString text = GetMachineText();
    QVERIFY(text.startsWith(QLatin1Char('@')));
    QVERIFY2(text.endsWith(QStringLiteral("@16.0.9656.29978(Build2026060901)")), qPrintable(text));
    QCOMPARE(GetMachineText(), text);
    // The system the client really runs on, e.g. "Debian GNU/Linux 12 [64位]".
    QCOMPARE(text.section(QLatin1Char('@'), 3, 3), os::operatingSystemText());
    const QString digest = text.section(QLatin1Char('@'), 2, 2);
    QVERIFY2(digest.isEmpty() || QRegularExpression("^[0-9A-F]{32}$").match(digest).hasMatch(),
             qPrintable(digest));

    QCOMPARE(AdapterDigest(QByteArray::fromHex("001122334455")),
             QStringLiteral("88440FF9DD5D5C6819D6D4652279A1BC"));
    QCOMPARE(AdapterDigest(QByteArray::fromHex("0a1b2c3d4e5f")),
             QStringLiteral("260E500DCDF99E6DDD6509C116039283"));
    QCOMPARE(AdapterDigest(QByteArray::fromHex("0011")), QString());
}

void TestConnCfg::hostResolution()
{
    QCOMPARE(ResolveHostIp(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
    QCOMPARE(ResolveHostIp(QStringLiteral("127.0.0.1")), QStringLiteral("127.0.0.1"));
    QCOMPARE(ResolveHostIp(QStringLiteral("no-such-host.invalid")), QStringLiteral("0.0.0.0"));
    QCOMPARE(ResolveHostIp(QString()), QStringLiteral("0.0.0.0"));
}

QTEST_MAIN(TestConnCfg)
// The program's end from outside (a signal, the desktop's log-out) may come
// while the automatic connect's worker runs: the dialog then goes while the
// worker waits for a step of its own on the main thread, which must not run
// and must not keep the program from ending.
void TestConnCfg::endingWhileTheWorkerRunsEndsIt()
{
    ConType = 0;
    ServerHost = QStringLiteral("127.0.0.1");
    ServerPort = closedPort();
    auto dialog = openDialog(1);
    QVERIFY(dialog->isConnecting());
    RequestApplicationTerminate();

    // Were the two to wait for each other, nothing on the main thread could
    // tell: a watchdog ends the test with the reason instead of letting it hang.
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> held(lock);
        if (!ended.wait_for(held, std::chrono::seconds(60), [&] { return done; })) {
            std::fputs("the dialog's worker and the main thread wait for each other\n", stderr);
            std::abort();
        }
    });
    dialog.reset();
    {
        std::lock_guard<std::mutex> held(lock);
        done = true;
    }
    ended.notify_one();
    watchdog.join();
    QVERIFY(m_messages->texts().isEmpty());
    ResetApplicationTerminate();
}

#include "tst_conncfg.moc"
