/*
 * Edits one notice, holding it in three places: the boxes, the snapshot `Loaded` and the list row
 * `CurItem`. LoadRecord copies the row into the boxes and the snapshot; SaveRecord checks the
 * boxes and sends either a new record or the difference from the snapshot. After a change,
 * readStoredRow brings the stored notice back into the row and LoadRecord renews the snapshot from
 * the boxes. The snapshot decides both whether there is anything to save and which old values go
 * out with a change, so it has to be renewed whenever the boxes are filled or saved.
 */
#include "client/messaging/callboard_editor.h"

#include "client/basedata/common/record_save.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/common/sql_text.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/write_action.h"
#include "client/system/datetime_select.h"
#include "client/widgets/drop_down_box.h"
#include "client/widgets/name_lists.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"
#include "protocol/wire.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>

namespace messaging {

namespace {
QString quoted(const QString& text)
{
    return common::SqlText(text);
}
} // namespace

QString NoticeValueList(const NoticeFields& f, const QString& saveTime, const QString& operatorName)
{
    // Save time and operator stand here twice, first for opdate and opname, then for updatetime
    // and updateopname, so a new notice names its writer as its last editor too.
    return QStringList{quoted(f.title), quoted(f.content), quoted(saveTime), quoted(operatorName),
                       quoted(f.start), quoted(f.end),     quoted(saveTime), quoted(operatorName)}
        .join(u',');
}

basedata::FieldValues NoticeChange(const NoticeFields& f, const NoticeFields& loaded, const QString& saveTime,
                                   const QString& operatorName)
{
    basedata::FieldValues change;
    // If only the end time was moved, say from 2024-03-02 09:00:00 to 2024-03-05 09:00:00, the
    // change holds enddate with both values and the two stamps below, and the other three columns
    // are not written.
    change.addChangedText(QStringLiteral("title"), f.title, loaded.title);
    change.addChangedText(QStringLiteral("startdate"), f.start, loaded.start);
    change.addChangedText(QStringLiteral("enddate"), f.end, loaded.end);
    change.addChangedText(QStringLiteral("content"), f.content, loaded.content);
    // The stamps go in even when no field differs, so this change is never empty. SaveRecord
    // therefore compares the fields itself before it calls here.
    change.addText(QStringLiteral("updatetime"), saveTime);
    change.addText(QStringLiteral("updateopname"), operatorName);
    return change;
}

QDateTime TimeOfText(const QString& text)
{
    const QString t = text.trimmed();
    // The whole text must match a format, so each shorter spelling needs its own entry. "2024-3-2
    // 9:00" fails the first for want of seconds and is taken by the second as 09:00:00; a bare
    // "2024-3-2" reaches the third and means midnight; "2027-0" matches none.
    for (const char* format : {"yyyy-M-d H:m:s", "yyyy-M-d H:m", "yyyy-M-d"}) {
        const QDateTime time = QDateTime::fromString(t, QString::fromLatin1(format));
        if (time.isValid())
            return time;
    }
    return QDateTime();
}

} // namespace messaging

namespace {

const QString kTable = QStringLiteral("oa_callboard");
// Follows the caption of the box at fault, so the message reads 起始时间格式不正确 and so on.
const QString kBadTimeText = QStringLiteral("格式不正确，请按“年-月-日 时:分:秒”重新输入！");
const QString kKey = QStringLiteral("callboardid");
// Pairs by position with the values of NoticeValueList. A column added or moved here needs the
// same step there, or values land in the wrong columns.
const QString kFieldList =
    QStringLiteral("title,content,opdate,opname,startdate,enddate,updatetime,updateopname");

// Reads this computer's clock, in the layout that timeText gives the boxes.
QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A time of the list's row as the boxes show it: always with the time of day.
QString timeText(const QString& cell)
{
    // A cell that cannot be read as a time is passed on unchanged, so the operator sees what is
    // stored instead of an empty box.
    const QDateTime dt = protocol::parseDateTime(cell);
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : cell;
}

// The list's columns, as TNoticeList lays them out.
enum Column
{
    // Only the columns the editor reads are named, hence the gaps. The numbers must follow the
    // list's layout; the content and the key are not among them and come from the row's hidden
    // values.
    Title = 0,
    StartDate = 3,
    EndDate = 4,
    UpdateTime = 6,
    UpdateOpName = 7,
};

} // namespace

