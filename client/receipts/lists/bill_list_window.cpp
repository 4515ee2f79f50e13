/*
 * Fills the shared query frame with the commands of two bill lists, the receipts and the service
 * bills, which differ here through one spec and a few tests of the kind. Rows carry their bill's
 * fields as hidden values, and a command reads the id and state it needs from there, asks for its
 * right and then calls the server, the print code or a dialog. A change of state or a saved edit
 * ends with ReloadBillRow, which rewrites rows in place, so page and selection stay. The message
 * openers are shared by the whole process and have to be registered before a window is built,
 * because its menu is enabled from them once.
 */
#include "client/receipts/lists/bill_list_window.h"

#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/connection/sync_call.h"
#include "client/printing/bill_printing.h"
#include "client/printing/popup_menu.h"
#include "client/printing/sms_template.h"
#include "client/receipts/lists/advanced_query_dialog.h"
#include "client/widgets/batch_runner.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/share_control.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/messages.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>

using billlists::BillKind;
using widgets::TPagedListView;

namespace {

// The holder is a static inside a function, so it is constructed on first use and registration
// works even during program start. It returns a reference because SetMessageOpeners assigns
// through it; until then the function is empty and tests false.
billlists::SingleMessageOpener& singleMessageOpener()
{
    static billlists::SingleMessageOpener opener;
    return opener;
}

billlists::BatchMessageOpener& batchMessageOpener()
{
    static billlists::BatchMessageOpener opener;
    return opener;
}

// A right that restricts: whoever holds it and is no administrator may edit only bills whose
// opname equals his own OperatorName. N6Click tests it after the ordinary right to edit.
const QString kOwnBillsEditOnly = QStringLiteral("0101304");
const QString kOtherIssuerRefused =
    QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->"
                   "只允许修改自己的单中取消【修改】权限！");

// The bill lists' row colours: waiting for audit red, voided blue, a
// move-out receipt fuchsia; a receipt waiting for audit is red even when
// it is a move-out receipt.
QColor billTextColour(const QTreeWidgetItem* row)
{
    // State is tested before the move-out flag, and that order settles a row to which both apply:
    // billstate "0" with useflag "1" returns red and never reaches the flag.
    const QString state = TPagedListView::hiddenValue(row, QStringLiteral("billstate"));
    if (state == QStringLiteral("0"))
        return QColor(Qt::red);
    if (state == QStringLiteral("2"))
        return QColor(Qt::blue);
    // The comparison is with the text "0", so any other text counts as a move-out, an empty one
    // included.
    if (TPagedListView::hiddenValue(row, QStringLiteral("useflag")) != QStringLiteral("0"))
        return QColor(Qt::magenta);
    // A default-constructed QColor is invalid, which marks the row as having no colour of its own.
    return QColor();
}

void setStateImage(QTreeWidgetItem* row, int image)
{
    // The number is kept in the row next to the icon, so both have to change together; set the
    // image through this function and not by setIcon alone.
    TPagedListView::setHiddenValue(row, QStringLiteral("stateimage"), QString::number(image));
    row->setIcon(0, ShareControl()->billStateImage(image));
}

void showStateImage(QTreeWidgetItem* row)
{
    // The image follows from the state and the print count together. toInt gives 0 for an empty or
    // unreadable text, so a row without a print count is treated as not printed.
    setStateImage(row,
                  BillStateImageIndex(TPagedListView::hiddenValue(row, QStringLiteral("billstate")).toInt(),
                                      TPagedListView::hiddenValue(row, QStringLiteral("printqty")).toInt()));
}

