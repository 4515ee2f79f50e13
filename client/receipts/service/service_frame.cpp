/*
 * Builds and runs the entry form for one service bill: header boxes, a grid of goods lines,
 * totals, and the save and print commands. InitBillGrid sets the form up empty or from the stored
 * bill that loadBill reads, as EditMode says. What the operator then types goes through the cells
 * to CalcGridRow and CalcBillTotal, and BitBtn1Click checks boxes and lines and sends them through
 * m_core. While m_filling is set, cell changes made by code start no recalculation; holdBill locks
 * the form. Fields find their grid column through ColumnDefaultCaptions, so the column layout must
 * be read before cells are used. Methods here count rows and columns from 1, the table widget from
 * 0.
 */
#include "client/receipts/service/service_frame.h"

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/common/sql_text.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/connection/sync_call.h"
#include "client/layout/column_layout.h"
#include "client/printing/bill_printing.h"
#include "client/receipts/entry/bill_frame_parts.h"
#include "client/receipts/entry/receipt_grid.h"
#include "client/widgets/click_away.h"
#include "client/widgets/date_box.h"
#include "client/widgets/drop_down_box.h"
#include "client/widgets/unsettled_lock.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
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

using service::ServiceLine;

namespace {

// Lookup keys for ReadColumnLayoutRows, not captions on the screen: a changed text would no longer
// find the layout.
const QString kHeaderGrid = QStringLiteral("服务查询主表");
const QString kLineGrid = QStringLiteral("服务录入明细");
const QString kSavePlace = QStringLiteral("Frame_SS_Service_ShowDetail1.BitBtn1Click: ");
// Put before the exception text in the error log when the bill cannot be shown again before
// printing.
const QString kPrintPlace = QStringLiteral("Frame_SS_Service_ShowDetail1.BitBtn2Click: ");

// What the core names in this frame's messages and notices.
receipts::BillEntryTexts coreTexts()
{
    receipts::BillEntryTexts texts;
    texts.table = QStringLiteral("ss_service");
    texts.billName = QStringLiteral("服务单");
    texts.newBillName = QStringLiteral("房间 %1 的新服务单");
    // %1 is the room address as typed and %2 the room that the payer and area on the form belong
    // to, so the two are not interchangeable.
    texts.roomRetyped =
        QStringLiteral("房间地址“%1”不是所填交款单位和房间面积的房间“%2”，请从房间列表中重新选择房间！");
    texts.doubt.unreadReply =
        QStringLiteral("保存后未能读取服务器返回的单据号，请在服务单据列表中查看单据是否已保存！");
    return texts;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog Qt lets Enter press an auto-default button; with this off, Enter while typing a
    // bill does not start one of these commands.
    b->setAutoDefault(false);
    return b;
}

QTableWidget* dropList(QWidget* parent, const char* name, const QStringList& captions,
                       const QList<int>& widths)
{
    QTableWidget* list = receipts::MakeDropList(parent, name, widths);
    list->setHorizontalHeaderLabels(captions);
    // A click on a list row leaves the keyboard focus in the box being typed, so picking from the
    // list does not in itself count as leaving that box.
    list->setFocusPolicy(Qt::NoFocus);
    return list;
}

} // namespace

// The core is given the address of m_header before any box exists. buildForm later assigns the
// boxes into that same object, so the address stays valid.
TFrame_SS_Service_ShowDetail1::TFrame_SS_Service_ShowDetail1(QWidget* owner)
    : QWidget(owner), m_core(coreTexts(), &m_header)
{
    setObjectName(QStringLiteral("Frame_SS_Service_ShowDetail1"));
    setMinimumSize(835, 500);
    buildForm();
    // Created after buildForm, so that the callback cannot run while the widget pointers are still
    // unset.
    m_clickAway =
        std::make_unique<widgets::ClickAwayWatcher>([this](QObject* watched) { closeListsOnClick(watched); });
}

// Destroying m_clickAway through its unique_ptr needs the complete ClickAwayWatcher type, which
// this source file includes.
TFrame_SS_Service_ShowDetail1::~TFrame_SS_Service_ShowDetail1() = default;

