/*
 * Builds the modal room picker and turns the operator's choice into PickedRoom records and a name
 * filter. The constructor lays out the toolbar, the rental-state tree and the paged list, then
 * connects their signals; the first page is loaded when the dialog is first shown. A search or a
 * click in the tree reloads the list from its first page under a new condition. Confirming copies
 * the chosen rows into m_chosen and AdrFilter, sets Confirmed and closes the dialog. PickRooms
 * wraps that sequence: inputs before exec(), outputs read after it.
 */
#include "client/basedata/rooms/room_picker.h"

#include "client/basedata/rooms/room_conditions.h"
#include "client/widgets/catalogue_window.h"
#include "client/widgets/window_frame.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TForm_AA_Adr_Select1::TForm_AA_Adr_Select1(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Form_AA_Adr_Select1"));
    setWindowTitle(QStringLiteral("选择房间地址"));
    setMinimumSize(835, 500);
    setWindowState(Qt::WindowMaximized);

    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("ToolBar1"));
    toolbar->setFixedHeight(45);
    auto* top = new QHBoxLayout(toolbar);
    ToolButton1 = new QToolButton(toolbar);
    ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    ToolButton1->setText(QStringLiteral("确定"));
    ToolButton4 = new QToolButton(toolbar);
    ToolButton4->setObjectName(QStringLiteral("ToolButton4"));
    ToolButton4->setText(QStringLiteral("    退出    "));
    auto* label4 = new QLabel(QStringLiteral("关键词："), toolbar);
    label4->setObjectName(QStringLiteral("Label4"));
    Edit3 = new QLineEdit(toolbar);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setFixedWidth(125);
    SpeedButton3 = new QToolButton(toolbar);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setText(QStringLiteral("查询"));
    SpeedButton3->setAutoRaise(true);
    top->addWidget(ToolButton1);
    top->addWidget(ToolButton4);
    top->addSpacing(12);
    top->addWidget(label4);
    top->addWidget(Edit3);
    top->addWidget(SpeedButton3);
    top->addStretch(1);

    PageControl1 =
        widgets::NewFlagTreeTab(this, {QStringLiteral("未出租"), QStringLiteral("已出租")}, &TreeView1);

    widgets::PagedListOptions options;
    // The order of these columns is fixed by ToolButton1Click, which reads tablecode, namecode,
    // acreage and remark by position (0, 2, 3 and 4). Moving a column here means changing those
    // indexes too.
    options.fixedColumns = {{QStringLiteral("tablecode"), QStringLiteral("房间编号"), 140, 0},
                            {QStringLiteral("name"), QStringLiteral("房间地址"), 200, 0},
                            {QStringLiteral("namecode"), QStringLiteral("助记码"), 120, 0},
                            {QStringLiteral("acreage"), QStringLiteral("面积"), 100, 1},
                            {QStringLiteral("remark"), QStringLiteral("备注"), 200, 0}};
    options.fixedFieldList = QStringLiteral("tablecode,name,namecode,acreage,remark,adrid,useflag");
    options.table = QStringLiteral("aa_adr a");
    options.order = QStringLiteral("adrid asc");
    // Values that ToolButton1Click reads back by field name. adrid and useflag have no visible
    // column, so fixedFieldList has to fetch them as well.
    options.hiddenFields = {{QStringLiteral("adrid"), widgets::HiddenField::Integer},
                            {QStringLiteral("name"), widgets::HiddenField::Text},
                            {QStringLiteral("useflag"), widgets::HiddenField::Flag}};
    options.redFlagField = QStringLiteral("useflag");
    List = new widgets::TPagedList(options, this);
    ListView1 = List->ListView1;
    List->initListColumns();

    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    List->addStandardActions(AutoResfreshPop1);

    auto* middle = new QHBoxLayout();
    middle->addWidget(PageControl1);
    middle->addWidget(List, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar);
    layout->addLayout(middle, 1);

    connect(ToolButton1, &QToolButton::clicked, this, &TForm_AA_Adr_Select1::ToolButton1Click);
    connect(ToolButton4, &QToolButton::clicked, this, &QDialog::reject);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm_AA_Adr_Select1::SpeedButton3Click);
    connect(Edit3, &QLineEdit::returnPressed, this, &TForm_AA_Adr_Select1::SpeedButton3Click);
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int) { TreeView1Click(); });
    // The signal gives the position in viewport coordinates, as Qt's scroll areas do, so it is
    // mapped through viewport() and not through the list itself.
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { AutoResfreshPop1->popup(ListView1->viewport()->mapToGlobal(pos)); });
    // One room at a time in single choice: a new tick clears the others.
    connect(ListView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // Only a new tick in column 0 goes further; removing a tick leaves the other rows alone.
        // m_singleTicking makes the handler return at once for item changes raised by its own
        // unticking. With room A ticked, a tick on B finds both checked and clears A.
        if (Mode != rooms::PickMode::Single || column != 0 || m_singleTicking ||
            !widgets::TPagedListView::isChecked(item))
            return;
        m_singleTicking = true;
        for (QTreeWidgetItem* other : ListView1->checkedItems())
            if (other != item)
                widgets::TPagedListView::setChecked(other, false);
        m_singleTicking = false;
        List->updateRowPanels();
    });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) {
        if (Mode == rooms::PickMode::Single)
            ToolButton1Click();
    });
    // The load is tied to the first show, not to construction, so the caller can set Mode and
    // ByAdrName on the finished object first.
    widgets::OnFirstShow(this, [this] { FormShow(); });
}

