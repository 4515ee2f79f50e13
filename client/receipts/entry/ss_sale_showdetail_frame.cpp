/*
 * Builds the part-grid receipt frame, fills its lists, starts or loads a receipt and keeps row
 * amounts and the total in step with what is typed. InitBillGrid is the centre: it applies the
 * layout, then starts a new receipt or reads the stored one, then sets rights and selects the
 * first shown row. Edits reach the calculation through Qt signals, and the calculation works on
 * the table through two adapters that know nothing of widgets. Those adapters count the title as
 * row 0, so their row r is table row r - 1. Writes made by the adapters raise m_writing, which
 * keeps them from being taken for the operator's edits.
 */
#include "client/receipts/entry/ss_sale_showdetail_frame.h"

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/common/query.h"
#include "client/common/request_buffers.h"
#include "client/common/rights.h"
#include "client/common/sql_text.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/mainwindow/main_form.h"
#include "client/receipts/entry/receipt_number.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

using namespace receipts;

namespace {

// The room box: its drop-down button toggles the room list instead of
// opening the combo's own (empty) list.
class AdrComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> onDropDown;
    // The base method is not called, so the combo's own popup stays shut; with no handler set, the
    // button does nothing.
    void showPopup() override
    {
        if (onDropDown)
            onDropDown();
    }
};

// Callers that pass 32767 get the ordinary limit of a QLineEdit; the others hold the text to 50
// characters or to the length they give.
QLineEdit* makeEdit(QWidget* parent, const char* name, int maxLength = 50)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    return e;
}

// Typed text stays free text: Enter does not add it to the list, and without a completer Qt does
// not finish a half-typed name with a listed one.
QComboBox* makeCombo(QWidget* parent, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxVisibleItems(20);
    c->setCompleter(nullptr);
    return c;
}

// Sees every event of the program, to close the room list on a click elsewhere.
class AppClickWatcher : public QObject
{
public:
    explicit AppClickWatcher(std::function<void(QObject*, QEvent*)> watch) : m_watch(std::move(watch)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        m_watch(watched, event);
        // False lets the event go on to its receiver; true would swallow input of the whole
        // program, as the filter sits on the application.
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> m_watch;
};

// Setting the cursor also drops a selection, so the next key adds to the text instead of replacing
// it.
void caretToEnd(QComboBox* box)
{
    box->setFocus();
    if (box->lineEdit())
        box->lineEdit()->setCursorPosition(box->currentText().size());
}

// The grid's cell editor hands every change of its text to the grid at once,
// so that the row and the total follow each keystroke, and lets the frame
// see its Enter key.
class CellDelegate : public QStyledItemDelegate
{
public:
    // `keys` is the object that filters the events of each line editor; it is only pointed to, so
    // it must outlive the delegate.
    CellDelegate(QObject* keys, QObject* parent) : QStyledItemDelegate(parent), m_keys(keys) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // createEditor is const but commitData is a signal of the non-const delegate, hence
            // the cast.
            auto* self = const_cast<CellDelegate*>(this);
            // textEdited fires for typing only, not when the view puts a cell's text into the
            // editor, so the commit cannot feed itself. Each commit changes the item, which leads
            // through itemChanged to onGridItemChanged and the row calculation.
            connect(line, &QLineEdit::textEdited, self, [self, line] { emit self->commitData(line); });
            line->installEventFilter(m_keys);
        }
        return editor;
    }

private:
    QObject* m_keys;
};

} // namespace

// ---- adapters of the GUI-free model ---------------------------------------------

class TFrame_SS_Sale_ShowDetail1::GridAdapter : public FeeGrid
{
public:
    // Presents the table to the calculation as a grid with the title as row 0 and the column named
    // before the row. Cell (3, 5) is therefore the table item in row 4, column 3, while cell (3,
    // 0) is the header of column 3.
    explicit GridAdapter(TFrame_SS_Sale_ShowDetail1* frame) : m_frame(frame) {}
    int rowCount() const override { return m_frame->GridRowCount; }
    int columnCount() const override { return m_frame->GridColCount; }
    QString cell(int column, int row) const override
    {
        // A position outside the grid reads as empty, so a caller may look up a column or row that
        // does not exist without checking first.
        if (column < 0 || column >= columnCount() || row < 0 || row >= rowCount())
            return QString();
        QTableWidget* t = m_frame->StringGrid1;
        const QTableWidgetItem* item = row == 0 ? t->horizontalHeaderItem(column) : t->item(row - 1, column);
        return item ? item->text() : QString();
    }
    // Writes outside the grid are dropped, as are writes to a position that has no item;
    // buildControls gives each cell an item for this reason.
    void setCell(int column, int row, const QString& text) override
    {
        if (column < 0 || column >= columnCount() || row < 0 || row >= rowCount())
            return;
        QTableWidget* t = m_frame->StringGrid1;
        // Setting the item's text emits itemChanged at once. While the counter is above zero
        // onGridItemChanged ignores it, otherwise a calculation writing its result would start
        // another calculation. A counter also stands nested writes, which a plain flag would end
        // too early.
        ++m_frame->m_writing;
        if (row == 0) {
            // The table owns its header items and deletes the one replaced here.
            t->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        } else if (QTableWidgetItem* item = t->item(row - 1, column)) {
            item->setText(text);
        }
        --m_frame->m_writing;
    }
    // Asks for the row's own hidden flag, so the answer holds even while the frame itself is not
    // on screen. The title row counts as not shown.
    bool rowShown(int row) const override
    {
        return row >= 1 && row < rowCount() && !m_frame->StringGrid1->isRowHidden(row - 1);
    }

private:
    TFrame_SS_Sale_ShowDetail1* m_frame;
};

class TFrame_SS_Sale_ShowDetail1::ShareAdapter : public ShareCountBox
{
public:
    explicit ShareAdapter(QLineEdit* box) : m_box(box) {}
    QString text() const override { return m_box->text(); }
    // A text that differs from the present one fires textChanged, so Edit18Change runs inside this
    // call.
    void setText(const QString& text) override { m_box->setText(text); }

private:
    QLineEdit* m_box;
};

