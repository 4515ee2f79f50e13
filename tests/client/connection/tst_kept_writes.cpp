// A write whose reply was lost (the server killed right after its commit)
// when the operator leaves: it is settled while the client is still
// connected as him when the server answers; otherwise it is kept on this
// computer, the operator is told which record is unconfirmed, and his next
// login on the same server and account set settles it and tells the
// outcome, once, whoever else logged in meanwhile. A write older than the
// server keeps its record for, on the server's clock, is told as one that
// can no longer be checked and is never sent again.

#include "client/app/guarded_application.h"
#include "client/common/globals.h"
#include "client/connection/application_exit.h"
#include "client/connection/connect_globals.h"
#include "client/connection/kept_writes.h"
#include "client/connection/server_connection.h"
#include "client/connection/server_error.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"
#include "client/connection/write_notice.h"
#include "client/dialogs/reconnect_dialog.h"
#include "client_support/session_test.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <signal.h>
#include <thread>

namespace {

enum class Then
{
    ServerBackBeforeLeaving, // settled as he leaves, nothing kept
    NextLogin,               // kept, settled at his next login
    OtherOperatorFirst,      // another operator's login leaves it alone
    TooOld,                  // kept past the server's day
};

const QString kSettledPrefix = QStringLiteral("服务器已核对此前未能确认结果的操作：");

} // namespace

Q_DECLARE_METATYPE(Then)

class TestKeptWrites : public testsupport::SessionTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void leavingWithAWriteUnconfirmed_data();
    void leavingWithAWriteUnconfirmed();
    void reconnectWindowsExitKeepsTheWrite();
    void reconnectWindowsExitShowsTheNoticeAlone();
    void handedOverWriteTooOldIsToldByName();
    void writeIsOnDiskBeforeTheWaitAndLeavesWhenSettled();
    void aCallWithoutAnswerShowsTheWait();
    void signalDuringTheWaitIsTakenAtOnce();
    void unknownOutcomeMessageGivesWayToTheOutcome();

private:
    // Stops the server (it takes connections and never answers) until the
    // returned guard goes, or `wakeAfterMs` at the latest.
    std::shared_ptr<void> hangServer(int wakeAfterMs);
    // A room insert of a window's action whose reply is lost; the server stays down.
    void loseReply(connection::WriteAction& action, const QString& name);
    // The same, and the window closes, handing the write over (`olderByMs`
    // on its clock); the record as the operator is told of it.
    QString loseReplyOfAClosedWindow(const QString& name, qint64 olderByMs = 0);
    int rooms(const QString& name)
    {
        return int(m_session->rows("aa_adr", "adrid", QStringLiteral("name='%1'").arg(name)).size());
    }
    QStringList keptFiles() const
    {
        return QDir(connection::KeptWritesFolder(AppDir)).entryList({QStringLiteral("*.json")}, QDir::Files);
    }
    int m_serial = 0;
};

void TestKeptWrites::initTestCase()
{
    if (!startSession())
        return;
    ShareDM1->ShareConn.setResendWindowMs(1000);
    SetTerminateHandler([] {});
}

void TestKeptWrites::cleanupTestCase()
{
    SetTerminateHandler({});
    ResetApplicationTerminate();
    qunsetenv("LISHU_FAILPOINT");
    SessionTest::cleanupTestCase();
}

void TestKeptWrites::loseReply(connection::WriteAction& action, const QString& name)
{
    restartServer("write-after-commit");
    const QJsonArray args{protocol::stringArray({"aa_adr", "name,namecode,acreage,useflag,tablecode",
                                                 QStringLiteral("'%1','',20,0").arg(name), "", "编号",
                                                 "adrid", "1", "1", QString::number(OperatorId)})};
    for (int attempt = 0;; ++attempt) {
        try {
            const connection::WriteScope scope(action);
            ShareDM1->ShareConn.call(QStringLiteral("AA_Insert2"), args);
            QFAIL("answered");
        } catch (const connection::ServerCallError& e) {
            // A server that comes back without the session (its record not
            // read or not written in time on a loaded machine) refuses it
            // before the write runs: the operator logs in again, and the
            // action sends its kept request once more, to the same end.
            if (attempt == 0 && e.needsLogin()) {
                qWarning().noquote() << "the restarted server refused the session:" << e.message();
                Connected = false;
                QVERIFY(m_session->loginAsAdministrator());
                continue;
            }
            QVERIFY2(e.outcomeUnknown(), qPrintable(e.message()));
        }
        break;
    }
    QVERIFY(action.unsettled());
    QTRY_VERIFY_WITH_TIMEOUT(!m_session->server().isRunning(), 30000);
}