// Widgets are created first, then gathered in m_header and the layouts, then connected. m_header,
// m_enterChain and the event filter loops copy the pointers as they stand, so a new box has to be
// created above them.
void TFrame_SS_Service_ShowDetail1::buildForm()
{
    // Top band: title, date, bill number, issuing operator.
    Label25 = new QLabel(QStringLiteral("服务开单"), this);
    Label25->setObjectName(QStringLiteral("Label25"));
    Label25->setStyleSheet(QStringLiteral("font-size: 19px; font-weight: bold; text-decoration: underline;"));
    DateTimePicker1 = new widgets::DateBox(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Edit1 = receipts::MakeEdit(this, "Edit1", 50);
    // Wide enough for a whole number of the server's (FW-yyyyMMdd-nnnn).
    Edit1->setMinimumWidth(Edit1->fontMetrics().horizontalAdvance(QStringLiteral("FW-20261219-00001")) + 12);
    EditOP = receipts::MakeReadOnlyEdit(this, "EditOP");
    EditOP->setStyleSheet(QStringLiteral("color: grey;"));
    Label30 = new QLabel(QStringLiteral("单据编号："), this);
    Label30->setObjectName(QStringLiteral("Label30"));
    auto* top = new QHBoxLayout;
    top->addWidget(Label25);
    top->addStretch(1);
    auto* dateLabel = new QLabel(QStringLiteral("开单日期："), this);
    dateLabel->setBuddy(DateTimePicker1); // the date box's name when it tells
    top->addWidget(dateLabel);
    top->addWidget(DateTimePicker1);
    top->addWidget(Label30);
    top->addWidget(Edit1);
    auto* opLabel = new QLabel(QStringLiteral("开单人："), this);
    opLabel->setStyleSheet(QStringLiteral("color: grey;"));
    top->addWidget(opLabel);
    top->addWidget(EditOP);

    // Header band.
    BoxAdr = receipts::MakeLookupBox(this, "BoxAdr", [this] { BoxAdrDropDown(); });
    BoxAdr->lineEdit()->setPlaceholderText(QStringLiteral("可输入房间编号/名称/助记码快速查找"));
    BoxAdr->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    Edit15 = receipts::MakeEdit(this, "Edit15", 100);
    Edit7 = receipts::MakeEdit(this, "Edit7", 50);
    Edit16 = receipts::MakeEdit(this, "Edit16", 100);
    BoxSKR = receipts::MakeCombo(this, "BoxSKR");
    BoxSKFS = receipts::MakePayWayBox(this);
    Edit17 = receipts::MakeEdit(this, "Edit17", 50);
    BoxFWR = receipts::MakeCombo(this, "BoxFWR");
    BoxDepartment = receipts::MakeCombo(this, "BoxDepartment");
    BoxRemark1 = receipts::MakeCombo(this, "BoxRemark1");
    // Each box takes what its ss_service column holds.
    for (const auto& [box, most] :
         {std::pair{BoxAdr, 200}, std::pair{BoxSKR, 100}, std::pair{BoxSKFS, 50}, std::pair{BoxFWR, 100},
          std::pair{BoxDepartment, 50}, std::pair{BoxRemark1, 100}})
        receipts::LimitText(box, most);
    const struct
    {
        const char* label;
        const char* caption;
        QWidget* field;
    } headerFields[] = {{"Label9", "房间地址", BoxAdr},         {"Label19", "交款单位", Edit15},
                        {"Label18", "交款人", Edit7},           {"Label20", "联系电话", Edit16},
                        {"Label4", "收款人", BoxSKR},           {"Label13", "收款方式", BoxSKFS},
                        {"Label21", "房间面积", Edit17},        {"Label1", "服务人", BoxFWR},
                        {"Label24", "业务部门", BoxDepartment}, {"Label16", "备注", BoxRemark1}};
    auto* headerGrid = new QGridLayout;
    int i = 0;
    for (const auto& f : headerFields) {
        auto* label = new QLabel(QString::fromUtf8(f.caption) + QStringLiteral("："), this);
        label->setObjectName(QString::fromLatin1(f.label));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (f.field == BoxAdr)
            label->setStyleSheet(QStringLiteral("color: red;"));
        // The label is stored under its default caption without the colon, because InitBillGrid
        // looks the layout's caption up by that text and adds the colon again itself.
        m_headerLabels.append({QString::fromUtf8(f.caption), label});
        // Four label and box pairs share a row of eight grid columns. Item 5, the payment method,
        // goes to row 5 / 4 = 1, with its label in column (5 % 4) * 2 = 2 and its box in column 3.
        headerGrid->addWidget(label, i / 4, (i % 4) * 2);
        headerGrid->addWidget(f.field, i / 4, (i % 4) * 2 + 1);
        ++i;
    }
    // The boxes share the width alike: sized to their empty contents, the
    // room, collector and department boxes cut off what they show.
    for (int c = 1; c < 8; c += 2)
        headerGrid->setColumnStretch(c, 1);

    // Goods band.
    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setToolTip(QStringLiteral("单击右键可删除当前行数据"));
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    StringGrid1->verticalHeader()->setDefaultSectionSize(22);
    StringGrid1->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // BoxGoods, BoxUnit and BoxRemark2 are children of the grid's viewport, so that placeEditor
    // can use a cell's visual rectangle as their geometry unchanged. The drop-down step here works
    // as a switch: an open list is closed, a closed one is queried anew with the text now in the
    // box before it is shown.
    BoxGoods = receipts::MakeLookupBox(StringGrid1->viewport(), "BoxGoods", [this] {
        if (GoodsDB->isVisible()) {
            GoodsDB->hide();
        } else {
            QueryGoodsList(service::GoodsSearchCondition(BoxGoods->currentText()));
            GoodsDB->raise();
            GoodsDB->show();
        }
    });
    BoxGoods->setToolTip(QStringLiteral("提示：可以直接输入编号、名称、助记码、规格型号等进行模糊查询"));
    BoxGoods->hide();
    BoxUnit = receipts::MakeCombo(StringGrid1->viewport(), "BoxUnit");
    BoxUnit->hide();
    BoxRemark2 = receipts::MakeCombo(StringGrid1->viewport(), "BoxRemark2");
    BoxRemark2->hide();
    for (const auto& [box, field] :
         {std::pair{BoxGoods, int(service::Code)}, std::pair{BoxUnit, int(service::Unit)},
          std::pair{BoxRemark2, int(service::Remark)}})
        receipts::LimitText(box, service::LineColumnWidth(field));
    // FillRowFromGoods reads these columns by position, 0 for the code up to 4 for the price, so a
    // change of order here needs the same change there. The frame is the parent, not the viewport,
    // which lets the list reach beyond the grid's edge.
    GoodsDB = dropList(this, "GoodsDB",
                       {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("规格型号"),
                        QStringLiteral("单位"), QStringLiteral("单价")},
                       {80, 100, 80, 40, 60});
    // StringGrid1SelectCell uses the same height of 120 when it places the list above a cell; the
    // two have to change together.
    GoodsDB->resize(385, 120);
    AdrDB = dropList(this, "AdrDB",
                     {QStringLiteral("编号"), QStringLiteral("房间地址"), QStringLiteral("助记码")},
                     {65, 170, 70});
    AdrDB->resize(333, 120);

    Edit3 = receipts::MakeTotalBox(this);
    Edit5 = receipts::MakeReadOnlyEdit(this, "Edit5");
    auto* totals = new QHBoxLayout;
    auto* label5 = new QLabel(QStringLiteral("总金额："), this);
    label5->setObjectName(QStringLiteral("Label5"));
    label5->setStyleSheet(QStringLiteral("color: red;"));
    auto* label6 = new QLabel(QStringLiteral("大写金额："), this);
    label6->setObjectName(QStringLiteral("Label6"));
    m_headerLabels.append({QStringLiteral("总金额"), label5});
    m_headerLabels.append({QStringLiteral("大写金额"), label6});
    totals->addWidget(label5);
    totals->addWidget(Edit3);
    totals->addWidget(label6);
    totals->addWidget(Edit5, 1);

    // Command band.
    const receipts::PrintRow printRow = receipts::MakePrintRow(this);
    Label8 = printRow.caption;
    BoxPrintStyle = printRow.styles;
    SpeedButton1 = printRow.refresh;
    CheckBox1 = printRow.previewAfterSave;
    BitBtn4 = button(this, "BitBtn4", QStringLiteral("新单(&N)"));
    BitBtn3 = button(this, "BitBtn3", QStringLiteral("取消(&C)"));
    BitBtn3->hide();
    BitBtn1 = button(this, "BitBtn1", QStringLiteral("保存新增(&S)"));
    BitBtn2 = button(this, "BitBtn2", QStringLiteral("打印预览(&O)"));
    auto* commands = new QHBoxLayout;
    commands->addWidget(Label8);
    commands->addWidget(BoxPrintStyle);
    commands->addWidget(SpeedButton1);
    commands->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBox1, BitBtn4, BitBtn3, BitBtn1, BitBtn2})
        commands->addWidget(w);

    // The boxes are matched by position, and many share one type, so two exchanged entries would
    // compile and put texts in the wrong box. BoxFWR is not among them, which is why header,
    // loadBill and InitBillGrid each handle it separately.
    m_header = {DateTimePicker1, Edit1,  Label30, EditOP,        BoxAdr,     Edit17, Edit15, Edit7,
                Edit16,          BoxSKR, BoxSKFS, BoxDepartment, BoxRemark1, Edit3,  Edit5};

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(headerGrid);
    layout->addWidget(StringGrid1, 1);
    layout->addLayout(totals);
    layout->addLayout(commands);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    QAction* n4 = PopupMenu2->addAction(QStringLiteral("清空当前行数据"));
    n4->setObjectName(QStringLiteral("N4"));
    connect(n4, &QAction::triggered, this, &TFrame_SS_Service_ShowDetail1::N4Click);
    // The line can be cleared where the operator types, over a cell editor too.
    auto offerMenu = [this](QWidget* w) {
        // With this policy a right click in a cell editor opens the frame's menu in place of the
        // text field's own editing menu.
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& at) { PopupMenu2->popup(w->mapToGlobal(at)); });
    };
    offerMenu(StringGrid1);
    for (QComboBox* editor : {BoxGoods, BoxUnit, BoxRemark2}) {
        offerMenu(editor);
        offerMenu(editor->lineEdit());
    }
    // The width is found through the captions at the time of the call, since InitBillGrid can
    // rearrange the columns after the delegate is made. The delegate counts columns from 0 and the
    // captions have the row number column at 0, so delegate column 0 looks up caption 1.
    StringGrid1->setItemDelegate(receipts::MakeCellDelegate(this, StringGrid1, [this](int column) {
        return service::LineColumnWidth(
            int(service::LineDefaultCaptions().indexOf(ColumnDefaultCaptions.value(column + 1))));
    }));

    // Qt reports -1 when there is no current cell, and such a report is ignored. The signal gives
    // row before column and counts from 0; StringGrid1SelectCell takes column before row and
    // counts from 1.
    connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int col) {
        if (row >= 0 && col >= 0)
            StringGrid1SelectCell(col + 1, row + 1);
    });
    // The table emits this signal for texts set by code as well. Without the flag, the amount that
    // CalcGridRow writes would start CalcGridRow again.
    connect(StringGrid1, &QTableWidget::cellChanged, this, [this](int row, int col) {
        if (!m_filling)
            CalcGridRow(col + 1, row + 1);
    });
    // textEdited is emitted for typing but not for texts set by code, so filling the box from a
    // stored bill or a picked room does not start a search.
    connect(BoxAdr->lineEdit(), &QLineEdit::textEdited, this, &TFrame_SS_Service_ShowDetail1::BoxAdrChange);
    connect(BoxGoods->lineEdit(), &QLineEdit::textEdited, this,
            &TFrame_SS_Service_ShowDetail1::BoxGoodsChange);
    // The text goes straight into the current line as it is typed. setCell starts no
    // recalculation, and none is needed, because unit and remark do not enter the amount.
    receipts::OnOperatorText(BoxUnit, this,
                             [this](const QString& text) { setCell(service::Unit, CurRow, text); });
    receipts::OnOperatorText(BoxRemark2, this,
                             [this](const QString& text) { setCell(service::Remark, CurRow, text); });
    connect(AdrDB, &QTableWidget::cellClicked, this, [this] { FillTenantFromAdr(); });
    connect(GoodsDB, &QTableWidget::cellClicked, this, [this] { FillRowFromGoods(); });
    connect(BitBtn1, &QPushButton::clicked, this, &TFrame_SS_Service_ShowDetail1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrame_SS_Service_ShowDetail1::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFrame_SS_Service_ShowDetail1::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TFrame_SS_Service_ShowDetail1::BitBtn4Click);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        if (!LoadComboItems())
            ui::ShowInfo(receipts::kListsUnreadText, ui::kCaptionHint, this);
    });
    // 取消 stays: closing hands the save to the client, which settles it.
    widgets::LockWhileUnsettled(m_core.saveAction(), this, BitBtn1, [this] { BitBtn1Click(); }, {BitBtn3});
    m_core.holdWhenHandedOver([this] { holdBill(true); });
    m_core.watchSave(BitBtn1);

    m_enterChain = {DateTimePicker1, Edit1,   EditOP, BoxAdr, Edit15,        Edit7,     Edit16,
                    BoxSKR,          BoxSKFS, Edit17, BoxFWR, BoxDepartment, BoxRemark1};
    // Keys reach an editable combo box or its text field, as the focus lies.
    for (QComboBox* box :
         {BoxAdr, BoxGoods, BoxUnit, BoxRemark2, BoxSKR, BoxSKFS, BoxFWR, BoxDepartment, BoxRemark1}) {
        box->installEventFilter(this);
        box->lineEdit()->installEventFilter(this);
    }
    for (QObject* o : std::initializer_list<QObject*>{DateTimePicker1, Edit1, EditOP, Edit15, Edit7, Edit16,
                                                      Edit17, StringGrid1})
        o->installEventFilter(this);
}

