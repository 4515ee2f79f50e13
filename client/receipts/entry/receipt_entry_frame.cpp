/*
 * Runs the receipt entry form in two shapes, one with all fees in the grid and one with the fixed
 * fees in boxes above it. showBill is the way in for new and stored receipts alike: it lays out
 * the grid, fills header and rows, applies the rights and selects a first cell. Edits reach the
 * calculation through the widgets' signals, and GridAdapter and ShareAdapter let the GUI-free
 * functions work on the boxes. m_writing tells program writes from the operator's, m_stored
 * remembers what was read, and m_core holds the state of the save and the filled room. Model rows
 * count the header as row 0, so table row 0 is model row 1.
 */
#include "client/receipts/entry/receipt_entry_frame.h"

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/common/sql_text.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/mainwindow/main_commands.h"
#include "client/receipts/entry/bill_frame_parts.h"
#include "client/receipts/entry/receipt_number.h"
#include "client/widgets/date_box.h"
#include "client/widgets/drop_down_box.h"
#include "client/widgets/unsettled_lock.h"
#include "platform/ui/messages.h"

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
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

using namespace receipts;

namespace {

const QString kStoredUnshownText =
    QStringLiteral("收据 %1 已经保存，但未能读取显示！请在单据查询中查看或修改该收据。");

} // namespace

// ---- adapters of the GUI-free model ---------------------------------------------

class ReceiptEntryFrame::GridAdapter : public FeeGrid
{
public:
    explicit GridAdapter(ReceiptEntryFrame* frame) : m_frame(frame) {}
    // Both counts include the titles: the full grid has 24 model rows for 23 fees, the part grid
    // 14 for 13, and column 0 holds the item names.
    int rowCount() const override { return m_frame->GridRowCount; }
    int columnCount() const override { return m_frame->GridColCount; }
    QString cell(int column, int row) const override
    {
        // A position outside the grid reads as empty text, so a lookup that found no column or row
        // (-1) does no harm in the callers.
        if (column < 0 || column >= columnCount() || row < 0 || row >= rowCount())
            return QString();
        QTableWidget* t = m_frame->StringGrid1;
        // Model row 0 is the table's header and model row r its row r - 1: cell(2, 0) reads a
        // column title, cell(2, 1) the first fee row.
        const QTableWidgetItem* item = row == 0 ? t->horizontalHeaderItem(column) : t->item(row - 1, column);
        return item ? item->text() : QString();
    }
    void setCell(int column, int row, const QString& text) override
    {
        if (column < 0 || column >= columnCount() || row < 0 || row >= rowCount())
            return;
        QTableWidget* t = m_frame->StringGrid1;
        // QTableWidget reports a changed item at once, inside setText. The counter makes
        // onGridItemChanged ignore such writes; without it a calculated amount would count as
        // typing and start the calculation again. Being a counter, it also stands nested writes.
        ++m_frame->m_writing;
        if (row == 0) {
            t->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        } else if (QTableWidgetItem* item = t->item(row - 1, column)) {
            item->setText(text);
        }
        --m_frame->m_writing;
    }
    bool rowShown(int row) const override
    {
        // The title row does not count as shown, nor does a row the layout hides, so the walks
        // through the grid step over both.
        return row >= 1 && row < rowCount() && !m_frame->StringGrid1->isRowHidden(row - 1);
    }

private:
    ReceiptEntryFrame* m_frame;
};

// Wraps one line edit for the calculation: Edit18 with the share users, and in the full grid
// Edit17 with the area as well. Unlike a grid write, setText here is not muted, so a changed text
// runs the box's textChanged handler before setText returns.
class ReceiptEntryFrame::ShareAdapter : public ShareCountBox
{
public:
    explicit ShareAdapter(QLineEdit* box) : m_box(box) {}
    QString text() const override { return m_box->text(); }
    void setText(const QString& text) override { m_box->setText(text); }

private:
    QLineEdit* m_box;
};

// ---- construction -------------------------------------------------------------------

ReceiptEntryFrame::ReceiptEntryFrame(bool feesInGrid, const QString& name, QWidget* owner)
    : QWidget(owner), GridRowCount(feesInGrid ? kFeeItemCount + 1 : kGridFeeCount + 1),
      m_feesInGrid(feesInGrid), m_core(coreTexts(), &m_header)
{
    setObjectName(name);
    setMinimumSize(835, 500);
    ListenForSettledSaves();
    // The steps depend on each other: the adapters take widgets that buildControls creates, and
    // the handlers connected afterwards reach the grid through m_grid, so it must exist before the
    // first signal.
    buildControls();
    m_grid = new GridAdapter(this);
    m_share = new ShareAdapter(Edit18);
    if (m_feesInGrid)
        m_area = new ShareAdapter(Edit17);
    for (dataset::ClientDataSet* cds : {&AdrQuery, &MasterQuery1, &DetailQuery1}) {
        // All three datasets use the same provider. The connection is set just when the shared
        // data module exists at construction time; it is not set later here.
        cds->setProviderName(QStringLiteral("MyDSP"));
        if (ShareDM1)
            cds->setRemoteServer(&ShareDM1->ShareDSPConn);
    }
    connectHandlers();
    m_clickWatcher =
        std::make_unique<widgets::ClickAwayWatcher>([this](QObject* watched) { watchClick(watched); });
}

ReceiptEntryFrame::~ReceiptEntryFrame()
{
    // The adapters are plain objects without a Qt parent, so the frame has to delete them itself,
    // unlike its child widgets.
    delete m_grid;
    delete m_share;
    delete m_area;
}

QString ReceiptEntryFrame::logPlace(const char* member) const
{
    // Gives a log prefix such as "TFrame_SS_Sale_ShowDetail1.LoadComboItems: ", so that entries
    // tell which of the two frames wrote them.
    return objectName() + QLatin1Char('.') + QString::fromLatin1(member) + QStringLiteral(": ");
}

