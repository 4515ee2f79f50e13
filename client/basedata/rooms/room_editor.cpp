/*
 * Shows one room in a grid of edits built from the Fields() table, and inserts or updates it. The
 * edits are found by column name, and m_loaded keeps the values as last loaded or saved; leaving
 * the dialog and saving both compare the fields with it. The caller sets the edit mode and the
 * owning list before the first show, because FormShow then fills the captions and calls
 * LoadRecord. SaveRecord checks the fields, writes them and, after an insert, goes back to a blank
 * form. Any change to how fields are filled must keep m_loaded in step.
 */
#include "client/basedata/rooms/room_editor.h"

#include "client/basedata/common/record_fields.h"
#include "client/basedata/common/record_requests.h"
#include "client/basedata/common/record_save.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/write_action.h"
#include "client/widgets/name_lists.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/window_frame.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/messages.h"
#include "shared/pinyin.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {

using F = TForm_AA_Adr_Edit1::FieldDef;

// d_rate is not in the list because only its edit turns green, not its label; the constructor
// handles that column itself.
bool isGreen(const QString& column)
{
    static const QStringList green = QStringLiteral("d_curqty2,d_price2,d_rate2,s_curqty2,s_price2,r_curqty2,"
                                                    "r_price2,rq_curqty2,rq_price2")
                                         .split(QLatin1Char(','));
    return green.contains(column);
}

} // namespace

// The one table behind layout, captions, loading, clearing and number checks. A column named here
// must exist in the record that LoadRecord reads, and the caption key is also what FormShow looks
// up in the list's layout. The kind decides a blank field's value: empty for Text, 0 for Number, 1
// for Rate. The order of the entries is the Enter order.
const QVector<TForm_AA_Adr_Edit1::FieldDef>& TForm_AA_Adr_Edit1::Fields()
{
    static const QVector<FieldDef> fields{
        {"Edit1", "Label4", "房间编号", "tablecode", 1, 1, F::Text, 50},
        {"Edit5", "Label3", "房间地址", "name", 1, 2, F::Text, 200},
        {"Edit2", "Label5", "助记码", "namecode", 1, 3, F::Text, 200},
        {"Edit26", "Label26", "房间面积", "acreage", 2, 1, F::Number, 50},
        {"Edit10", "Label8", "房租费", "fz_amt", 2, 2, F::Number, 50},
        {"Edit4", "Label1", "管理费", "gl_amt", 2, 3, F::Number, 100},
        {"Edit11", "Label6", "卫生费", "ws_amt", 3, 1, F::Number, 50},
        {"Edit3", "Label2", "网络费", "wl_amt", 3, 2, F::Number, 50},
        {"Edit7", "Label9", "电视费", "ds_amt", 3, 3, F::Number, 50},
        {"Edit8", "Label10", "暖气费", "nq_amt", 4, 1, F::Number, 50},
        {"Edit18", "Label18", "停车包月费", "tc_amt", 4, 2, F::Number, 50},
        {"Edit19", "Label19", "厨房租赁费", "cf_amt", 4, 3, F::Number, 50},
        {"Edit9", "Label11", "其它费用", "qt_amt", 5, 1, F::Number, 50},
        {"Edit12", "Label12", "电费计数1", "d_curqty", 5, 2, F::Number, 100},
        {"Edit13", "Label13", "电费单价1", "d_price", 5, 3, F::Number, 100},
        {"Edit42", "Label42", "电费倍率1", "d_rate", 6, 1, F::Rate, 100},
        {"Edit20", "Label20", "电费计数2", "d_curqty2", 6, 2, F::Number, 100},
        {"Edit21", "Label21", "电费单价2", "d_price2", 6, 3, F::Number, 100},
        {"Edit41", "Label41", "电费倍率2", "d_rate2", 7, 1, F::Rate, 100},
        {"Edit14", "Label14", "水费计数1", "s_curqty", 7, 2, F::Number, 100},
        {"Edit15", "Label15", "水费单价1", "s_price", 7, 3, F::Number, 100},
        {"Edit22", "Label22", "水费计数2", "s_curqty2", 8, 1, F::Number, 100},
        {"Edit23", "Label23", "水费单价2", "s_price2", 8, 2, F::Number, 100},
        {"Edit37", "Label37", "热水计数1", "r_curqty", 8, 3, F::Number, 100},
        {"Edit40", "Label40", "热水单价1", "r_price", 9, 1, F::Number, 100},
        {"Edit39", "Label39", "热水计数2", "r_curqty2", 9, 2, F::Number, 100},
        {"Edit38", "Label38", "热水单价2", "r_price2", 9, 3, F::Number, 100},
        {"Edit16", "Label16", "燃气计数1", "rq_curqty", 10, 1, F::Number, 100},
        {"Edit17", "Label17", "燃气单价1", "rq_price", 10, 2, F::Number, 100},
        {"Edit24", "Label24", "燃气计数2", "rq_curqty2", 10, 3, F::Number, 100},
        {"Edit25", "Label25", "燃气单价2", "rq_price2", 11, 1, F::Number, 100},
        {"Edit32", "Label32", "公摊电固定值", "gtdf_qty", 11, 2, F::Number, 100},
        {"Edit28", "Label28", "公摊电价", "gtdf_price", 11, 3, F::Number, 100},
        {"Edit33", "Label33", "公摊水固定值", "gtsf_qty", 12, 1, F::Number, 100},
        {"Edit29", "Label29", "公摊水价", "gtsf_price", 12, 2, F::Number, 100},
        {"Edit36", "Label36", "电梯固定值", "gtdtf_qty", 12, 3, F::Number, 100},
        {"Edit27", "Label27", "公摊电梯价", "gtdtf_price", 13, 1, F::Number, 100},
        {"Edit34", "Label34", "污水固定值", "wsclf_qty", 13, 2, F::Number, 100},
        {"Edit30", "Label30", "污水处理价", "wsclf_price", 13, 3, F::Number, 100},
        {"Edit35", "Label35", "垃圾固定值", "ljqlf_qty", 14, 1, F::Number, 100},
        {"Edit31", "Label31", "垃圾清运价", "ljqlf_price", 14, 2, F::Number, 100},
        {"Edit43", "Label43", "wifi信息", "wifi", 14, 3, F::Text, 100},
        {"Edit6", "Label7", "备注", "remark", 15, 1, F::Text, 100},
    };
    return fields;
}