// ---- lists ---------------------------------------------------------------------------

bool TFrame_SS_Service_ShowDetail1::LoadComboItems()
{
    // Each list is read on its own: one that fails leaves the others read.
    m_filling = true;
    bool read = receipts::FillNameList(BoxSKR, QStringLiteral("aa_staff"), QStringLiteral("name"),
                                       QStringLiteral("type like '%收款人%'"));
    // The call stands before the && on purpose: with read first, a failed staff list would make
    // the condition false and skip this query. The later calls keep the same order.
    read = receipts::FillPayWays(BoxSKFS) && read;
    read = receipts::FillNameList(BoxFWR, QStringLiteral("aa_staff"), QStringLiteral("name"),
                                  QStringLiteral("type like '%服务人%'")) &&
           read;
    read = receipts::FillNameList(BoxDepartment, QStringLiteral("aa_department"), QStringLiteral("name"),
                                  QString()) &&
           read;
    read = receipts::FillNameList(BoxRemark1, QStringLiteral("aa_remark"), QStringLiteral("name"), QString(),
                                  nullptr, BoxRemark2) &&
           read;
    read =
        receipts::FillNameList(BoxUnit, QStringLiteral("aa_unit"), QStringLiteral("name"), QString()) && read;
    // The flag ends up false whatever it was before, unlike in setCell, so this method must not be
    // called in the middle of other filling.
    m_filling = false;
    // Print styles that cannot be loaded are logged and do not change the result, so the refresh
    // button's message speaks for the name and payment lists alone.
    const QString error = receipts::LoadPrintStyles(BoxPrintStyle, 1);
    if (!error.isEmpty())
        common::WriteErrorLog(common::errorLogEntry(QStringLiteral("Service_LoadComboItems"), error));
    return read;
}