// The rows of a bill list as the one-job print reads them.
class ListPrintRows : public printing::BillPrintRows
{
public:
    // Borrows the list and holds no rows of its own: row numbers are looked up in the live list at
    // each call, so the rows must not move while a print job uses this object. PrintBillsWithStyle
    // keeps it on the stack for one job.
    ListPrintRows(TPagedListView* list, const QString& key) : m_list(list), m_key(key) {}
    int rowCount() const override { return m_list->rowCount(); }
    bool isChecked(int row) const override { return TPagedListView::isChecked(m_list->row(row)); }
    int selectedRow() const override { return m_list->rowIndex(m_list->selectedRow()); }
    QString billId(int row) const override { return TPagedListView::hiddenValue(m_list->row(row), m_key); }
    QString billState(int row) const override
    {
        return TPagedListView::hiddenValue(m_list->row(row), QStringLiteral("billstate"));
    }
    QString billCode(int row) const override
    {
        return TPagedListView::hiddenValue(m_list->row(row), QStringLiteral("billcode"));
    }
    // Changes the image alone. The row's hidden printqty keeps its old value until the row is read
    // again, when showStateImage works the image out anew.
    void setRowImage(int row, int image) override { setStateImage(m_list->row(row), image); }

private:
    TPagedListView* m_list;
    QString m_key;
};

// Translates the spec into the list's options: rows are read from the view, single records are
// looked up in the bill table by the key. The descending key puts the highest id at the top.
widgets::PagedListOptions listOptions(const billlists::BillListSpec& spec)
{
    widgets::PagedListOptions o;
    o.gridName = spec.gridName;
    o.table = spec.view;
    o.recordTable = spec.billTable;
    o.recordKey = spec.key;
    o.order = spec.key + QStringLiteral(" desc");
    // The commands and the colour rule find these values by name, so a field dropped here is lost
    // to them even if the grid shows it as a column. The key comes from the spec because it
    // differs between the lists.
    o.hiddenFields = {{spec.key, widgets::HiddenField::Integer},
                      {QStringLiteral("billcode"), widgets::HiddenField::Text},
                      {QStringLiteral("printqty"), widgets::HiddenField::Integer},
                      {QStringLiteral("opname"), widgets::HiddenField::Text},
                      {QStringLiteral("billstate"), widgets::HiddenField::Integer},
                      {QStringLiteral("billtype"), widgets::HiddenField::Integer},
                      {QStringLiteral("useflag"), widgets::HiddenField::Flag}};
    o.multiSelect = true;
    return o;
}

// Runs as an argument of the base constructor, before m_spec exists, and therefore asks SpecOf
// itself instead of using the member.
billlists::QueryWindowOptions windowOptions(BillKind kind)
{
    const billlists::BillListSpec& spec = billlists::SpecOf(kind);
    billlists::QueryWindowOptions o;
    o.objectName = spec.objectName;
    o.caption = spec.caption;
    o.scopes = billlists::ScopeCaptions();
    o.fields = billlists::FieldCaptions(kind);
    o.list = listOptions(spec);
    o.rightsKind = kind;
    o.advancedQuery = true;
    o.sideButtonWidth = 110;
    return o;
}

} // namespace

// m_spec is a reference, so what SpecOf returns has to outlive the window. The base constructor
// has already built the bar, the list and the first menu entries when this body starts.
TBillListWindow::TBillListWindow(BillKind kind, QWidget* owner)
    : TBillQueryWindow(windowOptions(kind), owner), m_spec(billlists::SpecOf(kind))
{
    // Both rules are in place before any row arrives, since the base loads its first page when the
    // window is first shown and not while it is constructed.
    ListView1->setRowDecorator(showStateImage);
    ListView1->setTextColourRule(billTextColour);
    // The state icon stands beside the bill number in the first column: the
    // column grows to show the whole number with it.
    connect(List, &widgets::TPagedList::pageLoaded, this, [this] {
        // With no column, or with the first one hidden, there is nothing to fit.
        if (ListView1->columnCount() == 0 || ListView1->isColumnHidden(0))
            return;
        // The old width is a lower bound, so a column the operator widened is not narrowed by a
        // page of short numbers. From 120 pixels, contents of 150 widen it to 150, while contents
        // of 90 would shrink it and are answered by setting 120 again.
        const int width = ListView1->columnWidth(0);
        ListView1->resizeColumnToContents(0);
        if (ListView1->columnWidth(0) < width)
            ListView1->setColumnWidth(0, width);
    });
    // BitBtn2 stays null in the service list, so code shared by both lists has to test it. The
    // buttons appear from top to bottom in the order of these calls.
    if (kind == BillKind::Receipt)
        BitBtn2 = addSideButton("BitBtn2", QStringLiteral("复制单据"));
    BitBtn3 = addSideButton("BitBtn3", QStringLiteral("删除"));
    BitBtn1 = addSideButton("BitBtn1", QStringLiteral("打印"));

    PM_Print = new QMenu(this);
    PM_Print->setObjectName(QStringLiteral("PM_Print"));
    buildMenu();

    connect(BitBtn3, &QPushButton::clicked, this, &TBillListWindow::BitBtn3Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TBillListWindow::BitBtn1Click);
    // A double click takes the same path as the menu entry, with all of its checks.
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { N6Click(); });
}