QString TestKeptWrites::loseReplyOfAClosedWindow(const QString& name, qint64 olderByMs)
{
    const QString what = QStringLiteral("房间 ") + name;
    connection::WriteAction action(what);
    loseReply(action, name);
    if (action.unsettled()) {
        connection::SentWrite old = action.pending();
        old.sentAtSteadyMs -= olderByMs;
        action.keep(old);
    }
    return what;
}

void TestKeptWrites::leavingWithAWriteUnconfirmed_data()
{
    QTest::addColumn<Then>("then");
    QTest::newRow("the server answers as he leaves") << Then::ServerBackBeforeLeaving;
    QTest::newRow("settled at his next login") << Then::NextLogin;
    QTest::newRow("another operator's login leaves it alone") << Then::OtherOperatorFirst;
    QTest::newRow("too old on the server's clock") << Then::TooOld;
}

void TestKeptWrites::leavingWithAWriteUnconfirmed()
{
    QFETCH(Then, then);
    const QString name = QStringLiteral("留房%1").arg(++m_serial);
    const QString what = QStringLiteral("房间 ") + name;
    connection::UnsettledWrites& unsettled = connection::UnsettledWrites::instance();
    QCoreApplication::processEvents(); // the notices of the cases before
    QList<connection::SettledWrite> notices;
    QObject receiver;
    QObject::connect(&connection::WriteNotices::instance(), &connection::WriteNotices::writeSettled,
                     &receiver, [&](const connection::SettledWrite& w) { notices.append(w); });

    // The window that sent it is still open when the operator leaves.
    connection::WriteAction action(what);
    loseReply(action, name);
    if (QTest::currentTestFailed())
        return;
    if (then == Then::ServerBackBeforeLeaving)
        restartServer(QByteArray());

    connection::KeepUnsettledBeforeLeaving();
    QVERIFY(!action.unsettled());
    QCOMPARE(unsettled.waiting(), 0);
    if (then == Then::ServerBackBeforeLeaving) {
        QCOMPARE(m_messages->texts(), QStringList{kSettledPrefix + what + QStringLiteral("已经完成。")});
        QVERIFY(keptFiles().isEmpty());
        QCOMPARE(rooms(name), 1);
        return;
    }
    QCOMPARE(m_messages->texts(), QStringList{connection::UnconfirmedText({what})});
    QCOMPARE(keptFiles().size(), 1);
    m_messages->clear();

    // A new start of the program: nothing in memory, the file on disk.
    restartServer(QByteArray());
    const QString file = QDir(connection::KeptWritesFolder(AppDir)).filePath(keptFiles().value(0));
    if (then == Then::TooOld) {
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QJsonArray writes = QJsonDocument::fromJson(in.readAll()).array();
        in.close();
        QJsonObject w = writes.at(0).toObject();
        // Stamped by the server's clock when it was sent.
        const qint64 stamped = w.value("serverSentAtMs").toString().toLongLong();
        QVERIFY2(qAbs(stamped - QDateTime::currentMSecsSinceEpoch()) < 600000,
                 qPrintable(QString::number(stamped)));
        w["serverSentAtMs"] = QString::number(stamped - connection::kKeptWriteLimitMs - 60000);
        writes[0] = w;
        QVERIFY(in.open(QIODevice::WriteOnly | QIODevice::Truncate));
        in.write(QJsonDocument(writes).toJson());
        in.close();
    }
    QVERIFY(serverAnswered()); // the login's calls: the server's clock is known
    if (then == Then::OtherOperatorFirst) {
        const int was = OperatorId;
        OperatorId = was + 1000;
        connection::TakeUpKeptWrites();
        OperatorId = was;
        QVERIFY(m_messages->texts().isEmpty());
        QCOMPARE(keptFiles().size(), 1);
    }
    connection::TakeUpKeptWrites();
    if (then == Then::TooOld)
        QCOMPARE(m_messages->texts(), QStringList{connection::TooOldToCheckText(what)});
    else
        QCOMPARE(m_messages->texts(), QStringList{kSettledPrefix + what + QStringLiteral("已经完成。")});
    QVERIFY(keptFiles().isEmpty());
    QCOMPARE(unsettled.waiting(), 0);
    QCOMPARE(rooms(name), 1);
    QTRY_COMPARE(notices.size(), 1);
    QCOMPARE(notices[0].table, QStringLiteral("aa_adr"));
    QCOMPARE(notices[0].outcome,
             then == Then::TooOld ? connection::WriteOutcome::Unconfirmed : connection::WriteOutcome::Done);
    // Taken up once: a second login finds nothing.
    m_messages->clear();
    connection::TakeUpKeptWrites();
    QVERIFY(m_messages->texts().isEmpty());
}

