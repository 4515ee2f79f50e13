// The note that the reminder counters changed reaches its handler on the
// main thread alone, from whichever thread the write was made: the import
// writes its rows from a worker.
#include "client/connection/reminder_changes.h"

#include <QThread>
#include <QtTest>
#include <algorithm>
#include <thread>

class TestReminderChanges : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { connection::SetRemindersChangedHandler({}); }

    void noteOnTheMainThreadRunsAtOnce()
    {
        QList<QThread*> threads;
        connection::SetRemindersChangedHandler([&] { threads << QThread::currentThread(); });
        connection::NoteRemindersChanged();
        QCOMPARE(threads, QList<QThread*>{QThread::currentThread()});
    }

    void noteFromAWorkerRunsOnTheMainThread()
    {
        QList<QThread*> threads;
        connection::SetRemindersChangedHandler([&] { threads << QThread::currentThread(); });
        std::thread worker([] {
            for (int i = 0; i < 3; ++i)
                connection::NoteRemindersChanged();
        });
        worker.join();
        QTRY_COMPARE_WITH_TIMEOUT(threads.size(), 3, 20000);
        // The worker is gone by now: its thread is only counted, not shown.
        const qsizetype elsewhere = std::count_if(threads.cbegin(), threads.cend(),
                                                  [](QThread* t) { return t != QThread::currentThread(); });
        QCOMPARE(elsewhere, qsizetype(0));
    }
};

QTEST_MAIN(TestReminderChanges)
#include "tst_reminder_changes.moc"