// Starts with rooms of either rental state, then puts the focus in the keyword field so the
// operator can type at once.
void TForm_AA_Adr_Select1::FormShow()
{
    List->loadFirstPage(QStringLiteral("adrid>0"));
    TreeView1->expandAll();
    Edit3->setFocus();
}

int TForm_AA_Adr_Select1::selectedTreeNode() const
{
    return widgets::SelectedFlagNode(TreeView1);
}

// Combines the keyword with the selected tree node, whereas TreeView1Click filters by the node
// alone. The cursor ends up behind the keyword, ready for it to be extended.
void TForm_AA_Adr_Select1::SpeedButton3Click()
{
    List->loadFirstPage(rooms::PickerSearchCondition(Edit3->text(), selectedTreeNode()));
    Edit3->setFocus();
    Edit3->setCursorPosition(Edit3->text().size());
}

void TForm_AA_Adr_Select1::TreeView1Click()
{
    // NoNode gives nothing to filter by, so the list stays as it is.
    const int node = selectedTreeNode();
    if (node == rooms::NoNode)
        return;
    List->loadFirstPage(rooms::RoomTreeCondition(node));
}

void TForm_AA_Adr_Select1::ToolButton1Click()
{
    // Ticked rows take precedence. The selected row stands in only in Single mode when nothing is
    // ticked; in Multiple mode the result is then an empty list, which is still confirmed.
    QList<QTreeWidgetItem*> rows = ListView1->checkedItems();
    if (rows.isEmpty() && Mode == rooms::PickMode::Single && ListView1->selectedRow())
        rows << ListView1->selectedRow();
    m_chosen.clear();
    QStringList names;
    for (QTreeWidgetItem* row : rows) {
        rooms::PickedRoom room;
        room.adrid = widgets::TPagedListView::hiddenValue(row, QStringLiteral("adrid")).toInt();
        room.tablecode = row->text(0);
        room.name = widgets::TPagedListView::hiddenValue(row, QStringLiteral("name"));
        room.namecode = row->text(2);
        room.acreage = row->text(3);
        room.remark = row->text(4);
        // Any text but "0" counts as rented, an empty one included.
        room.rented =
            widgets::TPagedListView::hiddenValue(row, QStringLiteral("useflag")) != QStringLiteral("0");
        m_chosen << room;
        names << room.name;
    }
    // Built from the same rows as m_chosen, so the rows and the filter handed to the caller
    // describe the same choice.
    AdrFilter = rooms::RoomNameFilter(names, ByAdrName != 0);
    // PickRooms tests this flag and not the result of exec(). Leaving through ToolButton4 only
    // rejects the dialog and keeps it 0.
    Confirmed = 1;
    accept();
}

namespace rooms {

// The dialog lives on the stack, so its results must be copied out before returning. When the
// operator leaves without confirming, *chosen and *adrFilter keep what the caller had in them;
// either pointer may be null.
bool PickRooms(QWidget* owner, PickMode mode, QList<PickedRoom>* chosen, QString* adrFilter, bool byAdrName)
{
    TForm_AA_Adr_Select1 picker(owner);
    picker.Mode = mode;
    picker.ByAdrName = byAdrName ? 1 : 0;
    picker.exec();
    if (!picker.Confirmed)
        return false;
    if (chosen)
        *chosen = picker.chosenRooms();
    if (adrFilter)
        *adrFilter = picker.AdrFilter;
    return true;
}

} // namespace rooms
