/*
 * Fits the shared bill query window to receipt-book issues and adds a second list with the single
 * numbers of the selected issue. The options passed to the base describe the upper list, while
 * three overrides supply its conditions from the books functions. The hidden receiptid of the
 * selected row links the two lists and also names the issue for the operation log. Issuing,
 * deleting and exporting each ask for their own right before anything else happens.
 */
#include "client/receipts/books/receipt_books_window.h"

#include "client/common/export_list.h"
#include "client/common/rights.h"
#include "client/layout/column_layout.h"
#include "client/receipts/books/book_conditions.h"
#include "client/receipts/books/receipt_issue_dialog.h"
#include "client/receipts/lists/operator_log.h"
#include "client/widgets/paged_list.h"
#include "platform/ui/messages.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

using widgets::TPagedListView;

namespace {

const QString kAddRight = QStringLiteral("0101903");    // 票据管理, 新增
const QString kDeleteRight = QStringLiteral("0101905"); // 票据管理, 删除
const QString kExportRight = QStringLiteral("0101910"); // 票据管理, 导出
const QString kDetailGrid = QStringLiteral("票据管理明细");
// Key columns for the layout of the lower list; they match the hidden fields given to
// addDetailTab.
const QString kDetailKeys = QStringLiteral("receiptid,receiptdetailid");
constexpr int kIssueTarget = 1;                         // AA_NoPassDelBill: ss_receipt
constexpr int kIssueLogFlag = 2;

widgets::PagedListOptions listOptions()
{
    widgets::PagedListOptions o;
    o.gridName = QStringLiteral("票据管理主表");
    o.table = QStringLiteral("v_ss_receipt a");
    o.order = QStringLiteral("receiptid desc");
    // Several issues may be selected; a tick given to one goes to them all.
    o.multiSelect = true;
    // The hidden receiptid is read back by name in selectedReceiptId; without it the selected
    // issue would have no id and its numbers could not be loaded.
    o.hiddenFields = {{QStringLiteral("receiptid"), widgets::HiddenField::Integer},
                      {QStringLiteral("billcode"), widgets::HiddenField::Text},
                      {QStringLiteral("opname"), widgets::HiddenField::Text}};
    // An issue settled later (its dialog closed while it waited) reloads
    // the page; a deleted one leaves it.
    o.recordTable = QStringLiteral("ss_receipt");
    o.recordKey = QStringLiteral("receiptid");
    return o;
}

billlists::QueryWindowOptions windowOptions()
{
    billlists::QueryWindowOptions o;
    o.objectName = QStringLiteral("Form_SS_Receipt_Query1");
    o.caption = QStringLiteral("票据管理");
    o.scopes = books::BookScopeCaptions();
    o.fields = books::BookFieldCaptions();
    o.list = listOptions();
    o.rightsKind = billlists::BillKind::Receipt;
    o.sideButtonWidth = 100;
    return o;
}

} // namespace

// The base is constructed from the options first, so ListView1, the side buttons' place and
// AutoResfreshPop1 are there when this body adds to them.
TForm_SS_Receipt_Query1::TForm_SS_Receipt_Query1(QWidget* owner) : TBillQueryWindow(windowOptions(), owner)
{
    ListView1->setToolTip(QStringLiteral("单击右键操作"));
    BitBtn2 = addSideButton("BitBtn2", QStringLiteral("领用"));
    BitBtn3 = addSideButton("BitBtn3", QStringLiteral("删除"));

    // The issues above, the numbers of the selected one below.
    const DetailTab detail =
        addDetailTab(QStringLiteral("明细"),
                     {{QStringLiteral("receiptid"), widgets::HiddenField::Integer},
                      {QStringLiteral("receiptdetailid"), widgets::HiddenField::Integer}},
                     [this] { LoadDetailLines(); });
    // The base makes the tab, its list and its menu; the members only keep the pointers for later
    // use.
    PageControl1 = detail.tabs;
    PageControl1->setMinimumHeight(120);
    ListView2 = detail.view;
    PopupMenu1 = detail.menu;

    addMenuItem(&N7, "N7", QStringLiteral("操作日志"));
    AutoResfreshPop1->addSeparator();
    addMenuItem(&Excel1, "Excel1", QStringLiteral("导出Excel"));
    Excel2 = PopupMenu1->addAction(QStringLiteral("导出Excel"));
    Excel2->setObjectName(QStringLiteral("Excel2"));

    connect(BitBtn2, &QPushButton::clicked, this, &TForm_SS_Receipt_Query1::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm_SS_Receipt_Query1::BitBtn3Click);
    connect(N7, &QAction::triggered, this, &TForm_SS_Receipt_Query1::N7Click);
    connect(Excel1, &QAction::triggered, this, &TForm_SS_Receipt_Query1::Excel1Click);
    connect(Excel2, &QAction::triggered, this, &TForm_SS_Receipt_Query1::Excel2Click);

    // Reads the column layout of the lower list ahead of the first load. Should it stay unread,
    // LoadDetailLines tries again before it fills the list.
    m_detailLayout.read(ListView2, kDetailGrid, kDetailKeys);
    DetailFieldList = m_detailLayout.fieldList();
}

