#pragma once
// The paged check-box list that the catalogue, bill, report and log windows
// share: a report list with check boxes (TPagedListView, "ListView1"), the
// five status panels of the list ("StatusBar1": 总记录, 总页数, 当前页,
// 当前行, 已勾选) and the five paging buttons ("Panel7": 首页, 上一页, 下一页,
// 尾页, 全部), bundled in TPagedList.
//
// How a window uses it:
//   PagedListOptions o;
//   o.gridName = "房间目录查询主表";           // columns from the column layout
//   o.table = "aa_adr a"; o.order = "adrid asc";
//   o.hiddenFields = {{"adrid", HiddenField::Integer}, {"tablecode"},
//                     {"useflag", HiddenField::Flag}};
//   o.redFlagField = "useflag";                // rows whose flag is not "0" in red
//   m_list = new TPagedList(o, this);
//   m_list->initListColumns();                 // once, and after a layout change
//   m_list->loadFirstPage("adrid>0");          // condition, page 1, paged
//   ... m_list->hiddenValue(item, "adrid") ... m_list->ListView1->checkedItems() ...
//
// Rows. Column i shows the text of the field named by column i's colname, as
// the data set delivers it. The hidden fields (keys, codes, flags) are not
// columns: each row keeps them in item data, read by field name, so that
// no caller counts sub-items. An Integer field is kept in decimal, a Flag
// field as "-1" (true) or "0" (false), a Text field as delivered.
//
// Ticks belong to the loaded rows; the ticked count is always counted from
// the rows, never kept by hand. A load starts with no ticks; a sort keeps
// each tick with its row.
//
// Main thread only. Loads block while the server answers; the busy hint
// the program hands in (SetListBusyHint) is shown around them.

#include "client/connection/query.h"
#include "client/layout/column_layout.h"
#include "client/widgets/page_state.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QVector>
#include <QWidget>
#include <functional>

class QLabel;
class QMenu;
class QAction;
class QToolButton;

namespace dataset {
class DataSet;
}

namespace widgets {

// What a list says when its rows could not be read.
inline const QString kQueryFailedText = QStringLiteral("查询失败！");
// What a list says when its column layout could not be read: it shows no
// rows without their columns.
inline const QString kLayoutUnreadText = QStringLiteral("读取表格列配置失败，请刷新列表后重试！");

// The sort rule of a list column. Texts: code unit by code unit with a-z
// taken as A-Z, the shorter text first when one starts the other; the
// result is negated, so that ascending by this rule runs from Z to A.
// Numbers: (a - b) x 10000 truncated, so values closer than 0.0001 are
// equal; a cell that is no number sorts below every number, and such cells
// keep text order among themselves. `direction` 1 negates the result (as
// the list's direction switch does). Negative: a before b.
int CompareListCells(const QString& a, const QString& b, bool asText, int direction);

// A field kept in every row without a column.
struct HiddenField
{
    enum Kind
    {
        Text,    // as the data set delivers it
        Integer, // read as an integer, kept in decimal
        Flag,    // read as a boolean, kept as "-1" or "0"
    };
    QString name;
    Kind kind = Text;
};

struct PagedListOptions
{
    // Column layout to read (ReadListColumns). Empty: the list shows
    // `fixedColumns` and reads no layout (the pickers).
    QString gridName;
    QVector<TListColumnCfg> fixedColumns;
    // The page query: table with alias, order.
    QString table;
    QString order;
    // Kept per row, in this order; their names start the field list of a
    // layout list ("adrid,tablecode,useflag,<colnames...>"). A fixed-column
    // list sends the column names followed by the hidden fields. Either
    // sends `fixedFieldList` instead when it is set.
    QVector<HiddenField> hiddenFields;
    QString fixedFieldList;
    // A hidden Flag field whose value other than "0" draws its row in red;
    // empty: no red rows.
    QString redFlagField;
    // Rows with a tick box (the batch commands work on the ticked rows).
    bool checkable = true;
    // False: every matching row at once, no paging buttons, and three
    // status panels (总记录 counted from the rows, 当前行, 已勾选).
    bool paged = true;
    // Several rows may be selected at once (Shift, Ctrl); ticking one of
    // them ticks or clears them all.
    bool multiSelect = false;
    // A header click sorts the rows (column 0 always as text; others by
    // their alignment, left as text, right as numbers). False: a header
    // click does nothing.
    bool sortable = true;
    // The table whose records the rows are, and the hidden field holding
    // their key ("aa_adr", "adrid"). A write of one of them that is settled
    // later (connection::WriteNotices) reads its row again, and drops it
    // when the record is gone, as the window does with an answer that comes
    // at once; a settled write of the table that names no record reloads
    // the page. Each row of a batch names its record so. Empty: none.
    QString recordTable;
    QString recordKey;
    // The program's busy hint while the rows load.
    bool busyHint = true;
    // Selected rows drawn aqua, as ticked ones; false: in the list's own
    // selection colour.
    bool aquaSelection = true;
};

// The report list with check boxes: whole-row single selection, grid
// lines, read-only, the row colours of the paged lists, header-click sort.
class TPagedListView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TPagedListView(QWidget* parent = nullptr);