QStringList ReceiptEntryFrame::fixedFeeTexts() const
{
    // The texts come in FeeItems order, as the boxes were made. The full grid has no such boxes
    // and yields an empty list.
    QStringList texts;
    for (QLineEdit* fee : m_fixedFees)
        texts << fee->text();
    return texts;
}

FeeGrid& ReceiptEntryFrame::grid()
{
    return *m_grid;
}

const FeeGrid& ReceiptEntryFrame::grid() const
{
    return *m_grid;
}

void ReceiptEntryFrame::buildControls()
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
    DateTimePicker1 = new widgets::DateBox(panel2);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Edit1 = MakeEdit(panel2, "Edit1", 50);
    EditOP = MakeReadOnlyEdit(panel2, "EditOP");
    Label30 = new QLabel(QStringLiteral("单据编号："), panel2);
    Label30->setObjectName(QStringLiteral("Label30"));
    title->addWidget(Label25);
    title->addLayout(modes);
    title->addStretch();
    auto* dateLabel = new QLabel(QStringLiteral("开单日期："), panel2);
    dateLabel->setBuddy(DateTimePicker1); // the date box's name when it tells
    title->addWidget(dateLabel);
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
    // Each pair takes two columns of the form grid: pair 2 puts its label in column 4 and its box
    // in column 5. The label is returned because applyLayout later replaces its caption.
    auto addPair = [&](int row, int column, const char* labelName, const QString& caption, QWidget* box) {
        auto* label = new QLabel(caption + QStringLiteral("："), panel6);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        form->addWidget(label, row, column * 2);
        form->addWidget(box, row, column * 2 + 1);
        return label;
    };
    BoxAdr = MakeLookupBox(panel6, "BoxAdr", [this] { BoxAdrDropDown(); });
    BoxAdr->lineEdit()->setPlaceholderText(QStringLiteral("可输入房间编号/名称/助记码快速查找"));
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
    Edit15 = MakeEdit(panel6, "Edit15", 100);
    Edit7 = MakeEdit(panel6, "Edit7", 50);
    Edit16 = MakeEdit(panel6, "Edit16", 100);
    BoxSKR = MakeCombo(panel6, "BoxSKR");
    BoxSKFS = MakePayWayBox(panel6);
    Edit17 = MakeEdit(panel6, "Edit17", 50);
    Edit18 = MakeEdit(panel6, "Edit18", 50);
    Edit19 = MakeEdit(panel6, "Edit19", 100);
    BoxDepartment = MakeCombo(panel6, "BoxDepartment");
    BoxRemark1 = MakeCombo(panel6, "BoxRemark1");
    // Each box takes what its ss_sale column holds.
    for (const auto& [box, most] : {std::pair{BoxAdr, 200}, std::pair{BoxSKR, 100}, std::pair{BoxSKFS, 50},
                                    std::pair{BoxDepartment, 50}, std::pair{BoxRemark1, 100}})
        LimitText(box, most);

    // Label and box pairs, four to a line, in the order of the Enter chain.
    int placed = 0;
    auto place = [&](const char* labelName, const QString& caption, QWidget* box) {
        QLabel* label = addPair(placed / 4, placed % 4, labelName, caption, box);
        ++placed;
        return label;
    };
    QLabel* l9 = place("Label9", QStringLiteral("房间地址"), adrBox);
    QLabel* l19 = place("Label19", QStringLiteral("交款单位"), Edit15);
    QLabel* l18 = place("Label18", QStringLiteral("交款人"), Edit7);
    QLabel* l20 = place("Label20", QStringLiteral("联系电话"), Edit16);
    QLabel* l4 = place("Label4", QStringLiteral("收款人"), BoxSKR);
    QLabel* l13 = place("Label13", QStringLiteral("收款方式"), BoxSKFS);
    QLabel* l21 = place("Label21", QStringLiteral("房间面积"), Edit17);
    if (!m_feesInGrid) {
        // The entries follow FeeItems, not the numbers in the widget names: index 7 is Edit13 for
        // 停车包月费 and index 9 is Edit12 for 其它费用. The loop takes the caption from FeeItems by the
        // same index, so swapping two entries would give a box another fee's name.
        const struct
        {
            const char* edit;
            const char* label;
        } boxes[kFixedFeeCount] = {{"Edit2", "Label1"},   {"Edit4", "Label2"},   {"Edit6", "Label3"},
                                   {"Edit8", "Label7"},   {"Edit9", "Label10"},  {"Edit10", "Label11"},
                                   {"Edit11", "Label12"}, {"Edit13", "Label15"}, {"Edit14", "Label17"},
                                   {"Edit12", "Label14"}};
        for (int i = 0; i < kFixedFeeCount; ++i) {
            QLineEdit* box = MakeEdit(panel6, boxes[i].edit, 50);
            m_fixedFeeLabels << place(boxes[i].label, FeeItems()[i].defaultName, box);
            m_fixedFees << box;
        }
        // These members are second names for the boxes in m_fixedFees, not further widgets. They
        // are assigned in the part grid alone, so code shared by both shapes should go through the
        // list.
        Edit2 = m_fixedFees[0];
        Edit4 = m_fixedFees[1];
        Edit6 = m_fixedFees[2];
        Edit8 = m_fixedFees[3];
        Edit9 = m_fixedFees[4];
        Edit10 = m_fixedFees[5];
        Edit11 = m_fixedFees[6];
        Edit13 = m_fixedFees[7];
        Edit14 = m_fixedFees[8];
        Edit12 = m_fixedFees[9];
    }
    QLabel* l22 = place("Label22", QStringLiteral("公摊用户数"), Edit18);
    QLabel* l26 = place("Label26", QStringLiteral("wifi信息"), Edit19);
    QLabel* l24 = place("Label24", QStringLiteral("业务部门"), BoxDepartment);
    QLabel* l16 = place("Label16", QStringLiteral("备注"), BoxRemark1);
    for (int c = 1; c < 8; c += 2)
        form->setColumnStretch(c, 1);
    // The order is that of HeaderItemNames, not of the screen: wifi信息 is placed before 业务部门 but
    // comes last here. applyLayout captions label i with name i.
    m_headerLabels = {l9, l19, l18, l20, l4, l13, l21, l22, l24, l16, l26};
    outer->addWidget(panel6);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    outer->addWidget(bevel);

    // The fee grid, with the row-remark box laid over its 备注 cells.
    StringGrid1 = new QTableWidget(GridRowCount - 1, GridColCount, this);
    // The table has one row less than GridRowCount because its titles live in the horizontal
    // header, which the model counts as row 0.
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(22);
    StringGrid1->setToolTip(QStringLiteral("单击右键可删除当前行数据"));
    StringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    StringGrid1->setItemDelegate(MakeCellDelegate(this, StringGrid1));
    for (int r = 0; r < GridRowCount - 1; ++r) {
        for (int c = 0; c < GridColCount; ++c) {
            // Each cell gets its item now, since GridAdapter::setCell writes to a body cell only
            // when an item is there. Column 0 is enabled but neither selectable nor editable,
            // which keeps the fee names out of the operator's reach.
            auto* item = new QTableWidgetItem;
            if (c == 0) {
                // The item names stand as a fixed column, centred like the titles.
                item->setFlags(Qt::ItemIsEnabled);
                item->setTextAlignment(Qt::AlignCenter);
                item->setBackground(palette().brush(QPalette::Button));
            }
            StringGrid1->setItem(r, c, item);
        }
    }
    outer->addWidget(StringGrid1, 1);
    // The box is a child of the viewport, so the rectangle that visualRect returns can be used as
    // its geometry without mapping coordinates.
    BoxRemark2 = MakeCombo(StringGrid1->viewport(), "BoxRemark2");
    LimitText(BoxRemark2, 100);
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
    label5->setObjectName(QStringLiteral("Label5"));
    label5->setStyleSheet(QStringLiteral("color: red"));
    Edit3 = MakeTotalBox(panel10);
    Edit5 = MakeReadOnlyEdit(panel10, "Edit5");
    QFont capitalsFont(QStringLiteral("楷体"));
    capitalsFont.setBold(true);
    capitalsFont.setPixelSize(15);
    Edit5->setFont(capitalsFont);
    auto* label6 = new QLabel(QStringLiteral("大写金额："), panel10);
    label6->setObjectName(QStringLiteral("Label6"));
    QPalette grey = label6->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    label6->setPalette(grey);
    LB_Hint1 = new QLabel(
        QStringLiteral("提示：表格中的收费项目可通过工具栏中的“录入费用配置”设置“显示“或”隐藏”"), panel10);
    LB_Hint1->setObjectName(QStringLiteral("LB_Hint1"));
    LB_Hint1->setToolTip(QStringLiteral("点我进行配置"));
    LB_Hint1->setStyleSheet(QStringLiteral("color: blue; font-weight: bold; text-decoration: underline"));
    totals->addWidget(label5);
    totals->addWidget(Edit3);
    totals->addWidget(label6);
    totals->addWidget(Edit5, 1);
    totals->addWidget(LB_Hint1);
    outer->addWidget(panel10);

    // Bottom bar: print style and the commands.
    auto* panel8 = new QWidget(this);
    panel8->setObjectName(QStringLiteral("Panel8"));
    auto* bottom = new QHBoxLayout(panel8);
    const PrintRow printRow = MakePrintRow(panel8);
    Label8 = printRow.caption;
    BoxPrintStyle = printRow.styles;
    SpeedButton1 = printRow.refresh;
    CheckBox1 = printRow.previewAfterSave;
    auto makeButton = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, panel8);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumSize(100, 30);
        return b;
    };
    BitBtn3 = makeButton("BitBtn3", QStringLiteral("取消(&C)"));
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
    AdrDB = MakeDropList(this, "AdrDB", {65, 170, 70});
    AdrDB->setStyleSheet(QStringLiteral("QTableWidget { alternate-background-color: #ffffe1; }"
                                        "QTableWidget::item:selected { background: aqua; color: black; }"));
    AdrDB->resize(333, 120);

    // This fills HeaderBoxes by position, so the order must match its fields: the area (Edit17)
    // comes before company, payer and phone. Neighbours of the same type can be swapped without a
    // compile error, and the bill would then read and show the wrong box.
    m_header = {DateTimePicker1, Edit1,  Label30, EditOP,        BoxAdr,     Edit17, Edit15, Edit7,
                Edit16,          BoxSKR, BoxSKFS, BoxDepartment, BoxRemark1, Edit3,  Edit5};

    // The order in which Enter walks the header. It follows the screen, with the fixed fees of the
    // part grid between the area and the share users; 退 is left out and can be reached by Tab.
    m_enterChain = {DateTimePicker1, Edit1, EditOP, BoxAdr, Edit15, Edit7, Edit16, BoxSKR, BoxSKFS, Edit17};
    for (QLineEdit* fee : m_fixedFees)
        m_enterChain << fee;
    m_enterChain << Edit18 << Edit19 << BoxDepartment << BoxRemark1;
    for (QWidget* w : m_enterChain)
        w->installEventFilter(this);
    // Tab reads the header as Enter does, with 退 after 联系电话, then goes
    // into the grid; the fixed-fee boxes are made after the boxes below them.
    QList<QWidget*> tabs{DateTimePicker1, Edit1,     EditOP, BoxAdr,  Edit15, Edit7,
                         Edit16,          CheckBox2, BoxSKR, BoxSKFS, Edit17};
    for (QLineEdit* fee : m_fixedFees)
        tabs << fee;
    tabs << Edit18 << Edit19 << BoxDepartment << BoxRemark1 << StringGrid1;
    // setTabOrder links two widgets at a time, so the whole sequence is set as a chain of
    // neighbours, each call building on the one before.
    for (int i = 1; i < tabs.size(); ++i)
        setTabOrder(tabs[i - 1], tabs[i]);
    StringGrid1->installEventFilter(this);
    BoxRemark2->installEventFilter(this);
    LB_Hint1->installEventFilter(this);
    LB_Hint1->setCursor(Qt::PointingHandCursor);
    AdrDB->installEventFilter(this);
    // The line edit inside the room box is a widget of its own and gets its own events, so it
    // needs the filter besides the combo box already in the chain.
    BoxAdr->lineEdit()->installEventFilter(this);
}

