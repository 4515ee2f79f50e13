/*
 * Checks how a worker thread calls methods on the main thread, waits for them, and gets their
 * exceptions back. A case wraps a receiver, a method and its arguments in a call object and passes
 * it to Synchronize, which has the main thread's event loop run it. The main thread must therefore
 * keep its loop turning while a worker waits. The receiver's lists need no lock, because the
 * worker stands still while the main thread fills them.
 */
#include "client/connection/server_error.h"
#include "client/connection/sync_call.h"

#include <QMutex>
#include <QThread>
#include <QtTest>
#include <atomic>

namespace {

// A window-like object whose methods must run on the main thread.
class Receiver
{
public:
    QList<QThread*> threads;
    QStringList texts;
    QList<qint64> values;
    int failWith = 0;

    void SetBusy(bool busy, QString text)
    {
        threads << QThread::currentThread();
        texts << QStringLiteral("%1:%2").arg(busy).arg(text);
    }
    void ShowProgress(qint64 total, qint64 done)
    {
        threads << QThread::currentThread();
        values << total << done;
    }
    void FillConnectControls(int type, QString host, int port, QString code)
    {
        threads << QThread::currentThread();
        texts << QStringLiteral("%1|%2|%3|%4").arg(type).arg(host).arg(port).arg(code);
    }
    // Only 0 throws. The thread is recorded before that, so a case can check where a failing call
    // ran.
    void FocusHostEdit(int which)
    {
        threads << QThread::currentThread();
        if (which == 0)
            throw connection::ServerCallError(connection::ServerCallError::Kind::LostConnection,
                                              QStringLiteral("连接服务器失败！"));
    }
};

// Runs `body` on a worker and waits for it while the main loop keeps turning.
void runOnWorker(const std::function<void()>& body)
{
    std::atomic<bool> done{false};
    QThread* worker = QThread::create([&] {
        body();
        done = true;
    });
    worker->start();
    // This macro handles events while it polls. Calling wait() straight away would block the main
    // thread, and a Synchronize in the body would never return.
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
    // `done` is set just before the thread function ends, so the thread may still be running;
    // deleting a running QThread aborts the program.
    worker->wait();
    delete worker;
}

} // namespace

class TestSyncCall : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void runsOnMainThreadWhileWorkerWaits();
    void errorComesBackToWorker();
    void valuesTakenWhenMade();
    void callsRunInOrder();
    void onMainThreadRunsAtOnce();
    void anonymousThreadRunsBodyAndReportsFailure();
};

void TestSyncCall::runsOnMainThreadWhileWorkerWaits()
{
    Receiver r;
    bool ranBeforeReturn = false;
    runOnWorker([&] {
        TMySyncProcedure2<bool, QString> busy(&r, &Receiver::SetBusy, true,
                                              QStringLiteral("正在连接服务器，请稍候......"));
        Synchronize(busy);
        // Read on the worker right after the call: had Synchronize only queued it, the list could
        // still be empty.
        ranBeforeReturn = r.texts.size() == 1; // the worker waited for the main thread
    });
    QVERIFY(ranBeforeReturn);
    QCOMPARE(r.threads, QList<QThread*>{QThread::currentThread()});
    QCOMPARE(r.texts.first(), QString("1:正在连接服务器，请稍候......"));
}

void TestSyncCall::errorComesBackToWorker()
{
    Receiver r;
    QString caught;
    bool lost = false;
    runOnWorker([&] {
        try {
            TMySyncProcedure1<int> focus(&r, &Receiver::FocusHostEdit, 0);
            // The method throws on the main thread, yet the exception surfaces here with its type
            // and its kind intact.
            Synchronize(focus);
        } catch (const connection::ServerCallError& e) {
            caught = e.message();
            lost = e.isLostConnection();
        }
    });
    QCOMPARE(caught, QString("连接服务器失败！"));
    QVERIFY(lost);
    QCOMPARE(r.threads, QList<QThread*>{QThread::currentThread()});
}

void TestSyncCall::valuesTakenWhenMade()
{
    Receiver r;
    runOnWorker([&] {
        QString host = QStringLiteral("192.168.1.20");
        TMySyncProcedure4<int, QString, int, QString> fill(&r, &Receiver::FillConnectControls, 0, host, 8016,
                                                           QString());
        host = QStringLiteral("changed after the wrapper was made");
        Synchronize(fill);
        // 2147483653 is just too large for a signed 32-bit int, and its double, 4294967306, would
        // shrink to 10 if cut to 32 bits.
        const qint64 big = (qint64(1) << 31) + 5;
        TMySyncProcedure2<qint64, qint64> progress(&r, &Receiver::ShowProgress, big * 2, big);
        Synchronize(progress);
    });
    QCOMPARE(r.texts, QStringList{"0|192.168.1.20|8016|"}); // the empty code passes as empty
    QCOMPARE(r.values, (QList<qint64>{((qint64(1) << 31) + 5) * 2, (qint64(1) << 31) + 5}));
}

void TestSyncCall::callsRunInOrder()
{
    Receiver r;
    runOnWorker([&] {
        // Both wrappers exist before either runs: making one starts nothing, and the order is that
        // of the Synchronize calls.
        TMySyncProcedure2<bool, QString> first(&r, &Receiver::SetBusy, true, QStringLiteral("a"));
        TMySyncProcedure2<bool, QString> second(&r, &Receiver::SetBusy, false, QStringLiteral("b"));
        Synchronize(first);
        Synchronize(second);
        TMySyncProcedure lambda([&r] { r.texts << QStringLiteral("c"); });
        Synchronize(lambda);
    });
    QCOMPARE(r.texts, (QStringList{"1:a", "0:b", "c"}));
}

void TestSyncCall::onMainThreadRunsAtOnce()
{
    Receiver r;
    TMySyncProcedure1<int> call(&r, &Receiver::FocusHostEdit, 1);
    // Queuing the call and waiting for it would block the very thread that has to run it, so on
    // the main thread it must be carried out directly.
    Synchronize(call);
    QCOMPARE(r.threads, QList<QThread*>{QThread::currentThread()});
}

void TestSyncCall::anonymousThreadRunsBodyAndReportsFailure()
{
    QMutex lock;
    QStringList failures;
    // The handler may be called on the failing thread, so the list it shares with this one is
    // guarded by the mutex.
    SetThreadFailureHandler([&](const QString& message) {
        QMutexLocker l(&lock);
        failures << message;
    });
    Receiver r;
    std::atomic<int> step{0};
    CreateAnonymousThread(TMyAnonymousProcedure([&] {
        TMySyncProcedure2<bool, QString> busy(&r, &Receiver::SetBusy, true,
                                              QStringLiteral("正在退出系统，请稍候......"));
        Synchronize(busy);
        step = 1;
        TMySyncProcedure1<int> fail(&r, &Receiver::FocusHostEdit, 0);
        Synchronize(fail); // escapes the body: ends only this thread
        step = 2;
    }));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QMutexLocker l(&lock);
            return !failures.isEmpty();
        }(),
        10000);
    // Stays at 1 because the exception left the body before the second assignment.
    QCOMPARE(step.load(), 1);
    QCOMPARE(failures, QStringList{"连接服务器失败！"});
    QCOMPARE(r.texts, QStringList{"1:正在退出系统，请稍候......"});
    // The handler refers to this function's local variables and has to be removed before they go
    // out of scope.
    SetThreadFailureHandler({});
}

QTEST_GUILESS_MAIN(TestSyncCall)
#include "tst_sync_call.moc"