// ---- construction -------------------------------------------------------------------

TFrame_SS_Sale_ShowDetail1::TFrame_SS_Sale_ShowDetail1(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("TFrame_SS_Sale_ShowDetail1"));
    setMinimumSize(835, 500);
    // The controls come first because the share adapter takes Edit18, and the adapters come before
    // connectHandlers because the handlers use them. Filling the table in buildControls reaches no
    // handler, as none is connected yet.
    buildControls();
    m_grid = new GridAdapter(this);
    m_share = new ShareAdapter(Edit18);
    for (dataset::ClientDataSet* cds : {&AdrQuery, &MasterQuery1, &DetailQuery1}) {
        cds->setProviderName(QStringLiteral("MyDSP"));
        // Without the data module the data sets keep their provider name but get no connection.
        if (ShareDM1)
            cds->setRemoteServer(&ShareDM1->ShareDSPConn);
    }
    connectHandlers();
    m_clickWatcher =
        new AppClickWatcher([this](QObject* watched, QEvent* event) { watchClick(watched, event); });
    qApp->installEventFilter(m_clickWatcher);
}

TFrame_SS_Sale_ShowDetail1::~TFrame_SS_Sale_ShowDetail1()
{
    // The watcher calls back into this frame, so it is taken off the application before the parts
    // of the frame go. It and both adapters were created without a parent and are deleted here by
    // hand.
    qApp->removeEventFilter(m_clickWatcher);
    delete m_clickWatcher;
    delete m_grid;
    delete m_share;
}

FeeGrid& TFrame_SS_Sale_ShowDetail1::grid()
{
    return *m_grid;
}