void ReceiptEntryFrame::connectHandlers()
{
    // textChanged also fires when code sets a fee, so filling the boxes from a stored or new
    // receipt keeps the total in step without a separate call.
    for (QLineEdit* fee : m_fixedFees)
        connect(fee, &QLineEdit::textChanged, this, [this] { CalcBillTotal(); });
    connect(Edit18, &QLineEdit::textChanged, this, [this] { Edit18Change(); });
    // The fees that depend on the area are fixed fees. They have rows in the full grid alone, so
    // the part grid has nothing to recalculate when the area changes.
    if (m_feesInGrid)
        connect(Edit17, &QLineEdit::textChanged, this, [this] { Edit17Change(); });
    // textEdited comes from the operator's typing but not from setText, so showing a stored
    // receipt's room does not run BoxAdrChange.
    connect(BoxAdr->lineEdit(), &QLineEdit::textEdited, this, [this] { BoxAdrChange(); });
    connect(StringGrid1, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int previousRow, int previousColumn) {
                // The cell being left is handled first, while the new cell's work has not begun.
                // Table rows become model rows by adding 1; with no previous cell Qt passes -1 for
                // both, which arrives as column -1 and row 0.
                leaveCell(previousColumn, previousRow + 1);
                onCurrentCellChanged(row, column);
            });
    connect(StringGrid1, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { onGridItemChanged(item->row(), item->column()); });
    connect(StringGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(StringGrid1->viewport()->mapToGlobal(at)); });
    connect(N4, &QAction::triggered, this, [this] { N4Click(); });
    // The row-remark box lying over a 备注 cell offers the grid's menu.
    for (QWidget* remark :
         {static_cast<QWidget*>(BoxRemark2), static_cast<QWidget*>(BoxRemark2->lineEdit())}) {
        remark->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(remark, &QWidget::customContextMenuRequested, this,
                [this, remark](const QPoint& at) { PopupMenu2->popup(remark->mapToGlobal(at)); });
    }
    OnOperatorText(BoxRemark2, this, [this](const QString& text) {
        m_grid->setCell(m_layout.column(col::Remark), CurRow, text);
    });
    connect(AdrDB, &QTableWidget::cellClicked, this, [this](int row, int) {
        AdrQuery.MoveBy(row);
        FillBillFromAdr();
    });
    connect(AdrDB, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (row >= 0 && AdrQuery.Active())
            AdrQuery.MoveBy(row);
        // Reaching the last room read so far asks for more. The call is queued so that the list is
        // not changed in the middle of its own cell-change signal.
        if (row >= 0 && row == AdrDB->rowCount() - 1)
            QMetaObject::invokeMethod(
                this, [this] { extendRoomList(); }, Qt::QueuedConnection);
    });
    // Scrolling to the end of the rooms read so far reads on, once the list
    // has finished its own handling of the scroll.
    connect(AdrDB->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // A list short enough to need no scrolling has value and maximum both 0; value > 0 keeps
        // that case from counting as scrolled to the end.
        if (value > 0 && value == AdrDB->verticalScrollBar()->maximum())
            QMetaObject::invokeMethod(
                this, [this] { extendRoomList(); }, Qt::QueuedConnection);
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    // 取消 stays: closing hands the save to the client, which settles it.
    widgets::LockWhileUnsettled(m_core.saveAction(), this, BitBtn1, [this] { sendSave(); }, {BitBtn3});
    // Once an unanswered save is handed to the client, the receipt is held, so its boxes and rows
    // cannot drift from what was sent.
    m_core.holdWhenHandedOver([this] { holdSavedReceipt(true); });
    m_core.watchSave(BitBtn1);
}

