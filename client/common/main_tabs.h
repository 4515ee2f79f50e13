#pragma once
// Keeps the main window's tab row in step with the business windows: a
// window selects its own tab when it is activated and removes it when it
// closes. The main window registers itself as the tab host; until it does,
// nothing happens.

#include <QList>
#include <QString>

class QTabWidget;

// What the routine needs of the main window: its page controls (the tab
// widgets among its direct children, in child order; the main window has one).
class MainTabHost
{
public:
    virtual ~MainTabHost() = default;
    virtual QList<QTabWidget*> pageControls() const = 0;
};

void SetMainTabHost(MainTabHost* host); // null when the main window goes away
MainTabHost* CurrentMainTabHost();

// The tab caption of a window: "单据录入" alone, any other caption followed
// by six blanks.
QString MainTabCaption(const QString& caption);

// Non-zero flag: selects the first tab (in page order) whose text equals
// the window's tab caption exactly; zero: removes that tab and frees its
// page. No matching tab, or no host: nothing changes.
void SelectOrCloseMainTab(int flag, const QString& caption);