// Creates the widgets with their fixed captions and order; applyLayout later replaces the captions
// of fees and header fields. The lists of labels and boxes filled on the way are read by index
// elsewhere, so their order matters as much as their content.
void TFrame_SS_Sale_ShowDetail1::buildControls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title bar: title, layout modes, date, number and issuer.
    auto* panel2 = new QWidget(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    auto* title = new QHBoxLayout(panel2);
    Label25 = new QLabel(QStringLiteral("单据录入"), panel2);
    Label25->setObjectName(QStringLiteral("Label25"));
    QFont tf = Label25->font();
    tf.setBold(true);
    tf.setUnderline(true);
    tf.setPixelSize(19);
    Label25->setFont(tf);
    SpeedButton2 = new QToolButton(panel2);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("设置简易模式"));
    SpeedButton2->setToolTip(QStringLiteral("快速设置为“简易模式”(表格收费项目仅包含“电费”和“水费”)"));
    SpeedButton2->setAutoRaise(true);
    SpeedButton3 = new QToolButton(panel2);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setText(QStringLiteral("恢复默认模式"));
    SpeedButton3->setToolTip(QStringLiteral("快速恢复为“默认模式”"));
    SpeedButton3->setAutoRaise(true);
    auto* modes = new QVBoxLayout;
    modes->addWidget(SpeedButton2);
    modes->addWidget(SpeedButton3);
    DateTimePicker1 = new QDateEdit(panel2);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Edit1 = makeEdit(panel2, "Edit1", 32767);
    EditOP = makeEdit(panel2, "EditOP", 32767);
    EditOP->setReadOnly(true);
    Label30 = new QLabel(QStringLiteral("单据编号："), panel2);
    Label30->setObjectName(QStringLiteral("Label30"));
    title->addWidget(Label25);
    title->addLayout(modes);
    title->addStretch();
    title->addWidget(new QLabel(QStringLiteral("开单日期："), panel2));
    title->addWidget(DateTimePicker1);
    title->addWidget(Label30);
    title->addWidget(Edit1);
    title->addWidget(new QLabel(QStringLiteral("开单人："), panel2));
    title->addWidget(EditOP);
    outer->addWidget(panel2);

    // Header and fixed fees: six rows of four label-and-box pairs.
    auto* panel6 = new QWidget(this);
    panel6->setObjectName(QStringLiteral("Panel6"));
    auto* form = new QGridLayout(panel6);
    form->setVerticalSpacing(4);
    // `column` counts pairs, not grid columns: pair 2 puts its label in grid column 4 and its box
    // in column 5. The label is returned so that applyLayout can rename it.
    auto addPair = [&](int row, int column, const char* labelName, const QString& caption, QWidget* box) {
        auto* label = new QLabel(caption + QStringLiteral("："), panel6);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        form->addWidget(label, row, column * 2);
        form->addWidget(box, row, column * 2 + 1);
        return label;
    };
    auto* adr = new AdrComboBox(panel6);
    adr->setObjectName(QStringLiteral("BoxAdr"));
    // Must precede the two uses below: a combo box has a line edit, and takes a completer setting,
    // only once it is editable.
    adr->setEditable(true);
    adr->setInsertPolicy(QComboBox::NoInsert);
    adr->setCompleter(nullptr);
    adr->lineEdit()->setPlaceholderText(QStringLiteral("可输入房间编号/名称/助记码快速查找"));
    adr->onDropDown = [this] { BoxAdrDropDown(); };
    BoxAdr = adr;
    QFont af = BoxAdr->font();
    af.setBold(true);
    BoxAdr->setFont(af);
    CheckBox2 = new QCheckBox(QStringLiteral("退"), panel6);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setToolTip(QStringLiteral("退房标志。如已收押金，退房时押金请填写负数。"));
    auto* adrBox = new QWidget(panel6);
    auto* adrRow = new QHBoxLayout(adrBox);
    adrRow->setContentsMargins(0, 0, 0, 0);
    adrRow->addWidget(BoxAdr, 1);
    adrRow->addWidget(CheckBox2);
    Edit15 = makeEdit(panel6, "Edit15", 100);
    Edit7 = makeEdit(panel6, "Edit7");
    Edit16 = makeEdit(panel6, "Edit16", 100);
    BoxSKR = makeCombo(panel6, "BoxSKR");
    BoxSKFS = makeCombo(panel6, "BoxSKFS");
    Edit17 = makeEdit(panel6, "Edit17");
    Edit2 = makeEdit(panel6, "Edit2");
    Edit4 = makeEdit(panel6, "Edit4");
    Edit6 = makeEdit(panel6, "Edit6");
    Edit8 = makeEdit(panel6, "Edit8");
    Edit9 = makeEdit(panel6, "Edit9");
    Edit10 = makeEdit(panel6, "Edit10");
    Edit11 = makeEdit(panel6, "Edit11");
    Edit13 = makeEdit(panel6, "Edit13");
    Edit14 = makeEdit(panel6, "Edit14");
    Edit12 = makeEdit(panel6, "Edit12");
    Edit18 = makeEdit(panel6, "Edit18");
    Edit19 = makeEdit(panel6, "Edit19");
    BoxDepartment = makeCombo(panel6, "BoxDepartment");
    BoxRemark1 = makeCombo(panel6, "BoxRemark1");

    QLabel* l9 = addPair(0, 0, "Label9", QStringLiteral("房间地址"), adrBox);
    QLabel* l19 = addPair(0, 1, "Label19", QStringLiteral("交款单位"), Edit15);
    QLabel* l18 = addPair(0, 2, "Label18", QStringLiteral("交款人"), Edit7);
    QLabel* l20 = addPair(0, 3, "Label20", QStringLiteral("联系电话"), Edit16);
    QLabel* l4 = addPair(1, 0, "Label4", QStringLiteral("收款人"), BoxSKR);
    QLabel* l13 = addPair(1, 1, "Label13", QStringLiteral("收款方式"), BoxSKFS);
    QLabel* l21 = addPair(1, 2, "Label21", QStringLiteral("房间面积"), Edit17);
    QLabel* l1 = addPair(1, 3, "Label1", QStringLiteral("押金"), Edit2);
    QLabel* l2 = addPair(2, 0, "Label2", QStringLiteral("房租费"), Edit4);
    QLabel* l3 = addPair(2, 1, "Label3", QStringLiteral("管理费"), Edit6);
    QLabel* l7 = addPair(2, 2, "Label7", QStringLiteral("卫生费"), Edit8);
    QLabel* l10 = addPair(2, 3, "Label10", QStringLiteral("网络费"), Edit9);
    QLabel* l11 = addPair(3, 0, "Label11", QStringLiteral("电视费"), Edit10);
    QLabel* l12 = addPair(3, 1, "Label12", QStringLiteral("暖气费"), Edit11);
    QLabel* l15 = addPair(3, 2, "Label15", QStringLiteral("停车包月费"), Edit13);
    QLabel* l17 = addPair(3, 3, "Label17", QStringLiteral("厨房租赁费"), Edit14);
    QLabel* l14 = addPair(4, 0, "Label14", QStringLiteral("其它费用"), Edit12);
    QLabel* l22 = addPair(4, 1, "Label22", QStringLiteral("公摊用户数"), Edit18);
    QLabel* l26 = addPair(4, 2, "Label26", QStringLiteral("wifi信息"), Edit19);
    QLabel* l24 = addPair(4, 3, "Label24", QStringLiteral("业务部门"), BoxDepartment);
    QLabel* l16 = addPair(5, 0, "Label16", QStringLiteral("备注"), BoxRemark1);
    // Columns 1, 3, 5 and 7 hold the boxes; they share the spare width and the labels keep theirs.
    for (int c = 1; c < 8; c += 2)
        form->setColumnStretch(c, 1);
    // Runs parallel to HeaderItemNames(): applyLayout gives label i the caption of name i. A name
    // added there needs its label here at the same place.
    m_headerLabels = {l9, l19, l18, l20, l4, l13, l21, l22, l24, l16, l26};
    // Runs parallel to the first kFixedFeeCount entries of FeeItems(), as do the labels below.
    // LoadBillForEdit fills box i from the sale column of item i, so a swap here would show one
    // fee's amount in another's box. Edit12 stands last although its number is lower than those of
    // Edit13 and Edit14.
    m_fixedFees = {Edit2, Edit4, Edit6, Edit8, Edit9, Edit10, Edit11, Edit13, Edit14, Edit12};
    m_fixedFeeLabels = {l1, l2, l3, l7, l10, l11, l12, l15, l17, l14};
    outer->addWidget(panel6);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    outer->addWidget(bevel);

    // The fee grid, with the row-remark box laid over its 备注 cells.
    StringGrid1 = new QTableWidget(GridRowCount - 1, GridColCount, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(22);
    StringGrid1->setToolTip(QStringLiteral("单击右键可删除当前行数据"));
    // Moving onto a cell opens its editor, so the operator types without a double click or a key
    // to start.
    StringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The frame is given as the event filter of the editors, the table as the owner of the
    // delegate.
    StringGrid1->setItemDelegate(new CellDelegate(this, StringGrid1));
    for (int r = 0; r < GridRowCount - 1; ++r) {
        for (int c = 0; c < GridColCount; ++c) {
            auto* item = new QTableWidgetItem;
            // The first column shows the name of the fee: enabled only, it can be neither edited
            // nor selected.
            if (c == 0)
                item->setFlags(Qt::ItemIsEnabled);
            StringGrid1->setItem(r, c, item);
        }
    }
    outer->addWidget(StringGrid1, 1);
    // As a child of the viewport the box uses the coordinates visualRect gives and is clipped with
    // the cells when they scroll.
    BoxRemark2 = makeCombo(StringGrid1->viewport(), "BoxRemark2");
    BoxRemark2->hide();
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    N4 = PopupMenu2->addAction(QStringLiteral("清空当前行数据"));
    N4->setObjectName(QStringLiteral("N4"));

    // Totals under the grid.
    auto* panel10 = new QWidget(this);
    panel10->setObjectName(QStringLiteral("Panel10"));
    auto* totals = new QHBoxLayout(panel10);
    auto* label5 = new QLabel(QStringLiteral("总金额："), panel10);
    label5->setStyleSheet(QStringLiteral("color: red"));
    Edit3 = makeEdit(panel10, "Edit3", 32767);
    Edit3->setReadOnly(true);
    Edit3->setText(QStringLiteral("0"));
    Edit3->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    Edit5 = makeEdit(panel10, "Edit5", 32767);
    Edit5->setReadOnly(true);
    LB_Hint1 = new QLabel(
        QStringLiteral("提示：表格中的收费项目可通过工具栏中的“录入费用配置”设置“显示“或”隐藏”"), panel10);
    LB_Hint1->setObjectName(QStringLiteral("LB_Hint1"));
    LB_Hint1->setToolTip(QStringLiteral("点我进行配置"));
    LB_Hint1->setStyleSheet(QStringLiteral("color: blue; font-weight: bold; text-decoration: underline"));
    totals->addWidget(label5);
    totals->addWidget(Edit3);
    totals->addWidget(new QLabel(QStringLiteral("大写金额："), panel10));
    totals->addWidget(Edit5, 1);
    totals->addWidget(LB_Hint1);
    outer->addWidget(panel10);

    // Bottom bar: print style and the commands.
    auto* panel8 = new QWidget(this);
    panel8->setObjectName(QStringLiteral("Panel8"));
    auto* bottom = new QHBoxLayout(panel8);
    Label8 = new QLabel(QStringLiteral("打印样式："), panel8);
    Label8->setObjectName(QStringLiteral("Label8"));
    BoxPrintStyle = new QComboBox(panel8);
    BoxPrintStyle->setObjectName(QStringLiteral("BoxPrintStyle"));
    BoxPrintStyle->setMaxVisibleItems(12);
    SpeedButton1 = new QToolButton(panel8);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("刷新"));
    SpeedButton1->setToolTip(QStringLiteral("刷新加载项"));
    SpeedButton1->setAutoRaise(true);
    CheckBox1 = new QCheckBox(QStringLiteral("保存单据后直接打印预览"), panel8);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setToolTip(QStringLiteral("请在工具->我的设置中默认设置"));
    auto makeButton = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, panel8);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumSize(100, 30);
        return b;
    };
    BitBtn3 = makeButton("BitBtn3", QStringLiteral("取消(&C)"));
    // Shown by applyEditLook only; a new receipt has no cancel button.
    BitBtn3->hide();
    BitBtn4 = makeButton("BitBtn4", QStringLiteral("新单(&N)"));
    BitBtn1 = makeButton("BitBtn1", QStringLiteral("保存新增(&S)"));
    BitBtn2 = makeButton("BitBtn2", QStringLiteral("打印预览(&O)"));
    bottom->addWidget(Label8);
    bottom->addWidget(BoxPrintStyle);
    bottom->addWidget(SpeedButton1);
    bottom->addStretch();
    bottom->addWidget(CheckBox1);
    bottom->addWidget(BitBtn4);
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    bottom->addWidget(BitBtn3);
    outer->addWidget(panel8);

    // The room drop-down floats over the header under the room box.
    AdrDB = new QTableWidget(0, 3, this);
    AdrDB->setObjectName(QStringLiteral("AdrDB"));
    AdrDB->horizontalHeader()->hide();
    AdrDB->verticalHeader()->hide();
    AdrDB->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AdrDB->setSelectionBehavior(QAbstractItemView::SelectRows);
    AdrDB->setSelectionMode(QAbstractItemView::SingleSelection);
    AdrDB->setAlternatingRowColors(true);
    AdrDB->setStyleSheet(QStringLiteral("QTableWidget { alternate-background-color: #ffffe1; }"
                                        "QTableWidget::item:selected { background: aqua; color: black; }"));
    // The three columns take 65 + 170 + 70 = 305 of the 333 pixels below, which leaves 28 for the
    // frame and a vertical scroll bar.
    AdrDB->setColumnWidth(0, 65);
    AdrDB->setColumnWidth(1, 170);
    AdrDB->setColumnWidth(2, 70);
    AdrDB->resize(333, 120);
    AdrDB->hide();

    // The boxes stand in the order they have on the screen, left to right and row by row; a box
    // added to the form belongs at its own place here.
    m_enterChain = {DateTimePicker1, Edit1,  EditOP, BoxAdr, Edit15, Edit7,  Edit16,        BoxSKR,
                    BoxSKFS,         Edit17, Edit2,  Edit4,  Edit6,  Edit8,  Edit9,         Edit10,
                    Edit11,          Edit13, Edit14, Edit12, Edit18, Edit19, BoxDepartment, BoxRemark1};
    for (QWidget* w : m_enterChain)
        w->installEventFilter(this);
    StringGrid1->installEventFilter(this);
    BoxRemark2->installEventFilter(this);
    // A label has no clicked signal, so its mouse events have to be taken through the filter.
    LB_Hint1->installEventFilter(this);
    LB_Hint1->setCursor(Qt::PointingHandCursor);
    AdrDB->installEventFilter(this);
}