// The result 0 stands for no selection, so callers can test for a positive id instead of looking
// at the row.
int TForm_SS_Receipt_Query1::selectedReceiptId() const
{
    const QTreeWidgetItem* row = ListView1->selectedRow();
    return row ? TPagedListView::hiddenValue(row, QStringLiteral("receiptid")).toInt() : 0;
}

// Handed to the detail tab as its load routine and also called after a deletion. Without a
// selected issue it returns and leaves the lower list as it is, so a caller that wants it empty
// must clear it.
void TForm_SS_Receipt_Query1::LoadDetailLines()
{
    const int id = selectedReceiptId();
    if (id <= 0)
        return;
    // The field list of the query comes from the layout, so no rows are read until the layout is.
    // A late success has to refresh DetailFieldList too, or the query would use the list from the
    // failed read.
    if (!m_detailLayout.isRead()) {
        if (!m_detailLayout.readyToFill(ListView2, kDetailGrid, kDetailKeys))
            return;
        DetailFieldList = m_detailLayout.fieldList();
    }
    // For issue 57 the condition is receiptid=57, and the numbers come in ascending order of their
    // detail key.
    ListView2->loadAllRows(QStringLiteral("v_ss_receiptdetail"), DetailFieldList,
                           QStringLiteral("receiptdetailid asc"),
                           QStringLiteral("receiptid=") + QString::number(id));
}

// ---------------------------------------------------------------- query bar

QString TForm_SS_Receipt_Query1::openingCondition() const
{
    // Index 0 is "今日业务", so the window opens on today's issues.
    return books::BookScopeCondition(books::BookScopeCaptions()[0]);
}

QString TForm_SS_Receipt_Query1::scopeCondition(const QString& scope) const
{
    return books::BookScopeCondition(scope);
}

// Takes the scope from ComboBox2 and the field from ComboBox1. The field goes by index, so the box
// must hold the captions in the order of BookFieldCaptions. No value means that there is nothing
// to search.
std::optional<QString> TForm_SS_Receipt_Query1::searchCondition()
{
    return books::BookSearchCondition(ComboBox2->currentText(), ComboBox1->currentIndex(), Edit1->text());
}

// ----------------------------------------------------------------- commands

void TForm_SS_Receipt_Query1::BitBtn2Click()
{
    if (!checkRight(kAddRight))
        return;
    // The dialog is modal and lives on the stack: Saved is read after exec returns and before the
    // dialog goes out of scope. A dialog left without saving causes no reload here.
    TForm_SS_Receipt_Edit1 dialog(this);
    dialog.exec();
    if (dialog.Saved == 1)
        LoadPage();
}

void TForm_SS_Receipt_Query1::BitBtn3Click()
{
    // The right is tested first, so without it deleteRows is not called. When deleteRows returns
    // false, the lower list stays untouched.
    if (!checkRight(kDeleteRight) || !deleteRows(kIssueTarget, QStringLiteral("receiptid")))
        return;
    // The first issue left shows its numbers, whether or not the current
    // row changed when the deleted rows went.
    if (ListView1->rowCount() > 0)
        LoadDetailLines();
    else
        ListView2->clear();
}

void TForm_SS_Receipt_Query1::N7Click()
{
    // Without a selected issue the id passed on is 0.
    showOperationLog(selectedReceiptId(), kIssueLogFlag);
}

void TForm_SS_Receipt_Query1::Excel1Click()
{
    if (checkRight(kExportRight))
        common::ExportListViewToExcel(ListView1);
}

void TForm_SS_Receipt_Query1::Excel2Click()
{
    // The numbers are exported under the same right as the issues.
    if (checkRight(kExportRight))
        common::ExportListViewToExcel(ListView2);
}