TForm_AA_Adr_Edit1::TForm_AA_Adr_Edit1(QWidget* owner) : widgets::TRecordEditor(owner)
{
    setObjectName(QStringLiteral("Form_AA_Adr_Edit1"));
    setWindowTitle(QStringLiteral("房间资料"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                   Qt::WindowSystemMenuHint);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel2"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* grid = new QGridLayout(panel);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(8);
    // Each field takes two grid cells, label then edit, and the table counts from 1. Edit26 at row
    // 2, column 1 lands in grid row 1, cells 0 and 1; Edit4 at row 2, column 3 in cells 4 and 5.
    for (const FieldDef& f : Fields()) {
        const QString column = QString::fromLatin1(f.column);
        auto* label = new QLabel(QString::fromUtf8(f.key) + QStringLiteral("："), panel);
        label->setObjectName(QString::fromLatin1(f.label));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* e = new QLineEdit(panel);
        e->setObjectName(QString::fromLatin1(f.edit));
        e->setMaxLength(f.maxLength);
        e->setFixedWidth(115);
        if (isGreen(column) || column == QLatin1String("d_rate")) {
            e->setStyleSheet(QStringLiteral("color: green;"));
            if (column != QLatin1String("d_rate"))
                label->setStyleSheet(QStringLiteral("color: green;"));
        }
        e->installEventFilter(this);
        grid->addWidget(label, f.row - 1, (f.col - 1) * 2);
        grid->addWidget(e, f.row - 1, (f.col - 1) * 2 + 1);
        m_edits.insert(column, e);
        m_labels.insert(column, label);
        m_order << e;
    }
    setEnterOrder(QVector<QWidget*>(m_order.cbegin(), m_order.cend()));
    QVector<widgets::NumberBox> numbers;
    for (const FieldDef& f : Fields())
        if (f.kind != FieldDef::Text)
            numbers.append({m_edits.value(QString::fromLatin1(f.column)),
                            m_labels.value(QString::fromLatin1(f.column))});
    setNumberBoxes(numbers);
    m_edits.value(QStringLiteral("tablecode"))->setToolTip(QStringLiteral("编号为空，系统默认编号"));
    CheckBox1 = new QCheckBox(QStringLiteral("已出租"), panel);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Counted from 0 here: the last row, in the edit cell of the second column, next to 备注, which
    // takes cells 0 and 1.
    grid->addWidget(CheckBox1, 14, 3);

    for (auto* b : std::initializer_list<QWidget*>{SpeedButton1, SpeedButton2, BitBtn1, BitBtn2, BitBtn3})
        b->setFixedWidth(85);

    auto* side = new QVBoxLayout();
    side->addStretch(1);
    side->addWidget(SpeedButton1);
    side->addWidget(SpeedButton2);
    side->addWidget(BitBtn1);
    side->addWidget(BitBtn2);
    side->addWidget(BitBtn3);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(panel, 1);
    layout->addLayout(side);
    // Loading waits for the first show because FormShow reads EditMode and LoadRecord reads
    // OwnerListView, which are not yet set for this room while the constructor runs.
    widgets::OnFirstShow(this, [this] { FormShow(); });
}

// Takes an object name such as "Edit1", where edit() takes a column such as "tablecode". An
// unknown name gives null.
QLineEdit* TForm_AA_Adr_Edit1::editByName(const QString& name) const
{
    return findChild<QLineEdit*>(name);
}

QLabel* TForm_AA_Adr_Edit1::labelByName(const QString& name) const
{
    return findChild<QLabel*>(name);
}

// Sets the button rights, then the captions, then loads the record. The rights are the same two
// codes that the room list checks before it opens the dialog for adding and for editing.
void TForm_AA_Adr_Edit1::FormShow()
{
    BitBtn1->setEnabled(HasRight(QStringLiteral("0100203")));
    BitBtn2->setEnabled(HasRight(QStringLiteral("0100204")));

    // Captions from the room list's layout; only its first 43 rows count.
    QVector<ColumnLayoutRow> rows;
    // Unread, the factory captions stand in, and the operator is told so once.
    if (ReadColumnLayoutRows(QStringLiteral("房间目录查询主表"), &rows))
        widgets::ReadSucceeded(this);
    else
        widgets::TellReadFailureOnce(this, widgets::kLayoutUnreadText);
    if (rows.size() > 43)
        rows.resize(43);
    for (const FieldDef& f : Fields())
        m_labels.value(QString::fromLatin1(f.column))
            ->setText(LayoutCaption(rows, QString::fromUtf8(f.key)) + QStringLiteral("："));

    // Any edit mode other than 0 starts as a plain load of the selected row; the other load modes
    // belong to the time after a save.
    LoadRecord(EditMode != 0 ? 1 : 0);
    CancelRequested = 0;
}

// m_loaded is replaced together with the edits. Otherwise FieldsChanged would compare the blank
// form with the room shown before and report a change nobody made.
void TForm_AA_Adr_Edit1::clearFields()
{
    for (const FieldDef& f : Fields()) {
        QString text;
        if (f.kind == FieldDef::Number)
            text = QStringLiteral("0");
        else if (f.kind == FieldDef::Rate)
            text = QStringLiteral("1");
        m_edits.value(QString::fromLatin1(f.column))->setText(text);
    }
    CheckBox1->setChecked(false);
    m_loaded = rooms::NewRoomLoaded();
}

// Mode 0 gives a blank form and mode 1 reads the selected row. Mode 2 reads it again after a save,
// and kChangedSinceLoad reads it again but, like mode 1, blanks the form if that fails. Without a
// selected row, a mode other than 0 leaves the fields as they are.
void TForm_AA_Adr_Edit1::LoadRecord(int mode)
{
    // Taken from the list each time, so that after the selection moves the dialog follows the new
    // row.
    CurItem = OwnerListView ? OwnerListView->selectedRow() : nullptr;
    if (mode == 0) {
        clearFields();
        setRecordRead(true);
    } else if (CurItem) {
        RecordId = widgets::TPagedListView::hiddenValue(CurItem, QStringLiteral("adrid")).toInt();
        bool read = false;
        if (basedata::ReadRecord(rooms::kRoomTable, RecordId)) {
            dataset::DataSet& ds = *ReplyDataSet;
            // A read can succeed and still bring no row, for instance when the room has been
            // deleted meanwhile. That counts as unread.
            read = !ds.IsEmpty();
            // After a save too: the fields show the room as stored, with
            // what other operators changed meanwhile, so that nothing stale
            // is left on screen for the next save to send.
            if (read) {
                for (const FieldDef& f : Fields()) {
                    const QString column = QString::fromLatin1(f.column);
                    m_edits.value(column)->setText(ds.FieldByName(column).AsString());
                }
                CheckBox1->setChecked(ds.FieldByName(QStringLiteral("useflag")).AsBoolean());
            }
            // The snapshot and the list row are both taken from the reply, so they must come
            // before Close().
            if (read)
                m_loaded = rooms::RoomLoadedFromRecord(ds);
            // A plain load leaves the list row alone; a read in one of the other modes copies the
            // stored values into it, so that list and dialog agree.
            if (read && mode != 1 && OwnerListView)
                OwnerListView->fillRow(CurItem, ds);
            ds.Close();
        }
        if (mode == 1 || mode == kChangedSinceLoad) {
            // Never the values of another room: the fields go blank.
            if (!read)
                clearFields();
            setRecordRead(read);
        } else if (mode == 2 && !read) {
            // A save that the server took but whose read failed: what was
            // saved is what the fields show, and leaving them must not
            // offer to send it again.
            m_loaded = rooms::RoomLoadedFromFields(currentFields());
            m_edits.value(QStringLiteral("tablecode"))
                ->setText(m_loaded.texts.value(QStringLiteral("tablecode")));
        }
    }
    focusAtEnd(m_edits.value(QStringLiteral("tablecode")));
}

// Collects the raw text of every edit under its column name, without converting numbers. Both the
// comparison and the SQL builders work on this copy.
rooms::RoomFields TForm_AA_Adr_Edit1::currentFields() const
{
    rooms::RoomFields fields;
    for (auto it = m_edits.constBegin(); it != m_edits.constEnd(); ++it)
        fields.texts.insert(it.key(), it.value()->text());
    fields.rented = CheckBox1->isChecked();
    return fields;
}

// The reference is m_loaded, not the database: a change another operator made since the load does
// not count here.
bool TForm_AA_Adr_Edit1::FieldsChanged() const
{
    return rooms::RoomChanged(currentFields(), m_loaded, false);
}

// Mode 0 inserts a room, any other mode updates the row in CurItem. True means that nothing is
// left to save, which includes the case where nothing had changed; false means the fields still
// hold unsaved input.
bool TForm_AA_Adr_Edit1::SaveRecord(int mode)
{
    // Alt+S or Alt+A leaves the focus where it is, so the field being typed
    // in has not had its check yet: every number field gets it now, so that
    // no negative amount and no meter rate of 0 or less is stored for
    // receipt entry to multiply by.
    for (const FieldDef& f : Fields())
        if (f.kind != FieldDef::Text)
            ResetNegativeEdit(m_edits.value(QString::fromLatin1(f.column)), f.kind == FieldDef::Rate);
    // Taken after the number check above, so the validation and the SQL see the corrected texts
    // and not what was typed.
    const rooms::RoomFields fields = currentFields();
    const QString codeColumn = QStringLiteral("tablecode");
    // Always returns false, so a check can show its message, move the focus to the field at fault
    // and leave SaveRecord in one statement.
    auto refuse = [&](const QString& message, const QString& focusColumn) {
        ui::ShowInfo(message, ui::kCaptionHint, this);
        m_edits.value(focusColumn)->setFocus();
        return false;
    };
    const rooms::RoomSaveCheck check = rooms::CheckRoomSave(fields, mode);
    if (!check.message.isEmpty())
        return refuse(check.message, check.focusColumn);
    if (!numbersFit())
        return false;

    if (mode == 0) {
        if (auto* save = connection::WriteScope::current()) // a new record of the table
            save->setRecord(rooms::kRoomTable.table, QString());
        if (!basedata::InsertRecord(this, rooms::kRoomTable, rooms::RoomInsert(fields), OwnerListView,
                                    RecordId, CurItem)) {
            m_edits.value(codeColumn)->setFocus();
            return false;
        }
        // Ready for the next room. This also resets m_loaded, so the values just inserted are not
        // offered for saving again.
        LoadRecord(0);
        return true;
    }

    // No row to update counts as done, not as a failure.
    if (!CurItem)
        return true;
    RecordId = widgets::TPagedListView::hiddenValue(CurItem, QStringLiteral("adrid")).toInt();
    // With no difference no update is sent, so the server is not asked to write the same values
    // again.
    if (!rooms::RoomChanged(fields, m_loaded, true))
        return true;
    if (auto* save = connection::WriteScope::current()) // settled later, it re-reads this row alone
        save->setRecord(rooms::kRoomTable.table, QString::number(RecordId));
    // The set text, the duplicate check and the read text are all built from the same fields and
    // the same m_loaded. They must not be changed between these calls, or the three would describe
    // different edits.
    const basedata::UpdateResult result = basedata::UpdateEditorRecord(
        this, rooms::kRoomTable, RecordId, rooms::RoomUpdateSetText(fields, m_loaded),
        rooms::RoomUpdateDuplicateCheck(fields, m_loaded), rooms::RoomUpdateReadText(fields, m_loaded));
    // Only a refusal moves the focus to the room code. Every result other than Saved is reported
    // as false, so the input stays in the dialog.
    if (result == basedata::UpdateResult::Refused)
        m_edits.value(codeColumn)->setFocus();
    return result == basedata::UpdateResult::Saved;
}

// Replaces the text with what CheckedNumberText makes of it; rate selects the stricter rule, where
// 0 is not accepted either. A null edit is ignored.
void TForm_AA_Adr_Edit1::ResetNegativeEdit(QLineEdit* edit, bool rate)
{
    if (!edit)
        return;
    const QString checked = basedata::CheckedNumberText(edit->text(), rate);
    // Setting the text moves the cursor to the end and clears the undo history, so a value that
    // already passes is left untouched.
    if (checked != edit->text())
        edit->setText(checked);
}

// Runs when the focus leaves a field. A name fills an empty 助记码 with its pinyin initials, and
// number fields get the same correction as before a save. Widgets that are not one of the table's
// edits are ignored.
void TForm_AA_Adr_Edit1::fieldLeft(QWidget* field)
{
    auto* e = qobject_cast<QLineEdit*>(field);
    if (!e || !m_order.contains(e))
        return;
    const QString column = m_edits.key(e);
    QLineEdit* nameEdit = m_edits.value(QStringLiteral("name"));
    QLineEdit* codeEdit = m_edits.value(QStringLiteral("namecode"));
    if (column == QLatin1String("name")) {
        // Only an empty 助记码 is filled, so one typed by hand survives a later change of the name.
        if (codeEdit->text().isEmpty())
            codeEdit->setText(common::GetPinyinInitials(nameEdit->text()));
    } else if (column == QLatin1String("namecode")) {
        // Clearing the 助记码 while the room has a name brings the initials back as soon as the field
        // is left.
        if (codeEdit->text().isEmpty() && !nameEdit->text().isEmpty())
            codeEdit->setText(common::GetPinyinInitials(nameEdit->text()));
    } else if (rooms::RoomNumberColumns().contains(column)) {
        // The column decides the rule: a rate must be above 0, other numbers may be 0.
        ResetNegativeEdit(e, rooms::IsRateColumn(column));
    }
}
