// 退出系统 from the main window while a window's write waits for its lost
// reply (the server killed right after the commit): a server that is back
// has it settled by the keep-alive before he leaves; one still without its
// answer is kept in the program folder at once (no try that a hung server
// would hold), the operator is told which record is unconfirmed, and the
// next start's login of the same operator settles it and tells the outcome.

#include "client/app/command_windows.h"
#include "client/app/guarded_application.h"
#include "client/basedata/rooms/room_editor.h"
#include "client/basedata/rooms/room_list.h"
#include "client/common/globals.h"
#include "client/connection/application_exit.h"
#include "client/connection/connect_globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/kept_writes.h"
#include "client/connection/machine_info.h"
#include "client/connection/server_error.h"
#include "client/connection/server_link.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"
#include "client/dialogs/login_dialog.h"
#include "client/mainwindow/main_form.h"
#include "client/widgets/batch_runner.h"
#include "client_support/failure_box.h"
#include "client_support/session_test.h"
#include "support/when_shown.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <unistd.h>
#include <functional>
#include <optional>
#include <thread>
#include <atomic>
#include <chrono>
#include <csignal>
#include <signal.h>

namespace {

const QString kSettledPrefix = QStringLiteral("服务器已核对此前未能确认结果的操作：");
const QString kAskExit = QStringLiteral("是否确定退出系统？");

} // namespace

class TestMainFormExit : public testsupport::SessionTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exitWithAWriteUnconfirmed_data();
    void exitWithAWriteUnconfirmed();
    void sigtermEndsWithoutAQuestion();
    void sigtermWithTheServerHung();
    void leavingDuringAWait_data();
    void leavingDuringAWait();

private:
    // 退出系统 from the menu, answered yes; true once the program would end.
    bool exitFromTheMenu();
    // SIGTERM with the program's own handling of it; true once the program
    // would end within `waitMs`.
    bool endedBySigterm(int waitMs);
    // The next start of the program: a new session and the login dialog,
    // where the administrator logs in again.
    void nextLogin();
    QStringList keptFiles() const
    {
        return QDir(connection::KeptWritesFolder(AppDir)).entryList({QStringLiteral("*.json")}, QDir::Files);
    }
    // 房间目录 in its tab, with the room of `code` found and selected.
    TForm_AA_Adr* roomFound(const QString& code);
    int m_serial = 0;
};

TForm_AA_Adr* TestMainFormExit::roomFound(const QString& code)
{
    m_main->menuItem("N25")->trigger();
    TForm_AA_Adr* rooms = nullptr;
    for (QMdiSubWindow* child : m_main->childWindows())
        if (auto* w = qobject_cast<TForm_AA_Adr*>(child->widget()))
            rooms = w;
    if (!rooms)
        return nullptr;
    rooms->ComboBox1->setCurrentIndex(0);
    rooms->Edit1->setText(code);
    QTest::keyClick(rooms->Edit1, Qt::Key_Return);
    if (rooms->ListView1->rowCount() != 1)
        return nullptr;
    rooms->ListView1->selectRow(rooms->ListView1->row(0));
    return rooms;
}

void TestMainFormExit::initTestCase()
{
    if (!startSession())
        return;
    RegisterCommandWindows();
    // The client gives up on a lost answer sooner than an office's would.
    ShareDM1->ShareConn.setResendWindowMs(1000);
}

bool TestMainFormExit::exitFromTheMenu()
{
    bool ended = false;
    SetTerminateHandler([&ended] { ended = true; });
    m_messages->answerNext(ui::Answer::Yes);
    m_main->menuItem("N5")->trigger();
    const bool waited = QTest::qWaitFor([&] { return ended; }, 30000);
    SetTerminateHandler([] {});
    ResetApplicationTerminate();
    return waited;
}

bool TestMainFormExit::endedBySigterm(int waitMs)
{
    ExitSignals exits;
    TForm_main* window = m_main.get();
    exits.setRoad([window] { window->ExitWithoutAsking(); });
    bool ended = false;
    SetTerminateHandler([&ended] { ended = true; });
    if (::raise(SIGTERM) != 0)
        return false;
    const bool waited = QTest::qWaitFor([&] { return ended; }, waitMs);
    SetTerminateHandler([] {});
    ResetApplicationTerminate();
    return waited;
}

