#include "client/app/guarded_application.h"

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/connection/application_exit.h"
#include "client/connection/kept_writes.h"
#include "client/connection/login_request.h"
#include "client/connection/resend_event_hold.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/connection/sync_call.h"
#include "platform/ui/messages.h"

#include <QDir>
#include <QSocketNotifier>
#include <QTimer>

#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// A write to a connection the server has closed is a failed call, not the
// end of the program: the server connection ignores SIGPIPE for the whole
// process as it is made.
GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportUnhandledException(std::current_exception());
        return false;
    }
}

void ReportUnhandledException(const std::exception_ptr& error)
{
    try {
        QString text = ExceptionText(error);
        if (text.isEmpty())
            text = QStringLiteral("未知错误");
        common::WriteErrorLog(common::errorLogEntry(QStringLiteral("Application_00001"), text));
        ui::ShowError(QStringLiteral("程序运行出错：") + text, QStringLiteral("错误"));
    } catch (...) {
        // Nothing is left to tell it with; the program goes on.
    }
}

// ---- the end from outside --------------------------------------------------

namespace {

constexpr std::array kEndSignals{SIGTERM, SIGHUP, SIGINT};
int s_endPipe[2] = {-1, -1};

// All a signal handler may do here: one byte into the pipe.
void onEndSignal(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(s_endPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

ExitSignals::ExitSignals(QObject* parent) : QObject(parent)
{
    if (s_endPipe[0] < 0 && ::pipe2(s_endPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        s_endPipe[0] = s_endPipe[1] = -1;
    if (s_endPipe[0] >= 0) {
        m_notifier = new QSocketNotifier(s_endPipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &ExitSignals::signalled);
        struct sigaction action = {};
        action.sa_handler = onEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : kEndSignals)
            sigaction(signal, &action, nullptr);
    }
#ifndef QT_NO_SESSIONMANAGER
    // The data is committed when the request returns: the writes are
    // settled or on disk by then, the rest of the exit follows.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { take(); });
#endif
}

ExitSignals::~ExitSignals()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEndSignals)
        sigaction(signal, &action, nullptr);
}

void ExitSignals::setRoad(Road road)
{
    m_road = std::move(road);
}

void ExitSignals::signalled()
{
    char bytes[16];
    while (::read(s_endPipe[0], bytes, sizeof bytes) > 0) {
    }
    take();
}

void ExitSignals::take()
{
    if (m_taken)
        return;
    // A call that waits gives up at once.
    connection::ResendEventHold::cut();
    // The main window's road leaves once that call has returned to where it
    // was made (main_form_exit.cpp).
    if (m_road) {
        m_taken = true;
        m_road();
        return;
    }
    // Before there is a main window: the program leaves as soon as the
    // call has returned.
    if (connection::ResendEventHold::active()) {
        QTimer::singleShot(50, this, &ExitSignals::take);
        return;
    }
    m_taken = true;
    LeaveQuietly();
}

void LeaveQuietly()
{
    connection::KeepUnsettledQuietly();
    try {
        if (LoggedIn && ServerProxy)
            ServerProxy->XT_LoginUser(LogoutRequest());
    } catch (...) {
        // The program ends all the same.
    }
    LoggedIn = false;
    if (ShareDM1)
        ShareDM1->ShareConn.Close();
    RequestApplicationTerminate();
}

// ---- crashes -----------------------------------------------------------------

namespace {

constexpr std::array kFatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Made before anything goes wrong: the handler only formats digits and
// writes bytes. The log's folder in the file system's encoding, and each
// entry's text after its time stamp in UTF-16 little-endian.
char s_logFolder[4096] = {0};
std::array<std::string, kFatalSignals.size()> s_entryTails;
std::string s_terminateTail;
std::atomic<bool> s_crashLogged{false};
char s_altStack[64 * 1024];

std::string utf16(const QString& text)
{
    std::string bytes;
    for (const QChar c : text) {
        bytes.push_back(char(c.unicode() & 0xff));
        bytes.push_back(char(c.unicode() >> 8));
    }
    return bytes;
}

void putDigits(char*& out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[2 * i] = char('0' + value % 10);
        out[2 * i + 1] = 0;
        value /= 10;
    }
    out += 2 * width;
}

void putChar(char*& out, char c)
{
    *out++ = c;
    *out++ = 0;
}

// Appends "[yyyy-mm-dd hh:mm:ss]" and `tail` to today's error log.
void writeCrashEntry(const std::string& tail)
{
    if (s_logFolder[0] == 0)
        return;
    const time_t now = ::time(nullptr);
    struct tm at = {};
    localtime_r(&now, &at);
    char path[sizeof s_logFolder + 32];
    const size_t folderLength = std::strlen(s_logFolder);
    std::memcpy(path, s_logFolder, folderLength);
    ::mkdir(s_logFolder, 0755);
    char* p = path + folderLength;
    const auto ascii = [&](int value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            p[i] = char('0' + value % 10);
            value /= 10;
        }
        p += width;
    };
    *p++ = '/';
    ascii(at.tm_year + 1900, 4);
    *p++ = '-';
    ascii(at.tm_mon + 1, 2);
    *p++ = '-';
    ascii(at.tm_mday, 2);
    std::memcpy(p, ".txt", 5);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    struct stat info = {};
    if (::fstat(fd, &info) == 0 && info.st_size == 0) {
        [[maybe_unused]] const ssize_t bom = ::write(fd, "\xff\xfe", 2);
    }
    char stamp[2 * 21];
    char* out = stamp;
    putChar(out, '[');
    putDigits(out, at.tm_year + 1900, 4);
    putChar(out, '-');
    putDigits(out, at.tm_mon + 1, 2);
    putChar(out, '-');
    putDigits(out, at.tm_mday, 2);
    putChar(out, ' ');
    putDigits(out, at.tm_hour, 2);
    putChar(out, ':');
    putDigits(out, at.tm_min, 2);
    putChar(out, ':');
    putDigits(out, at.tm_sec, 2);
    putChar(out, ']');
    [[maybe_unused]] const ssize_t head = ::write(fd, stamp, size_t(out - stamp));
    [[maybe_unused]] const ssize_t body = ::write(fd, tail.data(), tail.size());
    ::close(fd);
}

void onFatalSignal(int signal)
{
    if (!s_crashLogged.exchange(true)) {
        for (size_t i = 0; i < kFatalSignals.size(); ++i)
            if (kFatalSignals[i] == signal)
                writeCrashEntry(s_entryTails[i]);
    }
    // The handler was reset as it ran: the signal now ends the process
    // as it would have without us (a core file where one is made).
    ::raise(signal);
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        break;
    }
    return "?";
}