// 退出系统 in the reconnect window, with the server still gone: the write
// is kept and named before the program ends.
void TestKeptWrites::reconnectWindowsExitKeepsTheWrite()
{
    const QString name = QStringLiteral("留房%1").arg(++m_serial);
    const QString what = loseReplyOfAClosedWindow(name);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(connection::UnsettledWrites::instance().count(), 1);
    {
        TForm_XT_RepeatLinkSrv window;
        window.show();
        window.Timer1->stop();
        window.BitBtn3Click();
    }
    QVERIFY(ApplicationTerminateRequested());
    ResetApplicationTerminate();
    QCOMPARE(m_messages->texts(), QStringList{connection::UnconfirmedText({what})});
    QCOMPARE(connection::UnsettledWrites::instance().count(), 0);
    QCOMPARE(keptFiles().size(), 1);
    m_messages->clear();
    restartServer(QByteArray());
    QVERIFY(serverAnswered());
    connection::TakeUpKeptWrites();
    QCOMPARE(m_messages->texts(), QStringList{kSettledPrefix + what + QStringLiteral("已经完成。")});
    QCOMPARE(rooms(name), 1);
}

// 退出系统 in the reconnect window while its countdown runs: the notice of
// the kept write stays the only message however long the operator reads
// it, and the countdown does not go on to an attempt behind it.
void TestKeptWrites::reconnectWindowsExitShowsTheNoticeAlone()
{
    const QString what = loseReplyOfAClosedWindow(QStringLiteral("留房%1").arg(++m_serial));
    if (QTest::currentTestFailed())
        return;
    const QString notice = connection::UnconfirmedText({what});
    int reconnectResult = -1;
    {
        TForm_XT_RepeatLinkSrv window;
        window.Countdown = 1; // the attempt would be two ticks away
        window.show();
        // The notice is read for a while: its box's own loop runs meanwhile.
        ui::MessageHandler recorder = ui::setMessageHandler({});
        ui::setMessageHandler([&](const ui::MessageRequest& request) {
            const ui::Answer answer = recorder(request);
            if (request.text == notice)
                QTest::qWait(3500);
            return answer;
        });
        window.BitBtn3Click();
        ui::setMessageHandler(recorder);
        reconnectResult = window.ReconnectResult;
    }
    QVERIFY(ApplicationTerminateRequested());
    ResetApplicationTerminate();
    QCOMPARE(m_messages->texts(), QStringList{notice});
    QCOMPARE(reconnectResult, 1);
    QCOMPARE(keptFiles().size(), 1);
    m_messages->clear();
    restartServer(QByteArray());
    QVERIFY(serverAnswered());
    connection::TakeUpKeptWrites();
    m_messages->clear();
}

// A write handed over by its window and kept past the server's day, in the
// same run of the program: told by name as one that can no longer be
// checked, not as one the server checked and refused.
void TestKeptWrites::handedOverWriteTooOldIsToldByName()
{
    const QString what = loseReplyOfAClosedWindow(QStringLiteral("留房%1").arg(++m_serial),
                                                  connection::kKeptWriteLimitMs + 1000);
    if (QTest::currentTestFailed())
        return;
    restartServer(QByteArray());
    m_messages->clear();
    connection::UnsettledWrites::instance().settleWaiting(ShareDM1->ShareConn);
    QCOMPARE(m_messages->texts(), QStringList{connection::TooOldToCheckText(what)});
    QCOMPARE(connection::UnsettledWrites::instance().waiting(), 0);
}