    // Columns: replaces the columns (and empties the rows).
    void setColumns(const QVector<TListColumnCfg>& columns);
    const QVector<TListColumnCfg>& columnCfgs() const { return m_columns; }

    // The hidden fields the rows keep; set before rows are added.
    void setHiddenFields(const QVector<HiddenField>& fields);
    const QVector<HiddenField>& hiddenFields() const { return m_hidden; }
    void setRedFlagField(const QString& name) { m_redFlagField = name; }
    // Whether rows added from now on get a tick box (they do by default).
    void setCheckable(bool checkable) { m_checkable = checkable; }
    // Several rows selectable at once; a tick given to one of the selected
    // rows (click on its box, or Space) is given to all of them.
    void setMultiSelect(bool multi);
    // Run on every row just filled (added or rewritten), e.g. for a state
    // image read from the row's hidden fields.
    void setRowDecorator(std::function<void(QTreeWidgetItem*)> decorate) { m_decorate = std::move(decorate); }
    // The text colour of a row instead of the red flag rule; an invalid
    // colour keeps the list's own.
    void setTextColourRule(std::function<QColor(const QTreeWidgetItem*)> rule)
    {
        m_textColour = std::move(rule);
    }
    // The background of a row before the list's own colours (an invalid
    // colour leaves them): a row that must stand out even when selected.
    void setBackgroundRule(std::function<QColor(const QTreeWidgetItem*)> rule)
    {
        m_background = std::move(rule);
    }

    // A new last row from the current record of `data`: the column texts
    // and the hidden fields. Raises dataset::DataSetError when a field is
    // missing. Unticked.
    QTreeWidgetItem* appendRow(dataset::DataSet& data);
    // The rows below a master list (a bill's lines, an issue's numbers):
    // every row of one read (mode 0) in place of the rows shown, the first
    // selected. A failed read empties the list and says kQueryFailedText;
    // a field the read lacks keeps the rows read before it. Returns whether
    // the rows were replaced.
    bool loadAllRows(const QString& table, const QString& fields, const QString& order, const QString& where);
    // Rewrites an existing row from the current record of `data`.
    void fillRow(QTreeWidgetItem* item, dataset::DataSet& data);
    // The row of record `key` (setRecord's key field) rewritten from what
    // `table` stores of it now (`fields` in `order`). A field the read does
    // not deliver leaves the row's texts; a gone record leaves the row to
    // the caller, who drops it or keeps it.
    struct RowReread
    {
        enum Outcome
        {
            NotShown, // no row shows the record (or the key is no number)
            Filled,
            Gone,
            Failed, // the read failed: the row is as it was
        } outcome = NotShown;
        QTreeWidgetItem* row = nullptr;
    };
    RowReread rereadRow(const QString& key, const QString& table, const QString& fields,
                        const QString& order);

