/*
 * Builds the window in code and drives one paged list from two inputs: the state condition kept in
 * ListCondition and the tick for all collectors. The first show, a click in the tree and the
 * refresh action end in LoadPage, which joins the two just before reading. FormShow relies on the
 * tree, the box and the list made by the constructor. Tree positions serve as state numbers, so
 * the nodes must stay in the order of NumberStateCaptions.
 */
#include "client/receipts/books/my_receipts_window.h"

#include "client/common/export_list.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/receipts/books/book_conditions.h"
#include "client/widgets/catalogue_window.h"
#include "client/widgets/form_keys.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/share_control.h"
#include "client/widgets/window_commands.h"
#include "client/widgets/window_frame.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

widgets::PagedListOptions listOptions()
{
    widgets::PagedListOptions o;
    o.gridName = QStringLiteral("我的票据查询主表");
    // The alias is needed: the state and collector conditions name their columns with the prefix
    // "a.".
    o.table = QStringLiteral("v_ss_myreceiptdetail a");
    o.order = QStringLiteral("receiptdetailid desc");
    o.hiddenFields = {{QStringLiteral("receiptid"), widgets::HiddenField::Integer},
                      {QStringLiteral("receiptdetailid"), widgets::HiddenField::Integer}};
    o.checkable = false;
    return o;
}

} // namespace

TForm_SS_Receipt_Query2::TForm_SS_Receipt_Query2(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("Form_SS_Receipt_Query2"));
    setWindowTitle(QStringLiteral("我的票据"));
    // Closing destroys the window, so a pointer to it must not be used after closeWindow.
    setAttribute(Qt::WA_DeleteOnClose);
    widgets::SizeAsTab(this);

    // The state tree.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setFixedWidth(160);
    TreeView1 = new QTreeWidget;
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setFrameShape(QFrame::NoFrame);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    UseTreeImages(TreeView1);
    for (const QString& caption : books::NumberStateCaptions()) {
        // Giving the tree to the constructor appends the node at once, so the count tested below
        // is 1 for the first caption only.
        auto* node = new QTreeWidgetItem(TreeView1, {caption});
        // "全部" opens its folder while selected.
        node->setIcon(0, TreeNodeIcon(TreeView1->topLevelItemCount() == 1));
    }
    PageControl1->addTab(TreeView1, QStringLiteral("状态"));
    PageControl1->widget(0)->setObjectName(QStringLiteral("TabSheet1"));

    // The bar above the list.
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    top->setFixedHeight(50);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(10, 0, 5, 0);
    CheckBox1 = new QCheckBox(QStringLiteral("全部领用人"), top);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    topLayout->addWidget(CheckBox1);
    topLayout->addStretch(1);
    SpBtClose = widgets::FlatButton(top, "SpBtClose", QStringLiteral("退出"));
    topLayout->addWidget(SpBtClose);

    List = new widgets::TPagedList(listOptions(), this);
    ListView1 = List->ListView1;
    UseBasicGridRows(ListView1);
    ListView1->setToolTip(QStringLiteral("单击右键操作"));
    // Without ticks the panel "已勾选" has nothing to count.
    if (auto* ticked = List->StatusBar1->findChild<QLabel*>(QStringLiteral("StatusPanel4")))
        ticked->hide();

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(top);
    right->addWidget(List, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PageControl1);
    layout->addLayout(right, 1);

    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    // The shortcut context limits the key to focus inside the widget and its children, so the same
    // key in another open window does not clash.
    N6 = widgets::AddRefreshAction(AutoResfreshPop1, this, "N6", Qt::WidgetWithChildrenShortcut);
    AutoResfreshPop1->addSeparator();
    N8 = AutoResfreshPop1->addAction(QStringLiteral("导出Excel"));
    N8->setObjectName(QStringLiteral("N8"));

    connect(N6, &QAction::triggered, this, &TForm_SS_Receipt_Query2::LoadPage);
    connect(N8, &QAction::triggered, this, [this] { common::ExportListViewToExcel(ListView1); });
    // The position arrives in the viewport's coordinates, not the list's, so it is the viewport
    // that maps it to the screen.
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { AutoResfreshPop1->popup(ListView1->viewport()->mapToGlobal(at)); });
    // A click on the node already selected counts too and reads page 1 again. Selecting a node
    // from code does not emit this signal, so FormShow does not load twice.
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    connect(SpBtClose, &QToolButton::clicked, this, &TForm_SS_Receipt_Query2::closeWindow);
    widgets::CloseOnEscape(this, [this] { closeWindow(); });
    widgets::OnFirstShow(this, [this] { FormShow(); });

    // The columns are prepared here, before the first show reads any rows.
    List->initListColumns();
}

QString TForm_SS_Receipt_Query2::panelText(int index) const
{
    return List->StatusBar1->panelText(index);
}

void TForm_SS_Receipt_Query2::closeWindow()
{
    widgets::CloseWindowTab(this);
}

// Opens on the state of node 1, "未使用". The condition and the selected node are set separately, so
// the number passed to NumberStateCondition and the index of the selected item must stay equal.
// For an operator who is no administrator the box is hidden, and CollectorCondition would ignore
// its tick anyway.
void TForm_SS_Receipt_Query2::FormShow()
{
    CheckBox1->setVisible(IsAdministrator());
    ListCondition = books::NumberStateCondition(1);
    List->setPage(1, 1);
    LoadPage();
    // The list is already loaded at this point; the blocker keeps the tree's own signals quiet
    // while the selection is brought into line with it.
    const QSignalBlocker block(TreeView1);
    TreeView1->setCurrentItem(TreeView1->topLevelItem(1));
}

// ListCondition itself stays without the collector text, so repeated loads do not add it twice. On
// "未使用" an operator's list is read with a.by_billstate='未使用' and (a.skrname='<operator>'). The
// page is not reset here: refresh stays where it is, and callers that change the state set page 1
// first.
void TForm_SS_Receipt_Query2::LoadPage()
{
    // The box counts from the load after it was ticked; the page
    // information counts the same rows as the page.
    List->setListCondition(ListCondition + books::CollectorCondition(CheckBox1->isChecked()));
    List->loadPage();
}

void TForm_SS_Receipt_Query2::TreeView1Click()
{
    QTreeWidgetItem* node = TreeView1->currentItem();
    if (!node)
        return;
    // The third node has index 2 and gives the condition for "已使用".
    ListCondition = books::NumberStateCondition(TreeView1->indexOfTopLevelItem(node));
    List->setPage(1, 1);
    LoadPage();
}