void onTerminate()
{
    if (!s_crashLogged.exchange(true)) {
        QString text;
        try {
            text = ExceptionText(std::current_exception());
        } catch (...) {
        }
        if (text.isEmpty())
            text = QStringLiteral("未知错误");
        try {
            common::WriteErrorLog(common::errorLogEntry(QStringLiteral("Application_00003"),
                                                        QStringLiteral("程序因未处理的异常而结束：") + text));
        } catch (...) {
            writeCrashEntry(s_terminateTail);
        }
    }
    std::abort();
}

} // namespace

void PrepareCrashLog(const QString& appDir)
{
    const QByteArray folder = QFile::encodeName(QDir(appDir).filePath(QStringLiteral("ErrorLog")));
    if (appDir.isEmpty() || folder.size() >= qsizetype(sizeof s_logFolder))
        return;
    const auto tail = [](const QString& code, const QString& message) {
        return utf16(QStringLiteral("\t错误代码：%1\t错误信息：%2\r\n").arg(code, message));
    };
    for (size_t i = 0; i < kFatalSignals.size(); ++i)
        s_entryTails[i] =
            tail(QStringLiteral("Application_00002"),
                 QStringLiteral("程序因信号 %1 异常结束").arg(QLatin1String(signalName(kFatalSignals[i]))));
    s_terminateTail = tail(QStringLiteral("Application_00003"), QStringLiteral("程序因未处理的异常而结束"));
    std::memcpy(s_logFolder, folder.constData(), size_t(folder.size()) + 1);

    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // A stack of its own, so that even a stack overflow is logged.
    stack_t stack = {};
    stack.ss_sp = s_altStack;
    stack.ss_size = sizeof s_altStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_ONSTACK | SA_NODEFER;
    for (const int signal : kFatalSignals)
        sigaction(signal, &action, nullptr);
    std::set_terminate(onTerminate);
}
