#pragma once
// The program's application object with its last guard: an exception that
// leaves an event handler or slot and reaches the event loop is written to
// the error log and told to the operator, and the program goes on. Without
// it such an exception would end the process without a word.

#include <QApplication>
#include <exception>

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