TForm_OA_Callboard_Edit1::TForm_OA_Callboard_Edit1(QWidget* owner) : widgets::TRecordEditor(owner)
{
    setObjectName(QStringLiteral("Form_OA_Callboard_Edit1"));
    setWindowTitle(QStringLiteral("公告资料"));
    setModal(true);

    // A step past either end loads the same notice again.
    ReloadAtListEnds = true;
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(50);
    // Both time boxes are combo boxes without items: the text can be typed, and dropping the box
    // down opens the date and time picker in place of a list.
    auto timeBox = [this](const char* name) {
        auto* box = new widgets::DropDownBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setEditable(true);
        // Typed times stay out of the item list, which is meant to remain empty.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->dropDown = [this, box] { PickDateTime(box); };
        box->installEventFilter(this);
        box->lineEdit()->installEventFilter(this);
        return box;
    };
    StartOrder = timeBox("StartOrder");
    EndOrder = timeBox("EndOrder");
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    LB_UpdateLog = new QLabel(this);
    LB_UpdateLog->setObjectName(QStringLiteral("LB_UpdateLog"));
    // Stays hidden until LoadRecord has a stored notice to describe.
    LB_UpdateLog->hide();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("标题："), Edit1);
    form->addRow(QStringLiteral("起始时间："), StartOrder);
    form->addRow(QStringLiteral("截止时间："), EndOrder);
    form->addRow(QStringLiteral("内容："), Memo1);

    // The two walk buttons and the three BitBtn buttons come from the base class; here they are
    // only given their places.
    auto* walkRow = new QHBoxLayout;
    walkRow->addWidget(SpeedButton1);
    walkRow->addWidget(SpeedButton2);
    walkRow->addStretch(1);
    walkRow->addWidget(LB_UpdateLog);
    // Without focus of their own, the walk buttons leave the cursor in the field when clicked.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton2->setFocusPolicy(Qt::NoFocus);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(walkRow);
    layout->addLayout(buttons);
    resize(560, 420);

    // Enter walks title → start → end → content; Enter in the content is a new line.
    setEnterOrder({Edit1, StartOrder, EndOrder});
    // Loading waits for the first show, so that EditMode and OwnerListView can still be set after
    // construction.
    widgets::OnFirstShow(this, [this] {
        BitBtn1->setEnabled(HasRight(QStringLiteral("0101703")));
        BitBtn2->setEnabled(HasRight(QStringLiteral("0101704")));
        // Any EditMode other than 0 is a plain load of the row; 0 starts with blank fields.
        LoadRecord(EditMode != 0 ? 1 : 0);
        focusTitle();
        CancelRequested = 0;
    });
}

messaging::NoticeFields TForm_OA_Callboard_Edit1::currentFields() const
{
    return {Edit1->text(), StartOrder->currentText(), EndOrder->currentText(), Memo1->toPlainText()};
}

// Compares the texts exactly, not their meaning: 2024-03-02 09:00:00 retyped as 2024-3-2 9:00
// counts as a change.
bool TForm_OA_Callboard_Edit1::FieldsChanged() const
{
    return !(currentFields() == Loaded);
}

bool TForm_OA_Callboard_Edit1::eventFilter(QObject* watched, QEvent* event)
{
    // The content box is not part of the Enter order set in the constructor, so the step into it
    // is made here. Returning true uses up the key press.
    if (event->type() == QEvent::KeyPress && watched == EndOrder->lineEdit() && ui::isEnterPress(event)) {
        Memo1->setFocus(Qt::TabFocusReason);
        return true;
    }
    return widgets::TRecordEditor::eventFilter(watched, event);
}

void TForm_OA_Callboard_Edit1::focusTitle()
{
    Edit1->setFocus(Qt::OtherFocusReason);
}

void TForm_OA_Callboard_Edit1::PickDateTime(widgets::DropDownBox* box)
{
    const QString picked = PickDateTimeText(this);
    // An empty result from the picker leaves the typed text as it was.
    if (!picked.isEmpty())
        box->setEditText(picked);
}

