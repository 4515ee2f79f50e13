#pragma once
// What the tests of list and report windows read and do the same way: a
// window opened as the main window would show it (but kept by the test),
// a row's hidden values, the row of a bill code, the column of a layout
// field, and the tabs the main window's commands open.

#include "client/mainwindow/main_commands.h"
#include "client/mainwindow/main_form.h"
#include "client/widgets/paged_list.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QString>
#include <QStringList>
#include <memory>

namespace testsupport {

// A new window of type W, shown; the test owns it, closing does not free it.
template <class W> std::unique_ptr<W> openWindow()
{
    auto w = std::make_unique<W>();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    return w;
}

inline QString hidden(const QTreeWidgetItem* row, const char* field)
{
    return widgets::TPagedListView::hiddenValue(row, QString::fromLatin1(field));
}

// The row of `list` whose hidden "billcode" is `billCode`, null when none.
inline QTreeWidgetItem* rowWithCode(const widgets::TPagedListView* list, const QString& billCode)
{
    for (int i = 0; i < list->rowCount(); ++i)
        if (hidden(list->row(i), "billcode") == billCode)
            return list->row(i);
    return nullptr;
}

// The column of `list` showing the field `colname`, -1 when none does.
inline int columnOf(const widgets::TPagedListView* list, const QString& colname)
{
    const auto& cols = list->columnCfgs();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].colname == colname)
            return i;
    return -1;
}

// The sorted captions of the main window's open tabs.
inline QStringList tabCaptions(TForm_main& main)
{
    QStringList captions;
    for (QMdiSubWindow* child : main.childWindows())
        captions << TForm_main::childCaption(child);
    captions.sort();
    return captions;
}

// What a new main window shows after running the registered `commands` in
// order, each opening its tab or bringing it forward: the sorted captions
// of the tabs and the caption of the current one. The main window is gone
// and the commands unregistered on return.
struct CommandTabs
{
    QStringList captions;
    QString current;
};

inline CommandTabs runMainCommands(const QStringList& commands)
{
    CommandTabs tabs;
    {
        auto main = std::make_unique<TForm_main>();
        main->show();
        for (const QString& command : commands)
            main->runCommand(command);
        tabs.captions = tabCaptions(*main);
        tabs.current = TForm_main::childCaption(main->MdiClient->currentSubWindow());
    }
    for (const QString& command : commands)
        mainwindow::UnregisterCommandWindow(command);
    return tabs;
}

} // namespace testsupport