// ---- lists --------------------------------------------------------------------------

bool ReceiptEntryFrame::LoadComboItems()
{
    // Each list is read on its own: one that fails leaves the others read.
    // The payment way and the remark of an unsaved receipt go back to their
    // defaults; a stored or held receipt keeps what it shows, which is what
    // it stores and prints.
    const bool unsaved = !editsStored() && !m_core.held();
    // These texts must be taken before the lists are filled, because a fill that is given a
    // default variable puts the default name into the box.
    const QString payWay = BoxSKFS->currentText();
    const QString remark = BoxRemark1->currentText();
    bool read = FillNameList(BoxSKR, QStringLiteral("aa_staff"), QStringLiteral("name"),
                             QStringLiteral("type like '%收款人%'"));
    // The call stands to the left of && on purpose: with read first, one failed list would
    // short-circuit and leave the lists after it unread.
    read = FillPayWays(BoxSKFS, &DefaultSkfs) && read;
    read = FillNameList(BoxDepartment, QStringLiteral("aa_department"), QStringLiteral("name"), QString()) &&
           read;
    read = FillNameList(BoxRemark1, QStringLiteral("aa_remark"), QStringLiteral("name,defaultflag"),
                        QString(), &DefaultRemark, BoxRemark2) &&
           read;
    // For a stored or held receipt the refill has just shown the defaults, so the texts taken
    // above go back. DefaultSkfs and DefaultRemark still keep the newly read defaults for the next
    // new receipt.
    if (!unsaved) {
        BoxSKFS->setEditText(payWay);
        BoxRemark1->setEditText(remark);
    }
    // The print styles come from the local configuration, not the server. An error there is logged
    // and kept in m_printStyleError, but does not change the result, which speaks for the name
    // lists.
    m_printStyleError = LoadPrintStyles(BoxPrintStyle, 0);
    if (!m_printStyleError.isEmpty())
        common::WriteErrorLog(logPlace("LoadComboItems") + m_printStyleError);
    return read;
}

