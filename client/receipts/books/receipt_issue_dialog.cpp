/*
 * Builds the dialog that issues one range of receipt numbers, then sends and settles that issue.
 * The constructor lays out the boxes and wires the keys; their values come from InitReceiptIssue
 * at the first showing, and 新单 runs it again for a further range. BitBtn1Click gathers the texts
 * into an IssueEntry, has it checked and sends the request built from it under m_issueAction.
 * While that action is unsettled, the same button repeats the kept request instead of a new one. A
 * stored issue turns 保存 off until InitReceiptIssue turns it on again.
 */
#include "client/receipts/books/receipt_issue_dialog.h"

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/receipts/books/receipt_issue.h"
#include "client/receipts/entry/bill_frame_parts.h"
#include "client/receipts/entry/receipt_save.h"
#include "client/widgets/date_box.h"
#include "client/widgets/line_edits.h"
#include "client/widgets/name_lists.h"
#include "client/widgets/unsettled_lock.h"
#include "client/widgets/window_commands.h"
#include "client/widgets/window_frame.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Stands in the number box of a new issue. BitBtn1Click takes exactly this text for "no number
// given" and, after the save, puts the server's number in its place.
const QString kDefaultCode = receipts::kDefaultCodeText;
const QString kSaveFailed = QStringLiteral("保存失败！");
const receipts::SaveDoubtTexts kSaveDoubt{
    QStringLiteral("保存后未能读取服务器返回的单据号，票据可能已经领用！\r\n请先在票据管理中核对，确认未保存"
                   "后再重新保存。")};
// Without this right the save is refused with a message; the two rights below only decide whether
// their boxes can be changed.
const QString kIssueRight = QStringLiteral("0100603");      // 单据录入, 新增
const QString kDepartmentRight = QStringLiteral("0101604"); // 修改单据中的业务部门
const QString kBillNumberRight = QStringLiteral("0101804"); // 修改单据编号

QLabel* label(QWidget* parent, const QString& text, bool red = false)
{
    auto* l = new QLabel(text, parent);
    if (red)
        l->setStyleSheet(QStringLiteral("color: red;"));
    return l;
}

// Sets both text roles, since a line edit draws with Text and a label with WindowText: one call
// serves Edit1 and Label30 alike. Ungreying takes the colours from the style's standard palette,
// because the widget's own palette holds the grey by then.
void setGrey(QWidget* w, bool grey)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Text, grey ? QColor(Qt::gray) : w->style()->standardPalette().color(QPalette::Text));
    p.setColor(QPalette::WindowText,
               grey ? QColor(Qt::gray) : w->style()->standardPalette().color(QPalette::WindowText));
    w->setPalette(p);
}

} // namespace