// Entries are appended behind those the base constructor made, so the order of the calls is the
// order on screen.
void TBillListWindow::buildMenu()
{
    addMenuItem(&N16, "N16", QStringLiteral("审核"));
    addMenuItem(&N17, "N17", QStringLiteral("反审核"));
    AutoResfreshPop1->addSeparator();
    addMenuItem(&N18, "N18", QStringLiteral("作废"));
    addMenuItem(&N19, "N19", QStringLiteral("反作废"));
    AutoResfreshPop1->addSeparator();
    addMenuItem(&N5, "N5", QStringLiteral("单条短信"));
    addMenuItem(&N13, "N13", QStringLiteral("批量短信"));
    // Kept in a variable because the service list hides this line together with the two message
    // commands above it.
    QAction* smsSeparator = AutoResfreshPop1->addSeparator();
    addMenuItem(&N6, "N6", QStringLiteral("修改单据"));
    addMenuItem(&N7, "N7", QStringLiteral("操作日志"));
    AutoResfreshPop1->addSeparator();
    addMenuItem(&Excel1, "Excel1", QStringLiteral("导出Excel"));
    AutoResfreshPop1->addSeparator();
    addMenuItem(&N9, "N9", QStringLiteral("表格列配置"));

    // The service list has no message commands.
    N5->setEnabled(static_cast<bool>(singleMessageOpener()));
    // The state is read once, here. An opener registered after the window was built leaves its
    // command disabled in this window.
    N13->setEnabled(static_cast<bool>(batchMessageOpener()));
    if (m_spec.kind == BillKind::Service) {
        N5->setVisible(false);
        N13->setVisible(false);
        smsSeparator->setVisible(false);
    }

    connect(N16, &QAction::triggered, this, &TBillListWindow::N16Click);
    connect(N17, &QAction::triggered, this, &TBillListWindow::N17Click);
    connect(N18, &QAction::triggered, this, &TBillListWindow::N18Click);
    connect(N19, &QAction::triggered, this, &TBillListWindow::N19Click);
    connect(N5, &QAction::triggered, this, &TBillListWindow::N5Click);
    connect(N13, &QAction::triggered, this, &TBillListWindow::N13Click);
    connect(N6, &QAction::triggered, this, &TBillListWindow::N6Click);
    connect(N7, &QAction::triggered, this, &TBillListWindow::N7Click);
    connect(Excel1, &QAction::triggered, this, &TBillListWindow::Excel1Click);
    connect(N9, &QAction::triggered, this, &TBillListWindow::N9Click);
}

QTreeWidgetItem* TBillListWindow::selectedBill() const
{
    return ListView1->selectedRow();
}

// An id text that is empty or no number also comes out as 0, a value that N6Click and
// showOperationLog turn away.
int TBillListWindow::billId(const QTreeWidgetItem* row) const
{
    return TPagedListView::hiddenValue(row, m_spec.key).toInt();
}