// Where a box is also filled by the program, the choice of signal matters: textChanged reports
// those fills too, textEdited only the operator's typing.
void TFrame_SS_Sale_ShowDetail1::connectHandlers()
{
    // Loading or resetting a receipt changes these boxes by code, and the total has to follow that
    // as well.
    for (QLineEdit* fee : m_fixedFees)
        connect(fee, &QLineEdit::textChanged, this, [this] { CalcBillTotal(); });
    connect(Edit18, &QLineEdit::textChanged, this, [this] { Edit18Change(); });
    // Only typing starts a room search; setting the address of a loaded receipt does not.
    connect(BoxAdr->lineEdit(), &QLineEdit::textEdited, this, [this] { BoxAdrChange(); });
    connect(StringGrid1, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { onCurrentCellChanged(row, column); });
    // Fires for writes of the grid adapter too; the handler tells them apart by m_writing.
    connect(StringGrid1, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { onGridItemChanged(item->row(), item->column()); });
    // A scroll area reports this position relative to its viewport, so the viewport does the
    // mapping; the table's own mapping would be off by its header and frame.
    connect(StringGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(StringGrid1->viewport()->mapToGlobal(at)); });
    connect(N4, &QAction::triggered, this, [this] { N4Click(); });
    // The box writes into the row CurRow names, so CurRow has to be right before its text changes.
    // The write goes through the adapter and therefore starts no row calculation.
    connect(BoxRemark2, &QComboBox::editTextChanged, this,
            [this](const QString& text) { m_grid->setCell(m_layout.column(col::Remark), CurRow, text); });
    connect(AdrDB, &QTableWidget::cellClicked, this, [this](int row, int) {
        AdrQuery.MoveBy(row);
        FillBillFromAdr();
    });
    connect(AdrDB, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        // The row is -1 when the list has no current cell, for instance after it was emptied.
        if (row >= 0 && AdrQuery.Active())
            AdrQuery.MoveBy(row);
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
}

