/*
 * Provides two bill lists on top of TBillListWindow, one for receipts and one for service bills,
 * each with its own way of running the edit window. The receipt list can also hand the selected
 * bill to the entry window through globals. The service list adds a tab with the lines of the
 * selected bill, whose column layout must be read before lines can load. Its editor is plugged in
 * from outside through SetServiceBillEditor.
 */
#include "client/receipts/lists/history_forms.h"

#include "client/common/rights.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/layout/column_layout.h"
#include "client/mainwindow/main_commands.h"
#include "client/receipts/entry/ss_sale_edit_form.h"
#include "client/receipts/receipt_globals.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/share_control.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/messages.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

using widgets::TPagedListView;

// ------------------------------------------------------------ receipt list

TForm_SS_History::TForm_SS_History(QWidget* owner) : TBillListWindow(billlists::BillKind::Receipt, owner)
{
    connect(BitBtn2, &QPushButton::clicked, this, &TForm_SS_History::BitBtn2Click);
}

bool TForm_SS_History::runEditWindow(int billId, int billType)
{
    TForm_SS_Sale_Edit1 edit(this);
    edit.BillType = billType;
    edit.BillId = billId;
    // Blocks until the dialog closes; Saved is then read while the dialog still exists on the
    // stack.
    edit.exec();
    return edit.Saved != 0;
}

void TForm_SS_History::BitBtn2Click()
{
    QTreeWidgetItem* row = selectedBill();
    if (!row || billId(row) <= 0)
        return;
    // Both globals are set before the entry opens, because the call itself carries neither the
    // bill nor its type. A billtype that is not a number becomes 0.
    CopyBillId = billId(row);
    SelBillType = TPagedListView::hiddenValue(row, QStringLiteral("billtype")).toInt();
    mainwindow::OpenBillEntry(0);
}

// ------------------------------------------------------- service-bill list

namespace {

ServiceBillEditor& serviceEditor()
{
    // Created at the first call, so registering an editor does not depend on the initialisation
    // order of static objects. Until one is registered it is empty and tests as false.
    static ServiceBillEditor editor;
    return editor;
}

const QString kDetailGrid = QStringLiteral("服务录入明细");
// The constructor declares the same two fields as hidden in its addDetailTab call; change both
// together.
const QString kDetailKeys = QStringLiteral("serviceid,servicedetailid");

} // namespace

void SetServiceBillEditor(ServiceBillEditor editor)
{
    // Register before a service list is constructed: the constructor checks once for an editor to
    // enable N6, whereas runEditWindow fetches the current one at each call.
    serviceEditor() = std::move(editor);
}

TForm_SS_History2::TForm_SS_History2(QWidget* owner) : TBillListWindow(billlists::BillKind::Service, owner)
{
    const DetailTab detail =
        addDetailTab(QStringLiteral("服务明细"),
                     {{QStringLiteral("serviceid"), widgets::HiddenField::Integer},
                      {QStringLiteral("servicedetailid"), widgets::HiddenField::Integer}},
                     [this] { LoadDetailLines(); });
    PageControl1 = detail.tabs;
    ListView2 = detail.view;
    PopupMenu1 = detail.menu;
    N10 = PopupMenu1->addAction(QStringLiteral("表格列配置"));
    N10->setObjectName(QStringLiteral("N10"));
    connect(N10, &QAction::triggered, this, &TForm_SS_History2::N10Click);

    // The edit window of service bills comes with the service-bill entry.
    N6->setEnabled(static_cast<bool>(serviceEditor()));

    InitDetailColumns();
}

void TForm_SS_History2::InitDetailColumns()
{
    m_detailLayout.read(ListView2, kDetailGrid, kDetailKeys);
    DetailFieldList = m_detailLayout.fieldList();
}

void TForm_SS_History2::LoadDetailLines()
{
    QTreeWidgetItem* bill = selectedBill();
    if (!bill)
        return;
    // If the constructor's read did not succeed, each load tries again here, and no lines are
    // requested until the layout is ready.
    if (!m_detailLayout.isRead()) {
        if (!m_detailLayout.readyToFill(ListView2, kDetailGrid, kDetailKeys))
            return;
        DetailFieldList = m_detailLayout.fieldList();
    }
    ListView2->loadAllRows(QStringLiteral("ss_servicedetail"), DetailFieldList,
                           QStringLiteral("servicedetailid asc"),
                           QStringLiteral("serviceid=") + QString::number(billId(bill)));
}

void TForm_SS_History2::N10Click()
{
    if (!IsAdministrator()) {
        ui::ShowInfo(AdminRefusedText, ui::kCaptionHint, this);
        return;
    }
    const widgets::GridConfigRunner runner = widgets::CurrentGridConfigRunner();
    // Without a runner, or when it returns false, the present columns and lines stay as they are.
    if (!runner || !runner(window(), kDetailGrid, QStringLiteral("服务明细")))
        return;
    // The columns come first, since LoadDetailLines queries with the DetailFieldList refreshed
    // here.
    InitDetailColumns();
    LoadDetailLines();
}

bool TForm_SS_History2::runEditWindow(int billId, int)
{
    const ServiceBillEditor editor = serviceEditor();
    // Testing the editor first makes an unregistered one return false; calling an empty
    // std::function would throw.
    return editor && editor(this, billId);
}
