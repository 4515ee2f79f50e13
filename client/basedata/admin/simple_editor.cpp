/*
 * Builds an editor for one small table from a description of its fields, and inserts or updates
 * records through it. Showing the window sets the save buttons by the user's rights and loads the
 * selected list row, or blank fields for a new record. The loaded values stay beside the fields as
 * the baseline that decides what has changed and what an update sends as the values read. After a
 * save the list row is written from the fields first, and then the editor is loaded again. When
 * the server reports that the record changed meanwhile, fields, baseline and row are taken from
 * the server instead.
 */
#include "client/basedata/admin/simple_editor.h"

#include "client/basedata/admin/admin_list.h"
#include "client/basedata/common/record_fields.h"
#include "client/basedata/common/record_save.h"
#include "client/common/rights.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/write_action.h"
#include "client/widgets/paged_list.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/messages.h"
#include "shared/pinyin.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace admin {

namespace {

const QString kTick = QStringLiteral("√");

} // namespace

// The fields come wholly from the options. At least one is needed: its edit becomes m_name, which
// focusing and saving use without a null test.
TSimpleRecordEditor::TSimpleRecordEditor(const SimpleEditorOptions& options, QWidget* owner)
    : widgets::TRecordEditor(owner), m_options(options)
{
    setObjectName(options.objectName);
    setWindowTitle(options.caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setFrameShadow(QFrame::Raised);
    auto* fields = new QVBoxLayout(Panel1);
    QVector<QWidget*> order;
    for (const SimpleEditorField& f : options.fields) {
        auto* label = new QLabel(f.caption, Panel1);
        auto* edit = new QLineEdit(Panel1);
        edit->setObjectName(f.column);
        edit->setMaxLength(f.maxLength);
        edit->setFixedWidth(210);
        fields->addWidget(label);
        fields->addWidget(edit);
        fields->addSpacing(6);
        // The map is sorted by column name, so loops over m_edits do not follow the screen order.
        // The requests therefore take their column order from requestOrder.
        m_edits.insert(f.column, edit);
        m_labels.insert(f.column, label);
        order << edit;
        if (!m_name)
            m_name = edit;
        edit->installEventFilter(this);
    }
    if (options.defaultFlag) {
        CheckBox1 = new QCheckBox(QStringLiteral("默认标志"), Panel1);
        CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
        fields->addWidget(CheckBox1);
    }
    fields->addStretch(1);

    auto* buttons = new QVBoxLayout;
    for (QWidget* b :
         std::initializer_list<QWidget*>{SpeedButton1, SpeedButton2, BitBtn1, BitBtn2, BitBtn3}) {
        b->setFixedWidth(85);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(Panel1, 1);
    layout->addLayout(buttons);
    // Enter walks the edits (not the check box), then to the first usable save button.
    setEnterOrder(order);
}

// A spontaneous show event comes from the window system, for instance when a minimized window is
// restored. Loading then would overwrite what the operator has typed.
void TSimpleRecordEditor::showEvent(QShowEvent* event)
{
    widgets::TRecordEditor::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// EditMode 0 opens blank fields, and any other value loads the selected row as mode 1.
void TSimpleRecordEditor::FormShow()
{
    BitBtn1->setEnabled(HasRight(m_options.addRight));
    BitBtn2->setEnabled(HasRight(m_options.changeRight));
    LoadRecord(EditMode != 0 ? 1 : 0);
    CancelRequested = 0;
}

QString TSimpleRecordEditor::text(const QString& column) const
{
    const QLineEdit* e = m_edits.value(column);
    return e ? e->text() : QString();
}

bool TSimpleRecordEditor::flag() const
{
    return CheckBox1 && CheckBox1->isChecked();
}

// Finds a column's value in a list row: a displayed column by its position in the list's
// configuration, any other among the row's hidden values. It uses OwnerListView unchecked;
// LoadRecord calls it only with a row that came from that list.
QString TSimpleRecordEditor::listText(const QTreeWidgetItem* item, const QString& column) const
{
    const QVector<TListColumnCfg>& columns = OwnerListView->columnCfgs();
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].colname == column)
            return item->text(i);
    return widgets::TPagedListView::hiddenValue(item, column);
}

void TSimpleRecordEditor::focusName()
{
    focusField(m_name);
}

// Mode 0 clears the fields and the baseline. Mode 1 fills both from the selected row, while mode 2
// renews only the baseline and leaves the fields as they stand after a save. kChangedSinceLoad
// reads the record from the server. In a mode other than 0 without a selected row only the focus
// moves.
void TSimpleRecordEditor::LoadRecord(int mode)
{
    CurItem = OwnerListView ? OwnerListView->selectedRow() : nullptr;
    if (mode == 0 || !CurItem) {
        if (mode == 0) {
            for (QLineEdit* e : m_edits)
                e->clear();
            if (CheckBox1)
                CheckBox1->setChecked(false);
            m_loaded.clear();
            m_loadedFlag = false;
        }
        focusName();
        return;
    }
    if (mode == kChangedSinceLoad) {
        showStored();
        focusName();
        return;
    }
    // The row holds the flag as a number, and a ticked one is written as "-1"; hence the test for
    // anything but 0.
    const bool storedFlag =
        widgets::TPagedListView::hiddenValue(CurItem, QStringLiteral("defaultflag")).toInt() != 0;
    if (mode == 1) {
        for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it)
            it.value()->setText(listText(CurItem, it.key()));
        if (CheckBox1)
            CheckBox1->setChecked(storedFlag);
    }
    RecordId = widgets::TPagedListView::hiddenValue(CurItem, m_options.keyField).toInt();
    m_loaded.clear();
    // The baseline comes from the row in mode 2 as well, so SaveRecord must rewrite the row before
    // it loads again. In the other order the old values would count as loaded and the saved fields
    // as changed.
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it)
        m_loaded.insert(it.key(), listText(CurItem, it.key()));
    m_loadedFlag = storedFlag;
    focusName();
}