// Written ahead: on disk, for this user alone, before the wait for the lost
// reply begins (whatever ends the program from then on), and gone from the
// file as soon as the server's answer settles it.
void TestKeptWrites::writeIsOnDiskBeforeTheWaitAndLeavesWhenSettled()
{
    const QString name = QStringLiteral("留房%1").arg(++m_serial);
    const QString what = QStringLiteral("房间 ") + name;
    const QString folder = connection::KeptWritesFolder(AppDir);
    QStringList onDiskAsTheWaitBegins;
    QFileDevice::Permissions permissions;
    connection::ServerConnection::setResendWatch([&](bool waiting) {
        if (!waiting || !onDiskAsTheWaitBegins.isEmpty())
            return;
        for (const QString& file : keptFiles()) {
            QFile in(QDir(folder).filePath(file));
            permissions = in.permissions();
            if (in.open(QIODevice::ReadOnly))
                for (const QJsonValue& v : QJsonDocument::fromJson(in.readAll()).array())
                    onDiskAsTheWaitBegins << v.toObject().value("what").toString();
        }
        if (onDiskAsTheWaitBegins.isEmpty())
            onDiskAsTheWaitBegins << QString();
    });
    connection::WriteAction action(what);
    loseReply(action, name);
    connection::ServerConnection::setResendWatch({});
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(onDiskAsTheWaitBegins, QStringList{what});
    QCOMPARE(permissions, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                              QFileDevice::WriteUser);
    QCOMPARE(keptFiles().size(), 1);

    // The server answers again: the window's save path sends the kept
    // request, which settles; the file goes.
    restartServer(QByteArray());
    {
        const connection::WriteScope scope(action);
        ShareDM1->ShareConn.call(QStringLiteral("AA_Insert2"), {});
    }
    QVERIFY(!action.unsettled());
    QVERIFY(keptFiles().isEmpty());
    QCOMPARE(rooms(name), 1);
    m_messages->clear();
}

