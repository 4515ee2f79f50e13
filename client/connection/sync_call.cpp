/*
 * Runs calls on the main thread for worker threads, starts those workers, and turns exceptions
 * into text. A worker's call is queued to the application object and the worker blocks until it
 * has run; WaitForWorker delivers such calls while the main thread waits, so the two do not block
 * each other. ProgramEnding passes from Synchronize into the worker's body, and
 * CreateAnonymousThread swallows it there; other exceptions that escape the body reach the failure
 * handler.
 */
#include "client/connection/sync_call.h"

#include "client/connection/application_exit.h"
#include "client/connection/json_array.h"
#include "client/connection/server_error.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/handler_slot.h"

#include <QCoreApplication>
#include <QThread>
#include <QtDebug>

namespace {
ui::HandlerSlot<void(const QString&)> g_failureHandler;

void warnOnConsole(const QString& message)
{
    qWarning().noquote() << QStringLiteral("工作线程异常结束：") + message;
}

void reportThreadFailure(const QString& message)
{
    g_failureHandler.currentOr(warnOnConsole)(message);
}
} // namespace

QString ExceptionText(const std::exception_ptr& error)
{
    if (!error)
        return QString();
    try {
        // Rethrowing gives access to the type held in the pointer; one that matches no typed
        // handler gets the fixed text below.
        std::rethrow_exception(error);
    } catch (const connection::ServerCallError& e) {
        return e.message();
    } catch (const dataset::DataSetError& e) {
        return e.message();
    } catch (const connection::ConvertError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("未知错误");
}

void Synchronize(const std::function<void()>& call)
{
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the caller's own thread would deadlock, so the main thread runs it
    // directly.
    if (!app || QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    if (ApplicationTerminateRequested())
        throw ProgramEnding();
    std::exception_ptr failure;
    const bool queued = QMetaObject::invokeMethod(
        app,
        [&call, &failure] {
            // Checked again because the end may have been requested while the call sat in the
            // queue.
            if (ApplicationTerminateRequested()) {
                failure = std::make_exception_ptr(ProgramEnding());
                return;
            }
            try {
                call();
            } catch (...) {
                // Carried back by hand, since an exception must not escape into the event loop.
                // The reference to failure holds because the worker's frame waits.
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (!queued)
        throw std::runtime_error("主线程调用失败");
    if (failure)
        std::rethrow_exception(failure);
}

QThread* CreateAnonymousThread(TMyAnonymousProcedure body)
{
    QThread* thread = QThread::create([body = std::move(body)] {
        try {
            body.Invoke();
        } catch (const ProgramEnding&) {
            // The program ends; the worker's steps have nobody to show them to.
        } catch (...) {
            // Runs on the worker thread, and so does the installed handler.
            reportThreadFailure(ExceptionText(std::current_exception()));
        }
    });
    // Once the thread has finished, the returned pointer must not be relied on.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}

void WaitForWorker(QThread* worker)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!worker || worker == QThread::currentThread())
        return;
    // The worker's calls on the main thread are queued to the application
    // object: deliver those, and nothing else, while waiting.
    while (!worker->wait(QDeadlineTimer(20))) {
        if (app && QThread::currentThread() == app->thread())
            QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
    }
}

ThreadFailureHandler SetThreadFailureHandler(ThreadFailureHandler handler)
{
    return g_failureHandler.exchange(std::move(handler));
}
