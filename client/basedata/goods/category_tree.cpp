/*
 * Shows the category tree in a modal window that either manages categories or lets one be picked,
 * and in a bare drop-down frame. The opener sets the table, the key field and the mode first,
 * because showing the window is what loads the tree. The add and change commands pass through
 * runEditor, which reloads the tree after a save, while deleting one node removes just its item. A
 * pick sets Confirmed and accepts the dialog, leaving the selection in the tree for the opener to
 * read. Item pointers do not outlive a reload, so handlers take what they need from a node
 * beforehand.
 */
#include "client/basedata/goods/category_tree.h"
#include "client/connection/write_notice.h"

#include "client/basedata/common/record_save.h"
#include "client/basedata/goods/category_editor.h"
#include "client/basedata/goods/category_record.h"
#include "client/common/rights.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/widgets/catalogue_window.h"
#include "client/widgets/window_commands.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/messages.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QShowEvent>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Gives -1 both for no node and for a top-level node, so a category added beside either becomes a
// top-level one. A node below category 5 gives 5.
int parentIdOf(const QTreeWidgetItem* node)
{
    return node && node->parent() ? printing::NodeData(node->parent()).id : -1;
}

} // namespace

TForm_AA_Tree::TForm_AA_Tree(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Form_AA_Tree"));
    setWindowTitle(QStringLiteral("Form_AA_Tree"));
    setMinimumSize(470, 500);

    auto* panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setFixedHeight(50);
    SpBtAdd1 = widgets::FlatButton(panel1, "SpBtAdd1", QStringLiteral("新增同级"));
    SpBtAdd2 = widgets::FlatButton(panel1, "SpBtAdd2", QStringLiteral("新增下级"));
    SpBtEdit = widgets::FlatButton(panel1, "SpBtEdit", QStringLiteral("修改"));
    SpBtDelete = widgets::FlatButton(panel1, "SpBtDelete", QStringLiteral("删除"));
    SpeedButton1 = widgets::FlatButton(panel1, "SpeedButton1", QStringLiteral("开始更新"));
    // The window starts in manage mode; setChooseMode brings this button back.
    SpeedButton1->hide();
    SpBtClose = widgets::FlatButton(panel1, "SpBtClose", QStringLiteral("退出"));
    auto* top = new QHBoxLayout(panel1);
    for (QToolButton* b : {SpBtAdd1, SpBtAdd2, SpBtEdit, SpBtDelete})
        top->addWidget(b);
    top->addStretch(1);
    top->addWidget(SpeedButton1);
    top->addWidget(SpBtClose);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setFrameShape(QFrame::NoFrame);
    TreeView1->setIndentation(19);
    TreeView1->setToolTip(QStringLiteral("单击右键操作"));
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Double clicks pick; they do not open or close a branch.
    TreeView1->setExpandsOnDoubleClick(false);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N6 = widgets::AddRefreshAction(PopupMenu1, this, "N6", Qt::WidgetWithChildrenShortcut);
    N4 = PopupMenu1->addAction(QStringLiteral("全部删除"));
    N4->setObjectName(QStringLiteral("N4"));
    PopupMenu1->addSeparator();
    N8 = PopupMenu1->addAction(QStringLiteral("展开全部"));
    N8->setObjectName(QStringLiteral("N8"));
    N9 = PopupMenu1->addAction(QStringLiteral("只显示第一级"));
    N9->setObjectName(QStringLiteral("N9"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel1);
    layout->addWidget(TreeView1, 1);
    resize(470, 500);

    connect(SpBtAdd1, &QToolButton::clicked, this, &TForm_AA_Tree::SpBtAdd1Click);
    connect(SpBtAdd2, &QToolButton::clicked, this, &TForm_AA_Tree::SpBtAdd2Click);
    connect(SpBtEdit, &QToolButton::clicked, this, &TForm_AA_Tree::SpBtEditClick);
    connect(SpBtDelete, &QToolButton::clicked, this, &TForm_AA_Tree::SpBtDeleteClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm_AA_Tree::TreeView1DblClick);
    // Leaving this way keeps Confirmed at 0, which is how the opener tells a cancelled choice from
    // a pick.
    connect(SpBtClose, &QToolButton::clicked, this, &QDialog::reject);
    // The button and the double click share one handler, which ignores the call in manage mode.
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, &TForm_AA_Tree::TreeView1DblClick);
    // The requested position is in viewport coordinates, so it is mapped through the viewport and
    // not through the tree widget itself.
    connect(TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(TreeView1->viewport()->mapToGlobal(at)); });
    connect(N6, &QAction::triggered, this, &TForm_AA_Tree::N6Click);
    // A category write settled later: the tree shows, and offers for a
    // pick, only the categories that are there.
    connect(&connection::WriteNotices::instance(), &connection::WriteNotices::writeSettled, this,
            [this](const connection::SettledWrite& write) {
                // TreeTable is filled in by the opener after construction, so it can still be
                // empty when a notice arrives. The table name is compared without regard to case.
                if (write.done() && !TreeTable.isEmpty() &&
                    write.table.compare(TreeTable, Qt::CaseInsensitive) == 0)
                    widgets::RunWhenWindowFree(this, [this] {
                        // The mode is read when the reload runs, so a window in choose mode gets
                        // its root node again.
                        printing::ReloadTreeView(SelectMode != 0 ? 1 : 0, TreeView1, TreeTable, TreeKeyField);
                    });
            });
    connect(N4, &QAction::triggered, this, &TForm_AA_Tree::N4Click);
    connect(N8, &QAction::triggered, TreeView1, &QTreeWidget::expandAll);
    connect(N9, &QAction::triggered, TreeView1, &QTreeWidget::collapseAll);
}