void TestMainFormExit::nextLogin()
{
    SessionId = QStringLiteral("20261219_120000000_%1").arg(++m_serial, 19, 10, QLatin1Char('0'));
    QCOMPARE(OpenServerSession(QStringLiteral("PC") + GetMachineText(), true), ServerCheck::Accepted);
    LoggedIn = false;
    QObject watch;
    testsupport::whenShown<TForm_XT_UserLogin>(
        [&](TForm_XT_UserLogin* login) {
            login->BoxOp->setCurrentIndex(login->BoxOp->findData(int(m_session->server().adminStaffId())));
            login->MaskEdit1->setText(m_session->server().adminPassword());
            QTest::mouseClick(login->BitBtn1, Qt::LeftButton);
            if (login->isVisible())
                login->done(0); // refused: end the start instead of waiting
        },
        &watch);
    TForm_XT_UserLogin login;
    login.LoginMode = 1;
    login.exec();
    QVERIFY(LoggedIn);
}

void TestMainFormExit::exitWithAWriteUnconfirmed_data()
{
    QTest::addColumn<bool>("serverBack"); // the server answers again before he leaves
    QTest::addColumn<bool>("hung");       // it is stopped as he leaves: it holds every call
    QTest::newRow("settled by the keep-alive before he leaves") << true << false;
    QTest::newRow("server away: kept, settled at his next login") << false << false;
    QTest::newRow("server hung: kept at once, settled at his next login") << false << true;
}

void TestMainFormExit::exitWithAWriteUnconfirmed()
{
    QFETCH(bool, serverBack);
    QFETCH(bool, hung);
    const QString code = QStringLiteral("TC%1").arg(++m_serial);
    int id = 0;
    QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name,namecode,acreage,useflag",
                                       QStringLiteral("'%1','退出房%1','TCF',20,0").arg(code), &id),
             QString());
    const auto stored = [&] {
        return m_session->value("aa_adr", "useflag", QStringLiteral("adrid=%1").arg(id));
    };
    if (!showMainWindow())
        return;
    // The keep-alive would settle the write on its own: it runs when the case says so.
    m_main->MailTM->stop();
    m_main->LockTM->stop();

    // 房间目录 in its tab: the room found and marked 已出租, whose reply is lost.
    TForm_AA_Adr* rooms = roomFound(code);
    QVERIFY(rooms);
    restartServer("write-after-commit");
    {
        testsupport::FailureBox box;
        rooms->N7Click();
        QCOMPARE(box.text, code + QStringLiteral("：") + widgets::kBatchRowUnknownText);
    }
    QTRY_VERIFY(!m_session->server().isRunning());
    m_messages->clear();
    const QString what = code + QStringLiteral(" 的修改");
    const QString settled = kSettledPrefix + what + QStringLiteral("已经完成。");
    if (serverBack) {
        // The keep-alive's own timers find the server back and settle it.
        restartServer(QByteArray());
        m_main->MailTM->start();
        QTRY_COMPARE_WITH_TIMEOUT(m_messages->texts(), QStringList{settled}, 30000);
        m_main->MailTM->stop();
        m_main->LockTM->stop();
        m_messages->clear();
    }
    std::optional<QScopeGuard<std::function<void()>>> resume;
    if (hung) {
        // Back, and stopped at once: it takes the connection and never answers.
        restartServer(QByteArray());
        const qint64 server = m_session->server().processId();
        QVERIFY(server > 0);
        QCOMPARE(::kill(pid_t(server), SIGSTOP), 0);
        resume.emplace([server] { ::kill(pid_t(server), SIGCONT); });
        ShareDM1->ShareConn.setReadTimeoutMs(120000);
        // A try that waited for it (its handshake, its answer) would get the
        // answer once this wakes it, within the connection's time-outs: the
        // write would be told as settled, not as kept.
        std::atomic<bool> named = false;
        std::thread wake([&named, server] {
            for (int i = 0; i < 50 && !named; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!named)
                ::kill(pid_t(server), SIGCONT);
        });
        const auto joined = qScopeGuard([&] {
            named = true;
            wake.join();
        });
        // Named before a try could have ended: the exit thread's log-out
        // then waits for the server; the window is free meanwhile.
        bool ended = false;
        SetTerminateHandler([&ended] { ended = true; });
        m_messages->answerNext(ui::Answer::Yes);
        m_main->menuItem("N5")->trigger();
        QCOMPARE(m_messages->texts(), (QStringList{kAskExit, connection::UnconfirmedText({what})}));
        resume.reset();
        ShareDM1->ShareConn.setReadTimeoutMs(30000);
        QVERIFY(QTest::qWaitFor([&] { return ended; }, 60000));
        SetTerminateHandler([] {});
        ResetApplicationTerminate();
    } else {
        QVERIFY(exitFromTheMenu());
    }
    QCOMPARE(connection::UnsettledWrites::instance().count(), 0);
    if (serverBack) {
        QCOMPARE(m_messages->texts(), QStringList{kAskExit});
        QVERIFY(keptFiles().isEmpty());
    } else {
        QCOMPARE(m_messages->texts(), (QStringList{kAskExit, connection::UnconfirmedText({what})}));
        QCOMPARE(keptFiles().size(), 1);
    }
    m_main.reset();

    // The next start, with the server back: his login settles what was
    // kept and tells it, once; nothing when it was settled before he left.
    if (!serverBack && !hung)
        restartServer(QByteArray());
    m_messages->clear();
    nextLogin();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_messages->texts(), serverBack ? QStringList() : QStringList{settled});
    QVERIFY(keptFiles().isEmpty());
    QCOMPARE(connection::UnsettledWrites::instance().waiting(), 0);
    QVERIFY(stored() != QStringLiteral("0"));
}

