#pragma once
// The two bill lists on TBillListWindow:
// - TForm_SS_History "单据查询", the receipts: edits in TForm_SS_Sale_Edit1
//   with the frame of the receipt's layout, and 复制单据 into receipt entry;
// - TForm_SS_History2 "服务查询", the service bills, with the lines of the
//   selected bill on the tab "服务明细" below the list. Its edit command
//   needs the service-bill edit window, which is handed in with
//   SetServiceBillEditor; without one the command stays disabled.

#include "client/receipts/lists/bill_list_window.h"

#include <functional>

class QTabWidget;

class TForm_SS_History : public TBillListWindow
{
    Q_OBJECT
public:
    explicit TForm_SS_History(QWidget* owner = nullptr);

    void BitBtn2Click(); // 复制单据

protected:
    bool runEditWindow(int billId, int billType) override;
};

// Runs the edit window of service bill `billId` modally over `owner`;
// returns true after a saved edit.
using ServiceBillEditor = std::function<bool(QWidget* owner, int billId)>;
void SetServiceBillEditor(ServiceBillEditor editor);

class TForm_SS_History2 : public TBillListWindow
{
    Q_OBJECT
public:
    explicit TForm_SS_History2(QWidget* owner = nullptr);

    QTabWidget* PageControl1 = nullptr;           // the one tab "服务明细"
    widgets::TPagedListView* ListView2 = nullptr; // the selected bill's lines
    QMenu* PopupMenu1 = nullptr;
    QAction* N10 = nullptr; // 表格列配置 of the lines
    QString DetailFieldList;

    // Rebuilds the columns of the lines from the layout "服务录入明细".
    void InitDetailColumns();
    // Reads the lines of the selected bill (all of them, no paging).
    void LoadDetailLines();
    void N10Click();

protected:
    bool runEditWindow(int billId, int billType) override;
    void afterEditSaved() override { LoadDetailLines(); }

private:
    widgets::ListViewLayout m_detailLayout; // unread: the next load of lines reads it again
};