// Compares text exactly, so an added blank is a change. The flag counts only if the editor has the
// check box.
bool TSimpleRecordEditor::FieldsChanged() const
{
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it)
        if (it.value()->text() != m_loaded.value(it.key()))
            return true;
    return CheckBox1 && flag() != m_loadedFlag;
}

// Fills an empty code only, so one typed by hand or loaded with the record is kept. Does nothing
// for a table without a "namecode" field.
void TSimpleRecordEditor::fillNameCode()
{
    QLineEdit* code = m_edits.value(QStringLiteral("namecode"));
    if (code && code->text().isEmpty() && !m_name->text().isEmpty())
        code->setText(common::GetPinyinInitials(m_name->text()));
}

void TSimpleRecordEditor::fieldLeft(QWidget* field)
{
    if (field == m_name || field == m_edits.value(QStringLiteral("namecode")))
        fillNameCode();
}

// Builds the texts in the order of the list's columns, as WriteListRow needs them. A displayed
// column that has no edit here becomes empty text.
QStringList TSimpleRecordEditor::rowTexts() const
{
    QStringList texts;
    if (!OwnerListView)
        return texts;
    for (const TListColumnCfg& c : OwnerListView->columnCfgs())
        texts << (c.colname == QLatin1String("defaultflag") ? (flag() ? kTick : QString()) : text(c.colname));
    return texts;
}

// The key is taken from RecordId, which must be that of the saved record before this is called.
QList<QPair<QString, QString>> TSimpleRecordEditor::rowHidden() const
{
    QList<QPair<QString, QString>> hidden{{m_options.keyField, QString::number(RecordId)}};
    if (CheckBox1)
        hidden.append({QStringLiteral("defaultflag"), flag() ? QStringLiteral("-1") : QStringLiteral("0")});
    return hidden;
}