// Sends one query per row and writes the answer into the existing item, so ticks, order and
// selection are not rebuilt. With which 1 and nothing ticked it falls back to the selected row;
// with no row at all the loop does nothing.
void TBillListWindow::ReloadBillRow(int which)
{
    QList<QTreeWidgetItem*> rows;
    if (which == 1 && ListView1->checkedCount() > 0)
        rows = ListView1->checkedItems();
    else if (QTreeWidgetItem* row = selectedBill())
        rows << row;
    // Painting is held back until the loop is over, so a long run of ticked rows does not repaint
    // for each one.
    ListView1->setUpdatesEnabled(false);
    for (QTreeWidgetItem* row : rows) {
        // For a receipt with id 15 this gives " saleid=15". The query asks for the list's own
        // field list, so that fillRow finds the same columns as in a full page.
        const QString where = QStringLiteral(" ") + m_spec.key + QStringLiteral("=") +
                              TPagedListView::hiddenValue(row, m_spec.key);
        if (!RunDataSetQuery(0, m_spec.view, List->fieldList(), m_spec.key + QStringLiteral(" desc"), 1,
                             where) ||
            !ReplyDataSet)
            continue;
        try {
            // A bill gone from the server keeps its row as it was.
            if (!ReplyDataSet->IsEmpty())
                ListView1->fillRow(row, *ReplyDataSet);
        } catch (const std::exception&) {
        }
        // ReplyDataSet is shared with other queries and is closed before the next one uses it. An
        // exception while filling ends that row alone: this line still runs and the loop goes on.
        ReplyDataSet->Close();
    }
    ListView1->setUpdatesEnabled(true);
    ListView1->viewport()->update();
}

// ---------------------------------------------------------------- query bar

QString TBillListWindow::openingCondition() const
{
    return billlists::TodayCondition();
}

QString TBillListWindow::scopeCondition(const QString& scope) const
{
    return billlists::ScopeCondition(m_spec.kind, scope);
}

// An empty optional tells the caller to leave the list as it is. The field is passed by its
// position in ComboBox1, so the captions there must keep the order that SearchCondition counts by.
std::optional<QString> TBillListWindow::searchCondition()
{
    const billlists::SearchOutcome out = billlists::SearchCondition(m_spec.kind, ComboBox2->currentText(),
                                                                    ComboBox1->currentIndex(), Edit1->text());
    if (out.action == billlists::SearchOutcome::Nothing)
        return std::nullopt;
    if (out.action == billlists::SearchOutcome::NotANumber) {
        ui::ShowInfo(billlists::kTotalNotANumber, ui::kCaptionHint, this);
        Edit1->setFocus();
        return std::nullopt;
    }
    return out.condition;
}

void TBillListWindow::SpeedButton4Click()
{
    // The service dialog is held through the receipt dialog's type, so the code below serves both.
    std::unique_ptr<TForm_SS_GroupCondition> dialog;
    if (m_spec.kind == BillKind::Receipt)
        dialog = std::make_unique<TForm_SS_GroupCondition>(this);
    else
        dialog = std::make_unique<TForm_SS_GroupCondition2>(this);
    // The result of exec is not looked at: a filled ConditionText is what starts a load, and an
    // empty one leaves the list untouched.
    dialog->exec();
    if (!dialog->ConditionText.isEmpty())
        loadFirstPage(dialog->ConditionText);
}

// ----------------------------------------------------------------- commands

void TBillListWindow::N5Click()
{
    // A copy of the opener, so the function being called stays alive even if another one is
    // registered while its window is open. The right is asked last, because a refusal shows a
    // message and should not appear when there is no row to act on.
    const billlists::SingleMessageOpener opener = singleMessageOpener();
    QTreeWidgetItem* row = selectedBill();
    if (!opener || m_spec.kind != BillKind::Receipt || !row || !checkOperation(3))
        return;
    opener(this, billId(row));
}

void TBillListWindow::N13Click()
{
    const billlists::BatchMessageOpener opener = batchMessageOpener();
    if (!opener || m_spec.kind != BillKind::Receipt || ListView1->rowCount() == 0)
        return;
    // The count is handed to the opener. With 0 the selected row is meant, which is why an
    // unticked list without a selection stops here.
    const int ticked = ListView1->checkedCount();
    if (ticked == 0 && !selectedBill())
        return;
    if (checkOperation(3))
        opener(this, ListView1, ticked);
}

