#pragma once
// The running copy and a second start of the program by the same user: the
// copy that holds the single-instance lock listens on a local socket beside
// the lock file; a second start asks it through that socket to bring its
// window forward, tells the operator that the program is already running,
// and ends.

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

inline const QString AlreadyRunningText = QStringLiteral("栗舒客户端已经在运行，请使用已打开的程序窗口！");

// The socket that belongs to a lock file: its path with ".sock" for ".lock".
QString RunningCopySocket(const QString& lockFile);

// Held by the running copy for its whole life.
class RunningCopy : public QObject
{
    Q_OBJECT
public:
    // Listens on `socket` (taking over one left by a copy that crashed: the
    // lock is held, so no running copy owns it). `comeForward` runs on the
    // main thread for each request; empty: the active dialog, else the main
    // window, is shown, raised and activated, as far as the desktop allows.
    explicit RunningCopy(const QString& socket, std::function<void()> comeForward = {});
    ~RunningCopy() override;

    bool isListening() const;

private:
    QLocalServer* m_server = nullptr;
    std::function<void()> m_comeForward;
};

// The second start's request to the running copy; false when none answered
// on `socket`.
bool AskRunningCopyForward(const QString& socket);