// ---- lists --------------------------------------------------------------------------

void TFrame_SS_Sale_ShowDetail1::LoadComboItems()
{
    // Clearing a list keeps the text a box shows; only the payment way and the
    // remark go back to their defaults.
    auto fill = [](QComboBox* box, const QString& table, const QString& fields, const QString& where,
                   QString* flagged, QComboBox* twin = nullptr) {
        // Clearing an editable combo empties its text, and the first item added becomes current
        // and shows its name. The text is kept aside here and put back at the end for both
        // reasons.
        const QString text = box->currentText();
        box->clear();
        if (twin) {
            const QString twinText = twin->currentText();
            twin->clear();
            twin->setEditText(twinText);
        }
        // Emptied before the read, so a failed read or a table without a flagged entry leaves no
        // default rather than the one of an earlier load.
        if (flagged)
            flagged->clear();
        if (RunDataSetQuery(0, table, fields, QStringLiteral("name asc"), 1, where) && ReplyDataSet) {
            for (ReplyDataSet->First(); !ReplyDataSet->Eof(); ReplyDataSet->Next()) {
                const QString name = ReplyDataSet->FieldByName(QStringLiteral("name")).AsString();
                box->addItem(name);
                if (twin)
                    twin->addItem(name);
                // With several entries flagged the last one in name order wins, as each overwrites
                // the one before.
                if (flagged && ReplyDataSet->FieldByName(QStringLiteral("defaultflag")).AsBoolean())
                    *flagged = name;
            }
            ReplyDataSet->Close();
        }
        // A box without a default keeps its text even when the new list lacks it: a payee "A"
        // stays "A" after a refresh that no longer lists A. A box with a default takes it,
        // whatever was shown.
        box->setEditText(flagged ? *flagged : text);
    };
    fill(BoxSKR, QStringLiteral("aa_staff"), QStringLiteral("name"), QStringLiteral("type like '%收款人%'"),
         nullptr);
    fill(BoxSKFS, QStringLiteral("aa_chargetype"), QStringLiteral("name,defaultflag"), QString(),
         &DefaultSkfs);
    fill(BoxDepartment, QStringLiteral("aa_department"), QStringLiteral("name"), QString(), nullptr);
    // The header remark and the row remark offer the same names, so one read fills both boxes.
    fill(BoxRemark1, QStringLiteral("aa_remark"), QStringLiteral("name,defaultflag"), QString(),
         &DefaultRemark, BoxRemark2);

    BoxPrintStyle->clear();
    if (!ShareDM1)
        return;
    try {
        localdb::LocalQuery& q = ShareDM1->ConfigQuery3;
        q.Close();
        q.setSQL(QStringLiteral(
            "select RecID,stylename from PrintConfig where type=0 order by defaultstyle asc,RecID asc"));
        q.Open();
        // The record number travels with the style name as item data, since two styles could bear
        // the same name.
        for (q.First(); !q.Eof(); q.Next())
            BoxPrintStyle->addItem(q.FieldByName(QStringLiteral("stylename")).AsString(),
                                   q.FieldByName(QStringLiteral("RecID")).AsInteger());
        q.Close();
    } catch (const dataset::DataSetError& e) {
        // A failure is only logged; styles added before it stay in the list.
        common::WriteErrorLog(QStringLiteral("TFrame_SS_Sale_ShowDetail1.LoadComboItems: ") + e.message());
    }
    if (BoxPrintStyle->count() > 0)
        BoxPrintStyle->setCurrentIndex(0);
}

// A refresh in the middle of a receipt resets the payment way and the remark to their defaults.
// The button is hidden in edit mode, so stored values are not replaced this way.
void TFrame_SS_Sale_ShowDetail1::SpeedButton1Click()
{
    LoadComboItems();
}

// ---- layout and set-up ------------------------------------------------------------

void TFrame_SS_Sale_ShowDetail1::InitBillGrid()
{
    CurRow = 1;
    CurCol = 1;
    // The box still lies over a cell of the receipt before; selecting the remark column brings it
    // back.
    BoxRemark2->hide();
    applyLayout();
    if (EditMode == 0)
        startNewReceipt();
    else
        LoadBillForEdit();
    applyRightsAndFirstCell();
}

// Puts captions, column widths and hidden rows of the stored layout on the screen and clears the
// fee cells. Nothing is calculated on the way, because these writes go through the adapter;
// selectFirstShownRow brings the total up to date.
void TFrame_SS_Sale_ShowDetail1::applyLayout()
{
    try {
        LoadEntryLayout(&m_layout);
    } catch (const dataset::DataSetError& e) {
        // The frame goes on with what m_layout holds, so an unread layout does not stop the
        // operator from working.
        common::WriteErrorLog(QStringLiteral("TFrame_SS_Sale_ShowDetail1.InitBillGrid: ") + e.message());
    }
    for (int c = 0; c < GridColCount; ++c) {
        int width = m_layout.colWidths[c];
        // The column is found by its default caption, so the setting also works when the layout
        // has given the rate column another name.
        if (!DRate && m_layout.colDefaultCaptions[c] == col::Rate)
            width = -1;
        m_grid->setCell(c, 0, m_layout.colCaptions[c]);
        // Any width of zero or less hides the column, while a row below is hidden by exactly -1.
        StringGrid1->setColumnHidden(c, width <= 0);
        if (width > 0)
            StringGrid1->setColumnWidth(c, width);
    }
    const QStringList& headerNames = HeaderItemNames();
    for (int i = 0; i < headerNames.size(); ++i)
        m_headerLabels[i]->setText(m_layout.captionOf(headerNames[i]) + QStringLiteral("："));
    for (int i = 0; i < kFixedFeeCount; ++i)
        m_fixedFeeLabels[i]->setText(m_layout.captionOf(FeeItems()[i].defaultName) + QStringLiteral("："));
    for (int r = 1; r < GridRowCount; ++r) {
        // Which item a row stands for comes from the adapter, and its caption from the layout; the
        // default name is the key that links the two.
        const QString name = FeeItems()[m_grid->itemOfRow(r)].defaultName;
        m_grid->setCell(0, r, m_layout.captionOf(name));
        StringGrid1->setRowHidden(r - 1, m_layout.widthOf(name) == -1);
        // Starts at column 1, as column 0 has just received the caption.
        for (int c = 1; c < GridColCount; ++c)
            m_grid->setCell(c, r, QString());
    }
}