// Must be called before the window is shown, because FormShow reads SelectMode to decide whether
// the tree gets its root. Hiding the buttons is not enough: 全部删除 sits in the context menu and is
// hidden separately.
void TForm_AA_Tree::setChooseMode()
{
    SelectMode = 1;
    for (QToolButton* b : {SpBtAdd1, SpBtAdd2, SpBtEdit, SpBtDelete})
        b->hide();
    N4->setVisible(false);
    SpeedButton1->show();
}

void TForm_AA_Tree::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Skipping them keeps the tree, its selection and its expansion as they were.
    if (!event->spontaneous())
        FormShow();
}

void TForm_AA_Tree::FormShow()
{
    reload(SelectMode != 0 ? 1 : 0);
}

void TForm_AA_Tree::reload(int withRoot)
{
    // The items are replaced, so a QTreeWidgetItem pointer taken before this call must not be used
    // after it.
    printing::LoadTreeView(withRoot, TreeView1, TreeTable, TreeKeyField);
}

QTreeWidgetItem* TForm_AA_Tree::selectedItem() const
{
    // Asks for the selection and not the current item, since a tree can have a current item that
    // is not selected.
    const QList<QTreeWidgetItem*> selected = TreeView1->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

printing::TreeNodeData TForm_AA_Tree::SelectedNode() const
{
    return printing::NodeData(selectedItem());
}

// Callers pass the mode, the parent id and, for a change only, the node. The editor lives on the
// stack, so Saved is read before it goes out of scope. A node passed in may be gone on return,
// because a save reloads the tree.
void TForm_AA_Tree::runEditor(int mode, int parentId, const QTreeWidgetItem* node)
{
    TForm_AA_Tree_Edit1 editor(this);
    editor.EditMode = mode;
    editor.ParentId = parentId;
    editor.TreeTable = TreeTable;
    editor.TreeKeyField = TreeKeyField;
    // Without a node NodeId stays 0 and both boxes stay empty, as a new category needs. With one,
    // the boxes must be filled before exec, since the editor takes them as the loaded values.
    if (node) {
        const printing::TreeNodeData data = printing::NodeData(node);
        editor.NodeId = data.id;
        editor.Edit1->setText(data.name);
        editor.Edit2->setText(data.tablecode);
    }
    editor.exec();
    if (editor.Saved)
        reload(0);
}

void TForm_AA_Tree::SpBtAdd1Click()
{
    if (!widgets::Allowed(QStringLiteral("0102003"), this))
        return;
    // The new category shares the parent of the selected one: beside a child of 5 it gets parent
    // 5, beside a top-level node or with no selection it gets -1.
    runEditor(0, parentIdOf(selectedItem()), nullptr);
}

void TForm_AA_Tree::SpBtAdd2Click()
{
    if (!widgets::Allowed(QStringLiteral("0102003"), this))
        return;
    const QTreeWidgetItem* node = selectedItem();
    // Here the selected node itself is the parent, so selecting category 5 gives parent 5. With no
    // selection the new category goes to the top level.
    runEditor(1, node ? printing::NodeData(node).id : -1, nullptr);
}

void TForm_AA_Tree::SpBtEditClick()
{
    const QTreeWidgetItem* node = selectedItem();
    if (!node)
        return;
    if (!widgets::Allowed(QStringLiteral("0102004"), this))
        return;
    runEditor(2, parentIdOf(node), node);
}

void TForm_AA_Tree::SpBtDeleteClick()
{
    QTreeWidgetItem* node = selectedItem();
    if (!node)
        return;
    if (!widgets::Allowed(QStringLiteral("0102005"), this))
        return;
    if (!ui::AskYesNo(QStringLiteral("是否确定删除数据？"), ui::kCaptionAsk, this))
        return;
    // A category with children is refused before anything is sent. This also matters for the
    // delete at the end, because destroying a tree item destroys its whole subtree.
    if (node->childCount() > 0) {
        ui::ShowInfo(QStringLiteral("该类别包含下级分类，请先删除下级分类！"), ui::kCaptionHint, this);
        return;
    }
    // A false result ends the handler with the node still in the tree; the item is removed only
    // after the write succeeded.
    if (!basedata::SendRowWrite(
            this, &TServerMethods1Client::AA_Delete1,
            goods::TreeDeleteRequest(TreeTable, TreeKeyField, printing::NodeData(node).id), nullptr,
            QStringLiteral("删除失败！")))
        return;
    // Only this node goes; the others keep their place and expansion.
    delete node;
}

void TForm_AA_Tree::N4Click()
{
    if (!widgets::Allowed(QStringLiteral("0102005"), this))
        return;
    if (!ui::AskYesNo(QStringLiteral("是否确定删除所有数据？"), ui::kCaptionAsk, this))
        return;
    QString message;
    try {
        RequestArray = goods::TreeDeleteAllRequest(TreeTable);
        ReplyArray = RequireServerProxy().AA_Tree1(goods::kTreeDeleteAll, RequestArray);
        // An empty reply has no message to read, so it is turned into an exception and takes the
        // same path as a failed call.
        if (ReplyArray.count() < 1)
            throw connection::ConvertError(QString());
        message = ReplyArray.text(0);
    } catch (...) {
        ui::ShowInfo(connection::WriteFailureText(std::current_exception(), QStringLiteral("删除失败！")),
                     ui::kCaptionHint, this);
        // A failed call does not prove that the rows are still there, so the tree is read again
        // instead of being left or cleared on a guess.
        reload(0);
        return;
    }
    // A message in the reply means the server did not do it: the text is shown and the tree stays.
    // An empty message is success, and the tree is emptied without another read.
    if (!message.isEmpty()) {
        ui::ShowInfo(message, ui::kCaptionHint, this);
        return;
    }
    TreeView1->clear();
}

void TForm_AA_Tree::N6Click()
{
    reload(0);
}

void TForm_AA_Tree::TreeView1DblClick()
{
    if (SelectMode == 0)
        return;
    if (!selectedItem()) {
        ui::ShowInfo(QStringLiteral("请先选择类别！"), ui::kCaptionHint, this);
        return;
    }
    // Set before accept, which ends the opener's exec; the opener tests Confirmed and not the
    // dialog result.
    Confirmed = 1;
    accept();
}

// ---- picker ------------------------------------------------------------------------

TForm_AA_Tree_Select1::TForm_AA_Tree_Select1(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Form_AA_Tree_Select1"));
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setFrameShape(QFrame::NoFrame);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setIndentation(19);
    TreeView1->setExpandsOnDoubleClick(false);
    TreeView1->setToolTip(QStringLiteral("提示：双击选择。选择全部则类别为空。"));
    TreeView1->setIconSize(QSize(0, 0)); // the drop-down picker shows bare names
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(TreeView1);
    resize(180, 120);
    // Keeps the frame from appearing together with its parent; the host shows it when the box is
    // opened. No click is connected here, so the host also handles the pick.
    hide();
}

void TForm_AA_Tree_Select1::LoadCategoryTree(const QString& table, const QString& keyField)
{
    // The first argument is fixed at 1, so this tree has the root that stands for no category.
    printing::LoadTreeView(1, TreeView1, table, keyField);
}