void ReceiptEntryFrame::SpeedButton1Click()
{
    if (!LoadComboItems())
        ui::ShowInfo(kListsUnreadText, ui::kCaptionHint, this);
}

// ---- layout and set-up ------------------------------------------------------------

void ReceiptEntryFrame::InitBillGrid()
{
    showBill(EditMode != 0);
}

void ReceiptEntryFrame::showBill(bool stored, bool read)
{
    // The order matters from here on: the hold is released, the layout empties and hides rows, and
    // then the receipt is filled. Running applyLayout after the fill would wipe the lines and hide
    // again the rows that a stored receipt had brought back.
    CurRow = 1;
    CurCol = 1;
    BoxRemark2->hide();
    holdSavedReceipt(false);
    applyLayout();
    if (!stored) {
        startNewReceipt();
    } else {
        LoadBillForEdit(read);
        // The edit look belongs to a frame opened for editing. A receipt shown again after its
        // save in the entry window has EditMode 0 and keeps the new-bill and print commands.
        if (EditMode != 0)
            applyEditLook();
    }
    applyRightsAndFirstCell();
}

void ReceiptEntryFrame::showSavedReceipt()
{
    // What the operator changes next is an edit of the receipt as stored,
    // for an operator who may change receipts; for any other the receipt
    // is held as a new receipt is after its save. Stored, but not read
    // back: the receipt stays as it went, held, and the operator is told
    // where to see it, rather than shown empty under 保存修改.
    if (!readStoredReceipt()) {
        // The number in Edit1 is still the saved one, since showBill has not run yet, so the
        // message can name the receipt.
        holdSavedReceipt(true);
        ui::ShowInfo(kStoredUnshownText.arg(Edit1->text()), ui::kCaptionHint, this);
        return;
    }
    // The second true says that the datasets already hold this receipt, so LoadBillForEdit uses
    // them instead of asking the server again.
    showBill(true, true);
    if (HasRight(kReceiptChangeRight)) {
        BitBtn1->setText(QStringLiteral("保存修改(&S)"));
        BitBtn1->setEnabled(true);
    } else {
        // showBill released the hold on its way, so it has to be set again here for an operator
        // without the right to change receipts.
        holdSavedReceipt(true);
    }
}

void ReceiptEntryFrame::holdSavedReceipt(bool held)
{
    // BoxRemark2 is listed although it floats over the grid: it is an editor of its own and would
    // otherwise still take text for the current row.
    QList<QWidget*> boxes{DateTimePicker1, Edit1,  BoxAdr,        CheckBox2,  Edit15,
                          Edit7,           Edit16, BoxSKR,        BoxSKFS,    Edit17,
                          Edit18,          Edit19, BoxDepartment, BoxRemark1, BoxRemark2};
    for (QLineEdit* fee : m_fixedFees)
        boxes << fee;
    m_core.hold(held, boxes, StringGrid1, BitBtn1);
    N4->setEnabled(!held);
    if (held) {
        BoxRemark2->hide();
        hideAdrList();
    } else {
        // After a release the rights are applied again, so that collector, department and number
        // open no further than this operator's rights allow.
        m_header.applyRights();
    }
}

void ReceiptEntryFrame::applyLayout()
{
    // A layout that cannot be read does not stop the frame: the error is logged and the rest of
    // the method works with what m_layout holds.
    try {
        LoadEntryLayout(&m_layout);
    } catch (const dataset::DataSetError& e) {
        common::WriteErrorLog(logPlace("InitBillGrid") + e.message());
    }
    for (int c = 0; c < GridColCount; ++c) {
        // A width of 0 or less hides the column. With DRate off the rate column is forced to -1
        // whatever the layout says, so a stored width of 60 stays unused; it is found by its
        // default caption because the shown one may differ.
        int width = m_layout.colWidths[c];
        if (!DRate && m_layout.colDefaultCaptions[c] == col::Rate)
            width = -1;
        m_grid->setCell(c, 0, m_layout.colCaptions[c]);
        StringGrid1->setColumnHidden(c, width <= 0);
        if (width > 0)
            StringGrid1->setColumnWidth(c, width);
    }
    const QStringList& headerNames = HeaderItemNames();
    for (int i = 0; i < headerNames.size(); ++i)
        m_headerLabels[i]->setText(m_layout.captionOf(headerNames[i]) + QStringLiteral("："));
    for (int i = 0; i < m_fixedFeeLabels.size(); ++i)
        m_fixedFeeLabels[i]->setText(m_layout.captionOf(FeeItems()[i].defaultName) + QStringLiteral("："));
    for (int r = 1; r < GridRowCount; ++r) {
        const QString name = FeeItems()[m_grid->itemOfRow(r)].defaultName;
        m_grid->setCell(0, r, m_layout.captionOf(name));
        // A row is hidden by a width of exactly -1, unlike a column, which 0 hides too. The row's
        // name comes from FeeItems through itemOfRow, because the part grid's first row is not
        // item 0.
        StringGrid1->setRowHidden(r - 1, m_layout.widthOf(name) == -1);
        // Empties the values but keeps the name in column 0. The writes go through setCell and so
        // start no calculation; the total follows when the first cell is selected.
        for (int c = 1; c < GridColCount; ++c)
            m_grid->setCell(c, r, QString());
    }
}