// ---- layout and set-up ---------------------------------------------------------------

int TFrame_SS_Service_ShowDetail1::lineRows() const
{
    return StringGrid1->rowCount();
}

void TFrame_SS_Service_ShowDetail1::setRowCount(int lines)
{
    // A 明细行数 setting below one still leaves a line to type a bill in.
    StringGrid1->setRowCount(qMax(1, lines));
}

// Gives the grid column, from 1, whose default caption is that of the field. A field the layout
// lacks gives ColumnCount, one past the last column: with ColumnCount 12 the real columns are 1 to
// 11 and 12 means missing. Position 0 belongs to the row numbers and counts as missing too. No
// current cell has that column number, so comparisons with CurCol simply fail for a missing field.
int TFrame_SS_Service_ShowDetail1::columnOf(int field) const
{
    const int c = ColumnDefaultCaptions.indexOf(service::LineDefaultCaptions().at(field));
    return c < 1 ? ColumnCount : c;
}

// A missing column, a row outside the grid and a cell without an item all give an empty text. A
// caller therefore cannot tell a field that the layout lacks from one left blank.
QString TFrame_SS_Service_ShowDetail1::cell(int field, int row) const
{
    const int c = columnOf(field);
    if (c >= ColumnCount || row < 1)
        return QString();
    const QTableWidgetItem* item = StringGrid1->item(row - 1, c - 1);
    return item ? item->text() : QString();
}

// Writes a field without starting CalcGridRow, so a caller that changes quantity or price has to
// recalculate itself. A field without a column or a row outside the grid is passed over silently.
// A hold on the bill is not checked here.
void TFrame_SS_Service_ShowDetail1::setCell(int field, int row, const QString& text)
{
    const int c = columnOf(field);
    if (c >= ColumnCount || row < 1 || row > lineRows())
        return;
    // The former value is put back rather than false, because loadBill calls this while its
    // callers have the flag set, and the first cell written must not end their filling.
    const bool filling = m_filling;
    m_filling = true;
    if (QTableWidgetItem* item = StringGrid1->item(row - 1, c - 1))
        item->setText(text);
    else
        StringGrid1->setItem(row - 1, c - 1, new QTableWidgetItem(text));
    m_filling = filling;
}

// Returns one entry for each grid row, blank rows included, so entry n is grid row n + 1. The
// place of a failed check is turned back into a grid row on that basis.
QVector<ServiceLine> TFrame_SS_Service_ShowDetail1::lines() const
{
    QVector<ServiceLine> out;
    for (int r = 1; r <= lineRows(); ++r) {
        ServiceLine line;
        for (int f = 0; f < service::LineFieldCount; ++f)
            line[f] = cell(f, r);
        out << line;
    }
    return out;
}

