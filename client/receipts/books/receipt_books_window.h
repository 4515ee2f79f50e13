#pragma once
// TForm_SS_Receipt_Query1 "票据管理": the receipt-book issues, one row per
// issued range, newest first, one page at a time through the shared paged
// list (v_ss_receipt), and below them, on the tab "明细", the single numbers
// of the selected issue with their state of use (v_ss_receiptdetail).
//
// The frame is the bill lists' (TBillQueryWindow). The query bar chooses the
// issues by scope (今日, 本月, 全部业务) and by a field search; the operator's
// rights texts (own issues, own department) go behind every read.
// 领用 opens the issue dialog and reloads the page after a save; 删除 deletes
// the ticked issues (or the selected one) one by one, bottom row first, and
// lists those the server refused (an issue with a number on a receipt).

#include "client/receipts/lists/bill_query_window.h"

class QAction;
class QMenu;
class QPushButton;
class QTabWidget;

class TForm_SS_Receipt_Query1 : public TBillQueryWindow
{
    Q_OBJECT
public:
    explicit TForm_SS_Receipt_Query1(QWidget* owner = nullptr);

    QPushButton* BitBtn2 = nullptr;               // 领用
    QPushButton* BitBtn3 = nullptr;               // 删除
    QTabWidget* PageControl1 = nullptr;           // the one tab "明细"
    widgets::TPagedListView* ListView2 = nullptr; // the numbers of the selected issue
    QMenu* PopupMenu1 = nullptr;
    QAction* N7 = nullptr;     // 操作日志
    QAction* Excel1 = nullptr; // 导出Excel of the issues
    QAction* Excel2 = nullptr; // 导出Excel of the numbers

    QString DetailFieldList;

    // receiptid of the selected issue, 0 without one.
    int selectedReceiptId() const;

    // The numbers of the selected issue, all of them.
    void LoadDetailLines();

    void BitBtn2Click(); // 领用
    void BitBtn3Click(); // 删除
    void N7Click();      // 操作日志
    void Excel1Click();
    void Excel2Click();

protected:
    QString openingCondition() const override;
    QString scopeCondition(const QString& scope) const override;
    std::optional<QString> searchCondition() override;

private:
    widgets::ListViewLayout m_detailLayout; // unread: the next load of numbers reads it again
};