// Forgets what was stored of an earlier receipt before filling the defaults. Were the stored keys
// kept, the new receipt would still carry the lines of the old one.
void TFrame_SS_Sale_ShowDetail1::startNewReceipt()
{
    BillId = 0;
    BillCodeText.clear();
    m_storedMaster.clear();
    m_storedLineKeys.clear();
    m_unmatchedLines.clear();
    m_loadFailed = false;
    DateTimePicker1->setDate(QDate::currentDate());
    Edit1->setText(NextReceiptCode());
    EditOP->setText(OperatorName);
    BoxAdr->setEditText(QString());
    CheckBox2->setChecked(false);
    Edit17->setText(QStringLiteral("0"));
    Edit19->clear();
    Edit15->clear();
    Edit7->clear();
    Edit16->clear();
    BoxSKR->setEditText(OperatorName);
    BoxSKFS->setEditText(DefaultSkfs);
    // Each box whose text changes here recalculates the total through textChanged; applyLayout has
    // emptied the grid by then, so no old row counts in it.
    for (QLineEdit* fee : m_fixedFees)
        fee->setText(QStringLiteral("0"));
    // One user means the shared fees are not divided. The change runs Edit18Change, again over
    // empty rows.
    Edit18->setText(QStringLiteral("1"));
    BoxDepartment->setEditText(OperatorDept);
    BoxRemark1->setEditText(DefaultRemark);
    BitBtn1->setEnabled(true);
    CheckBox1->setChecked(DefaultPrint);
    LB_Hint1->show();
}

// Copies the detail lines as text, in the order of the data set. A closed set gives an empty list.
QList<StoredLine> TFrame_SS_Sale_ShowDetail1::readLines(const dataset::DataSet& lines) const
{
    QList<StoredLine> out;
    if (!lines.Active())
        return out;
    // Reading moves the cursor of the set, which the const parameter does not allow; afterwards
    // the set stands at its end.
    auto& set = const_cast<dataset::DataSet&>(lines);
    auto text = [&](const char* name) {
        const QString field = QString::fromLatin1(name);
        // A column the reply does not have reads as empty text, and toInt then makes it 0. A line
        // without flag1 is thus not taken for a grid line.
        return set.HasField(field) ? set.FieldByName(field).AsString() : QString();
    };
    for (set.First(); !set.Eof(); set.Next()) {
        StoredLine l;
        l.id = text("saledetailid").toInt();
        l.flag1 = text("flag1").toInt();
        l.defaultname = text("defaultname");
        l.name = text("name");
        l.lastqty = text("lastqty");
        l.curqty = text("curqty");
        l.rate = text("rate");
        l.qty = text("qty");
        l.price = text("price");
        l.amt = text("amt");
        l.remark = text("remark");
        out.append(l);
    }
    return out;
}

// Puts each line into the row of its fee item, found by the default name and not by the caption,
// which the layout may have changed.
void TFrame_SS_Sale_ShowDetail1::placeLines(const QList<StoredLine>& lines, bool showHiddenRows)
{
    for (const StoredLine& line : lines) {
        const int row = m_grid->rowOfItem(FeeItemIndex(line.defaultname));
        // Rows start at 1, so anything lower means this grid has no row for the item. The name is
        // noted in m_unmatchedLines instead of the line vanishing without trace.
        if (row < 1) {
            m_unmatchedLines << line.defaultname;
            continue;
        }
        // An edited receipt shows what it stores: a line of an item the layout
        // now hides brings its row back instead of being dropped at the save.
        if (showHiddenRows)
            StringGrid1->setRowHidden(row - 1, false);
        PlaceStoredLine(*m_grid, m_layout, row, line);
    }
}

