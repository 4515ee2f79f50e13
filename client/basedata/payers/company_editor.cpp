/*
 * Builds the form for one paying unit, fills it from the record and sends back what was changed.
 * LoadRecord puts the unit into LoadedValues and the widgets, currentFields gathers the widgets
 * into a CompanyFields, and the difference between the two decides whether there is anything to
 * save and which columns go out. SaveRecord first settles what is still being typed, then checks,
 * then inserts or updates. A date is held twice, as the picker's display and as its DateText, and
 * only DateText is saved, so code that sets one has to set the other.
 */
#include "client/basedata/payers/company_editor.h"

#include "client/basedata/common/record_fields.h"
#include "client/basedata/common/record_requests.h"
#include "client/basedata/common/record_save.h"
#include "client/basedata/payers/blank_date_edit.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/write_action.h"
#include "client/widgets/name_lists.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/line_edits.h"
#include "platform/ui/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

using payers::CompanyFields;

namespace {

// The list's own grid name, so that the form's labels follow the captions configured for the
// list's columns.
const QString kGridName = QStringLiteral("交款单位查询主表");

// The fifteen captioned fields, by factory caption, in the order their
// labels are captioned.
const QStringList kCaptions{
    QStringLiteral("编号"),     QStringLiteral("名称"),      QStringLiteral("助记码"),
    QStringLiteral("联系人"),   QStringLiteral("身份证号"),  QStringLiteral("出生日期"),
    QStringLiteral("联系电话"), QStringLiteral("房间地址"),  QStringLiteral("租房日期"),
    QStringLiteral("交费方式"), QStringLiteral("天数/日期"), QStringLiteral("下次交费"),
    QStringLiteral("退房日期"), QStringLiteral("押金"),      QStringLiteral("备注")};

BlankDateEdit* datePicker(QWidget* parent, const char* name)
{
    auto* d = new BlankDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    return d;
}

// Only the first ten characters are parsed, so a time behind the date does no harm. Empty text or
// text that is no date blanks the picker. DateText stays untouched; LoadRecord sets it separately.
void showDate(BlankDateEdit* picker, const QString& text)
{
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (text.isEmpty() || !date.isValid())
        picker->setBlank();
    else
        picker->showDate(date);
}

} // namespace

TForm_AA_Company_Edit1::TForm_AA_Company_Edit1(QWidget* owner) : widgets::TRecordEditor(owner)
{
    setObjectName(QStringLiteral("Form_AA_Company_Edit1"));
    setWindowTitle(QStringLiteral("单位资料"));
    // These flags replace the default set. With the title, system menu and close hints named and
    // no others, the dialog has no minimize or maximize button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    buildForm();
}

