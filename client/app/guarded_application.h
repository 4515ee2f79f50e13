#pragma once
// The program's application object with its last guards.
//
// An exception that leaves an event handler or slot and reaches the event
// loop is written to the error log and told to the operator, and the
// program goes on. Without it such an exception would end the process
// without a word.
//
// The program ended from outside takes the road of 退出系统 without its
// question (ExitSignals): SIGTERM, SIGHUP and SIGINT, and the desktop's
// log-out through Qt's session manager. A crash (a fatal signal, an
// exception that ends the process) writes what ended it to the error log;
// the writes without an answer are on disk already (kept_writes.h).

#include <QApplication>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>

class QSocketNotifier;

class GuardedApplication : public QApplication
{
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// What the guard does with an exception that reached the event loop: an
// error-log entry (code "Application_00001") and the message "程序运行出错："
// with the exception's text (caption "错误"). Never raises.
void ReportUnhandledException(const std::exception_ptr& error);

// While it lives, SIGTERM, SIGHUP and SIGINT end the program on its road:
// the handlers only write the signal to a pipe, whose reading end wakes the
// event loop, and the road runs there, on the main thread. A desktop
// log-out (the session manager's request to commit the data) takes the same
// road. A request that comes while a lost reply is waited for is taken when
// that wait ends; the road runs once.
class ExitSignals : public QObject
{
public:
    using Road = std::function<void()>;

    explicit ExitSignals(QObject* parent = nullptr);
    ~ExitSignals() override;
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

    // The road from now on (the main window's exit once there is one);
    // empty: LeaveQuietly.
    void setRoad(Road road);
    // Whether the road was taken.
    bool taken() const { return m_taken; }

private:
    void signalled();
    void take();

    QSocketNotifier* m_notifier = nullptr;
    Road m_road;
    bool m_taken = false;
};

// The road before there is a main window: the writes without an answer
// settled if the server answers soon, the rest kept; the operator logged
// out when he is logged in; every event loop ends.
void LeaveQuietly();

// From now on a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) and
// an exception that ends the process are written to the error log of the
// program folder `appDir` (code "Application_00002", "程序因信号 … 异常结束",
// or "Application_00003", "程序因未处理的异常而结束：…") before the process
// ends as it would have.
void PrepareCrashLog(const QString& appDir);