// Reads the receipt and its lines from the server and fills the frame from them. Nothing is put
// into the boxes until both reads have succeeded, so a failure cannot leave half a receipt on the
// screen.
void TFrame_SS_Sale_ShowDetail1::LoadBillForEdit()
{
    m_storedMaster.clear();
    m_storedLineKeys.clear();
    m_unmatchedLines.clear();
    // Counts as failed until proven otherwise: an exception in either read skips the assignment at
    // the end of the block and leaves this value.
    m_loadFailed = true;
    const QString id = FormatInt(BillId);
    try {
        RequestArray = connection::JsonArray(DataSetRequest(0, QStringLiteral("ss_sale"), QStringLiteral("*"),
                                                            QStringLiteral("saleid asc"), 1,
                                                            QStringLiteral("saleid=") + id));
        // Both sets use the same provider name and the same RequestArray. Each is closed, has its
        // request sent and is opened, and only then does the next request replace the first.
        MasterQuery1.Close();
        ServerProxy->AA_GetPackData(RequestArray);
        MasterQuery1.Open();
        // Every stored line: the grid lines fill the rows, and all of them are
        // replaced by the save, fixed-fee lines included.
        RequestArray = connection::JsonArray(
            DataSetRequest(0, QStringLiteral("ss_saledetail"), QStringLiteral("*"),
                           QStringLiteral("saledetailid asc"), 1, QStringLiteral("saleid=") + id));
        DetailQuery1.Close();
        ServerProxy->AA_GetPackData(RequestArray);
        DetailQuery1.Open();
        // A reply without a row means no receipt has this number. An empty detail set is no
        // failure.
        m_loadFailed = MasterQuery1.IsEmpty();
    } catch (const std::exception& e) {
        common::WriteErrorLog(QStringLiteral("TFrame_SS_Sale_ShowDetail1.LoadBillForEdit: ") +
                              QString::fromUtf8(e.what()));
    }
    // Runs after a failure too, so this receipt's request does not stay behind in the shared
    // buffers.
    ResetRequestBuffers();
    // Before the return below, so that the frame looks like an edit window even when the receipt
    // could not be read.
    applyEditLook();
    if (m_loadFailed)
        return;
    // Keeps each column as it was read, including those that have no box here.
    for (int f = 0; f < MasterQuery1.FieldCount(); ++f)
        m_storedMaster.insert(MasterQuery1.fieldDef(f).name, MasterQuery1.Fields(f).AsString());
    // A column the receipt lacks gives empty text. The date and the room flag are read from the
    // set instead, as they need their own types.
    auto text = [&](const char* name) { return m_storedMaster.value(QString::fromLatin1(name)); };
    DateTimePicker1->setDate(MasterQuery1.FieldByName(QStringLiteral("billdate")).AsDateTime().date());
    Edit1->setText(text("billcode"));
    EditOP->setText(text("opname"));
    BoxAdr->setEditText(text("adrname"));
    CheckBox2->setChecked(MasterQuery1.FieldByName(QStringLiteral("useflag")).AsBoolean());
    Edit17->setText(text("acreage"));
    Edit15->setText(text("companyname"));
    Edit7->setText(text("linkman"));
    Edit16->setText(text("phone"));
    BoxSKR->setEditText(text("skrname"));
    BoxSKFS->setEditText(text("skfsname"));
    for (int i = 0; i < kFixedFeeCount; ++i)
        m_fixedFees[i]->setText(m_storedMaster.value(FeeItems()[i].saleColumn));
    // Set while the grid rows are still empty. The change runs Edit18Change, which would otherwise
    // recalculate the shared fees over the amounts just loaded.
    Edit18->setText(text("shareuserqty"));
    BoxDepartment->setEditText(text("departmentname"));
    BoxRemark1->setEditText(text("remark"));
    Edit19->setText(text("wifi"));
    QList<StoredLine> gridLines;
    for (const StoredLine& line : readLines(DetailQuery1)) {
        m_storedLineKeys << QStringLiteral("saledetailid=") + FormatInt(line.id);
        if (line.flag1 == 1)
            gridLines << line;
    }
    placeLines(gridLines, true);
}

// Turns the entry frame into its edit form. There is no way back: a new receipt shows only
// LB_Hint1 again, so a frame used for editing is not reused for entry.
void TFrame_SS_Sale_ShowDetail1::applyEditLook()
{
    Label25->setText(QStringLiteral("修改单据"));
    for (QWidget* w : std::initializer_list<QWidget*>{Label8, BoxPrintStyle, SpeedButton1, CheckBox1, BitBtn4,
                                                      BitBtn2, SpeedButton2, SpeedButton3, LB_Hint1})
        w->hide();
    BitBtn3->show();
    BitBtn1->setText(QStringLiteral("保存修改(&S)"));
}

// Each right opens one control. The number box is made read-only and grey instead of disabled, so
// its text can still be selected and copied.
void TFrame_SS_Sale_ShowDetail1::applyRightsAndFirstCell()
{
    BoxSKR->setEnabled(HasRight(QStringLiteral("0101504")));
    BoxDepartment->setEnabled(HasRight(QStringLiteral("0101604")));
    const bool mayNumber = HasRight(QStringLiteral("0101804"));
    Edit1->setReadOnly(!mayNumber);
    const QString colour = mayNumber ? QString() : QStringLiteral("color: rgb(128, 128, 128)");
    Edit1->setStyleSheet(colour);
    Label30->setStyleSheet(colour);
    selectFirstShownRow();
}

// Selecting a cell also calculates its row and the total, so this ends the set-up of a receipt
// with figures that match the boxes.
void TFrame_SS_Sale_ShowDetail1::selectFirstShownRow()
{
    for (int r = 1; r < GridRowCount; ++r) {
        if (!m_grid->rowShown(r))
            continue;
        {
            // Without the block a change of cell would run StringGrid1SelectCell twice. Leaving
            // the call to the signal would not do either: none is sent when the cell is already
            // the current one.
            const QSignalBlocker block(StringGrid1);
            StringGrid1->setCurrentCell(r - 1, 1);
        }
        StringGrid1SelectCell(1, r);
        return;
    }
    // Reached when the layout hides all rows; the fixed fees still make up a total.
    CalcBillTotal();
}

void TFrame_SS_Sale_ShowDetail1::BitBtn4Click()
{
    InitBillGrid();
    caretToEnd(BoxAdr);
}

void TFrame_SS_Sale_ShowDetail1::LB_Hint1Click()
{
    // The administrators' fee-layout dialog; the grid shows a new layout at
    // the next 新单.
    if (Form_main)
        Form_main->runCommand(QStringLiteral("N29"));
}

void TFrame_SS_Sale_ShowDetail1::BitBtn3Click()
{
    // Closes the window that hosts the frame, not the frame alone.
    window()->close();
}

// ---- calculation ------------------------------------------------------------------

void TFrame_SS_Sale_ShowDetail1::CalcBillTotal()
{
    QStringList fees;
    for (QLineEdit* fee : m_fixedFees)
        fees << fee->text();
    const BillTotal t = receipts::CalcBillTotal(*m_grid, m_layout, fees);
    Edit3->setText(t.totalText);
    Edit5->setText(t.capitals);
}

