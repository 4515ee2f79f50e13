// The application's last guards: an exception that leaves a slot or an event
// handler reaches the event loop, is written to the error log and told to
// the operator, and the program goes on running. SIGTERM, SIGHUP and SIGINT
// take the program's own road out, from its event loop (after the wait for
// a lost reply, when one runs); a crash writes what ended it to the log.
#include "client/app/guarded_application.h"
#include "client/common/globals.h"
#include "client/connection/json_array.h"
#include "client/connection/resend_event_hold.h"
#include "client/connection/server_connection.h"
#include "client_support/error_log_text.h"
#include "support/message_recorder.h"
#include "support/temp_app_dir.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {
bool g_pipeIgnored = false;
}

class TestGuardedApplication : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        AppDir = m_dir.path();
    }

    void escapingExceptionIsLoggedAndShown_data()
    {
        QTest::addColumn<bool>("fromAClick"); // else from a timer
        QTest::addColumn<bool>("convertError");
        QTest::addColumn<QString>("shown");
        QTest::newRow("click, unreadable reply")
            << true << true << QStringLiteral("程序运行出错：应答中没有第 2 项");
        QTest::newRow("timer, standard exception") << false << false << QStringLiteral("程序运行出错：坏了");
    }

    void escapingExceptionIsLoggedAndShown()
    {
        QFETCH(bool, fromAClick);
        QFETCH(bool, convertError);
        QFETCH(QString, shown);
        testsupport::MessageRecorder messages;
        const QString logBefore = testsupport::TodaysErrorLog();
        auto fail = [convertError] {
            if (convertError)
                throw connection::ConvertError(QStringLiteral("应答中没有第 2 项"));
            throw std::runtime_error("坏了");
        };
        QPushButton button(QStringLiteral("保存"));
        QObject::connect(&button, &QPushButton::clicked, fail);
        if (fromAClick) {
            button.show();
            QVERIFY(QTest::qWaitForWindowExposed(&button));
            QTest::mouseClick(&button, Qt::LeftButton);
        } else {
            QTimer::singleShot(0, &button, fail);
        }
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 10000);
        QCOMPARE(messages.texts(), QStringList{shown});
        QCOMPARE(messages.messages().first().icon, ui::Icon::Error);
        const QString logged = testsupport::TodaysErrorLog().mid(logBefore.size());
        QVERIFY2(logged.contains(QStringLiteral("错误代码：Application_00001")), qPrintable(logged));
        QVERIFY2(logged.contains(shown.mid(QStringLiteral("程序运行出错：").size())), qPrintable(logged));

        // The program goes on: its event loop still runs.
        bool later = false;
        QTimer::singleShot(0, &button, [&later] { later = true; });
        QTRY_VERIFY(later);
    }

#ifdef Q_OS_UNIX
    void endSignalTakesTheRoad_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("duringAResendWait");
        QTest::newRow("SIGTERM") << SIGTERM << false;
        QTest::newRow("SIGHUP") << SIGHUP << false;
        QTest::newRow("SIGINT") << SIGINT << false;
        QTest::newRow("SIGTERM while a lost reply is waited for") << SIGTERM << true;
    }

    void endSignalTakesTheRoad()
    {
        QFETCH(int, signal);
        QFETCH(bool, duringAResendWait);
        ExitSignals exits;
        int taken = 0;
        exits.setRoad([&taken] { ++taken; });
        if (duringAResendWait)
            connection::ResendEventHold::begin();
        QCOMPARE(::raise(signal), 0);
        ::raise(signal); // pressed twice: the road is taken once
        if (duringAResendWait) {
            // The wait lets the event loop run: the call that waits is told
            // to give up at once, and the road is taken now (the main
            // window's road leaves once that call has returned).
            QTRY_COMPARE_WITH_TIMEOUT(taken, 1, 10000);
            QVERIFY(connection::ResendEventHold::cutRequested());
            connection::ResendEventHold::end();
        }
        QTRY_COMPARE_WITH_TIMEOUT(taken, 1, 10000);
        QTest::qWait(300);
        QCOMPARE(taken, 1);
        QVERIFY(exits.taken());
    }

    void crashIsLogged_data()
    {
        QTest::addColumn<int>("how"); // a fatal signal, or 0: an exception nobody catches
        QTest::addColumn<QString>("logged");
        QTest::newRow("SIGSEGV") << SIGSEGV
                                 << QStringLiteral(
                                        "错误代码：Application_00002\t错误信息：程序因信号 SIGSEGV 异常结束");
        QTest::newRow("SIGABRT") << SIGABRT
                                 << QStringLiteral(
                                        "错误代码：Application_00002\t错误信息：程序因信号 SIGABRT 异常结束");
        QTest::newRow("an exception nobody catches")
            << 0 << QStringLiteral("错误代码：Application_00003\t错误信息：程序因未处理的异常而结束：坏了");
    }

    void crashIsLogged()
    {
        QFETCH(int, how);
        QFETCH(QString, logged);
        PrepareCrashLog(AppDir);
        const QString before = testsupport::TodaysErrorLog();
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (how != 0)
                ::raise(how);
            else
                try {
                    throw std::runtime_error("坏了");
                } catch (...) {
                    std::terminate(); // as when it leaves main() or a thread
                }
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // Ended as it would have been without the log.
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), how != 0 ? how : SIGABRT);
        const QString added = testsupport::TodaysErrorLog().mid(before.size());
        QVERIFY2(added.contains(logged), qPrintable(added));
        QCOMPARE(added.count(QStringLiteral("错误代码：")), 1);
    }

    void brokenConnectionDoesNotEndTheProgram()
    {
        // As the program's server connection left it, before the test
        // framework put its own crash handlers in place.
        QVERIFY(g_pipeIgnored);
    }
#endif

private:
    testsupport::TempAppDir m_dir;
};

int main(int argc, char* argv[])
{
    GuardedApplication app(argc, argv);
#ifdef Q_OS_UNIX
    // The data module makes the server connection at start-up.
    const connection::ServerConnection connection;
    struct sigaction pipe = {};
    g_pipeIgnored = sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_IGN;
#endif
    TestGuardedApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guarded_application.moc"
