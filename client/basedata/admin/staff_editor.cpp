/*
 * Edits a staff member together with his rights and stores both in one server call. Opening the
 * window fills the choice lists and then loads the selected list row and the rights stored for it,
 * which become the baseline for later comparison. A save checks code and name, makes sure that an
 * administrator remains, and builds the request arrays from the difference to the baseline, or
 * from all values for a new member. It then writes the list row and loads again, in that order,
 * because the baseline of an existing member is read from the row. Every query answers in the
 * shared ReplyDataSet, which is closed after use.
 */
#include "client/basedata/admin/staff_editor.h"

#include "client/basedata/admin/admin_list.h"
#include "client/basedata/common/record_fields.h"
#include "client/basedata/common/record_save.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/common/sql_text.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/insert_reply.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/write_action.h"
#include "client/widgets/name_lists.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/unsettled_lock.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"
#include "shared/pinyin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace admin {

// Looks for a member other than staffId whose type contains 管理员, so a combined type such as 管理员/会计
// counts too. A failed query gives Unread and not None, so that a lost connection is not reported
// as a missing administrator.
OtherAdministrator FindOtherAdministrator(int staffId)
{
    const bool read =
        RunDataSetQuery(0, QStringLiteral("aa_staff"), QStringLiteral("staffid"),
                        QStringLiteral("staffid asc"), 1,
                        QStringLiteral("type like '%管理员%' and staffid<>") + QString::number(staffId)) &&
        ReplyDataSet;
    // The result is noted before the data set is closed, as it cannot be asked afterwards.
    const bool found = read && !ReplyDataSet->IsEmpty();
    if (ReplyDataSet)
        ReplyDataSet->Close();
    if (!read)
        return OtherAdministrator::Unread;
    return found ? OtherAdministrator::Found : OtherAdministrator::None;
}

namespace {

const QString kAdministrator = QStringLiteral("管理员");
const QString kKey = QStringLiteral("staffid");

// The form the requests use for a flag. The list rows hold "1" for a ticked flag instead; readers
// there test for anything but 0.
QString flagText(bool on)
{
    return on ? QStringLiteral("-1") : QStringLiteral("0");
}

// Adds five values per right, in a fixed order, so two codes give ten. The caller sends the number
// of codes separately in a[5], and the two must agree.
connection::JsonArray rightsInsertRows(const QStringList& granted)
{
    connection::JsonArray rows = connection::JsonArray::empty();
    for (const QString& code : granted)
        rows << QStringLiteral("tablecode") << QLatin1Char('\'') + code + QLatin1Char('\'')
             << QStringLiteral("authoritydetailid=0") << QString() << QStringLiteral("authoritydetailid");
    return rows;
}

} // namespace

// Fills the arrays for a new member, whose ticked rights are all sent as new rows. Arrays 3 and 7
// to 10, which serve updates and deletions, stay as they were created.
StaffSaveArrays NewStaffArrays(const StaffFields& f, const QStringList& granted, int operatorId)
{
    basedata::FieldValues v;
    v.addGivenText(QStringLiteral("name"), f.name);
    v.addGivenText(QStringLiteral("namecode"), f.nameCode);
    v.addGivenText(QStringLiteral("departmentname"), f.department);
    v.addGivenText(QStringLiteral("type"), f.type);
    // A ticked flag is the column's default and is not written.
    if (!f.pcLogin)
        v.addRaw(QStringLiteral("loginflag"), QStringLiteral("0"));
    if (!f.mobileLogin)
        v.addRaw(QStringLiteral("loginflag_mobile"), QStringLiteral("0"));

    StaffSaveArrays a;
    a[0] = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("1")};
    // The first value depends on the code: a blank one gives "1", while "A01" gives "0".
    a[1] = {f.code.isEmpty() ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("3"),
            QString::number(operatorId)};
    // A blank code: the server numbers the member and returns the code.
    const basedata::InsertTexts insert = basedata::NumberedInsert(f.code, v);
    a[2] = {QStringLiteral("aa_staff"), insert.fields, insert.values,      insert.duplicate,
            QStringLiteral("编号"),     kKey,          QStringLiteral("0")};
    a[4] = {QStringLiteral("xt_authoritydetail")};
    a[5] = {QString::number(granted.size())};
    a[6] = rightsInsertRows(granted);
    return a;
}

