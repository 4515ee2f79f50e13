#pragma once
// TReportWindow: what the four report windows share. A tab of the main
// window with the condition panel at the left (Panel1, the conditions every
// report has, then the window's own rows), "全选", "全清" and "查询" below
// it, and at the right "导出", "退出", the read-only list and its status
// bar (总记录, 当前行).
//
// "查询" turns the panel into WhereText; every fill ("查询", "刷新" F5, a
// confirmed room pick, a changed layout) adds the operator's restrictions
// and the bill state (已作废) to a copy of it, asks RE_AllReport for the
// window's report once, lists the rows with the columns of the window's
// layout and ends them with a total row, whose hidden key is empty and
// which is drawn money green. A header click sorts, the total row
// included. A fill that fails keeps the rows read so far with their total
// row, and the operator is told that the query failed. A fill whose layout
// is unread reads it first; failing again, it lists no rows and tells
// widgets::kLayoutUnreadText, as the paged lists do.
//
// The room scope: picking the second entry of BoxSelAdr from its list (not
// passing it with the wheel or an arrow key) ticks 房间地址 and
// opens the room picker; a confirmed pick becomes RoomFilter and runs
// "查询". A window builds its own report request from the fill's
// condition and the room scope (RoomFilterForLines / RoomConditionForTotals).

#include "client/receipts/lists/condition_controls.h"
#include "client/receipts/reports/report_conditions.h"
#include "client/widgets/paged_list.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QTreeWidgetItem;
class QVBoxLayout;

namespace reports {

struct ReportWindowSpec
{
    ReportKind kind;
    QString objectName;      // "Form_SS_Detail1"
    QString caption;         // "单据明细": window, tab and (but for 服务汇总) grid name
    QString exportRight;     // "0100910"
    int byAdrName = 0;       // the room picker's filter column: 1 adrname, 0 name
    QStringList roomEntries; // the two entries of BoxSelAdr
    QString keyField;        // the hidden key of a row
};

// One RE_AllReport request: ["0", number, where text, room condition].
struct ReportCall
{
    int number = 0;
    QString where;
    QString rooms;
};

} // namespace reports

class TReportWindow : public QWidget
{
    Q_OBJECT
public:
    TReportWindow(const reports::ReportWindowSpec& spec, QWidget* owner);

    const reports::ReportWindowSpec& spec() const { return m_spec; }

    QWidget* Panel1 = nullptr;
    QCheckBox* CheckBox1 = nullptr; // 开单日期
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QCheckBox* CheckBox20 = nullptr; // 审核日期
    QDateEdit* DateTimePicker5 = nullptr;
    QDateEdit* DateTimePicker6 = nullptr;
    QCheckBox* CheckBox21 = nullptr; // 作废日期
    QDateEdit* DateTimePicker7 = nullptr;
    QDateEdit* DateTimePicker8 = nullptr;
    QCheckBox* CheckBox4 = nullptr; // 单据编号
    QLineEdit* Edit2 = nullptr;
    QCheckBox* CheckBox5 = nullptr; // 开单人
    billlists::TNameCombo* BoxKDR = nullptr;
    QCheckBox* CheckBox8 = nullptr; // 交款人
    QLineEdit* Edit5 = nullptr;
    QCheckBox* CheckBox12 = nullptr; // 收款人
    billlists::TNameCombo* BoxSKR = nullptr;
    QCheckBox* CheckBox18 = nullptr; // 收款方式
    billlists::TNameCombo* BoxSKFS = nullptr;
    QCheckBox* CheckBox19 = nullptr; // 业务部门
    billlists::TNameCombo* BoxDepartment = nullptr;
    QCheckBox* CheckBox22 = nullptr; // 审核人
    billlists::TNameCombo* BoxSHR = nullptr;
    QCheckBox* CheckBox23 = nullptr; // 作废人
    billlists::TNameCombo* BoxZFR = nullptr;
    QCheckBox* CheckBox2 = nullptr; // 房间地址 (added by the window: addRoomRow)
    QComboBox* BoxSelAdr = nullptr;
    QCheckBox* CheckBox_ZF = nullptr; // 已作废 (addVoidedRow)

