#pragma once
// Worker threads never touch a window themselves: each window change is a
// call run on the main thread while the worker waits (a blocking queued
// invocation). The wrappers bind a window method and copies of its argument
// values when they are made, on the worker; an exception raised on the main
// thread is raised again in the waiting worker.
//
// Usage on a worker thread:
//     TMySyncProcedure1<bool> busy(dialog, &TFrm_Clt_ConCfg::SetBusy, true);
//     Synchronize(busy);
// and to start a worker:
//     CreateAnonymousThread(TMyAnonymousProcedure(dialog, &TFrm_Clt_ConCfg::ConnectServer));

#include <QString>
#include <exception>
#include <functional>

class QThread;

// Runs `call` on the main thread and waits until it has run. Called on the
// main thread itself (or with no application object), it runs at once. An
// exception raised by `call` comes back here. Once the program is ending
// (RequestApplicationTerminate) a worker's call is not run: the windows it
// would touch are going away, and a question it would ask has nobody to
// answer it; it raises ProgramEnding in the worker instead. The main thread
// waits for a worker only through WaitForWorker, or both wait for ever.
void Synchronize(const std::function<void()>& call);

struct ProgramEnding : std::exception
{
    const char* what() const noexcept override { return "program ending"; }
};

// Waits on the main thread until `worker` has ended, running meanwhile the
// calls it makes on the main thread (refused, once the program is ending),
// so that a worker caught in one of them can end.
void WaitForWorker(QThread* worker);

template <class Procedure> void Synchronize(Procedure& procedure)
{
    Synchronize(std::function<void()>([&procedure] { procedure.Invoke(); }));
}

class TMySyncProcedure
{
public:
    explicit TMySyncProcedure(std::function<void()> method) : Method(std::move(method)) {}
    template <class Obj>
    TMySyncProcedure(Obj* target, void (Obj::*fn)()) : Method([target, fn] { (target->*fn)(); })
    {
    }
    void Invoke() const { Method(); }

    std::function<void()> Method;
};

template <class T1> class TMySyncProcedure1
{
public:
    TMySyncProcedure1(std::function<void(T1)> method, T1 a1) : Arg1(std::move(a1)), Method(std::move(method))
    {
    }
    template <class Obj>
    TMySyncProcedure1(Obj* target, void (Obj::*fn)(T1), T1 a1)
        : Arg1(std::move(a1)), Method([target, fn](T1 v) { (target->*fn)(v); })
    {
    }
    void Invoke() const { Method(Arg1); }

    T1 Arg1;
    std::function<void(T1)> Method;
};

template <class T1, class T2> class TMySyncProcedure2
{
public:
    TMySyncProcedure2(std::function<void(T1, T2)> method, T1 a1, T2 a2)
        : Arg1(std::move(a1)), Arg2(std::move(a2)), Method(std::move(method))
    {
    }
    template <class Obj>
    TMySyncProcedure2(Obj* target, void (Obj::*fn)(T1, T2), T1 a1, T2 a2)
        : Arg1(std::move(a1)), Arg2(std::move(a2)),
          Method([target, fn](T1 v1, T2 v2) { (target->*fn)(v1, v2); })
    {
    }
    void Invoke() const { Method(Arg1, Arg2); }

    T1 Arg1;
    T2 Arg2;
    std::function<void(T1, T2)> Method;
};

template <class T1, class T2, class T3, class T4> class TMySyncProcedure4
{
public:
    TMySyncProcedure4(std::function<void(T1, T2, T3, T4)> method, T1 a1, T2 a2, T3 a3, T4 a4)
        : Arg1(std::move(a1)), Arg2(std::move(a2)), Arg3(std::move(a3)), Arg4(std::move(a4)),
          Method(std::move(method))
    {
    }
    template <class Obj>
    TMySyncProcedure4(Obj* target, void (Obj::*fn)(T1, T2, T3, T4), T1 a1, T2 a2, T3 a3, T4 a4)
        : Arg1(std::move(a1)), Arg2(std::move(a2)), Arg3(std::move(a3)), Arg4(std::move(a4)),
          Method([target, fn](T1 v1, T2 v2, T3 v3, T4 v4) { (target->*fn)(v1, v2, v3, v4); })
    {
    }
    void Invoke() const { Method(Arg1, Arg2, Arg3, Arg4); }

    T1 Arg1;
    T2 Arg2;
    T3 Arg3;
    T4 Arg4;
    std::function<void(T1, T2, T3, T4)> Method;
};

// The body of an anonymous worker thread.
class TMyAnonymousProcedure
{
public:
    explicit TMyAnonymousProcedure(std::function<void()> method) : Method(std::move(method)) {}
    template <class Obj>
    TMyAnonymousProcedure(Obj* target, void (Obj::*fn)()) : Method([target, fn] { (target->*fn)(); })
    {
    }
    void Invoke() const { Method(); }

    std::function<void()> Method;
};

// Starts a new thread that runs the body once and frees itself when the
// body returns. A failure that escapes the body ends only that thread; it
// is reported to the error handler (by default a warning on the console).
QThread* CreateAnonymousThread(TMyAnonymousProcedure body);

using ThreadFailureHandler = std::function<void(const QString& message)>;
// Replaces the handler of failures that escape a thread body; returns the
// previous one. An empty handler restores the default.
ThreadFailureHandler SetThreadFailureHandler(ThreadFailureHandler handler);

// The text of a caught exception, for messages and logs.
QString ExceptionText(const std::exception_ptr& error);