// SIGTERM (a shutdown) with a write unconfirmed and the server away: the
// program ends as 退出系统 does, without the question and without a message
// that nobody would answer; the write stays on disk for the next login.
void TestMainFormExit::sigtermEndsWithoutAQuestion()
{
    const QString code = QStringLiteral("TS%1").arg(++m_serial);
    if (!showMainWindow())
        return;
    m_main->MailTM->stop();
    m_main->LockTM->stop();
    restartServer("write-after-commit");
    connection::WriteAction action(code);
    try {
        const connection::WriteScope scope(action);
        m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name,namecode,acreage,useflag",
                                  QStringLiteral("'%1','信号房%1','TSF',20,0").arg(code));
        QFAIL("answered");
    } catch (const connection::ServerCallError& e) {
        QVERIFY2(e.outcomeUnknown(), qPrintable(e.message()));
    }
    QTRY_VERIFY(!m_session->server().isRunning());
    m_messages->clear();

    QVERIFY(endedBySigterm(60000));
    QCOMPARE(m_messages->texts(), QStringList());
    QVERIFY(!action.unsettled());
    QCOMPARE(connection::UnsettledWrites::instance().waiting(), 0);
    QCOMPARE(keptFiles().size(), 1);
    m_main.reset();

    // His next login settles it.
    restartServer(QByteArray());
    nextLogin();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_messages->texts(), QStringList{kSettledPrefix + code + QStringLiteral("已经完成。")});
    QVERIFY(keptFiles().isEmpty());
}

// SIGTERM while the server hangs (stopped: it holds the connection and
// never answers): the log-out on the way out waits moments, not the
// connection's whole read time-out, so the program ends before the system
// or the desktop gives up on it.
void TestMainFormExit::sigtermWithTheServerHung()
{
    if (!showMainWindow())
        return;
    m_main->MailTM->stop();
    m_main->LockTM->stop();
    ShareDM1->ShareConn.setReadTimeoutMs(120000);
    const qint64 server = m_session->server().processId();
    QVERIFY(server > 0);
    QCOMPARE(::kill(pid_t(server), SIGSTOP), 0);
    const auto resume = qScopeGuard([server] { ::kill(pid_t(server), SIGCONT); });
    m_messages->clear();

    // Well beyond the moments the exit may wait, far short of the time-out.
    QVERIFY(endedBySigterm(40000));
    QCOMPARE(m_messages->texts(), QStringList());
    m_main.reset();
}

// A save waits for a server that hangs (stopped: it holds the connection
// and never answers), and the operator leaves: by the main window's close
// box or the editor's (after the usual question), or the system ends the
// program (SIGTERM). The wait ends at once, no box of the unknown outcome
// comes on the way out, the save is kept and named (not for a signal,
// which nobody reads), and the program ends long before the connection's
// time-outs; his next login settles it, stored once.
void TestMainFormExit::leavingDuringAWait_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the main window's close box") << "main";
    QTest::newRow("the editor's close box") << "editor";
    QTest::newRow("SIGTERM") << "signal";
}