// Starts the form afresh, for a new bill when EditMode is 0 and otherwise for the stored bill
// BillId; 新单 comes through here as well. When a stored bill cannot be read, the exception from
// loadBill goes on to the caller.
void TFrame_SS_Service_ShowDetail1::InitBillGrid()
{
    CurRow = 1;
    CurCol = 1;
    m_filling = true;
    StringGrid1->setColumnCount(ColumnCount - 1);
    // RowCnt is one more than the number of lines, as ColumnCount is one more than the widget's
    // columns: a RowCnt of 11 gives 10 lines.
    setRowCount(RowCnt - 1);

    // Header captions from "服务查询主表"; a caption the layout lacks keeps its own.
    QVector<ColumnLayoutRow> headerRows;
    if (ReadColumnLayoutRows(kHeaderGrid, &headerRows))
        for (const auto& l : m_headerLabels)
            l.second->setText(LayoutCaption(headerRows, l.first) + QStringLiteral("："));

    // Grid columns from "服务录入明细": row k gives grid column k (0 the row numbers).
    QVector<ColumnLayoutRow> gridRows;
    if (ReadColumnLayoutRows(kLineGrid, &gridRows)) {
        // Once a layout with rows has been read, this stays set. A later read that fails skips the
        // whole block and leaves the earlier columns and captions in use, so the bill can still be
        // saved.
        m_layoutLoaded = m_layoutLoaded || !gridRows.isEmpty();
        ColumnDefaultCaptions = QStringList();
        // Blank entries up to ColumnCount keep the assignments by index valid when the layout has
        // fewer rows than the grid has columns. Layout rows beyond ColumnCount are ignored.
        for (int k = 0; k < ColumnCount; ++k)
            ColumnDefaultCaptions << QString();
        QStringList captions;
        for (int k = 1; k < ColumnCount; ++k)
            captions << QString();
        for (int k = 0; k < gridRows.size() && k < ColumnCount; ++k) {
            ColumnDefaultCaptions[k] = gridRows.at(k).defaultcaption;
            if (k == 0)
                continue;
            captions[k - 1] = gridRows.at(k).colcaption;
            // A width of zero or less hides the column but keeps its field: the cells still take
            // and give their values and are part of a save, and MoveToNextCell steps over the
            // column. A positive width shows the column again, in case an earlier layout had
            // hidden it.
            if (gridRows.at(k).colwidth > 0) {
                StringGrid1->setColumnHidden(k - 1, false);
                StringGrid1->setColumnWidth(k - 1, gridRows.at(k).colwidth);
            } else {
                StringGrid1->setColumnHidden(k - 1, true);
            }
        }
        StringGrid1->setHorizontalHeaderLabels(captions);
    }
    // Empties the cells but keeps the headings and the row count set above.
    StringGrid1->clearContents();
    // loadBill adds to this list and to m_stored, so both must be empty first; otherwise the ids
    // of the bill shown before would go out with the next save.
    m_storedLineIds.clear();
    m_stored.clear();
    m_core.clearRoom();
    holdBill(false);

    if (EditMode != 0) {
        loadBill();
        receipts::ShowEditLook(Label25, {Label8, BoxPrintStyle, SpeedButton1, CheckBox1, BitBtn4, BitBtn2},
                               BitBtn3, BitBtn1);
    } else {
        // A save still without its answer is the client's to settle now.
        m_core.handOver(this);
        BillCodeText.clear();
        BillId = 0;
        // The number box shows a placeholder until the server gives a number; BitBtn1Click turns
        // that placeholder into an empty number before sending.
        m_header.startNew(receipts::kDefaultCodeText, QString(), QString());
        BoxFWR->setEditText(QString());
        BitBtn1->setEnabled(true);
        CheckBox1->setChecked(DefaultPrint);
    }
    m_filling = false;

    m_header.applyRights();
    // Comes after applyRights, so that the hold has the last word over boxes the rights have
    // opened.
    if (EditMode != 0 && ViewOnly == 1)
        applyViewOnly();

    if (lineRows() > 0)
        StringGrid1->setCurrentCell(0, 0);
    // Called directly because Qt emits no change signal when the first cell is already the current
    // one. The call places the cell editor and brings the totals up to date in either case.
    StringGrid1SelectCell(1, 1);
}

// Reads the header of bill BillId and then its lines into the boxes and the grid. The caller
// empties the grid, m_stored and m_storedLineIds beforehand, as InitBillGrid and BitBtn2Click do.
// Throws std::runtime_error when either read fails or the bill no longer exists; m_storedGone is
// true in the last case.
void TFrame_SS_Service_ShowDetail1::loadBill()
{
    const QString where = QStringLiteral("serviceid=") + FormatInt(BillId);
    bool loaded = false;
    m_storedGone = false;
    if (RunDataSetQuery(0, QStringLiteral("ss_service"), QStringLiteral("*"), QStringLiteral("serviceid asc"),
                        1, where) &&
        ReplyDataSet) {
        dataset::DataSet& master = *ReplyDataSet;
        m_storedGone = master.IsEmpty();
        if (!m_storedGone) {
            loaded = true;
            // Every column is kept as text, not just those with a box: a later save builds its
            // master from these values and sends the edit count found among them.
            for (int i = 0; i < master.FieldCount(); ++i)
                m_stored.insert(master.Fields(i).FieldName(), master.Fields(i).AsString());
            // A billdate of date-time type replaces the text just stored with the day alone,
            // without the time. A billdate of another type stays as it was read.
            const dataset::FieldRef date = master.FieldByName(QStringLiteral("billdate"));
            if (date.DataType() == dataset::FieldType::DateTime)
                m_stored.insert(QStringLiteral("billdate"),
                                date.AsDateTime().date().toString(QStringLiteral("yyyy-MM-dd")));
        }
        master.Close();
    }
    // Thrown after the reply has been closed, so that a missing bill leaves no open data set
    // behind.
    if (!loaded)
        throw std::runtime_error(m_storedGone ? "service bill is gone" : "service bill could not be read");
    const service::ServiceHeader h = service::HeaderFromStored(m_stored);
    m_header.show(h, receipts::HeaderBoxes::Use::Edit);
    BoxFWR->setEditText(h.fwrname);
    // The area and paying unit shown are the stored room's.
    m_core.fillRoom(h.adrname);

    // Lines that cannot be read are no empty bill: a save would keep the
    // stored lines beside the ones typed again.
    if (!RunDataSetQuery(0, QStringLiteral("ss_servicedetail"), QStringLiteral("*"),
                         QStringLiteral("servicedetailid asc"), 1, where) ||
        !ReplyDataSet)
        throw std::runtime_error("the lines of the service bill could not be read");
    {
        dataset::DataSet& rows = *ReplyDataSet;
        // The grid grows to the stored lines: a line left out would be deleted by the next save.
        if (rows.RecordCount() > lineRows())
            setRowCount(rows.RecordCount());
        int r = 1;
        for (rows.First(); !rows.Eof(); rows.Next(), ++r) {
            // The ids are those of the lines as stored. Clearing or retyping a grid row later does
            // not change this list, which goes with an edited bill when it is saved.
            m_storedLineIds << rows.FieldByName(QStringLiteral("servicedetailid")).AsInteger();
            for (int f = 0; f < service::LineFieldCount; ++f)
                setCell(f, r, rows.FieldByName(service::LineColumns().at(f)).AsString());
        }
        rows.Close();
    }
}