// Creates the widgets, then lays them out from parallel tables. The fields are children of the
// panel and the panel of the dialog, so Qt deletes them together. The five buttons at the right
// come from the base class and are only placed here. The labels have to be in m_labels before
// fieldLabel is asked for the number boxes.
void TForm_AA_Company_Edit1::buildForm()
{
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);

    Edit6 = widgets::MakeEdit(panel, "Edit6", 50);
    Edit6->setToolTip(QStringLiteral("编号为空，系统默认编号"));
    Edit1 = widgets::MakeEdit(panel, "Edit1", 100);
    Edit2 = widgets::MakeEdit(panel, "Edit2", 100);
    Edit3 = widgets::MakeEdit(panel, "Edit3", 50);
    Edit7 = widgets::MakeEdit(panel, "Edit7", 50);
    D_Date4 = datePicker(panel, "D_Date4");
    Edit4 = widgets::MakeEdit(panel, "Edit4", 100);
    Edit5 = new QComboBox(panel);
    Edit5->setObjectName(QStringLiteral("Edit5"));
    // An address outside the room list may be typed. NoInsert keeps Enter from adding it to the
    // list. The completer is removed after setEditable because that call installs one, which would
    // complete typed text to another room's address. lineEdit() is null until the box is editable.
    Edit5->setEditable(true);
    Edit5->setInsertPolicy(QComboBox::NoInsert);
    Edit5->setCompleter(nullptr);
    Edit5->setMaxVisibleItems(20);
    // As long as a room's address (房间地址 of the room, 200 characters).
    Edit5->lineEdit()->setMaxLength(200);
    D_Date1 = datePicker(panel, "D_Date1");
    BoxChargetype = new QComboBox(panel);
    BoxChargetype->setObjectName(QStringLiteral("BoxChargetype"));
    BoxChargetype->setMaxVisibleItems(20);
    Edit10 = widgets::MakeEdit(panel, "Edit10", 50);
    Edit10->setToolTip(QStringLiteral("天数"));
    D_Date3 = datePicker(panel, "D_Date3");
    D_Date2 = datePicker(panel, "D_Date2");
    Edit8 = widgets::MakeEdit(panel, "Edit8", 50);
    Edit9 = widgets::MakeEdit(panel, "Edit9", 50);
    CheckBox1 = new QCheckBox(QStringLiteral("已退房"), panel);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));

    // kCaptions, this table and place are read with the same index. A new field needs an entry at
    // the same position in all three, and the loop's bound of 15 has to grow with them.
    const struct
    {
        const char* label;
        QWidget* field;
    } fields[] = {{"Label6", Edit6},   {"Label4", Edit1},          {"Label1", Edit2},   {"Label2", Edit3},
                  {"Label9", Edit7},   {"Label14", D_Date4},       {"Label3", Edit4},   {"Label5", Edit5},
                  {"Label7", D_Date1}, {"Label15", BoxChargetype}, {"Label13", Edit10}, {"Label12", D_Date3},
                  {"Label8", D_Date2}, {"Label10", Edit8},         {"Label11", Edit9}};
    auto* grid = new QGridLayout(panel);
    grid->setHorizontalSpacing(1);
    grid->setVerticalSpacing(12);
    // Rows of the form: (编号, 名称, 助记码), (联系人, 身份证号, 出生日期),
    // (联系电话, 房间地址 over two columns), (租房日期, 交费方式, 天数/日期),
    // (下次交费, 退房日期, 押金), (备注 over three columns), (已退房).
    const int place[][3] = {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 1},
                            {1, 2, 1}, {2, 0, 1}, {2, 1, 2}, {3, 0, 1}, {3, 1, 1},
                            {3, 2, 1}, {4, 0, 1}, {4, 1, 1}, {4, 2, 1}, {5, 0, 3}};
    for (int i = 0; i < 15; ++i) {
        auto* label = new QLabel(kCaptions.at(i) + QStringLiteral("："), panel);
        label->setObjectName(QString::fromLatin1(fields[i].label));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The label names its field: a date box tells its own name.
        label->setBuddy(fields[i].field);
        if (fields[i].field == Edit10)
            label->setStyleSheet(QStringLiteral("color: maroon;"));
        // Stored under the factory caption, because FormShow replaces the shown text and a lookup
        // by that would fail.
        m_labels.append({kCaptions.at(i), label});
        // A form column is two grid columns, label and field. 房间地址 has {2, 1, 2}: row 2, label in
        // grid column 2, field from column 3 over 2 * 2 - 1 = 3 columns, so it ends in column 5
        // under the last field above it.
        const int row = place[i][0];
        const int column = place[i][1] * 2;
        const int span = place[i][2] * 2 - 1;
        grid->addWidget(label, row, column);
        grid->addWidget(fields[i].field, row, column + 1, 1, span);
        if (span == 1)
            fields[i].field->setMinimumWidth(115);
    }
    grid->addWidget(CheckBox1, 6, 1);

    Label16 = new QLabel(
        QStringLiteral(
            "说明：\r\n天数：如30天交费一次，那么直接填写 30\r\n日期：如每月5号交费，那么直接填写 5"),
        panel);
    Label16->setObjectName(QStringLiteral("Label16"));
    Label16->setStyleSheet(QStringLiteral("color: maroon;"));
    grid->addWidget(Label16, 7, 0, 1, 6);

    auto* buttons = new QVBoxLayout;
    for (QWidget* b : std::initializer_list<QWidget*>{SpeedButton1, SpeedButton2, BitBtn1, BitBtn2, BitBtn3})
        buttons->addWidget(b);
    buttons->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);

    setEnterOrder({Edit6, Edit1, Edit2, Edit3, Edit7, D_Date4, Edit4, Edit5, D_Date1, BoxChargetype, Edit10,
                   D_Date3, D_Date2, Edit8, Edit9});
    // 天数/日期 is a whole number of days under 固定天数 too.
    setNumberBoxes({{Edit10, fieldLabel(QStringLiteral("天数/日期")), true},
                    {Edit8, fieldLabel(QStringLiteral("押金"))}});
    // CheckBox1 is not in the Enter order, so Tab is what leads to it from 备注.
    setTabOrder(Edit9, CheckBox1);
}