// Fills the arrays for an existing member with nothing but differences: changed columns, rights
// added and rights withdrawn. Array 2, which describes the insert of a member, is left as created.
StaffSaveArrays ChangedStaffArrays(const StaffFields& f, const StaffFields& loaded, int staffId,
                                   const QStringList& granted, const QStringList& revoked, int operatorId)
{
    basedata::FieldValues set;
    set.addChangedText(QStringLiteral("tablecode"), f.code, loaded.code);
    set.addChangedText(QStringLiteral("name"), f.name, loaded.name);
    set.addChangedText(QStringLiteral("namecode"), f.nameCode, loaded.nameCode);
    set.addChangedText(QStringLiteral("departmentname"), f.department, loaded.department);
    set.addChangedText(QStringLiteral("type"), f.type, loaded.type);
    if (f.pcLogin != loaded.pcLogin)
        set.addChanged(QStringLiteral("loginflag"), flagText(f.pcLogin), flagText(loaded.pcLogin));
    if (f.mobileLogin != loaded.mobileLogin)
        set.addChanged(QStringLiteral("loginflag_mobile"), flagText(f.mobileLogin),
                       flagText(loaded.mobileLogin));
    const QString key = QStringLiteral("staffid=") + QString::number(staffId);

    StaffSaveArrays a;
    // The second value is "0" when no column of the member has changed, as in a save that only
    // alters rights.
    a[0] = {QStringLiteral("1"), set.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"),
            QStringLiteral("1"), QStringLiteral("1")};
    a[1] = {QStringLiteral("0"), QStringLiteral("3"), QString::number(operatorId)};
    // The order of these values is fixed by position, and the values read are appended as an
    // eighth only when a column changes.
    a[3] = {QStringLiteral("aa_staff"),
            set.setText(),
            key,
            basedata::UpdateDuplicateCheck(f.code, loaded.code, kKey),
            key,
            kKey,
            QString::number(staffId)};
    // What the editor read in the columns it changes: the server refuses
    // the change of a field another operator changed since.
    if (!set.isEmpty())
        a[3] << set.readText();
    a[4] = {QStringLiteral("xt_authoritydetail")};
    a[5] = {QString::number(granted.size())};
    a[6] = rightsInsertRows(granted);
    a[7] = {QStringLiteral("0")};
    a[8] = connection::JsonArray::empty();
    // The count must match the conditions in a[10], one for each withdrawn right. For member 12
    // and right 0100503 the condition reads staffid=12 and tablecode='0100503'.
    a[9] = {QString::number(revoked.size())};
    connection::JsonArray deletes = connection::JsonArray::empty();
    for (const QString& code : revoked)
        deletes << key + QStringLiteral(" and tablecode='") + code + QLatin1Char('\'');
    a[10] = deletes;
    return a;
}

} // namespace admin

using admin::StaffFields;