TForm_SS_Receipt_Edit1::TForm_SS_Receipt_Edit1(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Form_SS_Receipt_Edit1"));
    setWindowTitle(QStringLiteral("领票据"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto* title = new QLabel(QStringLiteral("领票据"), this);
    title->setObjectName(QStringLiteral("Label1"));
    QFont f = title->font();
    f.setBold(true);
    f.setUnderline(true);
    f.setPointSize(f.pointSize() + 4);
    title->setFont(f);

    DateTimePicker1 = new widgets::DateBox(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateTimePicker1->setCalendarPopup(true);
    Label30 = label(this, QStringLiteral("单据编号："));
    Label30->setObjectName(QStringLiteral("Label30"));
    Edit1 = receipts::MakeEdit(this, "Edit1", 50);
    auto* opLabel = label(this, QStringLiteral("开单人："));
    opLabel->setObjectName(QStringLiteral("Label31"));
    setGrey(opLabel, true);
    EditOP = receipts::MakeReadOnlyEdit(this, "EditOP");

    Edit2 = receipts::MakeEdit(this, "Edit2", 100);
    Edit15 = receipts::MakeEdit(this, "Edit15", 100);
    Edit7 = receipts::MakeEdit(this, "Edit7", 50);
    BoxSKR1 = receipts::MakeCombo(this, "BoxSKR1");
    Edit3 = receipts::MakeEdit(this, "Edit3", 100);
    Edit4 = receipts::MakeEdit(this, "Edit4", 100);
    Edit5 = receipts::MakeEdit(this, "Edit5", 50);
    BoxSKR2 = receipts::MakeCombo(this, "BoxSKR2");
    BoxDepartment = receipts::MakeCombo(this, "BoxDepartment");
    BoxRemark1 = receipts::MakeCombo(this, "BoxRemark1");

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    QLabel* dateLabel = label(this, QStringLiteral("开单日期："));
    dateLabel->setBuddy(DateTimePicker1); // the date box's name when it tells
    grid->addWidget(dateLabel, 0, 0);
    grid->addWidget(DateTimePicker1, 0, 1);
    grid->addWidget(Label30, 0, 2);
    grid->addWidget(Edit1, 0, 3);
    grid->addWidget(opLabel, 0, 4);
    grid->addWidget(EditOP, 0, 5, 1, 3);
    // Labels go to the even columns and boxes to the odd ones, so the two typings of the range
    // stand box under box and share the stretch given to columns 1, 3, 5 and 7 below.
    auto rangeRow = [&](int row, QLineEdit* count, QLineEdit* start, QLineEdit* end, QComboBox* collector,
                        bool red) {
        grid->addWidget(label(this, QStringLiteral("票据份数："), red), row, 0);
        grid->addWidget(count, row, 1);
        grid->addWidget(label(this, QStringLiteral("起始编号："), red), row, 2);
        grid->addWidget(start, row, 3);
        grid->addWidget(label(this, QStringLiteral("截止编号："), red), row, 4);
        grid->addWidget(end, row, 5);
        grid->addWidget(label(this, QStringLiteral("领用人："), red), row, 6);
        grid->addWidget(collector, row, 7);
    };
    rangeRow(1, Edit2, Edit15, Edit7, BoxSKR1, false);
    auto* again = label(this, QStringLiteral("重复一次"), true);
    again->setObjectName(QStringLiteral("Label2"));
    QFont bold = again->font();
    bold.setBold(true);
    again->setFont(bold);
    grid->addWidget(again, 2, 0, 1, 8);
    rangeRow(3, Edit3, Edit4, Edit5, BoxSKR2, true);
    grid->addWidget(label(this, QStringLiteral("业务部门：")), 4, 0);
    grid->addWidget(BoxDepartment, 4, 1, 1, 3);
    grid->addWidget(label(this, QStringLiteral("备注：")), 5, 0);
    grid->addWidget(BoxRemark1, 5, 1, 1, 7);
    // The boxes share the width alike: sized to its empty contents, the
    // collector box cut off the name it shows.
    for (int c = 1; c < 8; c += 2)
        grid->setColumnStretch(c, 1);

    // Enter moves on through the fields; it presses only the button it reaches.
    BitBtn4 = widgets::DialogButton(this, "BitBtn4", QStringLiteral("新单(&N)"));
    BitBtn1 = widgets::DialogButton(this, "BitBtn1", QStringLiteral("保存(&S)"));
    BitBtn2 = widgets::DialogButton(this, "BitBtn2", QStringLiteral("退出(&C)"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn4);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(831, 410);

    // Gives both the Tab order and the path of Enter. A box added to the dialog must be placed
    // here too, or it gets no event filter and Enter never reaches it.
    m_chain = {DateTimePicker1, Edit1, EditOP,  Edit2,         Edit15,     Edit7,   BoxSKR1, Edit3,
               Edit4,           Edit5, BoxSKR2, BoxDepartment, BoxRemark1, BitBtn4, BitBtn1, BitBtn2};
    // Linked while the list is still complete: Tab goes through 新单, which is taken out only
    // afterwards.
    for (int i = 0; i + 1 < m_chain.size(); ++i)
        setTabOrder(m_chain[i], m_chain[i + 1]);
    // Enter passes 新单 by: from 备注 it reaches 保存, or 退出 after a save.
    m_chain.removeOne(BitBtn4);
    // No longer in m_chain, so the loop below passes it over; it needs the filter for Enter to
    // press it.
    BitBtn4->installEventFilter(this);
    // A combo box in the chain must be editable: lineEdit() is null for one that is not.
    for (QWidget* w : std::as_const(m_chain)) {
        w->installEventFilter(this);
        // The keys of an editable box and of the date picker reach their
        // inner editors first.
        if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->lineEdit()->installEventFilter(this);
    }

    connect(BitBtn4, &QPushButton::clicked, this, &TForm_SS_Receipt_Edit1::BitBtn4Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm_SS_Receipt_Edit1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    widgets::OnFirstShow(this, [this] { InitReceiptIssue(); });
    // 退出 stays: closing hands the issue to the client, which settles it.
    widgets::LockWhileUnsettled(m_issueAction, this, BitBtn1, [this] { BitBtn1Click(); }, {BitBtn2});
    // An issue settled after the dialog closed reloads the open 票据管理.
    m_issueAction.setRecord(QStringLiteral("ss_receipt"));
}

void TForm_SS_Receipt_Edit1::fillLists(const QList<QComboBox*>& boxes, const QString& table,
                                       const QString& where)
{
    // A list that cannot be read is told once for the dialog's three reads.
    widgets::FillNameLists(this, boxes, table, where);
}

void TForm_SS_Receipt_Edit1::InitReceiptIssue()
{
    fillLists({BoxSKR1, BoxSKR2}, QStringLiteral("aa_staff"), QStringLiteral("type like '%收款人%'"));
    fillLists({BoxDepartment}, QStringLiteral("aa_department"), QString());
    fillLists({BoxRemark1}, QStringLiteral("aa_remark"), QString());

    // An issue still without its answer is the client's to settle now.
    m_issueAction.handOver();
    // BillId 0 makes the next request an insert. Saved is left alone, so an issue stored earlier
    // in this showing still makes the creator reload its list.
    BillCode.clear();
    BillId = 0;
    DateTimePicker1->setDate(QDate::currentDate());
    Edit1->setText(kDefaultCode);
    EditOP->setText(OperatorName);
    // The same count that countRule falls back to, put into both rows so that they agree from the
    // start.
    Edit2->setText(QStringLiteral("10"));
    Edit3->setText(QStringLiteral("10"));
    for (QLineEdit* e : {Edit15, Edit7, Edit4, Edit5})
        e->clear();
    for (QComboBox* b : {BoxSKR1, BoxSKR2, BoxRemark1})
        b->setEditText(QString());
    // Set whatever the rights are: without the department right the box is disabled with the
    // operator's own department in it, and BitBtn1Click still reads and sends that text.
    BoxDepartment->setEditText(OperatorDept);
    BitBtn1->setEnabled(true);

    BoxDepartment->setEnabled(HasRight(kDepartmentRight));
    const bool mayNumber = HasRight(kBillNumberRight);
    widgets::ShowOnly(Edit1, !mayNumber);
    setGrey(Edit1, !mayNumber);
    setGrey(Label30, !mayNumber);

    Edit2->setFocus();
    Edit2->setCursorPosition(Edit2->text().size());
}

// Puts a count box in order when the focus leaves it. "abc", "0", "-5" or a number beyond 32 bits
// becomes "10"; " 20 " becomes "20", because CheckIssue compares the two rows exactly and would
// find a blank a difference. A count above kMaxBookNumbers stays as typed and is refused by the
// save.
void TForm_SS_Receipt_Edit1::countRule(QLineEdit* box)
{
    qint64 count = 0;
    if (!books::ParseIssueCount(box->text(), &count) || count <= 0)
        box->setText(QStringLiteral("10"));
    else if (box->text() != box->text().trimmed())
        box->setText(box->text().trimmed());
}

// Gives the focus to the next enabled widget of the chain. From BoxSKR2 (index 10) with
// BoxDepartment (11) disabled it goes to BoxRemark1 (12). A widget outside the chain has index -1,
// which ends the loop at once, and from the last button the focus stays where it is.
void TForm_SS_Receipt_Edit1::moveOnFrom(QWidget* from)
{
    const int at = m_chain.indexOf(from);
    for (int i = at + 1; at >= 0 && i < m_chain.size(); ++i) {
        if (m_chain[i]->isEnabled()) {
            m_chain[i]->setFocus();
            return;
        }
    }
}

bool TForm_SS_Receipt_Edit1::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    // The box an inner editor belongs to.
    if (w && !m_chain.contains(w) && qobject_cast<QComboBox*>(w->parentWidget()))
        w = w->parentWidget();
    // The event is not taken here: it goes on below, so the box still handles its own loss of
    // focus.
    if (event->type() == QEvent::FocusOut && (w == Edit2 || w == Edit3))
        countRule(static_cast<QLineEdit*>(w));
    if (ui::isEnterPress(event)) {
        // Asked before the chain, which holds 保存 and 退出 as well: the other way round, Enter on 保存
        // would move on to 退出 and save nothing. click() does nothing on a disabled button.
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            b->click();
            return true;
        }
        if (w && m_chain.contains(w)) {
            moveOnFrom(w);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Runs for a new issue and for one whose answer was lost. A new one must pass the right, the dates
// and CheckIssue in turn; a lost one skips all three refusals, since what goes out is the request
// already kept. A failed or refused save leaves 保存 on for another try.
void TForm_SS_Receipt_Edit1::BitBtn1Click()
{
    InsertSqlCount = UpdateSqlCount = DeleteSqlCount = 0;
    // An issue without its answer goes again as it went (the request below is
    // not sent): the fields it was checked from are locked since.
    const bool settling = m_issueAction.unsettled();
    if (!settling && !HasRight(kIssueRight)) {
        ui::ShowInfo(RightRefusedText(kIssueRight), ui::kCaptionHint, this);
        return;
    }
    // A date left unfinished is named, never sent.
    if (!settling && !widgets::TakeTypedDates(this))
        return;
    books::IssueEntry entry;
    entry.billDate = DateTimePicker1->date();
    entry.billCode = Edit1->text();
    entry.count = Edit2->text();
    entry.countAgain = Edit3->text();
    entry.start = Edit15->text();
    entry.startAgain = Edit4->text();
    entry.end = Edit7->text();
    entry.endAgain = Edit5->text();
    entry.collector = BoxSKR1->currentText();
    entry.collectorAgain = BoxSKR2->currentText();
    entry.department = BoxDepartment->currentText();
    entry.remark = BoxRemark1->currentText();
    // For count 10 and start 0098 the end must read 0107: 98 plus 10 less 1, padded to the start's
    // four digits.
    const books::IssueCheck check = books::CheckIssue(entry);
    if (!settling && !check.ok()) {
        ui::ShowInfo(check.message, ui::kCaptionHint, this);
        switch (check.focus) {
        case books::IssueField::Count:
            Edit2->setFocus();
            break;
        case books::IssueField::Start:
            Edit15->setFocus();
            break;
        case books::IssueField::End:
            Edit7->setFocus();
            break;
        case books::IssueField::Collector:
            BoxSKR1->setFocus();
            break;
        case books::IssueField::None:
            break;
        }
        return;
    }
    // An empty number leaves the numbering to the server. A box the operator has emptied comes to
    // the same.
    BillCode = Edit1->text() == kDefaultCode ? QString() : Edit1->text();

    receipts::EditBillReply reply;
    {
        RequestBuffersReset reset;
        try {
            const books::IssueRequest r =
                books::BuildIssueRequest(entry, OperatorName, OperatorId, BillId, BillCode);
            InsertSqlCount = r.numberCount;
            // Must be alive around the call: it ties the request to m_issueAction, which keeps it
            // when no answer comes.
            const connection::WriteScope scope(m_issueAction);
            ReplyArray = ServerProxy->AA_EditBill(r.master, r.insertCounts, r.insertRows, r.updateCounts,
                                                  r.updateRows, r.deleteCounts, r.deleteRows);
            reply = receipts::ReadEditBillReply(ReplyArray);
        } catch (const std::exception& e) {
            common::WriteErrorLog(objectName() + QStringLiteral(".BitBtn1Click: ") +
                                  QString::fromUtf8(e.what()));
            // Can come back empty, and then no message is shown here; the error log has the
            // failure either way.
            const QString told = widgets::FailureToTell(std::current_exception(), kSaveFailed);
            if (!told.isEmpty())
                ui::ShowInfo(told, ui::kCaptionHint, this);
            Edit2->setFocus();
            return;
        }
    }
    // The server's refusal: BillId and Saved keep their values, so the corrected entries go out as
    // a new issue.
    if (!reply.message.isEmpty()) {
        ui::ShowInfo(reply.message, ui::kCaptionHint, this);
        Edit2->setFocus();
        return;
    }
    // The answer carries no usable key, yet the issue is probably stored. Saved makes the creator
    // reload its list, and 保存 goes off because a second press could store the range twice. BillId
    // stays 0.
    if (reply.newBill() == receipts::EditBillReply::NewBill::ProbablyStored) {
        Saved = 1;
        BitBtn1->setEnabled(false);
        receipts::TellUnreadBillId(ReplyArray, kSaveDoubt, objectName() + QStringLiteral(".BitBtn1Click: "),
                                   Edit2);
        return;
    }
    BillId = reply.id;
    BillCode = reply.billCode;
    // A number the operator typed stays on show; BillCode holds the one the server returned.
    if (Edit1->text().isEmpty() || Edit1->text() == kDefaultCode)
        Edit1->setText(BillCode);
    Saved = 1;
    BitBtn1->setEnabled(false);
}
