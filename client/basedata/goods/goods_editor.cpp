/*
 * Builds the form of one service item, fills it from the server and sends back what the operator
 * changed. Showing the dialog runs FormShow, which prepares the lists and ends in LoadRecord;
 * SaveRecord checks the boxes and hands over to insertRecord or updateRecord. The boxes and
 * CategoryId hold the values wanted now, Loaded those last read, and the difference between the
 * two decides both FieldsChanged and the text of an update. Code that fills the boxes therefore
 * has to bring Loaded and CategoryId along.
 */
#include "client/basedata/goods/goods_editor.h"

#include "client/basedata/common/record_requests.h"
#include "client/basedata/common/record_save.h"
#include "client/basedata/goods/category_tree.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/write_action.h"
#include "client/widgets/click_away.h"
#include "client/widgets/drop_down_box.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/line_edits.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

using goods::GoodsFields;

TForm_AA_Goods_Edit1::TForm_AA_Goods_Edit1(QWidget* owner) : widgets::TRecordEditor(owner)
{
    setObjectName(QStringLiteral("Form_AA_Goods_Edit1"));
    setWindowTitle(QStringLiteral("项目资料"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Has to run before the click watcher is made: its callback uses the picker and BoxType, which
    // are null until the form is built.
    buildForm();
    // The mouse rule of the picker watches every click of the application
    // while the editor exists.
    m_clickAway = std::make_unique<widgets::ClickAwayWatcher>(
        [this](QObject* watched) { closePickerOnClick(watched); });
}

TForm_AA_Goods_Edit1::~TForm_AA_Goods_Edit1() = default;

// The boxes are created from top to bottom, because Qt's default tab order follows creation. A new
// box needs its place here, in the rows table and in m_enterOrder.
void TForm_AA_Goods_Edit1::buildForm()
{
    auto* panel = new QFrame(this);
    m_panel = panel;
    panel->setObjectName(QStringLiteral("Panel2"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);

    Edit1 = widgets::MakeEdit(panel, "Edit1", 50);
    Edit1->setToolTip(QStringLiteral("编号为空，系统默认编号"));
    Edit5 = widgets::MakeEdit(panel, "Edit5", 100);
    Edit2 = widgets::MakeEdit(panel, "Edit2", 100);
    auto* box = new widgets::DropDownBox(panel);
    box->dropDown = [this] { BoxTypeDropDown(); };
    BoxType = box;
    BoxType->setObjectName(QStringLiteral("BoxType"));
    BoxType->setEditable(true);
    // Without NoInsert, Enter would add the typed text to the box's list; without the null
    // completer, Qt would complete typing to a list entry.
    BoxType->setInsertPolicy(QComboBox::NoInsert);
    BoxType->setCompleter(nullptr);
    Edit4 = widgets::MakeEdit(panel, "Edit4", 100);
    ComboBox1 = new QComboBox(panel);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setCompleter(nullptr);
    // lineEdit() is null until the box is editable, so setEditable has to come first.
    ComboBox1->lineEdit()->setMaxLength(50);
    Edit3 = widgets::MakeEdit(panel, "Edit3", 50);
    Edit3->setText(QStringLiteral("0"));
    Edit6 = widgets::MakeEdit(panel, "Edit6", 50);
    Edit6->setToolTip(QStringLiteral("多个条码请用空格分开"));
    Edit11 = widgets::MakeEdit(panel, "Edit11", 50);

    // The order of the rows is the order on screen and also numbers the captions, from Label1 for
    // 编号 to Label9 for 备注.
    const struct
    {
        const char* caption;
        QWidget* field;
    } rows[] = {{"编号：", Edit1},   {"名称：", Edit5},     {"助记码：", Edit2},
                {"类别：", BoxType}, {"规格型号：", Edit4}, {"单位：", ComboBox1},
                {"单价：", Edit3},   {"条码：", Edit6},     {"备注：", Edit11}};
    auto* fields = new QVBoxLayout(panel);
    fields->setSpacing(2);
    int n = 1;
    for (const auto& row : rows) {
        auto* label = new QLabel(QString::fromUtf8(row.caption), panel);
        label->setObjectName(QStringLiteral("Label%1").arg(n++));
        fields->addWidget(label);
        fields->addWidget(row.field);
        row.field->setFixedWidth(210);
        fields->addSpacing(8);
        if (row.field == Edit3)
            setNumberBoxes({{Edit3, label}});
    }
    fields->addStretch(1);

    // The picker lies over the boxes below 类别 while it is open.
    Form_AA_Tree_Select11 = new TForm_AA_Tree_Select1(panel);
    Form_AA_Tree_Select11->setObjectName(QStringLiteral("Form_AA_Tree_Select11"));
    // The picker is in no layout, so it can cover other boxes; placePicker positions it by hand.
    // It is one pixel wider than the 210 of the boxes.
    Form_AA_Tree_Select11->resize(211, 120);
    Form_AA_Tree_Select11->TreeView1->setStyleSheet(QString());
    connect(Form_AA_Tree_Select11->TreeView1, &QTreeWidget::itemDoubleClicked, this,
            &TForm_AA_Goods_Edit1::TakeSelectedCategory);

    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    for (QWidget* b :
         std::initializer_list<QWidget*>{SpeedButton1, SpeedButton2, BitBtn1, BitBtn2, BitBtn3}) {
        b->setFixedWidth(85);
        buttons->addWidget(b);
    }
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);

    // The path of the Enter key. eventFilter also handles keys only for the widgets in this list.
    m_enterOrder = {Edit1, Edit5, Edit2, BoxType, Edit4, ComboBox1, Edit3, Edit6, Edit11};
    for (QWidget* w : m_enterOrder)
        w->installEventFilter(this);
    // The line edit inside a combo box is an object of its own, so a filter on the combo does not
    // see its events. eventFilter maps it back to its combo.
    BoxType->lineEdit()->installEventFilter(this);
    ComboBox1->lineEdit()->installEventFilter(this);
    connect(BoxType->lineEdit(), &QLineEdit::textEdited, this, &TForm_AA_Goods_Edit1::BoxTypeChange);
}

void TForm_AA_Goods_Edit1::showEvent(QShowEvent* event)
{
    widgets::TRecordEditor::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Loading again then would overwrite what the operator has typed.
    if (!event->spontaneous())
        FormShow();
}

void TForm_AA_Goods_Edit1::resizeEvent(QResizeEvent* event)
{
    widgets::TRecordEditor::resizeEvent(event);
    placePicker();
}

void TForm_AA_Goods_Edit1::placePicker()
{
    // One pixel up, so that the picker overlaps the lower border of 类别: a box at y 150 with height
    // 22 puts it at 171.
    Form_AA_Tree_Select11->move(BoxType->x(), BoxType->y() + BoxType->height() - 1);
    hidePicker();
}

void TForm_AA_Goods_Edit1::hidePicker()
{
    Form_AA_Tree_Select11->hide();
}

void TForm_AA_Goods_Edit1::FormShow()
{
    // enterPressed passes over a button that is disabled here.
    BitBtn1->setEnabled(HasRight(QStringLiteral("0102103")));
    BitBtn2->setEnabled(HasRight(QStringLiteral("0102104")));

    Form_AA_Tree_Select11->LoadCategoryTree(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"));
    placePicker();

    // The unit names; any other unit can still be typed.
    fillNameList(ComboBox1, QStringLiteral("aa_unit"));
    // Qt selects the first entry added to an empty combo box; -1 keeps a unit nobody chose out of
    // the field.
    ComboBox1->setCurrentIndex(-1);

    // Comes after the unit list, since setCurrentIndex(-1) blanks the text that LoadRecord puts
    // into ComboBox1. Any EditMode other than 0 loads as 1; mode 2 is for the re-read after a
    // save.
    LoadRecord(EditMode != 0 ? 1 : 0);
    CancelRequested = 0;
}

// Changes the text alone. CategoryId is what gets saved, so a caller that picks another category
// has to set it as well.
void TForm_AA_Goods_Edit1::setCategoryText(const QString& text)
{
    // Text the editor puts in is not typing: textEdited stays silent.
    BoxType->setEditText(text);
}

// Leaves the category to the caller: a new item starts in the default one, a failed read in none.
// The price becomes 0, not empty, like the default in GoodsFields.
void TForm_AA_Goods_Edit1::clearFields()
{
    for (QLineEdit* e : {Edit1, Edit5, Edit2, Edit4, Edit6, Edit11})
        e->clear();
    ComboBox1->setEditText(QString());
    Edit3->setText(QStringLiteral("0"));
}

void TForm_AA_Goods_Edit1::LoadRecord(int mode)
{
    CurItem = OwnerListView ? OwnerListView->selectedRow() : nullptr;
    if (mode == 0) {
        setRecordRead(true);
        Loaded = goods::LoadedGoods();
        // Makes the untouched form count as unchanged: with default category 7, both CategoryId
        // and Loaded hold 7. Left at 0, a blank form would already differ.
        Loaded.categoryId = DefaultCategoryId;
        clearFields();
        CategoryId = DefaultCategoryId;
        setCategoryText(DefaultCategoryName);
        focusField(Edit1);
        return;
    }
    // Without a selected row nothing is read, and the boxes and Loaded stay as they are.
    // updateRecord refuses to save while CurItem is null.
    if (!CurItem) {
        focusField(Edit1);
        return;
    }
    RecordId = OwnerListView->hiddenValue(CurItem, QStringLiteral("goodsid")).toInt();
    // Turns true only when the request succeeded and returned a row, so an item that no longer
    // exists is treated like a failed read.
    bool read = false;
    if (basedata::ReadRecord(goods::kGoodsTable, RecordId)) {
        dataset::DataSet& record = *ReplyDataSet;
        if (!record.IsEmpty()) {
            read = true;
            // After a save too: the fields show the item as stored, with
            // what other operators changed meanwhile, so that nothing stale
            // is left on screen for the next save to send.
            Loaded = goods::LoadedFromRecord(record);
            const GoodsFields f = goods::FieldsFromLoaded(Loaded);
            Edit1->setText(f.tablecode);
            Edit5->setText(f.name);
            Edit2->setText(f.namecode);
            setCategoryText(Loaded.categoryName);
            Edit4->setText(f.goodsmodal);
            ComboBox1->setEditText(f.unit_name);
            // Shows the server's own text instead of f.price. Prices are compared as numbers, so
            // the way the digits are written makes no difference.
            Edit3->setText(record.FieldByName(QStringLiteral("price")).AsString());
            if (Edit3->text().isEmpty())
                Edit3->setText(QStringLiteral("0"));
            Edit6->setText(f.barcode);
            Edit11->setText(f.remark);
            if (mode != 1)
                OwnerListView->fillRow(CurItem, record);
            CategoryId = Loaded.categoryId;
        }
        // record refers to this same data set, so nothing may read from it after this point.
        ReplyDataSet->Close();
    }
    if (mode == 2) {
        // A save that the server took but whose re-read failed: what was
        // saved is what the boxes show.
        if (!read) {
            const GoodsFields f = currentFields();
            // The save sends the trimmed code, so Loaded and the box take that form too. With "
            // A01 " left in the box, FieldsChanged, which compares the code as typed, would report
            // a change against A01.
            Loaded.tablecode = goods::GoodsCode(f);
            Edit1->setText(Loaded.tablecode);
            Loaded.name = f.name;
            Loaded.namecode = f.namecode;
            Loaded.goodsmodal = f.goodsmodal;
            Loaded.unit_name = f.unit_name;
            Loaded.barcode = f.barcode;
            Loaded.remark = f.remark;
            Loaded.categoryId = f.categoryId;
            double price = 0;
            // Text that is no number counts as 0, matching the "0" that the request carries for
            // it.
            Loaded.price = ParseRequestNumber(f.price, price) ? price : 0;
        }
    } else {
        if (!read) {
            // Never the values of another item: the boxes go blank.
            Loaded = goods::LoadedGoods();
            clearFields();
            CategoryId = 0;
            setCategoryText(QString());
        }
        setRecordRead(read);
    }
    focusField(Edit1);
}

GoodsFields TForm_AA_Goods_Edit1::currentFields() const
{
    GoodsFields f;
    f.tablecode = Edit1->text();
    f.name = Edit5->text();
    f.namecode = Edit2->text();
    f.goodsmodal = Edit4->text();
    f.unit_name = ComboBox1->currentText();
    f.price = Edit3->text();
    f.barcode = Edit6->text();
    f.remark = Edit11->text();
    // The id comes from the choice in the tree, never from the text in 类别.
    f.categoryId = CategoryId;
    return f;
}

// ---- category box ------------------------------------------------------------------

void TForm_AA_Goods_Edit1::BoxTypeDropDown()
{
    if (Form_AA_Tree_Select11->isVisible()) {
        hidePicker();
    } else {
        Form_AA_Tree_Select11->raise();
        Form_AA_Tree_Select11->show();
    }
    BoxType->lineEdit()->setCursorPosition(BoxType->currentText().size());
}

void TForm_AA_Goods_Edit1::BoxTypeChange()
{
    // A typed text never stands for a category.
    if (!Form_AA_Tree_Select11->isVisible()) {
        Form_AA_Tree_Select11->raise();
        Form_AA_Tree_Select11->show();
    }
    // Typing one letter over category 7 sets the id to 0; leaving the box then clears the text,
    // and a save writes NULL to goodstypeid.
    CategoryId = 0;
}

void TForm_AA_Goods_Edit1::BoxTypeExit()
{
    if (CategoryId == 0)
        setCategoryText(QString());
}

void TForm_AA_Goods_Edit1::TakeSelectedCategory()
{
    const QList<QTreeWidgetItem*> selected = Form_AA_Tree_Select11->TreeView1->selectedItems();
    if (!selected.isEmpty()) {
        const printing::TreeNodeData node = printing::NodeData(selected.first());
        // A node without a positive id, such as the root, gives no category and an empty text. The
        // id is set before the focus moves, because BoxTypeExit clears the text while it is 0.
        CategoryId = node.id > 0 ? node.id : 0;
        setCategoryText(node.id >= 1 ? node.name : QString());
    }
    hidePicker();
    focusField(Edit4);
}

// ---- input -------------------------------------------------------------------------

void TForm_AA_Goods_Edit1::Edit5Exit()
{
    QString namecode = Edit2->text();
    goods::NameCodeLeft(Edit5->text(), namecode);
    Edit2->setText(namecode);
}

void TForm_AA_Goods_Edit1::Edit2Exit()
{
    // The same rule applies here, so a 助记码 that was emptied by hand is filled from the name again
    // on leaving.
    Edit5Exit();
}

void TForm_AA_Goods_Edit1::Edit3Exit()
{
    const QString checked = basedata::CheckedNumberText(Edit3->text());
    // setText moves the cursor and drops the undo history, so a price that passed its check is
    // left untouched.
    if (checked != Edit3->text())
        Edit3->setText(checked);
}

void TForm_AA_Goods_Edit1::closePickerOnClick(QObject* watched)
{
    // The exception for 类别 is needed because BoxTypeDropDown toggles: if this click had already
    // hidden the picker, the toggle would open it again.
    if (Form_AA_Tree_Select11->isVisible() && !widgets::IsWithin(watched, Form_AA_Tree_Select11) &&
        !(widgets::IsWithin(watched, BoxType) && BoxType->hasFocus()))
        hidePicker();
}

bool TForm_AA_Goods_Edit1::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType() || !widgets::IsWithin(watched, this))
        return widgets::TRecordEditor::eventFilter(watched, event);

    QWidget* field = static_cast<QWidget*>(watched);
    if (field == BoxType->lineEdit())
        field = BoxType;
    else if (field == ComboBox1->lineEdit())
        field = ComboBox1;
    if (event->type() == QEvent::KeyPress && m_enterOrder.contains(field)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (ui::isEnterKey(key->key())) {
            enterPressed(field);
            // Enter stops here; passed on, it could press the dialog's default button.
            return true;
        }
        // Tab only closes the picker and is passed on, so that the focus still moves.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            hidePicker();
    }
    return widgets::TRecordEditor::eventFilter(watched, event);
}

void TForm_AA_Goods_Edit1::fieldLeft(QWidget* field)
{
    if (field == Edit5)
        Edit5Exit();
    else if (field == Edit2)
        Edit2Exit();
    else if (field == Edit3)
        Edit3Exit();
    else if (field == BoxType)
        BoxTypeExit();
}

void TForm_AA_Goods_Edit1::enterPressed(QWidget* field)
{
    if (field == Edit11) {
        // With BitBtn1 disabled the focus goes to BitBtn2, and with both disabled to BitBtn3.
        QPushButton* next = BitBtn1->isEnabled() ? BitBtn1 : BitBtn2->isEnabled() ? BitBtn2 : BitBtn3;
        next->setFocus(Qt::TabFocusReason);
        return;
    }
    const int i = m_enterOrder.indexOf(field);
    if (i >= 0 && i + 1 < m_enterOrder.size())
        focusField(m_enterOrder.at(i + 1));
}

// ---- save --------------------------------------------------------------------------

bool TForm_AA_Goods_Edit1::FieldsChanged() const
{
    return goods::FieldsChanged(currentFields(), Loaded);
}

bool TForm_AA_Goods_Edit1::SaveRecord(int mode)
{
    // A price still being typed has not had its check: it gets it now, so
    // that no text that is no number reaches a request.
    Edit3Exit();
    // Taken after the price check, so that the checks and the request work on the corrected price.
    const GoodsFields fields = currentFields();
    const goods::SaveCheck check = goods::CheckSave(fields, mode);
    if (!check.message.isEmpty()) {
        ui::ShowInfo(check.message, ui::kCaptionHint, this);
        focusField(check.focus == goods::SaveField::Name ? Edit5 : Edit1);
        return false;
    }
    if (!numbersFit())
        return false;
    return mode == 0 ? insertRecord(fields) : updateRecord(fields);
}

bool TForm_AA_Goods_Edit1::insertRecord(const GoodsFields& fields)
{
    // The item is stored: its row joins the list as the server returns it.
    if (auto* save = connection::WriteScope::current()) // a new record of the table
        save->setRecord(goods::kGoodsTable.table, QString());
    if (!basedata::InsertRecord(this, goods::kGoodsTable, goods::Insert(fields), OwnerListView, RecordId,
                                CurItem)) {
        // A failed insert returns before LoadRecord, so the typed values stay for another try.
        focusField(Edit1);
        return false;
    }
    // Blanks the form for the next new item, again in the default category.
    LoadRecord(0);
    return true;
}

bool TForm_AA_Goods_Edit1::updateRecord(const GoodsFields& fields)
{
    if (!CurItem || !OwnerListView) {
        ui::ShowInfo(QStringLiteral("读取项目资料失败，请刷新列表后重试！"), ui::kCaptionHint, this);
        return false;
    }
    RecordId = OwnerListView->hiddenValue(CurItem, QStringLiteral("goodsid")).toInt();
    const QString setText = goods::UpdateSetText(fields, Loaded);
    // Nothing differs from Loaded: this counts as saved and sends no request.
    if (setText.isEmpty())
        return true;
    if (auto* save = connection::WriteScope::current()) // settled later, it re-reads this row alone
        save->setRecord(goods::kGoodsTable.table, QString::number(RecordId));
    // The set text, the duplicate check and the read values all derive from the same fields and
    // Loaded, so Loaded must not change before this call. Renaming A to B sets only the name and
    // sends A as the value read.
    const basedata::UpdateResult result = basedata::UpdateEditorRecord(
        this, goods::kGoodsTable, RecordId, setText, goods::UpdateDuplicateCheck(fields, Loaded),
        goods::UpdateReadText(fields, Loaded));
    if (result == basedata::UpdateResult::Refused)
        focusField(Edit1);
    return result == basedata::UpdateResult::Saved;
}