    QToolButton* SpeedButton26 = nullptr; // 全选
    QToolButton* SpeedButton27 = nullptr; // 全清
    QToolButton* SpeedButton3 = nullptr;  // 查询
    QToolButton* SpeedButton2 = nullptr;  // 导出
    QToolButton* SpBtClose = nullptr;     // 退出
    widgets::TPagedListView* ListView1 = nullptr;
    widgets::TListStatusBar* StatusBar1 = nullptr;
    QMenu* AutoResfreshPop1 = nullptr;
    QAction* Refresh1 = nullptr; // 刷新, F5
    QAction* N5 = nullptr;       // 表格列配置

    // The panel's condition of the last "查询" (the opening range before).
    QString WhereText;
    // The rooms of the last confirmed pick, as the picker wrote them.
    QString RoomFilter;
    // 1-based row of the last selected item, 0 with none.
    int CurrentRow = 0;
    // The request of the last fill.
    reports::ReportCall LastCall;

    // The layout's grid name; 服务汇总 names one per summary type.
    virtual QString gridName() const { return m_spec.caption; }
    virtual QString keyField() const { return m_spec.keyField; }

    // Reads the window's layout into the list's columns; empties the list.
    void InitListColumns();
    // Queries the report and refills the list (FillDetailList / FillTotalList).
    void FillList();
    // Ticks (or clears) every check box standing directly on `panel`.
    static void SetAllCheckBoxes(bool flag, QWidget* panel);

    void FormShow();
    void SpeedButton3Click(); // 查询
    void Refresh1Click();     // 刷新
    void SpeedButton2Click(); // 导出
    void N5Click();           // 表格列配置
    void BoxSelAdrCloseUp(int index);
    void closeWindow();

    QString panelText(int index) const;
    // The list's data rows and total row.
    int rowCount() const;
    QTreeWidgetItem* totalRow() const; // the last fill's total row, null when none

protected:
    // The conditions of the window's own rows, read by "查询".
    virtual void readOwnRows(reports::ReportPanel& panel) const { Q_UNUSED(panel); }
    // The request of a fill, from the panel's condition with the
    // restrictions and state added.
    virtual reports::ReportCall reportCall(const QString& fillCondition) = 0;
    // Whether every fill reads the layout first (服务汇总).
    virtual bool reloadsColumnsEachFill() const { return false; }
    // The first showing's defaults of the window's own rows.
    virtual void ownDefaults() {}

    // The rooms of the line reports: RoomFilter, emptied first when 房间地址
    // is clear or on its first entry.
    QString RoomFilterForLines();
    // The room condition of the summaries: with 房间地址 ticked, RoomFilter
    // (emptied first on the first entry); otherwise empty, RoomFilter kept.
    QString RoomConditionForTotals();

    // Building the panel: a row of a check box and its editor.
    QCheckBox* addCheck(const char* name, const QString& caption);
    void addRow(QCheckBox* check, QWidget* editor);
    void addWidgetRow(QWidget* widget);
    billlists::TNameCombo* nameCombo(const char* name, billlists::NameList list);
    QComboBox* fixedList(const char* name);
    QLineEdit* lineEdit(const char* name);
    void addRoomRow();
    void addVoidedRow();
    // The column of the panel (Panel1 and the foot buttons), for a window
    // that puts Panel1 into pages.
    QVBoxLayout* leftColumn() const { return m_leftColumn; }
    // Reads the layout once the window's rows are in place (not for a window
    // that reads it at every fill).
    void finishPanel();

private:
    void addDateRow(QCheckBox* check, QDateEdit* from, QDateEdit* to);
    reports::ReportPanel readPanel() const;
    void reportFailure(const QString& message);

    reports::ReportWindowSpec m_spec;
    billlists::ConditionControls m_controls{nullptr};
    QGridLayout* m_grid = nullptr;
    int m_gridRow = 0;
    QVBoxLayout* m_leftColumn = nullptr;
    reports::ReportTotals m_totals;
    QString m_rowKey; // the hidden key the rows of the last fill carry
    QTreeWidgetItem* m_totalRow = nullptr;
    widgets::ListViewLayout m_layout; // unread: the next fill reads it again
};