void ReceiptEntryFrame::startNewReceipt()
{
    // A save still without its answer is the client's to settle now.
    m_core.handOver(this);
    // Id, number text, stored lines and room go together. A line key left over from an earlier
    // receipt would tie the new one to lines that are not its own.
    BillId = 0;
    BillCodeText.clear();
    m_stored = StoredReceipt();
    m_core.clearRoom();
    m_header.startNew(NextReceiptCode(), DefaultSkfs, DefaultRemark);
    CheckBox2->setChecked(false);
    Edit19->clear();
    // Zeroes rather than empty boxes. In the part grid each text that really changes runs
    // CalcBillTotal; the full grid has no boxes here and skips the loop.
    for (QLineEdit* fee : m_fixedFees)
        fee->setText(QStringLiteral("0"));
    // A new receipt starts with one share user, so a shared fee is not split until the operator
    // enters more or a room is filled in.
    Edit18->setText(QStringLiteral("1"));
    BitBtn1->setText(QStringLiteral("保存新增(&S)"));
    BitBtn1->setEnabled(true);
    CheckBox1->setChecked(DefaultPrint);
    LB_Hint1->show();
}

QList<StoredLine> ReceiptEntryFrame::readLines(const dataset::DataSet& lines) const
{
    QList<StoredLine> out;
    if (!lines.Active())
        return out;
    // Walking a dataset moves its cursor, which its interface does not allow on a const object,
    // hence the cast. The caller's dataset therefore stands at its end afterwards.
    auto& set = const_cast<dataset::DataSet&>(lines);
    auto text = [&](const char* name) {
        const QString field = QString::fromLatin1(name);
        // A column the answer lacks reads as empty text, and the two toInt calls then yield 0
        // instead of raising.
        return set.HasField(field) ? set.FieldByName(field).AsString() : QString();
    };
    // The text columns of a line, each into its member of the same name.
    static const std::pair<const char*, QString StoredLine::*> texts[] = {
        {"defaultname", &StoredLine::defaultname},
        {"name", &StoredLine::name},
        {"lastqty", &StoredLine::lastqty},
        {"curqty", &StoredLine::curqty},
        {"rate", &StoredLine::rate},
        {"qty", &StoredLine::qty},
        {"price", &StoredLine::price},
        {"amt", &StoredLine::amt},
        {"remark", &StoredLine::remark}};
    for (set.First(); !set.Eof(); set.Next()) {
        StoredLine l;
        l.id = text("saledetailid").toInt();
        l.flag1 = text("flag1").toInt();
        // Each pair joins a column name to a pointer to a StoredLine member, so a new text column
        // needs one more entry in the table and no further code.
        for (const auto& [column, member] : texts)
            l.*member = text(column);
        out.append(l);
    }
    return out;
}

void ReceiptEntryFrame::placeLines(const QList<StoredLine>& lines, bool showHiddenRows, StoredReceipt* stored)
{
    // Remembers the rows already given a line. When three lines share one item, its name enters
    // duplicateLines at the second and is not repeated at the third, and the row ends up showing
    // the third line.
    QList<int> filled;
    for (const StoredLine& line : lines) {
        // Lines go by their item, whatever flag1 they were stored with (an
        // imported receipt stores its shared fees with 0). The part grid
        // shows its fixed fees in the boxes, from the master's columns.
        const int item = FeeItemIndex(line.defaultname);
        if (!m_feesInGrid && item >= 0 && item < kFixedFeeCount)
            continue;
        const int row = m_grid->rowOfItem(item);
        // Rows start at 1, so a smaller result means the item has no place in this grid, as with
        // an unknown default name. The name is noted rather than dropped without a trace.
        if (row < 1) {
            stored->unmatchedLines << line.defaultname;
            continue;
        }
        // A row holds one line: a second line of its item would replace the
        // first one's amount on screen and at the save.
        if (filled.contains(row) && !stored->duplicateLines.contains(line.defaultname))
            stored->duplicateLines << line.defaultname;
        filled << row;
        // An edited receipt shows what it stores: a line of an item the layout
        // now hides brings its row back instead of being dropped at the save.
        if (showHiddenRows)
            StringGrid1->setRowHidden(row - 1, false);
        PlaceStoredLine(*m_grid, m_layout, row, line, AmtPoint);
    }
}

bool ReceiptEntryFrame::readStoredReceipt()
{
    bool read = false;
    // Becomes true just when both reads worked and the master came back empty. A failed read
    // leaves it false, so callers can tell a receipt that is gone from one that could not be read.
    m_storedGone = false;
    const QString id = FormatInt(BillId);
    try {
        RequestArray = connection::JsonArray(DataSetRequest(0, QStringLiteral("ss_sale"), QStringLiteral("*"),
                                                            QStringLiteral("saleid asc"), 1,
                                                            QStringLiteral("saleid=") + id));
        // Request, close, fetch and open form one round for each dataset. RequestArray is shared
        // and is overwritten for the lines, so the master's round has to be finished first.
        MasterQuery1.Close();
        ServerProxy->AA_GetPackData(RequestArray);
        MasterQuery1.Open();
        // Every stored line: the grid lines fill the rows, and all of them are
        // replaced by a save that changes any of them.
        RequestArray = connection::JsonArray(
            DataSetRequest(0, QStringLiteral("ss_saledetail"), QStringLiteral("*"),
                           QStringLiteral("saledetailid asc"), 1, QStringLiteral("saleid=") + id));
        DetailQuery1.Close();
        ServerProxy->AA_GetPackData(RequestArray);
        DetailQuery1.Open();
        read = !MasterQuery1.IsEmpty();
        m_storedGone = !read;
    } catch (const std::exception& e) {
        // The failure stays here: it is logged, read is still false because it is set after the
        // last open, and the request buffers are reset below on this path as well.
        common::WriteErrorLog(logPlace("LoadBillForEdit") + QString::fromUtf8(e.what()));
    }
    ResetRequestBuffers();
    return read;
}