void TFrame_SS_Service_ShowDetail1::applyViewOnly()
{
    // Shown for reading: nothing can be changed or saved, whatever the
    // rights open to an edit.
    holdBill(true);
}

// Locks or releases the boxes, the grid and the save button together. Releasing does not bring the
// cell editors back; the next call of StringGrid1SelectCell does that.
void TFrame_SS_Service_ShowDetail1::holdBill(bool held)
{
    m_core.hold(held,
                {DateTimePicker1, Edit1, BoxAdr, Edit15, Edit7, Edit16, BoxSKR, BoxSKFS, Edit17, BoxFWR,
                 BoxDepartment, BoxRemark1, BoxGoods, BoxUnit, BoxRemark2},
                StringGrid1, BitBtn1);
    // The menu's command writes through setCell, which works on a locked grid too, so the command
    // has to be disabled separately.
    for (QAction* a : PopupMenu2->actions())
        a->setEnabled(!held);
    // StringGrid1SelectCell leaves the editors alone on a held bill, so one still open would stay
    // over its old cell if it were not hidden here.
    if (held) {
        for (QWidget* w : std::initializer_list<QWidget*>{BoxGoods, BoxUnit, BoxRemark2, GoodsDB, AdrDB})
            w->hide();
    }
}

// ---- grid ------------------------------------------------------------------------------

void TFrame_SS_Service_ShowDetail1::placeEditor(QComboBox* editor, int col, int row)
{
    const QRect r = StringGrid1->visualRect(StringGrid1->model()->index(row - 1, col - 1));
    // The editor is at least 22 high, the default row height set in buildForm: over a row of 15 it
    // is still 22 high and covers part of the next row.
    editor->setGeometry(r.left(), r.top(), r.width() + 1, qMax(r.height(), 22));
    editor->raise();
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    m_filling = true;
    // The editor starts with the cell's present text, or empty when the cell has no item yet, so a
    // text left over from another cell does not show.
    editor->setEditText(StringGrid1->item(row - 1, col - 1) ? StringGrid1->item(row - 1, col - 1)->text()
                                                            : QString());
    m_filling = false;
}

// Makes the given cell the current one: leaves the item box if needed, lays the fitting editor
// over the cell, hides the others, places the goods list and recalculates. On a held bill just the
// position and the totals are updated, so no editor opens.
void TFrame_SS_Service_ShowDetail1::StringGrid1SelectCell(int col, int row)
{
    CurCol = col;
    CurRow = row;
    if (m_core.held()) {
        CalcBillTotal();
        return;
    }
    const struct
    {
        QComboBox* editor;
        int field;
    } editors[] = {{BoxGoods, service::Code}, {BoxUnit, service::Unit}, {BoxRemark2, service::Remark}};
    for (const auto& e : editors) {
        // CurRow already names the new cell here, so m_goodsRow is what remembers the line the
        // item box was opened on. BoxGoods is first in the table, so its leave step runs before
        // another editor is placed and takes the focus.
        if (e.editor == BoxGoods && BoxGoods->isVisible() && BoxGoods->hasFocus() &&
            (col != columnOf(e.field) || row != m_goodsRow))
            BoxGoodsExit(); // leaving the item box for another cell
        if (col == columnOf(e.field) && row >= 1 && row <= lineRows()) {
            if (e.editor == BoxGoods)
                m_goodsRow = row;
            placeEditor(e.editor, col, row);
        } else
            e.editor->hide();
    }
    if (col == columnOf(service::Code)) {
        const QRect r = StringGrid1->visualRect(StringGrid1->model()->index(row - 1, col - 1));
        const QPoint at = StringGrid1->viewport()->mapTo(this, r.topLeft());
        // The list goes below the cell while at least 121 pixels remain from the cell's top to the
        // grid's lower edge. In a viewport 300 high, a cell at 150 leaves 150 and gets the list 22
        // lower; a cell at 200 leaves 100 and gets it 120 higher.
        const bool above = StringGrid1->viewport()->height() - r.top() < 121;
        GoodsDB->move(at.x(), above ? at.y() - 120 : at.y() + 22);
    }
    CalcGridRow(col, row);
}

// Recalculates a line's amount when the column is quantity, price or amount and the line has a
// code, and the bill's total in every case. It also runs when a cell is merely selected, so
// stepping onto an amount computes it again.
void TFrame_SS_Service_ShowDetail1::CalcGridRow(int col, int row)
{
    if (row >= 1 && row <= lineRows() && !cell(service::Code, row).isEmpty() &&
        (col == columnOf(service::Qty) || col == columnOf(service::Price) ||
         col == columnOf(service::Amount))) {
        // A typed amount is not an input: quantity and price alone go into the calculation, and a
        // result replaces what the amount cell held. When LineAmount returns false, the cell keeps
        // its text.
        ServiceLine line;
        line[service::Qty] = cell(service::Qty, row);
        line[service::Price] = cell(service::Price, row);
        QString amount;
        if (service::LineAmount(line, ServiceAmountFormula, AmtPoint, &amount))
            setCell(service::Amount, row, amount);
    }
    CalcBillTotal();
}

// Adds the whole grid up anew on each call, so cleared or reloaded lines need no correction of an
// earlier sum. The qualified call inside is the free function of the same name, not a recursion.
void TFrame_SS_Service_ShowDetail1::CalcBillTotal()
{
    const service::BillTotal t = service::CalcBillTotal(lines());
    Edit3->setText(t.totalText);
    Edit5->setText(t.capitals);
}