// Tells the operator about a refusal itself, so callers simply return on false.
bool TBillListWindow::checkOperation(int operation)
{
    return checkRight(billlists::ListRight(m_spec.kind, operation));
}

// The question, the run over the rows and the new selection belong to deleteRows; this adds the
// right and the list's target, 0 for receipts and 2 for service bills.
void TBillListWindow::BitBtn3Click()
{
    if (checkOperation(5))
        deleteRows(m_spec.deleteTarget, m_spec.key);
}

// Shared by the four state commands, whose handlers have already checked the right. The steps are
// question, batch, re-reading the rows, then the failures, so that the operator sees the new
// states behind the failure list.
void TBillListWindow::ChangeBillState(const billlists::StateCommand& command)
{
    if (ListView1->checkedCount() == 0 && !selectedBill())
        return;
    if (!ui::AskYesNo(command.question, ui::kCaptionAsk, this))
        return;
    widgets::BatchOptions options;
    // No row leaves the list here, so the rows can be taken in reading order; a delete has to
    // start from the bottom.
    options.order = widgets::BatchOrder::TopDown;
    options.labelField = QStringLiteral("billcode");
    options.errorReason = command.failureWord;
    options.colonBeforeErrorReason = false;
    options.rowWhat = QStringLiteral("单据 %1 的") + command.caption;
    options.skipSettledRows = true;
    // The rows are re-read before the failures are listed.
    options.showFailures = false;
    // Voiding and auditing share an action number and differ by target. For a service bill, audit
    // sends action 1 with target 2 and void sends action 1 with target 3; undoing either sends
    // action 2 with the same target.
    const int target = command.voids ? m_spec.voidTarget : m_spec.auditTarget;
    const widgets::BatchOutcome outcome =
        runBillOperation(command.action, target, m_spec.key, options, false);
    // Nothing was sent in this case, so there is nothing to read again.
    if (!outcome.ran)
        return;
    // The rows are chosen by the ticks as they stand after the batch, or by the selection if none
    // is left.
    ReloadBillRow(1);
    if (!outcome.failureText.isEmpty())
        widgets::ShowBatchFailures(this, outcome);
}

// This handler and the next three pick their command by position, so the order of StateCommands is
// fixed: operations 6, 7, 8 and 9 belong to entries 0, 1, 2 and 3. A changed order would check one
// right and run another command.
void TBillListWindow::N16Click()
{
    if (checkOperation(6))
        ChangeBillState(billlists::StateCommands()[0]);
}

void TBillListWindow::N17Click()
{
    if (checkOperation(7))
        ChangeBillState(billlists::StateCommands()[1]);
}

void TBillListWindow::N18Click()
{
    if (checkOperation(8))
        ChangeBillState(billlists::StateCommands()[2]);
}

void TBillListWindow::N19Click()
{
    if (checkOperation(9))
        ChangeBillState(billlists::StateCommands()[3]);
}