void ReceiptEntryFrame::LoadBillForEdit(bool read)
{
    // Nothing of the receipt shown before stays, whatever the read brings.
    m_stored = StoredReceipt();
    m_core.clearRoom();
    if (!read && !readStoredReceipt())
        return;
    // The result is gathered in a local value and moved to m_stored at the end. Filling the boxes
    // below can run recalcItems, which takes rows out of m_stored.untouchedRows; the local set is
    // not touched by that.
    StoredReceipt stored;
    stored.read = true;
    stored.master = ReadStoredMaster(MasterQuery1);
    const ReceiptHeader shown = HeaderFromStored(stored.master);
    // The header must come before the lines. Changing Edit18 recalculates the shared fees; while
    // the rows are still empty this costs nothing, but after placeLines it could replace a stored
    // amount by a newly calculated one.
    showHeader(shown, HeaderBoxes::Use::Edit);
    const QList<StoredLine> lines = readLines(DetailQuery1);
    for (const StoredLine& line : lines) {
        // A key is kept for each line, even one with no row or with a duplicate item, because the
        // save deletes lines by these keys and would leave a forgotten one behind.
        stored.lineKeys << QStringLiteral("saledetailid=") + FormatInt(line.id);
        const int item = FeeItemIndex(line.defaultname);
        // In the part grid the fixed fees are shown in boxes from the master, so their lines are
        // kept aside; a line that has a row marks that row as untouched.
        if (!m_feesInGrid && item >= 0 && item < kFixedFeeCount)
            stored.fixedLines << line;
        else if (const int row = m_grid->rowOfItem(item); row > 0)
            stored.untouchedRows.insert(row);
    }
    placeLines(lines, true, &stored);
    // Taken after header and rows are both filled, so that a later comparison starts from what the
    // operator first saw.
    stored.shown = TakeEntrySnapshot(*m_grid, fixedFeeTexts());
    m_stored = std::move(stored);
    m_core.fillRoom(shown.adrname);
}

void ReceiptEntryFrame::showHeader(const ReceiptHeader& h, HeaderBoxes::Use use)
{
    // The header boxes common to all bills are shown by HeaderBoxes; what follows is found on a
    // receipt alone: move-out flag, fixed fees, share users and wifi.
    m_header.show(h, use);
    CheckBox2->setChecked(h.moveOut);
    for (int i = 0; i < m_fixedFees.size(); ++i)
        m_fixedFees[i]->setText(h.fixedFees[i]);
    Edit18->setText(h.shareuserqty);
    Edit19->setText(h.wifi);
}

void ReceiptEntryFrame::applyEditLook()
{
    ShowEditLook(Label25,
                 {Label8, BoxPrintStyle, SpeedButton1, CheckBox1, BitBtn4, BitBtn2, SpeedButton2,
                  SpeedButton3, LB_Hint1},
                 BitBtn3, BitBtn1);
}

void ReceiptEntryFrame::applyRightsAndFirstCell()
{
    m_header.applyRights();
    selectFirstShownRow();
}

void ReceiptEntryFrame::selectFirstShownRow()
{
    for (int r = 1; r < GridRowCount; ++r) {
        if (!m_grid->rowShown(r))
            continue;
        {
            // The signal is blocked and the handler called by hand, because Qt reports no change
            // when the cell is already the current one. CurRow, the remark box and the total must
            // be set up in that case too.
            const QSignalBlocker block(StringGrid1);
            StringGrid1->setCurrentCell(r - 1, 1);
        }
        StringGrid1SelectCell(1, r);
        return;
    }
    // Reached when the layout hides every row. No cell can be selected, but the fixed fees in the
    // boxes still need their total.
    CalcBillTotal();
}

void ReceiptEntryFrame::BitBtn4Click()
{
    // The caret moves after the reset, since selecting the first cell can give the focus to the
    // remark box; the signal goes out last, when the new receipt is complete.
    InitBillGrid();
    CaretToEnd(BoxAdr);
    emit newReceiptStarted();
}

void ReceiptEntryFrame::LB_Hint1Click()
{
    // The administrators' fee-layout dialog; the grid shows a new layout at
    // the next 新单.
    mainwindow::RunCommand(QStringLiteral("N29"));
}

void ReceiptEntryFrame::BitBtn3Click()
{
    CloseFrameHost(this);
}

// ---- calculation ------------------------------------------------------------------

void ReceiptEntryFrame::CalcBillTotal()
{
    // The receipts:: prefix is needed: without it the name would find this member function instead
    // of the free one. Fees in boxes and fees in rows are added in the same call, so neither shape
    // needs its own total.
    const BillTotal t = receipts::CalcBillTotal(*m_grid, m_layout, fixedFeeTexts());
    Edit3->setText(t.totalText);
    Edit5->setText(t.capitals);
}

void ReceiptEntryFrame::CalcGridRow(int column, int row)
{
    // The column tells the calculation which cell of the row is concerned. The full calculation of
    // the row comes first, because the total is added up from the amounts it leaves in the grid.
    receipts::CalcGridRow(*m_grid, m_layout, column, row, CurrentCalcSettings(), *m_share, m_area);
    CalcBillTotal();
}

