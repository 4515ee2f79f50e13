#pragma once
// The commands of the main window: every item of its menu bar, toolbar and
// toolbar context menu, with caption, gate and what it opens. The main
// window builds its menus and buttons from this table and runs every click
// through it.
//
// Business windows come with their own areas: each registers a factory for
// its command (RegisterCommandWindow, at start-up before the main window is
// made or later). Until a command's window is registered, its item and the
// toolbar buttons that lead to it are present but disabled.
//
// What a factory makes, by the command's kind:
// - TabWindow: the window, not yet shown; the main window puts it into its
//   MDI area, shows it maximised and gives it its tab. The window keeps its
//   caption while open; the main window selects its tab when it becomes
//   active and removes the tab when it is destroyed (closing a tab window
//   frees it), so a window need not call SelectOrCloseMainTab itself.
// - Dialog: the dialog with the fields of its command set; the main window
//   runs it modally and frees it. A dialog that reports a save (系统设置,
//   短信参数设置) exposes it as the property "Saved" (non-zero after a save).
// - SeparateWindow: a top-level window; shown maximised, freed when closed.
// Factories run after the gate and, for tab windows, after the search for an
// open window with the same caption (服务开单's factory sets AddBillMode).

#include <QString>
#include <QVector>
#include <functional>

class QWidget;

namespace mainwindow {

enum class Gate
{
    None,
    Right,         // HasRight(rightCode)
    Administrator, // the role text contains "管理员"
};

enum class CommandKind
{
    Menu, // a menu of the menu bar
    Separator,
    Handler,        // a method of the main window
    TabWindow,      // a registered tab window
    Dialog,         // a registered modal dialog
    SeparateWindow, // a registered top-level window
    TipWindow,      // the registered tip window, one at most, shown as it is
    Forward,        // a toolbar button that runs a menu item (gate included)
};

struct MainCommand
{
    QString item;    // the design's name: "N24", "ToolButton3"
    QString place;   // the menu's item name, "ToolBar1" or "PopupMenu1"; empty for the menus
    QString caption; // as shown; empty for separators
    Gate gate = Gate::None;
    QString rightCode; // for Gate::Right
    CommandKind kind = CommandKind::Handler;
    QString windowCaption; // tab windows: the caption the opener looks for
    QString hint;
    QString target; // Forward: the menu item it runs
};

// Every item in menu order (menus, each followed by its items), then the
// toolbar from left to right, then the context menu.
const QVector<MainCommand>& MainCommands();
const MainCommand* FindCommand(const QString& item);

// The gate of a command: empty when it passes, else the refusal text to show.
// A right's refusal names the command's caption.
QString GateRefusal(const MainCommand& command);

using WindowFactory = std::function<QWidget*(QWidget* owner)>;

void RegisterCommandWindow(const QString& item, WindowFactory factory);
// Tests take their windows away again.
void UnregisterCommandWindow(const QString& item);
WindowFactory CommandWindowFactory(const QString& item); // empty when none

// Called after every registration change (the main window re-enables its items).
void SetCommandWindowsChanged(std::function<void()> listener);

// What the main window does for the windows inside it, handed down when it is
// made (and cleared when it goes): run a command as its menu item does, gate
// included, and open receipt entry to take the bill the current list window
// offers (0 复制单据, 1 转入开单). Without a main window both do nothing.
struct CommandRunner
{
    std::function<void(const QString& item)> run;
    std::function<void(unsigned kind)> openBillEntry;
    // Takes (true) or gives back (false) one hold of the session timers.
    std::function<void(bool hold)> holdSessionTimers;
};
void SetCommandRunner(CommandRunner runner);
void RunCommand(const QString& item);
void OpenBillEntry(unsigned kind);

// While one lives, the main window's keep-alive and idle lock stay off, a
// re-login or reconnect in the meantime included: for long work in a modal
// window (a spreadsheet import) that neither the lock dialog nor the
// reconnect dialog may come over. When the last one goes, the timers run
// again if they ran before or were started meanwhile.
class SessionTimersHold
{
public:
    SessionTimersHold();
    ~SessionTimersHold();
    SessionTimersHold(const SessionTimersHold&) = delete;
    SessionTimersHold& operator=(const SessionTimersHold&) = delete;

private:
    std::function<void(bool hold)> m_hold;
};

} // namespace mainwindow