// Lays out the five fields, the two login flags, the rights grid and the buttons. Lists and values
// come later, with FormShow, each time the window is shown.
TForm_AA_Staff_Edit1::TForm_AA_Staff_Edit1(QWidget* owner) : widgets::TRecordEditor(owner)
{
    setObjectName(QStringLiteral("Form_AA_Staff_Edit1"));
    setWindowTitle(QStringLiteral("员工资料"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(779, 533);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto edit = [panel](const char* name, int maxLength) {
        auto* e = new QLineEdit(panel);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        return e;
    };
    // An editable box whose list is only a suggestion. NoInsert keeps typed text out of the list
    // on Enter, and without a completer a typed beginning is not extended to a listed name.
    auto box = [panel](const char* name) {
        auto* b = new QComboBox(panel);
        b->setObjectName(QString::fromLatin1(name));
        b->setEditable(true);
        b->setInsertPolicy(QComboBox::NoInsert);
        b->setCompleter(nullptr);
        b->lineEdit()->setMaxLength(50);
        return b;
    };
    Edit1 = edit("Edit1", 50);
    Edit1->setToolTip(QStringLiteral("编号为空，系统默认编号"));
    Edit5 = edit("Edit5", 100);
    Edit2 = edit("Edit2", 100);
    ComboBox2 = box("ComboBox2");
    ComboBox1 = box("ComboBox1");
    ComboBox1->setToolTip(QStringLiteral("可以多选。如：管理员/主管/会计......"));
    Label1 = new QLabel(QStringLiteral("(管理员拥有全部权限)"), panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: gray;"));
    // The note speaks of the type shown: it stands beside a type that
    // makes an administrator, and only there.
    const auto showTypeNote = [this](const QString& type) {
        Label1->setVisible(type.contains(QStringLiteral("管理员")));
    };
    connect(ComboBox1, &QComboBox::currentTextChanged, this, showTypeNote);
    auto* grid = new QGridLayout(panel);
    const struct
    {
        const char* caption;
        QWidget* field;
    } rows[] = {{"编号：", Edit1},
                {"姓名：", Edit5},
                {"助记码：", Edit2},
                {"部门：", ComboBox2},
                {"类型：", ComboBox1}};
    // Places two caption and field pairs per grid row. For i = 3 the caption goes to row 1, column
    // 2 and the field to column 3; i = 4 starts row 2, whose column 3 stays free for Label1.
    int i = 0;
    for (const auto& row : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(row.caption), panel), i / 2, (i % 2) * 2);
        grid->addWidget(row.field, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    grid->addWidget(Label1, 2, 3);

    CheckBox1 = new QCheckBox(QStringLiteral("PC端登陆标志"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox5 = new QCheckBox(QStringLiteral("手机端登陆标志"), this);
    CheckBox5->setObjectName(QStringLiteral("CheckBox5"));
    StringGrid1 = new admin::TRightsGrid(this);

    auto* side = new QVBoxLayout;
    side->addWidget(CheckBox1);
    side->addWidget(CheckBox5);
    side->addStretch(1);
    for (QWidget* b :
         std::initializer_list<QWidget*>{SpeedButton1, SpeedButton2, BitBtn1, BitBtn2, BitBtn3}) {
        b->setFixedWidth(85);
        side->addWidget(b);
    }
    auto* left = new QVBoxLayout;
    left->addWidget(panel);
    left->addWidget(StringGrid1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(side);

    // Enter: 编号 → 姓名 → 助记码 → 类型 → the first usable save button; 部门
    // is reached by Tab or the mouse, and Enter there goes to the buttons.
    setEnterOrder({Edit1, Edit5, Edit2, ComboBox1});
    // The line edit inside the box is watched as well, because in an editable combo box it is the
    // part that has the focus while typing.
    for (QObject* o : {static_cast<QObject*>(ComboBox2), static_cast<QObject*>(ComboBox2->lineEdit()),
                       static_cast<QObject*>(Edit5), static_cast<QObject*>(Edit2)})
        o->installEventFilter(this);
    setTabOrder(Edit1, Edit5);
    setTabOrder(Edit5, Edit2);
    setTabOrder(Edit2, ComboBox2);
    setTabOrder(ComboBox2, ComboBox1);
    setTabOrder(ComboBox1, CheckBox1);
    setTabOrder(CheckBox1, CheckBox5);
    setTabOrder(CheckBox5, StringGrid1);
    setTabOrder(StringGrid1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn3);
}

// A show event from the window system, such as after restoring a minimized window, must not load
// again over typed values.
void TForm_AA_Staff_Edit1::showEvent(QShowEvent* event)
{
    widgets::TRecordEditor::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// The lists are filled before LoadRights, not after: clearing ComboBox1 would wipe a loaded type,
// and a blank editor selects entry 0, which has to exist by then.
void TForm_AA_Staff_Edit1::FormShow()
{
    // Unread, the member's own department stays in the box's text all the same.
    fillNameList(ComboBox2, QStringLiteral("aa_department"));
    ComboBox1->clear();
    ComboBox1->addItems({QStringLiteral("管理员"), QStringLiteral("收款人"), QStringLiteral("服务人")});
    BitBtn1->setEnabled(HasRight(QStringLiteral("0100503")));
    BitBtn2->setEnabled(HasRight(QStringLiteral("0100504")));
    LoadRights(EditMode != 0 ? 1 : 0);
    CancelRequested = 0;
}

void TForm_AA_Staff_Edit1::focusCode()
{
    focusField(Edit1);
}

// Returns the fields exactly as shown. The code is trimmed only by SaveRecord, on its own copy.
StaffFields TForm_AA_Staff_Edit1::currentFields() const
{
    StaffFields f;
    f.code = Edit1->text();
    f.name = Edit5->text();
    f.nameCode = Edit2->text();
    f.department = ComboBox2->currentText();
    f.type = ComboBox1->currentText();
    f.pcLogin = CheckBox1->isChecked();
    f.mobileLogin = CheckBox5->isChecked();
    return f;
}

// Returns false when the query fails or the member no longer exists, and leaves the row untouched
// then. RecordId and CurItem must be set before.
bool TForm_AA_Staff_Edit1::rereadRow()
{
    // The list row is the reading that went stale: the member comes from
    // the server, and his row is written again from it.
    const bool read = RunDataSetQuery(0, QStringLiteral("aa_staff"),
                                      QStringLiteral("tablecode,name,namecode,departmentname,type,loginflag,"
                                                     "loginflag_mobile"),
                                      QStringLiteral("staffid asc"), 1,
                                      QStringLiteral("staffid=") + QString::number(RecordId)) &&
                      ReplyDataSet && !ReplyDataSet->IsEmpty();
    if (read) {
        dataset::DataSet& r = *ReplyDataSet;
        QStringList texts;
        // The five columns are in the order of the row's texts 0 to 4, which LoadRights reads back
        // by position.
        for (const char* column : {"tablecode", "name", "namecode", "departmentname", "type"})
            texts << basedata::RecordText(r, QString::fromLatin1(column));
        // Writes flags into the row as "1" or "0", the same form SaveRecord uses there.
        auto flag = [&r](const char* column) {
            return r.FieldByName(QString::fromLatin1(column)).AsBoolean() ? QStringLiteral("1")
                                                                          : QStringLiteral("0");
        };
        // The key is written along with the texts, since LoadRights and SaveRecord take RecordId
        // from the row's hidden "staffid".
        admin::WriteListRow(OwnerListView, CurItem, texts,
                            {{QStringLiteral("staffid"), QString::number(RecordId)},
                             {QStringLiteral("loginflag"), flag("loginflag")},
                             {QStringLiteral("loginflag_mobile"), flag("loginflag_mobile")}});
    }
    if (ReplyDataSet)
        ReplyDataSet->Close();
    return read;
}

// Mode 0 gives blank fields for a new member, and mode 1 shows the selected row. Mode 2 renews the
// baseline after a save without touching the fields. kChangedSinceLoad first brings the row up to
// date from the server. Each of them then reads the rights, unless that first step fails.
void TForm_AA_Staff_Edit1::LoadRights(int mode)
{
    CurItem = OwnerListView ? OwnerListView->selectedRow() : nullptr;
    if (mode == kChangedSinceLoad) {
        // Without a current reading there is nothing to edit: fields and ticks are emptied, the
        // grid is disabled and the record is marked as unread.
        if (!CurItem || !rereadRow()) {
            clearFields();
            StringGrid1->showRights({});
            StringGrid1->setEnabled(false);
            setRecordRead(false);
            focusCode();
            return;
        }
        // The row now holds the server's values, so the rest can treat it like any selected row.
        mode = 1;
    }
    // Uses CurItem without a test, so it may be called only in the branch where a row is selected.
    auto hidden = [this](const char* field) {
        return widgets::TPagedListView::hiddenValue(CurItem, QString::fromLatin1(field));
    };
    // Mode 0 leaves RecordId alone. After a new member is saved it is still his, so the grid shows
    // his rights, and the next new member is saved with those ticks through allGranted().
    if (mode == 0 || !CurItem) {
        if (mode == 0) {
            clearFields();
            setRecordRead(true);
        }
    } else {
        StaffFields row;
        row.code = CurItem->text(0);
        row.name = CurItem->text(1);
        row.nameCode = CurItem->text(2);
        row.department = CurItem->text(3);
        row.type = CurItem->text(4);
        row.pcLogin = hidden("loginflag").toInt() != 0;
        row.mobileLogin = hidden("loginflag_mobile").toInt() != 0;
        // In mode 2 the fields already show what was saved, so only the baseline below is taken
        // from the row.
        if (mode == 1) {
            Edit1->setText(row.code);
            Edit5->setText(row.name);
            Edit2->setText(row.nameCode);
            ComboBox2->setEditText(row.department);
            ComboBox1->setEditText(row.type);
            CheckBox1->setChecked(row.pcLogin);
            CheckBox5->setChecked(row.mobileLogin);
        }
        // Must be set before the rights are queried, as that query asks for the rights of
        // RecordId.
        RecordId = hidden("staffid").toInt();
        Loaded = row;
    }
    // The rights stored for RecordId are the grid's loaded state (none in
    // a fresh editor).
    QStringList codes;
    QString failure;
    const bool read = widgets::ReadDataSet(QStringLiteral("xt_authoritydetail"), QStringLiteral("*"),
                                           QStringLiteral("tablecode asc"),
                                           QStringLiteral(" staffid=") + QString::number(RecordId), &failure);
    // On failure codes stays empty and the grid is cleared, so the ticks of the previous member do
    // not remain on screen.
    if (read) {
        for (ReplyDataSet->First(); !ReplyDataSet->Eof(); ReplyDataSet->Next())
            codes << ReplyDataSet->FieldByName(QStringLiteral("tablecode")).AsString();
        ReplyDataSet->Close();
    }
    StringGrid1->showRights(codes);
    // Unread, the grid stands for no rights at all: it takes no tick until
    // a read brings them, so that no save works from every right shown
    // unticked (the next new member would get none of the ticked rights
    // the operator expects to go with him).
    StringGrid1->setEnabled(read);
    // A failed read for a selected member marks the record as unread. In the other modes the
    // fields stay usable and the operator is told of the failure.
    if (mode == 1 && CurItem) {
        // Rights not read are no member's: nothing of him is shown or
        // saved over him.
        if (!read)
            clearFields();
        setRecordRead(read);
    } else if (!read) {
        widgets::TellReadFailureOnce(this, failure);
    }
    if (read)
        widgets::ReadSucceeded(this);
    focusCode();
}

// Puts the fields in the state of a new member, with both login flags ticked. The baseline's type
// is set to 管理员 because entry 0 of the list shows that text; otherwise an untouched editor would
// count as changed.
void TForm_AA_Staff_Edit1::clearFields()
{
    Loaded = StaffFields();
    Loaded.type = QStringLiteral("管理员");
    Edit1->clear();
    Edit2->clear();
    Edit5->clear();
    ComboBox2->setCurrentIndex(-1);
    ComboBox2->setEditText(QString());
    ComboBox1->setCurrentIndex(0);
    CheckBox1->setChecked(true);
    CheckBox5->setChecked(true);
}

// A changed tick in the grid counts like a changed field, so a save that only touches rights is
// still sent.
bool TForm_AA_Staff_Edit1::FieldsChanged() const
{
    const StaffFields f = currentFields();
    return f.code != Loaded.code || f.name != Loaded.name || f.pcLogin != Loaded.pcLogin ||
           f.mobileLogin != Loaded.mobileLogin || f.nameCode != Loaded.nameCode ||
           f.department != Loaded.department || f.type != Loaded.type || StringGrid1->Model.hasChanges();
}

// Suggests the initials of the name as long as the code is empty; a code already there is not
// replaced when the name changes.
void TForm_AA_Staff_Edit1::Edit5Exit()
{
    if (Edit2->text().isEmpty())
        Edit2->setText(common::GetPinyinInitials(Edit5->text()));
}

void TForm_AA_Staff_Edit1::Edit2Exit()
{
    if (Edit2->text().isEmpty() && !Edit5->text().isEmpty())
        Edit2->setText(common::GetPinyinInitials(Edit5->text()));
}

// Enter in the department box goes to the first enabled save button, or to BitBtn3 if neither is
// enabled. Returning true consumes the key, so it is not handled a second time.
bool TForm_AA_Staff_Edit1::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == ComboBox2 || watched == ComboBox2->lineEdit()) && ui::isEnterPress(event)) {
        QPushButton* next = BitBtn1->isEnabled() ? BitBtn1 : BitBtn2->isEnabled() ? BitBtn2 : BitBtn3;
        next->setFocus(Qt::TabFocusReason);
        return true;
    }
    return widgets::TRecordEditor::eventFilter(watched, event);
}

void TForm_AA_Staff_Edit1::fieldLeft(QWidget* field)
{
    if (field == Edit5)
        Edit5Exit();
    else if (field == Edit2)
        Edit2Exit();
}

// Finds the key of a member by his code, for a save whose reply held no readable key. If several
// members match, the descending order puts the highest key first. The result is 0 for an empty
// code, a failed query or no match.
int TForm_AA_Staff_Edit1::storedStaffId(const QString& code) const
{
    if (code.isEmpty())
        return 0;
    int id = 0;
    if (RunDataSetQuery(0, QStringLiteral("aa_staff"), QStringLiteral("staffid"),
                        QStringLiteral("staffid desc"), 1,
                        QStringLiteral("tablecode=") + common::SqlText(code)) &&
        ReplyDataSet && !ReplyDataSet->IsEmpty())
        id = ReplyDataSet->FieldByName(QStringLiteral("staffid")).AsInteger();
    if (ReplyDataSet)
        ReplyDataSet->Close();
    return id;
}

// Checks the input, sends member and rights together, and then brings list and editor up to date.
// Mode 0 stores a new member, any other mode the one in CurItem. It returns true when the member
// is stored or nothing has changed.
bool TForm_AA_Staff_Edit1::SaveRecord(int mode)
{
    StaffFields f = currentFields();
    f.code = basedata::TrimmedCode(f.code);
    const basedata::CodeNameCheck check =
        basedata::CheckCodeAndName(f.code, f.name, mode, QStringLiteral("姓名不能为空！"));
    if (check.focus != basedata::CodeNameField::None) {
        ui::ShowInfo(check.message, ui::kCaptionHint, this);
        if (check.focus == basedata::CodeNameField::Code)
            focusCode();
        else
            Edit5->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (mode != 0) {
        if (!CurItem)
            return false;
        // The row decides which member is updated, and the administrator check below must leave
        // out that same member.
        RecordId = widgets::TPagedListView::hiddenValue(CurItem, QStringLiteral("staffid")).toInt();
        // A type that contains 管理员 settles the question without a query. Otherwise another
        // administrator must exist, or this change could leave the staff without one.
        const admin::OtherAdministrator other = f.type.contains(QStringLiteral("管理员"))
                                                    ? admin::OtherAdministrator::Found
                                                    : admin::FindOtherAdministrator(RecordId);
        // Not knowing whether another administrator exists stops the save just as surely as
        // knowing that there is none.
        if (other == admin::OtherAdministrator::Unread) {
            ui::ShowInfo(QStringLiteral("查询失败！"), ui::kCaptionHint, this);
            return false;
        }
        if (other == admin::OtherAdministrator::None) {
            ui::ShowInfo(
                QStringLiteral("操作被阻止！\r\n原因：员工目录中至少要有一个类型为“管理员”的员工！\r\n"
                               "建议：类型中选择“管理员”！\r\n如果该员工有多个类型可以填写为“管理员/"
                               "主管/会计/收款人/跟单人/业务员”等！"),
                ui::kCaptionHint, this);
            ComboBox1->setFocus(Qt::OtherFocusReason);
            return false;
        }
        // FieldsChanged() compares the code as typed, the second test the trimmed one. A code
        // stored with a blank at its end looks unchanged in the field but differs once trimmed,
        // and is then saved.
        if (!FieldsChanged() && f.code == Loaded.code)
            return true;
    }

    // A new member gets every right ticked in the grid; a change sends the
    // rights granted and withdrawn since the load.
    const admin::StaffSaveArrays a =
        mode == 0 ? admin::NewStaffArrays(f, StringGrid1->Model.allGranted(), OperatorId)
                  : admin::ChangedStaffArrays(f, Loaded, RecordId, StringGrid1->Model.grantedSinceLoad(),
                                              StringGrid1->Model.revokedSinceLoad(), OperatorId);
    // Settled later, a change re-reads this member's row alone; a new member
    // reloads the list.
    if (auto* save = connection::WriteScope::current())
        save->setRecord(QStringLiteral("aa_staff"), mode == 0 ? QString() : QString::number(RecordId));
    QString message;
    int newId = 0;
    // For a typed code this is already the final value; only a blank one is replaced by the code
    // the server assigns.
    QString newCode = f.code;
    try {
        const RequestBuffersReset reset;
        ReplyArray = RequireServerProxy().AA_MutliTB(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8],
                                                     a[9], a[10]);
        // Read as every insert's reply: an empty message is a stored member,
        // even when the key after it cannot be read.
        const connection::InsertReply reply = connection::ReadInsertReply(ReplyArray);
        // Thrown inside the try so that a reply without an answer is handled like any other
        // failure.
        if (!reply.answered)
            throw connection::ConvertError(QString());
        if (mode == 0) {
            newId = reply.keyKnown() ? int(reply.key) : 0;
            if (f.code.isEmpty())
                newCode = reply.code;
        }
        message = reply.message;
    } catch (...) {
        // An empty text means there is nothing to show here. Either way the fields keep what was
        // typed, so the operator can save again.
        const QString told = widgets::FailureToTell(std::current_exception(), QStringLiteral("保存失败！"));
        if (!told.isEmpty())
            ui::ShowInfo(told, ui::kCaptionHint, this);
        focusCode();
        return false;
    }
    // A message means that the server refused. If an existing member was changed by someone else,
    // his current values replace the typed ones; after any other refusal the input stays for
    // correction.
    if (!message.isEmpty()) {
        ui::ShowInfo(message, ui::kCaptionHint, this);
        if (mode != 0 && basedata::ChangedSinceRead(message))
            LoadRights(kChangedSinceLoad);
        else
            focusCode();
        return false;
    }

    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // The member is stored even though his key was not readable, so it is looked up by the code,
    // which may be the one just assigned.
    if (mode == 0 && newId <= 0)
        newId = storedStaffId(newCode);
    if (mode == 0 && newId <= 0) {
        // Stored, but its row cannot be shown without its key: the list
        // shows it when read again, and the editor goes on as after a save.
        ui::ShowInfo(QStringLiteral("员工已保存，请刷新员工目录查看！"), ui::kCaptionHint, this);
        LoadRights(0);
        return true;
    }
    // Has to precede both the hidden values below and LoadRights(0), which work with RecordId.
    if (mode == 0)
        RecordId = newId;
    // The same five positions that LoadRights reads from the row, with the assigned code in place
    // of a blank one.
    const QStringList texts{newCode, f.name, f.nameCode, f.department, f.type};
    const QList<QPair<QString, QString>> hidden{{QStringLiteral("staffid"), QString::number(RecordId)},
                                                {QStringLiteral("loginflag"), flag(f.pcLogin)},
                                                {QStringLiteral("loginflag_mobile"), flag(f.mobileLogin)}};
    // The row is written before loading in both cases. For a change LoadRights(2) takes its
    // baseline from that row, and it reads the rights again, so the ones just granted count as
    // loaded and are not sent twice.
    if (mode == 0) {
        CurItem = admin::WriteListRow(OwnerListView, nullptr, texts, hidden);
        LoadRights(0);
    } else {
        admin::WriteListRow(OwnerListView, CurItem, texts, hidden);
        LoadRights(2);
    }
    return true;
}