// Looks a label up by the caption it was built with, whatever it shows now. A caption not among
// the fifteen gives nullptr.
QLabel* TForm_AA_Company_Edit1::fieldLabel(const QString& defaultCaption) const
{
    for (const auto& l : m_labels)
        if (l.first == defaultCaption)
            return l.second;
    return nullptr;
}

// A spontaneous show event comes from the window system, for example when a minimized window is
// restored. Running FormShow then would load the record again and discard what the operator had
// typed.
void TForm_AA_Company_Edit1::showEvent(QShowEvent* event)
{
    widgets::TRecordEditor::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// Sets rights, captions and lists, and loads the record last. The order matters: LoadRecord picks
// the billing cycle by position and writes the address, and filling the boxes afterwards would
// lose both.
void TForm_AA_Company_Edit1::FormShow()
{
    // BitBtn1 follows the right the catalogue asks for adding and BitBtn2 the one for changing, so
    // entering by one command does not open up the other.
    BitBtn1->setEnabled(HasRight(QStringLiteral("0100303")));
    BitBtn2->setEnabled(HasRight(QStringLiteral("0100304")));

    // Only the first sixteen layout rows caption the fields.
    QVector<ColumnLayoutRow> rows;
    // Unread, the factory captions stand in, and the operator is told so once.
    if (ReadColumnLayoutRows(kGridName, &rows))
        widgets::ReadSucceeded(this);
    else
        widgets::TellReadFailureOnce(this, widgets::kLayoutUnreadText);
    // mid() takes at most sixteen rows, so a shorter or empty layout is fine; GetFieldCaption then
    // falls back to the factory captions.
    LayoutRows = rows.mid(0, 16);
    for (const auto& l : m_labels)
        l.second->setText(GetFieldCaption(l.first) + QStringLiteral("："));

    // The rooms not rented out; any other text can still be typed.
    fillNameList(Edit5, QStringLiteral("aa_adr"), QStringLiteral("useflag=0"));
    // A combo box makes its first item current when it is filled from empty. This takes that back,
    // so no room is chosen unasked.
    Edit5->setCurrentIndex(-1);

    // Emptied first, since this runs on every showing and the names would pile up. An entry's
    // position is the value saved as chargetype, so the order of BillingCycleNames must not
    // change.
    BoxChargetype->clear();
    for (const QString& name : BillingCycleNames)
        BoxChargetype->addItem(name);

    // Any nonzero EditMode is a plain load here; mode 2 is kept for the re-read after a save.
    LoadRecord(EditMode != 0 ? 1 : 0);
    CancelRequested = 0;
}

QString TForm_AA_Company_Edit1::GetFieldCaption(const QString& defaultCaption) const
{
    // A caption the layout does not carry keeps the factory caption.
    return LayoutCaption(LayoutRows, defaultCaption);
}

// Resets LoadedValues together with the widgets, so that FieldsChanged does not compare a blank
// form with the unit shown before.
void TForm_AA_Company_Edit1::clearFields()
{
    LoadedValues = payers::LoadedValues();
    for (QLineEdit* e : {Edit6, Edit1, Edit2, Edit3, Edit7, Edit4, Edit9})
        e->clear();
    Edit5->setEditText(QString());
    // setBlank changes only what the picker shows; without the second step the last unit's date
    // would stay in DateText and be saved with the new one.
    for (BlankDateEdit* d : {D_Date1, D_Date2, D_Date3, D_Date4}) {
        d->setBlank();
        d->DateText.clear();
    }
    BoxChargetype->setCurrentIndex(0);
    Edit8->setText(QStringLiteral("0"));
    Edit10->setText(QStringLiteral("0"));
    CheckBox1->setChecked(false);
}

// Takes the selected row afresh on each call, so the form follows the list's selection. In a mode
// other than 0, no selected row means that nothing is read or cleared. When the read fails or
// finds no record, modes 1 and kChangedSinceLoad blank the form, while mode 2 keeps the fields,
// because they hold what was just saved.
void TForm_AA_Company_Edit1::LoadRecord(int mode)
{
    CurItem = OwnerListView ? OwnerListView->selectedRow() : nullptr;
    if (mode == 0) {
        clearFields();
        setRecordRead(true);
    } else if (CurItem) {
        CurCompanyId = OwnerListView->hiddenValue(CurItem, QStringLiteral("companyid")).toInt();
        bool read = false;
        if (basedata::ReadRecord(payers::kCompanyTable, CurCompanyId)) {
            // Only a reference to the reply, which is closed below, so whatever is needed from it
            // has to be copied out before that. A successful read can still be empty, for instance
            // when the unit has been deleted.
            dataset::DataSet& record = *ReplyDataSet;
            read = !record.IsEmpty();
            if (read) {
                LoadedValues = payers::LoadedFromRecord(record);
                const payers::LoadedValues& l = LoadedValues;
                // After a save too: the fields show the unit as stored,
                // with what other operators changed meanwhile, so that
                // nothing stale is left on screen for the next save to send.
                Edit6->setText(l.tablecode);
                Edit1->setText(l.name);
                Edit2->setText(l.namecode);
                Edit3->setText(l.linkman);
                Edit7->setText(l.idcard);
                Edit4->setText(l.phone);
                Edit5->setEditText(l.adr);
                Edit10->setText(record.FieldByName(QStringLiteral("cycledays")).AsString());
                Edit8->setText(record.FieldByName(QStringLiteral("yj_amt")).AsString());
                Edit9->setText(l.remark);
                showDate(D_Date4, l.birthday);
                showDate(D_Date1, l.indate);
                showDate(D_Date3, l.nextdate);
                showDate(D_Date2, l.outdate);
                // A stored cycle outside the list, such as -1 or one past the last entry, shows
                // the first entry instead of an empty box.
                BoxChargetype->setCurrentIndex(
                    l.chargetype >= 0 && l.chargetype < BoxChargetype->count() ? l.chargetype : 0);
                // The server's flag, not the list row's: a stale row
                // must not overwrite it on the next save.
                CheckBox1->setChecked(l.useflag != 0);
                // The stored texts are taken over as they are. currentFields reads only DateText,
                // so without these four lines the dates of the unit shown before would be compared
                // and saved for this one.
                D_Date4->DateText = l.birthday;
                D_Date1->DateText = l.indate;
                D_Date3->DateText = l.nextdate;
                D_Date2->DateText = l.outdate;
                // A plain load leaves the list row alone; in the other modes the row may be out of
                // date and is rewritten from the record just read.
                if (mode != 1)
                    OwnerListView->fillRow(CurItem, record);
            }
            ReplyDataSet->Close();
        }
        if (mode == 1 || mode == kChangedSinceLoad) {
            // Never the values of another unit: the fields go blank.
            if (!read)
                clearFields();
            setRecordRead(read);
        } else if (mode == 2 && !read) {
            // A save that the server took but whose read failed: what was
            // saved is what the fields show, and leaving them must not
            // offer to send it again.
            LoadedValues = payers::LoadedFromFields(currentFields());
            // Shows the code as LoadedValues now holds it, so that the field and the loaded value
            // agree at the next comparison.
            Edit6->setText(LoadedValues.tablecode);
        }
    }
    focusAtEnd(Edit6);
}

// Takes each date from DateText and not from the picker's display, so a date still being typed is
// missing here. That is why SaveRecord has typed dates taken over before it calls this.
CompanyFields TForm_AA_Company_Edit1::currentFields() const
{
    CompanyFields f;
    f.tablecode = Edit6->text();
    f.name = Edit1->text();
    f.namecode = Edit2->text();
    f.linkman = Edit3->text();
    f.idcard = Edit7->text();
    f.phone = Edit4->text();
    f.adr = Edit5->currentText();
    f.birthday = D_Date4->DateText;
    f.indate = D_Date1->DateText;
    f.nextdate = D_Date3->DateText;
    f.outdate = D_Date2->DateText;
    // With no entry selected the index is -1; it is sent as 0, the first billing cycle.
    f.chargetype = qMax(0, BoxChargetype->currentIndex());
    f.cycledays = Edit10->text();
    f.yj_amt = Edit8->text();
    f.movedOut = CheckBox1->isChecked();
    f.remark = Edit9->text();
    return f;
}

// ---- input -----------------------------------------------------------------------

void TForm_AA_Company_Edit1::fieldLeft(QWidget* field)
{
    // Only fields with a rule of their own are listed. Leaving another one, such as 联系电话 or 备注,
    // does nothing here.
    if (field == Edit1)
        Edit1Exit();
    else if (field == Edit2)
        Edit2Exit();
    else if (field == Edit3)
        Edit3Exit();
    else if (field == Edit7)
        Edit7Exit();
    else if (field == Edit8)
        Edit8Exit();
    else if (field == Edit10)
        Edit10Exit();
}

// Hands NameLeft copies of name, contact and mnemonic code and writes all three back, so leaving
// the name can also change the other two fields.
void TForm_AA_Company_Edit1::Edit1Exit()
{
    QString name = Edit1->text();
    QString linkman = Edit3->text();
    QString namecode = Edit2->text();
    payers::NameLeft(name, linkman, namecode);
    Edit1->setText(name);
    Edit3->setText(linkman);
    Edit2->setText(namecode);
}

void TForm_AA_Company_Edit1::Edit2Exit()
{
    QString namecode = Edit2->text();
    payers::NameCodeLeft(Edit1->text(), namecode);
    Edit2->setText(namecode);
}

// The name may change here along with the contact, but the mnemonic code is not written; that
// happens on leaving 名称 or 助记码.
void TForm_AA_Company_Edit1::Edit3Exit()
{
    QString name = Edit1->text();
    QString linkman = Edit3->text();
    payers::ContactLeft(name, linkman);
    Edit1->setText(name);
    Edit3->setText(linkman);
}

// An identity number that yields no birthday leaves the date as it is; one that does replaces a
// date already entered. DateText is set as well because showDate does not touch it, and otherwise
// the new birthday would be seen but not saved.
void TForm_AA_Company_Edit1::Edit7Exit()
{
    const QString birthday = payers::BirthDateFromIdCardField(Edit7->text());
    if (birthday.isEmpty())
        return;
    D_Date4->showDate(QDate::fromString(birthday, QStringLiteral("yyyy-MM-dd")));
    D_Date4->DateText = birthday;
}

// Writes back only a text that differs. setText moves the caret to the end and drops the undo
// history, and SaveRecord runs this while the operator may still be in the field.
void TForm_AA_Company_Edit1::Edit8Exit()
{
    const QString checked = basedata::CheckedNumberText(Edit8->text());
    if (checked != Edit8->text())
        Edit8->setText(checked);
}

void TForm_AA_Company_Edit1::Edit10Exit()
{
    const QString checked = basedata::CheckedNumberText(Edit10->text());
    if (checked != Edit10->text())
        Edit10->setText(checked);
}

// ---- save ------------------------------------------------------------------------

bool TForm_AA_Company_Edit1::FieldsChanged() const
{
    return payers::FieldsChanged(currentFields(), LoadedValues);
}

bool TForm_AA_Company_Edit1::SaveRecord(int mode)
{
    // A number field still being typed in has not had its check: it gets
    // it now, so that no text that is no number reaches a request.
    Edit8Exit();
    Edit10Exit();
    // A date typed into and saved with Alt+S is taken as typed; one that is
    // no whole date is named, never sent.
    if (!widgets::TakeTypedDates(this))
        return false;
    // Gathered only now, because the steps above may have rewritten numbers and dates. This one
    // copy is both checked and sent.
    const CompanyFields fields = currentFields();
    const payers::SaveCheck check = payers::CheckSave(fields, mode);
    if (!check.message.isEmpty()) {
        ui::ShowInfo(check.message, ui::kCaptionHint, this);
        // The focus moves after the message is closed, so the operator lands in the field it was
        // about.
        switch (check.focus) {
        case payers::SaveField::Code:
            focusField(Edit6);
            break;
        case payers::SaveField::Name:
            focusField(Edit1);
            break;
        case payers::SaveField::CycleDays:
            focusField(Edit10);
            break;
        case payers::SaveField::None:
            break;
        }
        return false;
    }
    if (!numbersFit())
        return false;
    // Every mode but 0 changes the existing unit.
    return mode == 0 ? insertRecord(fields) : updateRecord(fields);
}

bool TForm_AA_Company_Edit1::insertRecord(const CompanyFields& fields)
{
    // The unit is stored: its row joins the list as the server returns it.
    if (auto* save = connection::WriteScope::current()) // a new record of the table
        save->setRecord(payers::kCompanyTable.table, QString());
    if (!basedata::InsertRecord(this, payers::kCompanyTable, payers::Insert(fields), OwnerListView,
                                CurCompanyId, CurItem)) {
        // The form keeps its input after a failed insert, so the operator can correct it, starting
        // at 编号, and save again.
        focusField(Edit6);
        return false;
    }
    // The form goes blank for the next new unit, and CurItem, which the insert was given, is set
    // back to the list's selected row.
    LoadRecord(0);
    return true;
}

bool TForm_AA_Company_Edit1::updateRecord(const CompanyFields& fields)
{
    // The number is read again from the row the form was loaded from, so the update goes to that
    // row's unit.
    if (CurItem && OwnerListView)
        CurCompanyId = OwnerListView->hiddenValue(CurItem, QStringLiteral("companyid")).toInt();
    const QString setText = payers::UpdateSetText(fields, LoadedValues);
    // No column differs from what was loaded. That counts as saved, without a request, so the
    // caller can go on.
    if (setText.isEmpty())
        return true;
    if (auto* save = connection::WriteScope::current()) // settled later, it re-reads this row alone
        save->setRecord(payers::kCompanyTable.table, QString::number(CurCompanyId));
    const basedata::UpdateResult result = basedata::UpdateEditorRecord(
        this, payers::kCompanyTable, CurCompanyId, setText,
        payers::UpdateDuplicateCheck(fields, LoadedValues), payers::UpdateReadText(fields, LoadedValues));
    // Only a refusal moves the focus to 编号, and only Saved returns true; with any other result the
    // form keeps its input as unsaved.
    if (result == basedata::UpdateResult::Refused)
        focusField(Edit6);
    return result == basedata::UpdateResult::Saved;
}
