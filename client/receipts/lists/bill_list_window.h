#pragma once
// TBillListWindow: what the receipt list "单据查询" (TForm_SS_History) and the
// service-bill list "服务查询" (TForm_SS_History2) share. A tab of the main
// window over the list's view (v_ss_sale / v_ss_service), newest bill first,
// one page at a time through the shared paged list, with:
// - the query bar: scope (ComboBox2), field (ComboBox1), keyword (Edit1),
//   查询 and 高级查询; the where texts come from bill_conditions.h and the
//   operator's rights texts are appended behind them on every read;
// - the bill commands: edit (the selected row, or a double click), delete,
//   audit, unaudit, void and unvoid of the ticked rows (or the selected one)
//   through the batch runner, print with a style chosen from a menu, export,
//   the operation log and the column layout.
// A row keeps the bill's id, code, issuer, state, print count, layout and
// move-out flag in item data (hidden fields); every command takes the bill
// from the row it acts on, never from a remembered id.

#include "client/receipts/lists/bill_conditions.h"

#include <QWidget>
#include <functional>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeWidgetItem;

namespace widgets {
class TPagedList;
class TPagedListView;
} // namespace widgets

namespace billlists {
// The message windows behind the receipt list's 单条短信 (one receipt) and
// 批量短信 (the ticked receipts, or the selected one): the messaging area
// registers them; without them the two commands stay disabled.
using SingleMessageOpener = std::function<void(QWidget* owner, int saleId)>;
using BatchMessageOpener =
    std::function<void(QWidget* owner, widgets::TPagedListView* list, int checkedCount)>;
void SetMessageOpeners(SingleMessageOpener single, BatchMessageOpener batch);
} // namespace billlists

class TBillListWindow : public QWidget
{
    Q_OBJECT
public:
    TBillListWindow(billlists::BillKind kind, QWidget* owner);

    const billlists::BillListSpec& spec() const { return m_spec; }

    QComboBox* ComboBox2 = nullptr;      // 查询范围
    QComboBox* ComboBox1 = nullptr;      // 字段名
    QLineEdit* Edit1 = nullptr;          // 条件
    QToolButton* SpeedButton3 = nullptr; // 查询
    QToolButton* SpeedButton4 = nullptr; // 高级查询
    QToolButton* SpdOperator = nullptr;  // 其它操作
    QToolButton* SpeedButton2 = nullptr; // 退出
    widgets::TPagedList* List = nullptr;
    widgets::TPagedListView* ListView1 = nullptr;
    QPushButton* BitBtn2 = nullptr; // 复制单据 (receipt list only)
    QPushButton* BitBtn3 = nullptr; // 删除
    QPushButton* BitBtn1 = nullptr; // 打印
    QMenu* AutoResfreshPop1 = nullptr;
    QMenu* PM_Print = nullptr;
    QAction* Refresh1 = nullptr; // 刷新
    QAction* N1 = nullptr;       // 全选
    QAction* N2 = nullptr;       // 全清
    QAction* N3 = nullptr;       // 反选
    QAction* N16 = nullptr;      // 审核
    QAction* N17 = nullptr;      // 反审核
    QAction* N18 = nullptr;      // 作废
    QAction* N19 = nullptr;      // 反作废
    QAction* N5 = nullptr;       // 单条短信
    QAction* N13 = nullptr;      // 批量短信
    QAction* N6 = nullptr;       // 修改单据
    QAction* N7 = nullptr;       // 操作日志
    QAction* Excel1 = nullptr;   // 导出Excel
    QAction* N9 = nullptr;       // 表格列配置

    // The where text of the list without the rights texts.
    QString ListCondition;

    // The bill of the selected row: its id (0 without a row) and layout.
    QTreeWidgetItem* selectedBill() const;
    int billId(const QTreeWidgetItem* row) const;
    QString panelText(int index) const;

    // The first load, at the first showing: today's bills.
    void FormShow();
    // Loads the page of ListCondition (rights appended), page and mode as they stand.
    void LoadPage();
    // Sets the condition, page 1, paged mode, and loads.
    void loadFirstPage(const QString& condition);
    // Re-reads rows from the server: 0 the selected row, 1 the ticked rows
    // (the selected one when none is ticked).
    void ReloadBillRow(int which);

    // Query bar.
    void ComboBox2Change();
    void ComboBox1Change();
    void SpeedButton3Click();
    void SpeedButton4Click();
    // Commands.
    void BitBtn3Click(); // 删除
    void ChangeBillState(const billlists::StateCommand& command);
    void N16Click();
    void N17Click();
    void N18Click();
    void N19Click();
    void N5Click();      // 单条短信
    void N13Click();     // 批量短信
    void N6Click();      // 修改单据
    void N7Click();      // 操作日志
    void BitBtn1Click(); // 打印: fills PM_Print and opens it
    void fillPrintMenu();
    void PrintBillsWithStyle(int styleRecId);
    void Excel1Click();
    void N9Click();
    void closeWindow();

protected:
    // Runs the edit window of the bill; true after a saved edit. False when
    // the list has no edit window.
    virtual bool runEditWindow(int billId, int billType) = 0;
    // After the selected row was rewritten by a saved edit.
    virtual void afterEditSaved() {}
    // The right-hand button panel, for a list that adds its own buttons.
    QWidget* buttonPanel() const { return m_buttons; }
    // The central area, the list first; a list that shows more below it adds it here.
    QSplitter* centre() const { return m_centre; }

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool checkRight(int operation);
    void buildMenu();

    const billlists::BillListSpec& m_spec;
    QWidget* m_buttons = nullptr;
    QSplitter* m_centre = nullptr;
    bool m_shown = false;
};