void ReceiptEntryFrame::recalcItems(std::initializer_list<std::pair<bool, const char*>> items)
{
    // The amounts of the items whose setting is on, then the total.
    const int amount = m_layout.column(col::Amount);
    // Each entry pairs a setting with a default item name. With ShareDf on and ShareSf off, a new
    // number of share users recalculates 公摊电费 and leaves 公摊水费 as it is.
    for (const auto& [on, name] : items) {
        if (!on)
            continue;
        const int row = m_grid->rowOfItem(FeeItemIndex(QString::fromUtf8(name)));
        if (row > 0) {
            // From here the row no longer shows its stored line but a new amount, so selecting it
            // later may calculate it like any other row.
            m_stored.untouchedRows.remove(row);
            receipts::CalcGridRow(*m_grid, m_layout, amount, row, CurrentCalcSettings(), *m_share, m_area);
        }
    }
    CalcBillTotal();
}

void ReceiptEntryFrame::Edit17Change()
{
    // The rows priced by the room area follow every change of the area.
    recalcItems({{MjFzf, "房租费"}, {MjGlf, "管理费"}, {MjWsf, "卫生费"}, {MjNqf, "暖气费"}});
}

void ReceiptEntryFrame::Edit18Change()
{
    // These are the three items marked shared in FeeItems; an item newly marked there must be
    // added here too, or its amount would not follow the number of users.
    recalcItems({{ShareDf, "公摊电费(度)"}, {ShareSf, "公摊水费(吨)"}, {ShareDtf, "公摊电梯费"}});
}

void ReceiptEntryFrame::onGridItemChanged(int tableRow, int column)
{
    // Writes made through GridAdapter arrive here as well and are ignored while m_writing is above
    // 0. What passes is an editor's change, which ends the row's untouched state before the row is
    // calculated.
    if (m_writing > 0 || tableRow < 0)
        return;
    m_stored.untouchedRows.remove(tableRow + 1);
    CalcGridRow(column, tableRow + 1);
}

void ReceiptEntryFrame::onCurrentCellChanged(int tableRow, int column)
{
    // Qt reports -1 when the table has no current cell; going on would set CurRow to 0, the title
    // row.
    if (tableRow < 0 || column < 0)
        return;
    StringGrid1SelectCell(column, tableRow + 1);
}

void ReceiptEntryFrame::StringGrid1SelectCell(int column, int row)
{
    CurCol = column;
    CurRow = row;
    // A held receipt shows its total but opens no remark editor and recalculates no row, so
    // clicking through it leaves it as it was saved.
    if (m_core.held()) {
        CalcBillTotal();
        return;
    }
    if (column == m_layout.column(col::Remark)) {
        const QModelIndex index = StringGrid1->model()->index(row - 1, column);
        // Scrolling comes first because visualRect gives the place as it is now; measured before
        // the scroll, the box would lie over another cell.
        StringGrid1->scrollTo(index);
        const QRect cell = StringGrid1->visualRect(index);
        BoxRemark2->setGeometry(cell.x(), cell.y(), cell.width() + 1, cell.height());
        BoxRemark2->raise();
        BoxRemark2->show();
        BoxRemark2->setFocus();
        {
            // The box is shared by all rows. Its signals are blocked while it takes the new cell's
            // text, so this refill cannot pass for typing and be written to a row.
            const QSignalBlocker block(BoxRemark2);
            BoxRemark2->setEditText(m_grid->cell(column, row));
        }
    } else {
        BoxRemark2->hide();
    }
    // A stored line keeps its amount while the operator just moves through it: an imported shared
    // fee of 90 that was not divided by 3 users stays 90 until something in the row is edited.
    if (m_stored.untouchedRows.contains(row))
        CalcBillTotal();
    else
        CalcGridRow(column, row);
}

void ReceiptEntryFrame::MoveToNextCell()
{
    const int lastCol = GridColCount - 1;
    const int lastRow = GridRowCount - 1;
    const int c = StringGrid1->currentColumn();
    // r is a model row, one more than the table's; with no current row it is 0, and the step down
    // then starts at row 1.
    const int r = StringGrid1->currentRow() + 1;
    // Goes to column 1 of the next shown row: from row 4, with 5 and 6 hidden, to row 7. When no
    // shown row follows, the loop ends and the cell stays where it is.
    auto rowStep = [&] {
        for (int target = r + 1; target <= lastRow; ++target) {
            if (!m_grid->rowShown(target))
                continue;
            // The move below is silent to the grid's cell change, so the cell
            // left is checked here as any other way of leaving it checks it.
            leaveCell(c, r);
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
        for (int i = c + 1; i <= lastCol && next < 0; ++i)
            if (!StringGrid1->isColumnHidden(i))
                next = i;
        if (next >= 0) {
            // Unlike the row step, this move is not blocked, so the grid's own cell-change signal
            // runs leaveCell and the selection handler; calling them here as well would do the
            // work twice.
            StringGrid1->setCurrentCell(r - 1, next);
            StringGrid1->setFocus();
        } else if (r < lastRow) {
            rowStep();
        }
    }
    // Both branches may have given the focus to the grid after the selection handler had given it
    // to the remark box, so it is handed back when the move ends in the remark column.
    if (StringGrid1->currentColumn() == m_layout.column(col::Remark))
        BoxRemark2->setFocus();
}

void ReceiptEntryFrame::N4Click()
{
    // OnOperatorText does not react to text set by code, so this empties the box alone; the remark
    // cell itself is cleared by the loop.
    BoxRemark2->setEditText(QString());
    // Clearing is a change by the operator. Were the row still marked untouched, it would go on
    // being treated as showing its stored line.
    m_stored.untouchedRows.remove(CurRow);
    for (int c = 1; c < GridColCount; ++c)
        m_grid->setCell(c, CurRow, QString());
    // The cell writes above are muted by m_writing and calculate nothing, so the total has to be
    // brought up to date here.
    CalcBillTotal();
}