void TestMainFormExit::leavingDuringAWait()
{
    QFETCH(QString, how);
    const QString code = QStringLiteral("TW%1").arg(++m_serial);
    const QString remark = QStringLiteral("等待中离开%1").arg(m_serial);
    // A start of the program of its own: the case before may have left.
    ShareDM1->ShareConn.Open();
    nextLogin();
    if (QTest::currentTestFailed())
        return;
    int id = 0;
    try {
        QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name,namecode,acreage,useflag",
                                           QStringLiteral("'%1','离开房%1','LKF',20,0").arg(code), &id),
                 QString());
    } catch (const connection::ServerCallError& e) {
        QFAIL(qPrintable(e.message()));
    }
    if (!showMainWindow())
        return;
    TForm_AA_Adr* rooms = roomFound(code);
    QVERIFY(rooms);
    // 房间资料 over its list, modal as the program shows it.
    QPointer<TForm_AA_Adr_Edit1> editor = new TForm_AA_Adr_Edit1(rooms);
    editor->EditMode = 1;
    editor->CurItem = rooms->ListView1->selectedRow();
    editor->OwnerListView = rooms->ListView1;
    editor->setWindowModality(Qt::ApplicationModal);
    editor->show();
    editor->editByName(QStringLiteral("Edit6"))->setText(remark);

    // Time-outs an office would never reach: only leaving ends the wait.
    connection::ServerConnection& conn = ShareDM1->ShareConn;
    conn.setReadTimeoutMs(120000);
    conn.setResendWindowMs(120000);
    const auto timeouts = qScopeGuard([&conn] {
        conn.setReadTimeoutMs(30000);
        conn.setResendWindowMs(1000);
    });
    const qint64 server = m_session->server().processId();
    QVERIFY(server > 0);
    QCOMPARE(::kill(pid_t(server), SIGSTOP), 0);
    const auto resumed = qScopeGuard([server] { ::kill(pid_t(server), SIGCONT); });

    ExitSignals exits;
    TForm_main* window = m_main.get();
    exits.setRoad([window] { window->ExitWithoutAsking(); });
    bool ended = false;
    SetTerminateHandler([&ended] { ended = true; });
    const auto endReset = qScopeGuard([] {
        SetTerminateHandler([] {});
        ResetApplicationTerminate();
    });
    m_messages->clear();
    if (how != QLatin1String("signal"))
        m_messages->answerNext(ui::Answer::Yes);
    // Once the window shows that it waits, the operator (or the system) ends it.
    QObject* const target = how == QLatin1String("editor") ? static_cast<QObject*>(editor.data()) : window;
    std::thread leaver([how, target] {
        QElapsedTimer t;
        t.start();
        while (!connection::ServerLink::instance().mainThreadWaits() && t.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (how == QLatin1String("signal"))
            ::kill(::getpid(), SIGTERM);
        else
            QCoreApplication::postEvent(target, new QCloseEvent);
    });
    const auto joined = qScopeGuard([&leaver] { leaver.join(); });
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(editor->BitBtn2, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return ended; }, 60000));
    // Far within the time-outs the operator would otherwise have waited out.
    QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
    const QStringList texts = m_messages->texts();
    QVERIFY2(!texts.contains(connection::kOutcomeUnknownText), qPrintable(texts.join('|')));
    if (how == QLatin1String("signal")) {
        QCOMPARE(texts, QStringList());
    } else {
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts.first(), kAskExit);
        QVERIFY2(texts.last().startsWith(QStringLiteral("以下操作的结果尚未确认：")), qPrintable(texts.last()));
        QVERIFY2(texts.last().contains(code), qPrintable(texts.last()));
    }
    QCOMPARE(keptFiles().size(), 1);
    QCOMPARE(connection::UnsettledWrites::instance().waiting(), 0);
    ::kill(pid_t(server), SIGCONT);
    m_main.reset();

    // His next login settles it, once (the exit closed the connection).
    SetTerminateHandler([] {});
    ResetApplicationTerminate();
    ShareDM1->ShareConn.Open();
    m_messages->clear();
    nextLogin();
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(m_messages->count(), 1);
    QVERIFY2(m_messages->texts().first().startsWith(kSettledPrefix), qPrintable(m_messages->texts().first()));
    QVERIFY(keptFiles().isEmpty());
    QCOMPARE(m_session->value("aa_adr", "remark", QStringLiteral("adrid=%1").arg(id)), remark);
}

QTEST_MAIN(TestMainFormExit)
#include "tst_main_form_exit.moc"