// Mode 0 blanks the editor for a new notice, 1 fills it from the list row, and 2 follows a save
// and renews only the key, the snapshot and the update line. kChangedSinceLoad first reads the
// notice from the server into the row and then goes on as 1.
void TForm_OA_Callboard_Edit1::LoadRecord(int mode)
{
    if (mode == 0) {
        Edit1->clear();
        StartOrder->setEditText(QString());
        EndOrder->setEditText(QString());
        Memo1->clear();
        // An empty snapshot equals the emptied boxes, so a blank editor does not count as changed.
        Loaded = {};
        CallboardId = 0;
        LB_UpdateLog->hide();
        return;
    }
    // The list's selection decides which notice is loaded; without a list the row held so far is
    // kept. With no row at all the boxes and the snapshot stay as they are.
    CurItem = OwnerListView ? OwnerListView->selectedRow() : CurItem;
    if (!CurItem)
        return;
    if (mode == kChangedSinceLoad) {
        // The list row is the reading that went stale: the notice comes
        // from the server into the row, and the fields from the row.
        if (!readStoredRow(nullptr)) {
            // The notice is gone or could not be read. The refused values are cleared from the
            // boxes and the snapshot together, and the record is marked as not read.
            Edit1->clear();
            StartOrder->setEditText(QString());
            EndOrder->setEditText(QString());
            Memo1->clear();
            Loaded = {};
            setRecordRead(false);
            return;
        }
        mode = 1;
    }
    // The times pass through timeText before they reach either the boxes or the snapshot, so both
    // hold the same spelling and a fresh load shows no difference.
    const messaging::NoticeFields row{
        CurItem->text(Title), timeText(CurItem->text(StartDate)), timeText(CurItem->text(EndDate)),
        widgets::TPagedListView::hiddenValue(CurItem, QStringLiteral("content"))};
    // Skipped in mode 2, where the boxes already hold what was saved.
    if (mode == 1) {
        Edit1->setText(row.title);
        StartOrder->setEditText(row.start);
        EndOrder->setEditText(row.end);
        Memo1->setPlainText(row.content);
        // Each notice loaded, on a step too, starts at its title.
        focusTitle();
    }
    CallboardId = widgets::TPagedListView::hiddenValue(CurItem, kKey).toInt();
    // After a save the fields are what is stored, even where the row shows
    // a time typed short ("2024-3-2 9:00") in full: nothing is left to save.
    Loaded = mode == 2 ? currentFields() : row;
    LB_UpdateLog->setText(CurItem->text(UpdateOpName) + QStringLiteral("最后更新于") +
                          CurItem->text(UpdateTime));
    LB_UpdateLog->show();
}

// Works on CallboardId, which must be set beforehand. `failure` is filled only when the query
// itself failed, so false with an empty text means that the notice was not found or its row could
// not be filled.
bool TForm_OA_Callboard_Edit1::readStoredRow(QString* failure)
{
    QString why;
    if (!widgets::ReadDataSet(kTable, QStringLiteral("*"), kKey + QStringLiteral(" asc"),
                              QStringLiteral("callboardid=%1").arg(CallboardId), &why)) {
        if (failure)
            *failure = why;
        return false;
    }
    bool found = false;
    try {
        found = !ReplyDataSet->IsEmpty();
        if (found && OwnerListView && CurItem)
            OwnerListView->fillRow(CurItem, *ReplyDataSet);
    } catch (...) {
        // An error while filling the row counts as not found, and the data set is still closed
        // below.
        found = false;
    }
    ReplyDataSet->Close();
    return found;
}