// Goes from the cheap checks to the costly ones: the row, the rights, a fresh look at the server,
// the operator's question and at last the edit window.
void TBillListWindow::N6Click()
{
    QTreeWidgetItem* row = selectedBill();
    // A double click does not pass through the menu, so the disabled state of N6 has to be tested
    // here as well.
    if (!row || !N6->isEnabled())
        return;
    const int id = billId(row);
    if (id <= 0)
        return;
    if (!checkOperation(4))
        return;
    if (HasRight(kOwnBillsEditOnly) && !IsAdministrator() &&
        TPagedListView::hiddenValue(row, QStringLiteral("opname")) != OperatorName) {
        ui::ShowInfo(kOtherIssuerRefused, ui::kCaptionHint, this);
        return;
    }
    const QString key = m_spec.key;
    // The count comes from the server and not from the row, since the bill may have been printed
    // or deleted after the page was read.
    if (!RunDataSetQuery(0, m_spec.billTable, QStringLiteral("printqty"), key + QStringLiteral(" asc"), 1,
                         key + QStringLiteral("=") + QString::number(id)) ||
        !ReplyDataSet)
        return;
    int printed = 0;
    // Noted before the dataset is closed, because the message about a missing bill follows
    // afterwards.
    const bool gone = ReplyDataSet->IsEmpty();
    try {
        if (!gone)
            printed = ReplyDataSet->FieldByName(QStringLiteral("printqty")).AsInteger();
    } catch (const std::exception&) {
    }
    // Closed before any message or edit window opens, as queries made from there can use the same
    // ReplyDataSet.
    ReplyDataSet->Close();
    if (gone) {
        // Deleted since the list was read: nothing to edit, and its row goes.
        ui::ShowInfo(printing::kBillGoneText, ui::kCaptionHint, this);
        List->rereadRecord(QString::number(id));
        return;
    }
    if (printed >= 1 &&
        !ui::AskYesNo(QStringLiteral("单据已被打印，是否确定再次修改？"), ui::kCaptionAsk, this))
        return;
    // Read before the edit window runs, while the row is known to be there.
    const int billType = TPagedListView::hiddenValue(row, QStringLiteral("billtype")).toInt();
    if (!runEditWindow(id, billType))
        return;
    // The row may have moved or gone while the window was open: re-read the
    // one that was edited.
    if (selectedBill() != row && ListView1->rowIndex(row) >= 0)
        ListView1->selectRow(row);
    // Reads the selected row, which is why the edited one was selected again first. If that row
    // has left the list, the row selected now is read instead. The hook afterwards can rely on
    // this being finished.
    ReloadBillRow(0);
    afterEditSaved();
}

void TBillListWindow::N7Click()
{
    // The flag keeps the two kinds apart in the log, where a receipt and a service bill can have
    // the same id.
    if (QTreeWidgetItem* row = selectedBill())
        showOperationLog(billId(row), m_spec.logFlag);
}

