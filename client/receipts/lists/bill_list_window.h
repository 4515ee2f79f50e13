#pragma once
// TBillListWindow: what the receipt list "单据查询" (TForm_SS_History) and the
// service-bill list "服务查询" (TForm_SS_History2) share, on the frame
// TBillQueryWindow. The list's view is v_ss_sale / v_ss_service, with:
// - the query bar's where texts from bill_conditions.h, and 高级查询;
// - the bill commands: edit (the selected row, or a double click), delete,
//   audit, unaudit, void and unvoid of the ticked rows (or the selected one)
//   through the batch runner, print with a style chosen from a menu, export,
//   the operation log and the column layout.
// A row keeps the bill's id, code, issuer, state, print count, layout and
// move-out flag in item data (hidden fields); every command takes the bill
// from the row it acts on, never from a remembered id.

#include "client/receipts/lists/bill_query_window.h"

#include <functional>

class QAction;
class QMenu;
class QPushButton;
class QTreeWidgetItem;

namespace billlists {
// The message windows behind the receipt list's 单条短信 (one receipt) and
// 批量短信 (the ticked receipts, or the selected one): the messaging area
// registers them; without them the two commands stay disabled.
using SingleMessageOpener = std::function<void(QWidget* owner, int saleId)>;
using BatchMessageOpener =
    std::function<void(QWidget* owner, widgets::TPagedListView* list, int checkedCount)>;
void SetMessageOpeners(SingleMessageOpener single, BatchMessageOpener batch);
} // namespace billlists

class TBillListWindow : public TBillQueryWindow
{
    Q_OBJECT
public:
    TBillListWindow(billlists::BillKind kind, QWidget* owner);

    const billlists::BillListSpec& spec() const { return m_spec; }

    QPushButton* BitBtn2 = nullptr; // 复制单据 (receipt list only)
    QPushButton* BitBtn3 = nullptr; // 删除
    QPushButton* BitBtn1 = nullptr; // 打印
    QMenu* PM_Print = nullptr;
    QAction* N16 = nullptr;    // 审核
    QAction* N17 = nullptr;    // 反审核
    QAction* N18 = nullptr;    // 作废
    QAction* N19 = nullptr;    // 反作废
    QAction* N5 = nullptr;     // 单条短信
    QAction* N13 = nullptr;    // 批量短信
    QAction* N6 = nullptr;     // 修改单据
    QAction* N7 = nullptr;     // 操作日志
    QAction* Excel1 = nullptr; // 导出Excel
    QAction* N9 = nullptr;     // 表格列配置

    // The bill of the selected row: its id (0 without a row) and layout.
    QTreeWidgetItem* selectedBill() const;
    int billId(const QTreeWidgetItem* row) const;

    // Re-reads rows from the server: 0 the selected row, 1 the ticked rows
    // (the selected one when none is ticked).
    void ReloadBillRow(int which);

    void SpeedButton4Click() override;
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

protected:
    // Runs the edit window of the bill; true after a saved edit. False when
    // the list has no edit window.
    virtual bool runEditWindow(int billId, int billType) = 0;
    // After the selected row was rewritten by a saved edit.
    virtual void afterEditSaved() {}

    QString openingCondition() const override;
    QString scopeCondition(const QString& scope) const override;
    std::optional<QString> searchCondition() override;

private:
    bool checkOperation(int operation);
    void buildMenu();

    const billlists::BillListSpec& m_spec;
};