    static QString hiddenValue(const QTreeWidgetItem* item, const QString& field);
    static void setHiddenValue(QTreeWidgetItem* item, const QString& field, const QString& value);

    // Ticks, counted from the rows.
    static bool isChecked(const QTreeWidgetItem* item);
    static void setChecked(QTreeWidgetItem* item, bool checked);
    int checkedCount() const;
    QList<QTreeWidgetItem*> checkedItems() const; // top to bottom
    void checkAll();                              // 全选
    void clearChecks();                           // 全清
    void invertChecks();                          // 反选

    int rowCount() const { return topLevelItemCount(); }
    QTreeWidgetItem* row(int index) const { return topLevelItem(index); }
    int rowIndex(const QTreeWidgetItem* item) const;
    // The row selected last (the current row when it is selected); null when none.
    QTreeWidgetItem* selectedRow() const;
    void selectRow(QTreeWidgetItem* item); // selects, makes current, scrolls into view

    // Sort as a header click does: the direction switches on every click,
    // whichever column; left-justified columns (and column 0) as text. The
    // current and selected rows stay so; moving them reports no change of
    // the current row, since nobody chose another one.
    void columnClicked(int column);
    // Whether a header click sorts (it does by default).
    void setSortable(bool sortable);
    int sortColumn() const { return m_sortColumn; }
    int sortDirection() const { return m_sortDirection; }
    // The direction before the first click (1 unless set): lists whose
    // first click sorts the other way round start from 0.
    void setSortDirection(int direction) { m_sortDirection = direction; }

    // The record table and key field of the rows (PagedListOptions).
    void setRecord(const QString& table, const QString& keyField)
    {
        m_recordTable = table;
        m_recordKey = keyField;
    }
    QString recordTable() const { return m_recordTable; }
    QString recordKeyField() const { return m_recordKey; }
    // The row whose key field holds `key`, null when none does.
    QTreeWidgetItem* rowOfRecord(const QString& key) const;
    // Whether a batch runs over the rows (RunBatch sets it).
    bool batchRunning() const { return m_batchRunning; }
    void setBatchRunning(bool running)
    {
        m_batchRunning = running;
        if (!running)
            Q_EMIT batchFinished();
    }

    // Selected rows aqua (the default) or in the list's own selection colour.
    void setAquaSelection(bool aqua) { m_aquaSelection = aqua; }

    // The colours a row is drawn in: aqua when ticked or selected (a
    // selected row in the list's own colour, an invalid one, without aqua
    // selection), else the tooltip colour on odd rows, else the list's own
    // (invalid colour); red text when the red flag field is not "0", else
    // invalid.
    QColor rowBackground(int index) const;
    QColor rowTextColour(int index) const;

Q_SIGNALS:
    // A tick changed by a click, Space or a menu command.
    void checksChanged();
    // Rows were added or removed other than by a load or a sort (an editor
    // added a row, a batch took rows away).
    void rowsChanged();
    // A batch over the rows has ended (setBatchRunning(false)).
    void batchFinished();

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QVector<TListColumnCfg> m_columns;
    QVector<HiddenField> m_hidden;
    QString m_redFlagField;
    int m_sortColumn = 0;
    int m_sortDirection = 1;
    bool m_bulkTicking = false;
    bool m_multiSelect = false;
    bool m_swallowRelease = false; // the press ticked a box: its release must not tick again
    // The row whose tick box is under `pos`, null elsewhere.
    QTreeWidgetItem* tickBoxAt(const QPoint& pos) const;
    // Gives `item` the tick `checked`, and so every other selected row when
    // several are.
    void tickWithSelection(QTreeWidgetItem* item, bool checked);
    bool m_reordering = false;
    bool m_checkable = true;
    bool m_aquaSelection = true;
    QString m_recordTable;
    QString m_recordKey;
    bool m_batchRunning = false;
    std::function<void(QTreeWidgetItem*)> m_decorate;
    std::function<QColor(const QTreeWidgetItem*)> m_textColour;
    std::function<QColor(const QTreeWidgetItem*)> m_background;
};

