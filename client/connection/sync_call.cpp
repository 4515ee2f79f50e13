#include "client/connection/sync_call.h"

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
    if (!app || QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    std::exception_ptr failure;
    const bool queued = QMetaObject::invokeMethod(
        app,
        [&call, &failure] {
            try {
                call();
            } catch (...) {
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
        } catch (...) {
            reportThreadFailure(ExceptionText(std::current_exception()));
        }
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}

ThreadFailureHandler SetThreadFailureHandler(ThreadFailureHandler handler)
{
    return g_failureHandler.exchange(std::move(handler));
}