std::shared_ptr<void> TestKeptWrites::hangServer(int wakeAfterMs)
{
    const qint64 pid = m_session->server().processId();
    if (pid <= 0 || ::kill(pid_t(pid), SIGSTOP) != 0)
        return {};
    struct Hung
    {
        pid_t pid;
        std::atomic<bool> woken{false};
        std::thread wake;
        ~Hung()
        {
            woken = true;
            wake.join();
            ::kill(pid, SIGCONT);
        }
    };
    auto hung = std::make_shared<Hung>();
    hung->pid = pid_t(pid);
    hung->wake = std::thread([h = hung.get(), wakeAfterMs] {
        for (int waited = 0; waited < wakeAfterMs && !h->woken; waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(h->pid, SIGCONT);
    });
    return hung;
}

// A call the server holds without an answer (the server stopped): within
// moments the window is told that the program waits, not only once a lost
// reply is sent again; the call then gets its answer as ever.
void TestKeptWrites::aCallWithoutAnswerShowsTheWait()
{
    std::shared_ptr<void> hung = hangServer(20000);
    QVERIFY(hung);
    bool signShown = false;
    connection::ServerConnection::setResendWatch([&](bool waiting) {
        if (waiting && !signShown) {
            signShown = true;
            hung.reset(); // the server goes on
        }
    });
    const auto unwatch = qScopeGuard([] { connection::ServerConnection::setResendWatch({}); });
    QString echoed;
    try {
        echoed = ShareDM1->ShareConn.call(QStringLiteral("EchoString"), {QStringLiteral("回声")}, 60000).toString();
    } catch (const connection::ServerCallError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QVERIFY(signShown);
    QCOMPARE(echoed, QStringLiteral("回声"));
}

// SIGTERM while a write waits for its answer from a server that holds it:
// the wait gives up at once and the program's end is taken, the write kept
// for the next login, not after the whole resend wait.
void TestKeptWrites::signalDuringTheWaitIsTakenAtOnce()
{
    const QString name = QStringLiteral("信号房%1").arg(++m_serial);
    connection::ServerConnection& conn = ShareDM1->ShareConn;
    const int readTimeout = conn.readTimeoutMs();
    conn.setReadTimeoutMs(2000);
    conn.setResendWindowMs(60000);
    const auto restore = qScopeGuard([&conn, readTimeout] {
        conn.setReadTimeoutMs(readTimeout);
        conn.setResendWindowMs(1000);
    });
    ExitSignals exits;
    bool taken = false;
    exits.setRoad([&taken] { taken = true; });
    // Woken well within the resend wait: a wait that went on would get its answer.
    std::shared_ptr<void> hung = hangServer(25000);
    QVERIFY(hung);
    bool raised = false;
    connection::ServerConnection::setResendWatch([&](bool waiting) {
        if (waiting && !raised) {
            raised = true;
            ::raise(SIGTERM);
        }
        // What the main window does while it shows the wait.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    const auto unwatch = qScopeGuard([] { connection::ServerConnection::setResendWatch({}); });
    connection::WriteAction action(QStringLiteral("房间 ") + name);
    const QJsonArray args{protocol::stringArray({"aa_adr", "name,namecode,acreage,useflag,tablecode",
                                                 QStringLiteral("'%1','',20,0").arg(name), "", "编号",
                                                 "adrid", "1", "1", QString::number(OperatorId)})};
    try {
        const connection::WriteScope scope(action);
        conn.call(QStringLiteral("AA_Insert2"), args);
        QFAIL("answered: the wait went on after the signal");
    } catch (const connection::ServerCallError& e) {
        QVERIFY2(e.outcomeUnknown(), qPrintable(e.message()));
    }
    QVERIFY(raised);
    QTRY_VERIFY(taken);
    QVERIFY(action.unsettled());
    hung.reset();
    // Settled once the server answers again: stored once.
    QTRY_VERIFY_WITH_TIMEOUT(serverAnswered(), 30000);
    {
        const connection::WriteScope scope(action);
        conn.call(QStringLiteral("AA_Insert2"), {});
    }
    QVERIFY(!action.unsettled());
    QCOMPARE(rooms(name), 1);
    QCoreApplication::processEvents(); // its notice
}

// The message that a write got no answer is still open when the write
// settles (the window that showed it settled its action meanwhile): it
// closes, and the outcome is told in its place.
void TestKeptWrites::unknownOutcomeMessageGivesWayToTheOutcome()
{
    const QString name = QStringLiteral("告知房%1").arg(++m_serial);
    const QString what = QStringLiteral("房间 ") + name;
    connection::WriteAction action(what);
    loseReply(action, name);
    if (QTest::currentTestFailed())
        return;
    restartServer(QByteArray());
    // A real message box for the unknown outcome, the others recorded.
    QStringList told;
    bool closedByItself = false;
    const ui::MessageHandler previous = ui::setMessageHandler([&](const ui::MessageRequest& r) {
        if (!r.text.contains(connection::kOutcomeUnknownText.section(QStringLiteral("\r\n"), 0, 0))) {
            told << r.text;
            return ui::Answer::Ok;
        }
        QMessageBox box(QMessageBox::Information, r.caption, r.text, QMessageBox::Ok);
        // The window settles its action while its message is open.
        QTimer::singleShot(0, &box, [&] {
            const connection::WriteScope scope(action);
            ShareDM1->ShareConn.call(QStringLiteral("AA_Insert2"), {});
        });
        // Pressed by the test only if it stayed.
        QTimer::singleShot(20000, &box, [&box] { box.done(QMessageBox::Cancel); });
        closedByItself = box.exec() == QMessageBox::Ok;
        return ui::Answer::Ok;
    });
    const auto restoreHandler = qScopeGuard([&] { ui::setMessageHandler(previous); });
    ui::ShowInfo(connection::kOutcomeUnknownText);
    QVERIFY(!action.unsettled());
    QVERIFY(closedByItself);
    QTRY_COMPARE(told, QStringList{kSettledPrefix + what + QStringLiteral("已经完成。")});
    QCOMPARE(rooms(name), 1);
}

QTEST_MAIN(TestKeptWrites)
#include "tst_kept_writes.moc"