void TBillListWindow::fillPrintMenu()
{
    // Emptied first, so a second click does not add the styles twice. Without ShareDM1 the menu
    // stays empty.
    PM_Print->clear();
    if (!ShareDM1)
        return;
    try {
        localdb::LocalQuery& q = ShareDM1->ConfigQuery3;
        q.Close();
        q.setSQL(QStringLiteral("select RecID,stylename from PrintConfig where type=") +
                 QString::number(m_spec.printType) + QStringLiteral(" order by defaultstyle asc,RecID asc"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            // Copied out of the query and captured by value: by the time the entry is chosen, the
            // query has moved on.
            const int recId = q.FieldByName(QStringLiteral("RecID")).AsInteger();
            QAction* a = PM_Print->addAction(q.FieldByName(QStringLiteral("stylename")).AsString());
            a->setObjectName(QStringLiteral("MyItemName") + QString::number(recId));
            a->setData(recId);
            connect(a, &QAction::triggered, this, [this, recId] { PrintBillsWithStyle(recId); });
        }
    } catch (const std::exception& e) {
        ui::ShowError(QString::fromUtf8(e.what()), ui::kCaptionHint, this);
    }
}

void TBillListWindow::BitBtn1Click()
{
    // Filled anew at each click, so a style added or renamed in between appears without reopening
    // the window.
    fillPrintMenu();
    printing::ShowPopupBelow(BitBtn1, PM_Print);
}

// Prints in one of two ways. With PrintFixed the whole choice goes to PrintCheckedBills as one
// job; otherwise the bills go to PrintBill one after another, and the outcome of each decides
// whether the run continues.
void TBillListWindow::PrintBillsWithStyle(int styleRecId)
{
    if (!checkOperation(11))
        return;
    const int ticked = ListView1->checkedCount();
    if (ticked == 0 && !selectedBill())
        return;
    const bool receipts = m_spec.kind == BillKind::Receipt;
    // The print walks the rows it was given, ticked ones too: a bill found
    // gone meanwhile leaves its row once the print is over, not under it.
    ListView1->setBatchRunning(true);
    // Releases the list on the early return, after the loop and after an exception alike.
    const auto held = qScopeGuard([this] { ListView1->setBatchRunning(false); });
    try {
        if (PrintFixed) {
            ListPrintRows rows(ListView1, m_spec.key);
            printing::PrintCheckedBills(rows, ticked, styleRecId);
            return;
        }
        // The selected row cannot be null here, since an unticked list without a selection has
        // already returned.
        const QList<QTreeWidgetItem*> items =
            ticked > 0 ? ListView1->checkedItems() : QList<QTreeWidgetItem*>{selectedBill()};
        QStringList gone; // deleted since the list was read: not printed, named at the end
        QStringList counted; // printed and counted, named if the run stops
        // Example with bills A, B, C and D: A prints and goes to counted, B turns out deleted and
        // goes to gone, C prints but its count is unanswered. The run stops with a warning naming
        // A as printed, C as being checked and D as left; a second message then names B.
        for (qsizetype at = 0; at < items.size(); ++at) {
            QTreeWidgetItem* row = items.at(at);
            const int id = billId(row);
            const QString code = TPagedListView::hiddenValue(row, QStringLiteral("billcode"));
            bool printed = false;
            bool deleted = false;
            bool countUnknown = false;
            if (!printing::PrintBill(0, id, QString(), styleRecId, 1, &printed, &deleted, &countUnknown)) {
                if (!deleted)
                    break; // told to the operator: the rest would meet the same refusal
                gone << code;
                continue;
            }
            if (countUnknown) {
                // The server did not answer the count: each further bill
                // would wait for it as long again, and so would this bill's
                // text message, which is not queued. The kept count settles
                // later and is told then.
                QStringList left;
                for (qsizetype next = at + 1; next < items.size(); ++next)
                    left << TPagedListView::hiddenValue(items.at(next), QStringLiteral("billcode"));
                const QString sep = QStringLiteral("、");
                // Built around the bill in question: those counted before it are put in front,
                // those not reached are added behind, and an empty group adds no sentence.
                QString text = printing::kPrintCountCheckingText.arg(code);
                if (!counted.isEmpty())
                    text.prepend(printing::kPrintRunPrintedText.arg(counted.join(sep)));
                if (!left.isEmpty())
                    text += printing::kPrintRunStoppedText.arg(left.join(sep));
                ui::ShowWarning(text, ui::kCaptionHint, this);
                break;
            }
            if (receipts && SmsSendType == 2)
                printing::SendBillSms(id);
            if (printed)
                counted << code;
            // A preview closed without printing leaves the bill unprinted.
            if (printed &&
                TPagedListView::hiddenValue(row, QStringLiteral("billstate")) == QStringLiteral("1"))
                setStateImage(row, 1);
        }
        // Also reached when the loop was left early, so deleted bills are named however the run
        // ended.
        if (!gone.isEmpty())
            ui::ShowInfo(printing::kBillsGoneText.arg(gone.join(QStringLiteral("、"))), ui::kCaptionHint, this);
    } catch (...) {
        ui::ShowError(ExceptionText(std::current_exception()), ui::kCaptionHint, this);
    }
    ListView1->viewport()->update();
}

void TBillListWindow::Excel1Click()
{
    if (checkOperation(10))
        List->exportToExcel();
}

void TBillListWindow::N9Click()
{
    // Asks for an administrator and not for a right code, unlike the other guarded commands here.
    if (!IsAdministrator()) {
        ui::ShowInfo(AdminRefusedText, ui::kCaptionHint, this);
        return;
    }
    List->runGridConfig(m_spec.gridName);
}

// Replaces both openers at once. Windows already open keep the enabled state they were built with,
// but their handlers test the opener again at the click, so an emptied one does nothing.
void billlists::SetMessageOpeners(SingleMessageOpener single, BatchMessageOpener batch)
{
    singleMessageOpener() = std::move(single);
    batchMessageOpener() = std::move(batch);
}
