#pragma once
// The body of the small administration lists (系统字典, 部门目录, 员工目录):
// the top bar with 新增, 修改, 删除 and 退出, one list of every row at once
// (no paging, no ticks; header-click sort and the list colours of the
// shared list view) and its popup menu 刷新 (F5), a fourth command of the
// window's own, a separator and 导出Excel. The window that holds it gives
// it its table and wires the commands; the panel carries out the steps
// every such list shares: the whole-list load, the right checks with their
// refusal texts, delete and delete all, and the export.
//
// Rows: the columns show the fields named by the columns' colname; the key
// and the flags the editors need are hidden fields read by name.

#include "client/widgets/paged_list.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QAction;
class QMenu;
class QToolButton;
class QTreeWidgetItem;

namespace admin {

// The texts of the right codes this list checks, and how their refusal reads.
struct ListRights
{
    QString add, change, remove, exportList;
    // The refusal of the export when it differs from the usual text.
    QString exportRefusal;
};

class TAdminListPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TAdminListPanel(const QString& fourthCommand, QWidget* parent = nullptr);

    QWidget* Panel2 = nullptr;
    QToolButton* SpBtAdd = nullptr;    // 新增
    QToolButton* SpBtEdit = nullptr;   // 修改
    QToolButton* SpBtDelete = nullptr; // 删除
    QToolButton* SpBtClose = nullptr;  // 退出
    widgets::TPagedListView* ListView1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N6 = nullptr; // 刷新 (F5)
    QAction* N4 = nullptr; // the window's own command
    QAction* N8 = nullptr; // 导出Excel

    ListRights Rights;

    // The rows of `table` in `order`, each record named by its `keyField`
    // ("departmentid"). On a failed query the rows stay, the operator is
    // told "查询失败！" and false is returned. The first row is selected.
    bool LoadList(const QString& table, const QString& order, const QString& keyField);

    // False, after the refusal, when the operator lacks `code`.
    bool allowed(const QString& code, const QString& refusal = QString());

    // Delete of the selected row: nothing without one; the delete right,
    // `check` (when given: false stops silently, it said why), the
    // question, AA_Delete1 [table, where]; the row goes when the server
    // took it, else its message (or "删除失败！") is shown.
    void deleteSelected(const QString& table, const QString& where,
                        const std::function<bool(QTreeWidgetItem*)>& check = {});
    // Delete all: nothing on an empty list; the delete right, the
    // question, AA_Delete1 [table, ""]; the list empties on success.
    void deleteAll(const QString& table);
    // 导出Excel after its right.
    void exportList();

    // A row written from values, as an editor saves it: `item` null appends
    // a new last row. Texts by column, hidden fields by name.
    QTreeWidgetItem* writeRow(QTreeWidgetItem* item, const QStringList& texts,
                              const QList<QPair<QString, QString>>& hidden);

Q_SIGNALS:
    void addRequested();
    void editRequested();
    void deleteRequested();
    void closeRequested();
    void fourthRequested();

private:
    bool sendDelete(const QString& table, const QString& where);

    // What a write of the list's table settled later brings about, once the
    // window is free (no editor or question over the rows): the row of each
    // named record read again in place, or dropped when the record is gone,
    // keeping the current row and the scroll; a write that names no record
    // (a new one, a delete of all) reloads the list through 刷新, keeping
    // the current row and the scroll too. A failed read of a row changes
    // nothing and says nothing.
    void takeSettledRecords();
    void rereadRow(const QString& key);
    void reloadKeepingPlace();

    // The table, order and key field of the last LoadList.
    QString m_table;
    QString m_order;
    QString m_keyField;
    QStringList m_settledKeys;
    bool m_settledPosted = false;
};

// A row written as an editor saves it (see TAdminListPanel::writeRow).
QTreeWidgetItem* WriteListRow(widgets::TPagedListView* list, QTreeWidgetItem* item, const QStringList& texts,
                              const QList<QPair<QString, QString>>& hidden);

// Keeps `window` at least `minimum` large (outer size).
void KeepMinimumSize(QWidget* window, const QSize& minimum);

} // namespace admin