// Mode 0 adds a notice, any other mode changes the one in CurItem. True means stored or nothing to
// store; false means that nothing was saved.
bool TForm_OA_Callboard_Edit1::SaveRecord(int mode)
{
    const messaging::NoticeFields f = currentFields();
    // Listed in the order of the form. Only the first empty field is reported, and the cursor goes
    // to it.
    const struct
    {
        bool empty;
        const char* message;
        QWidget* field;
    } checks[] = {{f.title.isEmpty(), "标题不能为空！", Edit1},
                  {f.start.isEmpty(), "起始时间不能为空！", StartOrder},
                  {f.end.isEmpty(), "截止时间不能为空！", EndOrder},
                  {f.content.isEmpty(), "内容不能为空！", Memo1}};
    for (const auto& c : checks) {
        if (c.empty) {
            ui::ShowInfo(QString::fromUtf8(c.message), ui::kCaptionHint, this);
            c.field->setFocus();
            return false;
        }
    }
    // A time left half typed ("2027-0") stays in its box for the operator
    // to finish, and is never sent: the server could not store it, and its
    // refusal would name the column, not the box.
    const QDateTime start = messaging::TimeOfText(f.start);
    const QDateTime end = messaging::TimeOfText(f.end);
    // The parsed times serve the checks only; what is sent is the text as typed.
    for (const auto& [time, caption, box] : {std::tuple{start, "起始时间", StartOrder},
                                             std::tuple{end, "截止时间", EndOrder}}) {
        if (!time.isValid()) {
            ui::ShowInfo(QString::fromUtf8(caption) + kBadTimeText, ui::kCaptionHint, this);
            box->setFocus();
            return false;
        }
    }
    // A notice that ends before it starts is never shown to anyone.
    if (end < start) {
        ui::ShowInfo(QStringLiteral("截止时间不能早于起始时间！"), ui::kCaptionHint, this);
        EndOrder->setFocus();
        return false;
    }
    // Taken once, so the creation and update stamps of a new notice are equal.
    const QString saveTime = nowText();
    if (mode != 0) {
        if (!CurItem)
            return false;
        CallboardId = widgets::TPagedListView::hiddenValue(CurItem, kKey).toInt();
        // An untouched notice counts as saved without a request, and its update stamp does not
        // move.
        if (f == Loaded)
            return true;
        const basedata::FieldValues change = messaging::NoticeChange(f, Loaded, saveTime, OperatorName);
        // The leading 1 marks a change, where the insert below sends 0. The new values, the key
        // and the values read then go out in one request, which lets the server compare before it
        // writes.
        const connection::JsonArray request{
            QStringLiteral("1"), QStringLiteral("2"),          QString(),
            change.setText(),    QString::number(CallboardId), change.readText()};
        if (auto* save = connection::WriteScope::current()) // settled later, it re-reads this row alone
            save->setRecord(kTable, QString::number(CallboardId));
        QString message;
        // The reply's first text is kept aside, because it tells a refusal over a changed notice
        // from other failures.
        if (!basedata::SendRowWrite(
                this, &TServerMethods1Client::AA_BigFld, request, nullptr, QStringLiteral("保存失败！"),
                [&message](const connection::JsonArray& reply) { message = reply.text(0); })) {
            // Only this refusal replaces the boxes with the stored notice. After any other failure
            // the typed text stays for another try.
            if (basedata::ChangedSinceRead(message))
                LoadRecord(kChangedSinceLoad);
            focusTitle();
            return false;
        }
        // The row shows the notice as stored (the server names the editor);
        // a row that cannot be read again is told, the save itself is done.
        QString failure;
        // A read that fails without a reason passes silently.
        if (!readStoredRow(&failure) && !failure.isEmpty())
            ui::ShowInfo(failure, ui::kCaptionHint, this);
        LoadRecord(2);
        return true;
    }
    // The field list and the value list travel as two separate texts.
    const connection::JsonArray request{QStringLiteral("0"), QStringLiteral("2"), kFieldList,
                                        messaging::NoticeValueList(f, saveTime, OperatorName),
                                        QStringLiteral("0")};
    connection::InsertReply reply;
    if (auto* save = connection::WriteScope::current()) // a new record of the table
        save->setRecord(kTable, QString());
    if (!basedata::SendInsert(this, &TServerMethods1Client::AA_BigFld, request, &reply)) {
        focusTitle();
        return false;
    }
    // An unknown key becomes 0. The value is needed just for the call below, since LoadRecord(0)
    // sets it back to 0.
    CallboardId = reply.keyKnown() ? int(reply.key) : 0;
    // The editor goes on adding: the notice it was opened on is no longer
    // the one its fields stand for, whether or not the new row came back.
    CurItem = basedata::AppendStoredRow(OwnerListView, kTable, kKey, CallboardId);
    // From here on the next save is an insert again, not a change of the row just added.
    EditMode = 0;
    LoadRecord(0);
    focusTitle();
    return true;
}