// `column` tells the calculation which cell changed, and `row` counts from the title. The share
// box is passed along because the calculation may use or set it; the total is taken afterwards,
// from the finished row.
void TFrame_SS_Sale_ShowDetail1::CalcGridRow(int column, int row)
{
    receipts::CalcGridRow(*m_grid, m_layout, column, row, CurrentCalcSettings(), *m_share);
    CalcBillTotal();
}

// A new number of sharing users changes only the fees whose sharing is switched on. With ShareDf
// and ShareSf on and ShareDtf off, two rows are calculated again and the total once at the end.
void TFrame_SS_Sale_ShowDetail1::Edit18Change()
{
    const int amount = m_layout.column(col::Amount);
    const std::pair<bool, const char*> shared[] = {
        {ShareDf, "公摊电费(度)"}, {ShareSf, "公摊水费(吨)"}, {ShareDtf, "公摊电梯费"}};
    for (const auto& [on, name] : shared) {
        if (!on)
            continue;
        // An item without a row in this grid is passed over.
        const int row = m_grid->rowOfItem(FeeItemIndex(QString::fromUtf8(name)));
        // Calls the free function and not the method, which would add up the whole receipt after
        // each row.
        if (row > 0)
            receipts::CalcGridRow(*m_grid, m_layout, amount, row, CurrentCalcSettings(), *m_share);
    }
    CalcBillTotal();
}

// Translates the default name into the caption the layout gives it and looks for that in the first
// column, hidden rows included. GridRowCount is the answer for "not found", so the caller has to
// compare with it before using the row.
int TFrame_SS_Sale_ShowDetail1::FindGridRowByName(const QString& defaultName) const
{
    const int k = m_layout.itemIndexOfName(defaultName);
    if (k >= kItemTableSize)
        return GridRowCount;
    for (int r = 0; r < GridRowCount; ++r)
        if (m_grid->cell(0, r) == m_layout.itemCaptions[k])
            return r;
    return GridRowCount;
}

void TFrame_SS_Sale_ShowDetail1::onGridItemChanged(int tableRow, int column)
{
    // A count above zero means the adapter is writing, not the operator.
    if (m_writing > 0 || tableRow < 0)
        return;
    CalcGridRow(column, tableRow + 1);
}

void TFrame_SS_Sale_ShowDetail1::onCurrentCellChanged(int tableRow, int column)
{
    // Qt reports -1 when no cell is current.
    if (tableRow < 0 || column < 0)
        return;
    StringGrid1SelectCell(column, tableRow + 1);
}

// Takes the title-based row. It is reached from the table's signal and directly, where that signal
// is blocked.
void TFrame_SS_Sale_ShowDetail1::StringGrid1SelectCell(int column, int row)
{
    // Set before anything else, because the remark box writes into CurRow as soon as its text
    // changes.
    CurCol = column;
    CurRow = row;
    if (column == m_layout.column(col::Remark)) {
        const QModelIndex index = StringGrid1->model()->index(row - 1, column);
        // Scrolling has to come first: visualRect gives the place of the cell at the present
        // scroll position, and the box would be laid where the cell was before.
        StringGrid1->scrollTo(index);
        const QRect cell = StringGrid1->visualRect(index);
        // One pixel wider than the cell, to cover the grid line at its right.
        BoxRemark2->setGeometry(cell.x(), cell.y(), cell.width() + 1, cell.height());
        BoxRemark2->raise();
        BoxRemark2->show();
        BoxRemark2->setFocus();
        {
            // The text comes from the cell itself; unblocked, the box would write it straight
            // back.
            const QSignalBlocker block(BoxRemark2);
            BoxRemark2->setEditText(m_grid->cell(column, row));
        }
    } else {
        BoxRemark2->hide();
    }
    // Entering a cell calculates its row as if that cell had changed, so mere movement also
    // refreshes the total.
    CalcGridRow(column, row);
}

// Goes to the next shown column of the row, or to column 1 of the next shown row when there is
// none. Past the last shown row the selection stays where it is.
void TFrame_SS_Sale_ShowDetail1::MoveToNextCell()
{
    const int lastCol = GridColCount - 1;
    const int lastRow = GridRowCount - 1;
    const int c = StringGrid1->currentColumn();
    // One more than the table row, to match the rows of the adapter; setCurrentCell below takes it
    // back off.
    const int r = StringGrid1->currentRow() + 1;
    auto rowStep = [&] {
        // Hidden rows are stepped over: from row 4 with rows 5 and 6 hidden the target is 7, which
        // is table row 6.
        for (int target = r + 1; target <= lastRow; ++target) {
            if (!m_grid->rowShown(target))
                continue;
            {
                const QSignalBlocker block(StringGrid1);
                StringGrid1->setCurrentCell(target - 1, 1);
            }
            StringGrid1SelectCell(1, target);
            StringGrid1->setFocus();
            return;
        }
    };
    if (c >= lastCol) {
        if (r < lastRow)
            rowStep();
    } else {
        int next = -1;
        // Stops at the first column that is not hidden: from column 2 with 3 and 4 hidden, `next`
        // becomes 5.
        for (int i = c + 1; i <= lastCol && next < 0; ++i)
            if (!StringGrid1->isColumnHidden(i))
                next = i;
        if (next >= 0) {
            // Signals are left on here, so the change of cell runs StringGrid1SelectCell by
            // itself.
            StringGrid1->setCurrentCell(r - 1, next);
            StringGrid1->setFocus();
        } else if (r < lastRow) {
            rowStep();
        }
    }
    // Selecting a remark cell gave the focus to its box, but the table took it back just above.
    // Without this line the operator would type into the cell beneath the box.
    if (StringGrid1->currentColumn() == m_layout.column(col::Remark))
        BoxRemark2->setFocus();
}

// Acts on CurRow, the row last selected. The remark box is emptied first because it may lie over
// the cell and would go on showing the old text.
void TFrame_SS_Sale_ShowDetail1::N4Click()
{
    BoxRemark2->setEditText(QString());
    // Column 0 keeps the name of the fee. These writes start no calculation, so the total is asked
    // for explicitly afterwards.
    for (int c = 1; c < GridColCount; ++c)
        m_grid->setCell(c, CurRow, QString());
    CalcBillTotal();
}