// Mode 0 inserts; any other mode updates the row held in CurItem. The result is true when the
// record is stored or nothing had changed, and false after a refusal or failure.
bool TSimpleRecordEditor::SaveRecord(int mode)
{
    const QString name = m_name->text();
    // Trimming decides only whether the name counts as empty. The duplicate check and the request
    // get the name as typed.
    if ((m_options.trimName ? basedata::TrimmedCode(name) : name).isEmpty()) {
        ui::ShowInfo(m_options.nameEmptyText, ui::kCaptionHint, this);
        focusName();
        return false;
    }
    const QString flagValue = flag() ? QStringLiteral("-1") : QStringLiteral("0");
    const QString nameCheck = QStringLiteral("name=") + basedata::SqlText(name);
    if (mode == 0) {
        basedata::FieldValues values;
        for (const QString& column : m_options.requestOrder) {
            if (column == QLatin1String("defaultflag"))
                values.addRaw(column, flagValue);
            else
                values.addText(column, text(column));
        }
        // The record id is empty because the key does not exist until the server has answered.
        if (auto* save = connection::WriteScope::current()) // a new record of the table
            save->setRecord(m_options.table, QString());
        connection::InsertReply reply;
        if (!basedata::SendInsert(this, &TServerMethods1Client::AA_Insert1,
                                  basedata::InsertRequest(m_options.table, values.fieldList(), values.valueList(),
                                                          nameCheck, m_options.duplicateCaption, m_options.keyField),
                                  &reply)) {
            focusName();
            return false;
        }
        // Stored, also without a key it can read: its row then comes with
        // the next load of the list, and the editor goes on adding.
        RecordId = reply.keyKnown() ? int(reply.key) : 0;
        // Without a key no row is added, since a later change finds its record by the key hidden
        // in the row.
        if (RecordId > 0)
            WriteListRow(OwnerListView, nullptr, rowTexts(), rowHidden());
        LoadRecord(0);
        return true;
    }

    if (!CurItem)
        return false;
    // Taken again from the row, so that the update goes to the record of CurItem whatever RecordId
    // held before.
    RecordId = widgets::TPagedListView::hiddenValue(CurItem, m_options.keyField).toInt();
    // Nothing differs from the baseline, so no request is sent and the save counts as done.
    if (!FieldsChanged())
        return true;
    basedata::FieldValues set;
    for (const QString& column : m_options.requestOrder) {
        if (column == QLatin1String("defaultflag")) {
            // Sends the new value together with the one read. Ticking a flag that was loaded
            // unticked passes "-1" as new and "0" as old.
            if (flag() != m_loadedFlag)
                set.addChanged(column, flagValue, m_loadedFlag ? QStringLiteral("-1") : QStringLiteral("0"));
        } else {
            set.addChangedText(column, text(column), m_loaded.value(column));
        }
    }
    if (auto* save = connection::WriteScope::current()) // settled later, it re-reads this row alone
        save->setRecord(m_options.table, QString::number(RecordId));
    // Only a changed name is checked for duplicates. Otherwise the condition asks for a negative
    // key and leaves the name out of it.
    const QString duplicate = name != m_loaded.value(QStringLiteral("name"))
                                  ? nameCheck
                                  : m_options.keyField + QStringLiteral("<0");
    switch (basedata::UpdateRecord(this, storedTable(), RecordId, set.setText(), duplicate, set.readText())) {
    case basedata::UpdateResult::Saved:
        WriteListRow(OwnerListView, CurItem, rowTexts(), rowHidden());
        LoadRecord(2);
        return true;
    // The typed values give way to those on the server, and false tells the caller that nothing
    // was stored.
    case basedata::UpdateResult::ChangedSince:
        LoadRecord(kChangedSinceLoad);
        return false;
    case basedata::UpdateResult::Refused:
        break;
    }
    focusName();
    return false;
}

basedata::CatalogueTable TSimpleRecordEditor::storedTable() const
{
    return {m_options.table, m_options.keyField, m_options.table,
            m_options.keyField + QStringLiteral(" asc")};
}

// Follows an update refused because the record had changed. It relies on the RecordId that
// SaveRecord has just set, and handles a failed read and a record that is gone in the same way.
void TSimpleRecordEditor::showStored()
{
    // The list row is the reading that went stale: the record comes from
    // the server, and its row is written again from it.
    bool read = false;
    if (basedata::ReadRecord(storedTable(), RecordId)) {
        dataset::DataSet& record = *ReplyDataSet;
        read = !record.IsEmpty();
        if (read) {
            for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it)
                it.value()->setText(basedata::RecordText(record, it.key()));
            if (CheckBox1)
                CheckBox1->setChecked(record.FieldByName(QStringLiteral("defaultflag")).AsBoolean());
        }
        // ReplyDataSet is shared by the requests, so it is closed once the values are in the
        // fields, also when it held no record.
        record.Close();
    }
    if (!read) {
        // Nothing could be read, so the fields are emptied rather than left with values the server
        // has refused.
        for (QLineEdit* e : m_edits)
            e->clear();
        if (CheckBox1)
            CheckBox1->setChecked(false);
    }
    // The baseline is taken from the fields just filled, so FieldsChanged() is false afterwards.
    // The row follows last because rowTexts() and rowHidden() read the fields; after a failed read
    // it keeps its old texts.
    m_loaded.clear();
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it)
        m_loaded.insert(it.key(), it.value()->text());
    m_loadedFlag = flag();
    if (read)
        WriteListRow(OwnerListView, CurItem, rowTexts(), rowHidden());
    setRecordRead(read);
}

} // namespace admin