// Copies the picked goods row into the current line, sets the default quantity and moves on. With
// an empty list or no row picked, the line keeps its typed code and name and gets the price 0.
void TFrame_SS_Service_ShowDetail1::FillRowFromGoods()
{
    const int row = GoodsDB->currentRow();
    if (GoodsDB->rowCount() == 0 || row < 0) {
        setCell(service::Price, CurRow, QStringLiteral("0"));
    } else {
        auto text = [&](int c) { return GoodsDB->item(row, c) ? GoodsDB->item(row, c)->text() : QString(); };
        setCell(service::Code, CurRow, text(0));
        setCell(service::Name, CurRow, text(1));
        setCell(service::Model, CurRow, text(2));
        setCell(service::Unit, CurRow, text(3));
        // The barcode has no column in the list; it travels as user data on the code's item, so
        // each list row needs an item in column 0.
        setCell(service::Barcode, CurRow, GoodsDB->item(row, 0)->data(Qt::UserRole).toString());
        setCell(service::Price, CurRow, text(4));
    }
    setCell(service::Qty, CurRow, service::DefaultQuantity(ServiceAmountFormula));
    // setCell has started no recalculation, so it is asked for here. The amount column is passed
    // because it is one of those for which CalcGridRow computes the amount.
    CalcGridRow(columnOf(service::Amount), CurRow);
    GoodsDB->hide();
    MoveToNextCell();
}

void TFrame_SS_Service_ShowDetail1::MoveToNextCell()
{
    const int last = ColumnCount - 1;
    const int row = CurRow;
    int target = -1;
    // Hidden columns are stepped over: from column 2 with column 3 hidden, the target is 4.
    for (int c = CurCol + 1; c <= last; ++c)
        if (!StringGrid1->isColumnHidden(c - 1)) {
            target = c;
            break;
        }
    if (target > 0) {
        StringGrid1->setCurrentCell(row - 1, target - 1);
    } else if (row < lineRows()) {
        StringGrid1->setCurrentCell(row, 0);
    }
    // CurCol is the new column by now, since setCurrentCell emits its signal at once and
    // StringGrid1SelectCell has stored the position. The code column needs no branch because
    // placeEditor has already given BoxGoods the focus.
    if (CurCol == columnOf(service::Unit))
        BoxUnit->setFocus();
    else if (CurCol == columnOf(service::Remark))
        BoxRemark2->setFocus();
    else if (CurCol != columnOf(service::Code))
        StringGrid1->setFocus();
}

void TFrame_SS_Service_ShowDetail1::N4Click()
{
    // The current line is cleared, as the menu item says.
    for (int f = 0; f < service::LineFieldCount; ++f)
        setCell(f, CurRow, QString());
    // An editor over the line shows the emptied cell.
    for (QComboBox* editor : {BoxGoods, BoxUnit, BoxRemark2})
        if (editor->isVisible())
            editor->setEditText(QString());
    GoodsDB->hide();
    // Called by hand because setCell does not start it. The cleared line stays in the grid as an
    // empty row.
    CalcBillTotal();
}

// ---- commands ---------------------------------------------------------------------------

service::ServiceHeader TFrame_SS_Service_ShowDetail1::header() const
{
    service::ServiceHeader h;
    m_header.read(&h);
    h.fwrname = BoxFWR->currentText();
    return h;
}

void TFrame_SS_Service_ShowDetail1::BitBtn1Click()
{
    // The click is also the step given to LockWhileUnsettled, so a disabled button alone would not
    // keep a bill opened for reading from being saved.
    if (ViewOnly == 1)
        return;
    // A click on 保存 takes the focus from the box being typed, whose leave
    // step runs before the click; Alt+S leaves the focus where it is. The
    // step runs here for both, so that one save stores the same bill
    // however it starts.
    boxLeft(QApplication::focusWidget());
    // A room typed over and left by the press on the save gives the bill
    // only its area and payer: the bill is saved at once with them.
    m_core.saveStarts(true);
    // A date left unfinished is named, never sent.
    if (!m_core.saveAction().unsettled() && !widgets::TakeTypedDates(this))
        return;
    // Without a layout each field counts as missing and lines would return blank lines, whatever
    // the grid shows; the bill is stopped before it is read that way.
    if (!m_core.saveAction().unsettled() && !m_layoutLoaded) {
        ui::ShowInfo(receipts::LayoutUnreadSaveText(EditMode != 0), ui::kCaptionHint, this);
        return;
    }
    ResetRequestBuffers();
    // A room typed and saved before the box is left is looked up as on
    // leaving it: the bill takes that room's area and payer, as a pick
    // gives them, and keeps its lines, which are the operator's own.
    if (!m_core.saveAction().unsettled() && m_core.roomBoxUnread()) {
        AdrDB->hide();
        roomBoxLeft();
        if (BoxAdr->currentText().isEmpty())
            return; // not read: told, the box emptied
    }
    // A value still in a cell editor counts as typed.
    CalcBillTotal();
    const QVector<ServiceLine> rows = lines();
    QStringList captions;
    // Collects the headings as the operator sees them, so that a message about a cell names its
    // column by the layout's caption. A field without a column or heading is named by its default
    // caption.
    for (int f = 0; f < service::LineFieldCount; ++f) {
        const int c = columnOf(f);
        const QTableWidgetItem* h = c < ColumnCount ? StringGrid1->horizontalHeaderItem(c - 1) : nullptr;
        captions << (h ? h->text() : service::LineDefaultCaptions().at(f));
    }
    const service::ServiceHeader h = header();
    const service::BillCheck check =
        service::CheckBill(h, rows, captions, EditMode != 0, EditMinus, HasRight(QStringLiteral("0102203")));
    // A save without its answer goes again as it went (the request below is
    // not sent): the boxes it was checked from are locked since.
    const bool settling = m_core.saveAction().unsettled();
    if (!settling && !check.message.isEmpty()) {
        ui::ShowInfo(check.message, ui::kCaptionHint, this);
        if (check.focus == service::BillCheck::BillCode)
            Edit1->setFocus();
        else if (check.focus == service::BillCheck::Room)
            BoxAdr->setFocus();
        else if (check.focus == service::BillCheck::Area)
            Edit17->setFocus();
        else if (check.focus == service::BillCheck::Cell)
            focusGridCell(check.field, check.line + 1);
        return;
    }
    if (!settling && !m_core.roomBoxSaves(this))
        return;

    BillCodeText = Edit1->text();
    receipts::MasterTexts master;
    if (EditMode != 0) {
        master = service::BuildEditMaster(h, m_stored);
    } else {
        // The placeholder text must not go out as a bill number, so an empty one is sent in its
        // place.
        if (BillCodeText == receipts::kDefaultCodeText)
            BillCodeText.clear();
        master = service::BuildNewMaster(h, OperatorName);
    }
    const receipts::LineParts parts = service::BuildLineParts(rows);
    // A new bill goes with id 0, no line ids and no edit count. An edited bill carries its id, the
    // ids of its stored lines and the edit count, all as loadBill read them.
    const receipts::EditBillRequest request =
        service::BuildServiceEditBill(EditMode != 0 ? BillId : 0, master, OperatorId, BillCodeText, parts,
                                      EditMode != 0 ? m_storedLineIds : QVector<int>(),
                                      EditMode != 0 ? m_stored.value(receipts::kEditCountColumn) : QString());

    receipts::EditBillReply reply;
    // Each way the save can end is handled in turn below; what is left after the last test is a
    // new bill stored with its number and id known.
    const receipts::SaveEnd end = m_core.send(request, EditMode != 0, BillId, kSavePlace, &reply);
    ResetRequestBuffers();
    if (end == receipts::SaveEnd::NotAnswered)
        return;
    if (end == receipts::SaveEnd::Refused) {
        ui::ShowInfo(reply.message, ui::kCaptionHint, this);
        // The room box can be locked at this point, and a disabled box would not take the focus.
        if (BoxAdr->isEnabled())
            BoxAdr->setFocus();
        return;
    }
    // Neither number nor id is taken from the reply here, and BillId stays as it was. The hold
    // keeps a second press from sending the same bill once more.
    if (end == receipts::SaveEnd::ProbablyStored) {
        holdBill(true);
        return;
    }
    BillCodeText = reply.billCode;
    // A number the operator typed stays in the box; just an empty box or the placeholder gives way
    // to the number in the reply.
    if (Edit1->text().isEmpty() || Edit1->text() == receipts::kDefaultCodeText)
        Edit1->setText(BillCodeText);
    if (end == receipts::SaveEnd::Edited) {
        // Set before closeHost, so that the result is in place by the time the host closes.
        Saved = 1;
        closeHost();
        return;
    }
    // Printing finds the bill by this id, so it has to be set before the print step below.
    BillId = reply.id;
    // Stored as it shows: held until 新单, so that the screen and what
    // 打印预览 prints stay the same.
    holdBill(true);
    // The print right is tested here too, so that an operator without it is not shown the refusal
    // from BitBtn2Click after each save.
    if (receipts::BillEntryCore::operatorWaits() && CheckBox1->isChecked() &&
        HasRight(QStringLiteral("0102211")))
        BitBtn2Click();
}

