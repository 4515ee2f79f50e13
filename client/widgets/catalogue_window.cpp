/*
 * Builds the shared parts of list and catalogue windows: a search bar, a fixed-width tree of
 * flags, a paged list and flat command buttons. The free functions make or read single parts and
 * can be used without the window class, whose constructor puts a whole frame together from them.
 * User actions travel from a widget's signal through a small lambda to a pure virtual handler, so
 * a derived window supplies what searching, adding, editing and deleting do. Tree positions are
 * exchanged as plain indexes, with 0 for the root. The first load waits for the first showing,
 * when the derived object is complete.
 */
#include "client/widgets/catalogue_window.h"

#include "client/common/globals.h"
#include "client/widgets/form_keys.h"
#include "client/widgets/share_control.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/keys.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace widgets {

QToolButton* FlatButton(QWidget* parent, const char* name, const QString& caption)
{
    // The parent owns the button. The name is read as Latin-1, so it has to stay within those
    // characters; the caption is a QString and may hold any text.
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setAutoRaise(true);
    return b;
}

// The returned struct holds plain pointers, and copying it copies no widget: the panel owns
// everything in the bar and dies with its parent. The caller still has to place the panel in its
// own layout and connect the search button and the keyword's Enter, as no signal is connected
// here.
QueryBar NewQueryBar(QWidget* parent, const QStringList& scopes, const QStringList& fields)
{
    QueryBar bar;
    bar.panel = new QWidget(parent);
    bar.panel->setObjectName(QStringLiteral("Panel1"));
    bar.panel->setFixedHeight(50);
    bar.layout = new QHBoxLayout(bar.panel);
    bar.layout->setContentsMargins(10, 0, 5, 0);
    bar.layout->addWidget(new QLabel(QStringLiteral("查询范围："), bar.panel));
    bar.scope = new QComboBox(bar.panel);
    bar.scope->setObjectName(QStringLiteral("ComboBox2"));
    bar.scope->addItems(scopes);
    bar.scope->setMaxVisibleItems(12);
    bar.layout->addWidget(bar.scope);
    bar.layout->addWidget(new QLabel(QStringLiteral("字段名："), bar.panel));
    bar.field = new QComboBox(bar.panel);
    bar.field->setObjectName(QStringLiteral("ComboBox1"));
    bar.field->addItems(fields);
    // Read after the items are in, so the drop-down opens without scrolling. Fields added later do
    // not raise this limit.
    bar.field->setMaxVisibleItems(bar.field->count());
    bar.layout->addWidget(bar.field);
    bar.layout->addWidget(new QLabel(QStringLiteral("条件："), bar.panel));
    bar.text = new QLineEdit(bar.panel);
    bar.text->setObjectName(QStringLiteral("Edit1"));
    bar.text->setFixedWidth(140);
    bar.layout->addWidget(bar.text);
    bar.search = FlatButton(bar.panel, "SpeedButton3", QStringLiteral("查询"));
    bar.layout->addWidget(bar.search);
    return bar;
}

QTabWidget* NewFlagTreeTab(QWidget* parent, const QStringList& children, QTreeWidget** tree)
{
    auto* tabs = new QTabWidget(parent);
    tabs->setObjectName(QStringLiteral("PageControl1"));
    tabs->setFixedWidth(160);
    // Made without a parent: addTab below hands the tree to the tab control, which then owns it.
    auto* view = new QTreeWidget;
    view->setObjectName(QStringLiteral("TreeView1"));
    view->setHeaderHidden(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Pages; "全部" opens its folder while selected.
    UseTreeImages(view);
    auto* root = new QTreeWidgetItem(view, {QStringLiteral("全部")});
    root->setIcon(0, TreeNodeIcon(true));
    for (const QString& child : children)
        (new QTreeWidgetItem(root, {child}))->setIcon(0, TreeNodeIcon(false));
    // Comes after the children are added, since it opens only what the tree holds at this moment.
    view->expandAll();
    tabs->addTab(view, QStringLiteral("标志"));
    tabs->widget(0)->setObjectName(QStringLiteral("TabSheet1"));
    *tree = view;
    return tabs;
}

QTreeWidgetItem* FlagTreeNode(const QTreeWidget* tree, int index)
{
    QTreeWidgetItem* root = tree->topLevelItem(0);
    if (index == 0)
        return root;
    // Index 1 is child 0, so with three children 1 to 3 give a node, while 4 and negative values
    // give null. An empty tree has no root, and then every index gives null, 0 included.
    return root && index > 0 && index <= root->childCount() ? root->child(index - 1) : nullptr;
}

// The reverse of FlagTreeNode: the second child is at position 1 under its parent and gives 2,
// which FlagTreeNode turns back into child(1). This holds for a tree of one level below the root;
// a deeper node would give its place under its own parent and be taken for another node.
int SelectedFlagNode(const QTreeWidget* tree)
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (selected.isEmpty())
        return -1;
    QTreeWidgetItem* item = selected.first();
    if (!item->parent())
        return 0;
    return item->parent()->indexOfChild(item) + 1;
}