// The status panels of a list, each a label "StatusPanel0" .. inside the
// widget "StatusBar1": a paged list's five (总记录, 总页数, 当前页, 当前行,
// 已勾选), or the captions given.
class TListStatusBar : public QWidget, public StatusPanels
{
    Q_OBJECT
public:
    explicit TListStatusBar(QWidget* parent = nullptr);
    TListStatusBar(const QStringList& captions, QWidget* parent);
    int panelCount() const override { return m_panels.size(); }
    QString panelText(int index) const override;
    void setPanelText(int index, const QString& text) override;

private:
    QVector<QLabel*> m_panels;
};

// The list with its status bar and paging buttons, and the paging state.
class TPagedList : public QWidget
{
    Q_OBJECT
public:
    explicit TPagedList(const PagedListOptions& options, QWidget* parent = nullptr);

    TPagedListView* ListView1 = nullptr;
    TListStatusBar* StatusBar1 = nullptr;
    QWidget* Panel7 = nullptr;
    QToolButton* SpBtFirst = nullptr; // 首页
    QToolButton* SpBtPrior = nullptr; // 上一页
    QToolButton* SpBtNext = nullptr;  // 下一页
    QToolButton* SpBtLast = nullptr;  // 尾页
    QToolButton* SpBtAll = nullptr;   // 全部

    const PagedListOptions& options() const { return m_options; }

    // Reads the layout (or takes the fixed columns) into the columns and
    // the field list and empties the rows. False when the layout could not
    // be read (the server's read failed, or this workstation's file): no
    // columns, the field list holds the hidden fields, and the next load
    // reads the layout again before its rows.
    bool initListColumns();
    QString fieldList() const { return m_fieldList; }

    // Paging state.
    const PageState& pageState() const { return m_state; }
    int curPage() const { return m_state.page(); }
    int pageCount() const { return m_state.pageCount(); }
    int queryMode() const { return m_state.queryMode(); } // 1 one page, 0 all rows
    int curRow() const { return m_curRow; }
    QString listCondition() const { return m_condition; }
    void setListCondition(const QString& condition) { m_condition = condition; }
    void setPage(int page, int mode)
    {
        m_state.set(page, mode == 1 ? PageState::Mode::Paged : PageState::Mode::All);
    }

    // Loads page curPage (all rows in mode 0) with the condition. A failed
    // query empties the list (pageLoaded follows all the same) and says
    // kQueryFailedText once the busy hint is gone; the condition stays, and
    // the page information is still asked in paged mode. A list whose
    // layout is unread reads it first; failing again, it empties the list
    // and says kLayoutUnreadText instead. Returns whether the rows were
    // replaced.
    bool loadPage();
    // Rewrites the record and page panels for the rows as they are now:
    // asks the server again in paged mode, counts the rows otherwise. The
    // list does it by itself, once the events are processed, after rows
    // were added or removed other than by a load.
    void refreshFooter();
    // Condition, page 1, paged mode, load.
    bool loadFirstPage(const QString& condition);

    // The paging buttons' handlers (public so that windows and tests can run them).
    void SpBtFirstClick();
    void SpBtPriorClick();
    void SpBtNextClick();
    void SpBtLastClick();
    void SpBtAllClick();

    // Rewrites the panels 当前行 and 已勾选 from the rows.
    void updateRowPanels();
    // Selects the first row (current row number from it) or, in an empty
    // list, sets the current row number to 0; then rewrites 当前行 and 已勾选.
    // Batch commands call it after rows have left the list.
    void selectFirstRow();

    // The popup commands every paged list has: "刷新" (F5, MenuItem1),
    // "全选" (N2), "全清" (N3), "反选" (N13), added to `menu` in this order.
    void addStandardActions(QMenu* menu);
    // "导出Excel": the rows (only the ticked ones when some are ticked).
    void exportToExcel();
    // "表格列配置": the column layout dialog for the list's grid name; when
    // it reports a change, the columns are read again and the page reloaded.
    // The caller checks the administrator role first. False when nothing
    // changed (or the list has fixed columns).
    bool runGridConfig(const QString& gridTitle);