// Prints the stored bill by its id, not the texts on the screen. That is why a held bill is read
// again first, and why an unsaved bill has to pass the printable test.
void TFrame_SS_Service_ShowDetail1::BitBtn2Click()
{
    if (!HasRight(QStringLiteral("0102211"))) {
        ui::ShowInfo(RightRefusedText(QStringLiteral("服务开单"), QStringLiteral("打印")), ui::kCaptionHint,
                     this);
        return;
    }
    if (!m_core.printable(BillId, this))
        return;
    // Another operator may have changed or deleted the bill since its save:
    // a held bill is shown again as stored, so that it prints as it shows.
    const auto reread = [this] {
        // Stays Unread when the query fails, becomes Gone when the reply is empty and Shown when
        // the bill is there.
        receipts::StoredRead found = receipts::StoredRead::Unread;
        if (RunDataSetQuery(0, QStringLiteral("ss_service"), QStringLiteral("serviceid"),
                            QStringLiteral("serviceid asc"), 1,
                            QStringLiteral("serviceid=") + FormatInt(BillId)) &&
            ReplyDataSet) {
            found = ReplyDataSet->IsEmpty() ? receipts::StoredRead::Gone : receipts::StoredRead::Shown;
            ReplyDataSet->Close();
        }
        // A bill still open for typing ends here: reading it again would overwrite what the
        // operator has not saved yet.
        if (found != receipts::StoredRead::Shown || !m_core.held())
            return found;
        m_filling = true;
        StringGrid1->clearContents();
        setRowCount(RowCnt - 1);
        // loadBill adds to these lists, so without clearing them each print would append the same
        // line ids once more.
        m_storedLineIds.clear();
        m_stored.clear();
        try {
            loadBill();
        } catch (const std::exception& e) {
            // Caught inside the step, so that the lines after it still clear m_filling and bring
            // the totals in line with the grid. The step then reports the bill as unread.
            common::WriteErrorLog(kPrintPlace + QString::fromUtf8(e.what()));
            found = receipts::StoredRead::Unread;
        }
        m_filling = false;
        // The cells were filled with recalculation switched off, so the totals still show the
        // earlier lines until this call.
        CalcBillTotal();
        return found;
    };
    if (!m_core.readBeforePrint(reread, this))
        return;
    try {
        printing::PrintBill(0, BillId, QString(), BoxPrintStyle->currentData().toInt(), 1);
    } catch (...) {
        // Shown here whatever its type, because an exception must not leave a slot and pass
        // through Qt's event loop.
        ui::ShowInfo(ExceptionText(std::current_exception()), ui::kCaptionHint, this);
    }
}

void TFrame_SS_Service_ShowDetail1::closeHost()
{
    receipts::CloseFrameHost(this);
}

void TFrame_SS_Service_ShowDetail1::BitBtn3Click()
{
    closeHost();
}

void TFrame_SS_Service_ShowDetail1::BitBtn4Click()
{
    // This also ends the hold left by the last save, since InitBillGrid calls holdBill(false)
    // before it empties the boxes for a new bill.
    InitBillGrid();
    receipts::CaretToEnd(BoxAdr);
}