TCatalogueWindow::TCatalogueWindow(const CatalogueOptions& options, QWidget* owner) : QWidget(owner)
{
    setObjectName(options.objectName);
    setWindowTitle(options.caption);
    widgets::SizeAsTab(this);

    // Top bar: search on the left, record commands on the right.
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(50);
    auto* top = new QHBoxLayout(Panel2);
    auto* label6 = new QLabel(QStringLiteral("字段名："), Panel2);
    label6->setObjectName(QStringLiteral("Label6"));
    ComboBox1 = new QComboBox(Panel2);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(options.searchModes);
    ComboBox1->setMaxVisibleItems(ComboBox1->count());
    // Sends the box's events through eventFilter below before the box itself handles them.
    ComboBox1->installEventFilter(this);
    auto* label7 = new QLabel(QStringLiteral("条件："), Panel2);
    label7->setObjectName(QStringLiteral("Label7"));
    Edit1 = new QLineEdit(Panel2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    SpeedButton3 = FlatButton(Panel2, "SpeedButton3", QStringLiteral("查询"));
    top->addWidget(label6);
    top->addWidget(ComboBox1);
    top->addWidget(label7);
    top->addWidget(Edit1);
    top->addWidget(SpeedButton3);
    top->addStretch(1);
    auto* panel3 = new QWidget(Panel2);
    panel3->setObjectName(QStringLiteral("Panel3"));
    auto* buttons = new QHBoxLayout(panel3);
    buttons->setContentsMargins(0, 0, 0, 0);
    SpBtAdd = FlatButton(panel3, "SpBtAdd", QStringLiteral("新增"));
    SpBtEdit = FlatButton(panel3, "SpBtEdit", QStringLiteral("修改"));
    SpBtDelete = FlatButton(panel3, "SpBtDelete", QStringLiteral("删除"));
    SpBtClose = FlatButton(panel3, "SpBtClose", QStringLiteral("退出"));
    for (auto* b : {SpBtAdd, SpBtEdit, SpBtDelete, SpBtClose})
        buttons->addWidget(b);
    top->addWidget(panel3);

    // Left: the flag tree.
    PageControl1 = NewFlagTreeTab(this, options.treeNodes, &TreeView1);

    // Centre: the paged list.
    List = new TPagedList(options.list, this);
    // A shortcut to the view inside List, which the signal connections below need; it must be set
    // before them.
    ListView1 = List->ListView1;
    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    List->addStandardActions(AutoResfreshPop1);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(PageControl1);
    // The list takes all the spare width, as the tree's tab control has a fixed one.
    middle->addWidget(List, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel2);
    layout->addLayout(middle, 1);

    // The handlers are called through lambdas, so the virtual call is resolved when the signal
    // comes. Calling one directly in this constructor would reach a pure virtual, as the derived
    // part does not exist yet.
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { SpeedButton3Click(); });
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    connect(SpBtAdd, &QToolButton::clicked, this, [this] { SpBtAddClick(); });
    connect(SpBtEdit, &QToolButton::clicked, this, [this] { SpBtEditClick(); });
    // The clicked row is not passed on, so SpBtEditClick has to find its row from the list itself,
    // just as when the button is pressed.
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { SpBtEditClick(); });
    connect(SpBtDelete, &QToolButton::clicked, this, [this] { SpBtDeleteClick(); });
    connect(SpBtClose, &QToolButton::clicked, this, &TCatalogueWindow::closeWindow);
    // A scroll area reports this point in its viewport's coordinates, so it is mapped from the
    // viewport; mapping from the view would shift the menu by the height of the header.
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { AutoResfreshPop1->popup(ListView1->viewport()->mapToGlobal(at)); });
    CloseOnEscape(this, [this] { closeWindow(); });
    widgets::OnFirstShow(this, [this] { FormShow(); });
}

QTreeWidgetItem* TCatalogueWindow::treeNode(int index) const
{
    return FlagTreeNode(TreeView1, index);
}

int TCatalogueWindow::selectedTreeNode() const
{
    return SelectedFlagNode(TreeView1);
}

void TCatalogueWindow::closeWindow()
{
    CloseWindowTab(this);
}

bool TCatalogueWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the mode box moves on to the keyword.
    if (watched == ComboBox1 && event->type() == QEvent::KeyPress &&
        ui::isEnterKey(static_cast<QKeyEvent*>(event)->key())) {
        Edit1->setFocus();
        // Enter is used up here and does not reach the box. Other keys and other widgets' events
        // go on to the base class.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace widgets