    // What a settled write of the list's record table brings about: the row
    // of record `key` read again in place, or dropped when the record is
    // gone (a current row that goes leaves no row current, so that no
    // command falls on another one). Ticks, the current row and the scroll
    // stay; a ticked row whose record is gone goes as well, and the tick
    // count follows. An empty key reloads the page. A failed read changes
    // nothing and says nothing. False when the read failed.
    bool rereadRecord(const QString& key);

    // Shortcuts to the list.
    QString hiddenValue(const QTreeWidgetItem* item, const QString& field) const
    {
        return TPagedListView::hiddenValue(item, field);
    }

Q_SIGNALS:
    // After every load that replaced the rows or, failing, emptied them.
    void pageLoaded();

private:
    // loadPage; `quietly`: the operator did not ask for it, so a failed
    // read keeps the rows and shows nothing.
    bool load(bool quietly);
    // The records whose writes were settled later: read again once the
    // window is free (WindowIsFree); an empty key reloads the page, which
    // also waits until no row is ticked (a reload drops the ticks), and
    // keeps the current row and the scroll.
    void takeSettledRecords();
    void reloadKeepingPlace();
    enum class Reread
    {
        Done,
        Failed,
    };
    Reread rereadRow(const QString& key);
    QStringList m_settledKeys;
    bool m_settledPosted = false;
    bool m_columnsRead = true;

    void currentItemChanged(QTreeWidgetItem* current);
    void applyButtons();
    // `read` false: the rows could not be read, every count is 0.
    void writeRecordPanels(bool read = true);

    PagedListOptions m_options;
    QString m_fieldList;
    QString m_condition;
    PageState m_state;
    int m_curRow = 0;
    bool m_footerPending = false;
};

// What the program hands every paged list, so that the list does not reach
// up into the windows that use it. The column layout dialog, as the lists'
// "表格列配置" calls it: returns true when the layout of `gridName` was
// changed; without one the command changes nothing. The main window hands
// in the system's layout dialog; a test may put its own runner in its place.
using GridConfigRunner =
    std::function<bool(QWidget* parent, const QString& gridName, const QString& gridTitle)>;
void SetGridConfigRunner(GridConfigRunner runner);
GridConfigRunner CurrentGridConfigRunner();

// The busy hint shown around every load (the main window's hint window);
// without one, lists load without a hint.
struct BusyHint
{
    std::function<void()> show;
    std::function<void()> hide;
};
void SetListBusyHint(BusyHint hint);

// The busy hint for as long as it lives, for a window that loads its rows
// without a paged list.
class ListBusyScope
{
public:
    // `show` false: no hint at all (a window that loads without one).
    explicit ListBusyScope(bool show = true);
    ~ListBusyScope();
    ListBusyScope(const ListBusyScope&) = delete;
    ListBusyScope& operator=(const ListBusyScope&) = delete;
    // Hides the hint before the scope ends: before a message box, which
    // the hint would otherwise cover.
    void end();

private:
    bool m_shown = true;
};

// The column layout of a list view that its window fills itself (the line
// list under a paged list, a report). As a TPagedList does with its own, a
// layout whose read failed is read again before the next fill, and a fill
// that still finds it unread lists no rows (rows without their columns are
// blank rows) and says kLayoutUnreadText.
class ListViewLayout
{
public:
    // Reads the layout of `gridName` into the columns of `view` and the
    // field list (`keyFields`, then every column's field). False when it
    // could not be read: `view` has no columns.
    bool read(TPagedListView* view, const QString& gridName, const QString& keyFields = QString());
    // Before a fill: true when the layout is read, reading it again first
    // when the last read failed. False: `view` is emptied and the operator
    // told over it.
    bool readyToFill(TPagedListView* view, const QString& gridName, const QString& keyFields = QString());
    bool isRead() const { return m_read; }
    const QString& fieldList() const { return m_fieldList; }

private:
    bool m_read = false;
    QString m_fieldList;
};

} // namespace widgets
