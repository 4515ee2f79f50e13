/*
 * Runs the service item catalogue: a category tree and a keyword search produce SQL conditions,
 * and the paged list loads the rows that match. A click in the tree filters by category alone,
 * while the search combines the keyword with the selected category. Commands check the operator's
 * right before they open an editor, change rows or export. The item editor works directly on the
 * list's rows, and batch changes go through shared helpers that take the same paged list. Category
 * ids and levelcodes come from the tree nodes, so a refresh of the tree may also have to reload
 * the list.
 */
#include "client/basedata/goods/goods_catalogue.h"
#include "client/connection/write_notice.h"

#include "client/basedata/common/catalogue_batch.h"
#include "client/basedata/goods/category_tree.h"
#include "client/basedata/goods/goods_conditions.h"
#include "client/basedata/goods/goods_editor.h"
#include "client/basedata/goods/goods_record.h"
#include "client/common/rights.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/window_commands.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/messages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The same pair is used for the tree in this window and for the picker opened by N20Click, so ids
// picked there fit the nodes here.
const QString kTreeTable = QStringLiteral("aa_goodstype");
const QString kTreeKey = QStringLiteral("goodstypeid");
using goods::kGoodsTable;

widgets::CatalogueOptions goodsCatalogue()
{
    widgets::CatalogueOptions o;
    // The position of each search caption matters: the combo box index is passed to
    // SearchCondition as the mode and compared with goods::ShowAll. Reordering the captions
    // without the mode values would search the wrong column.
    o.objectName = QStringLiteral("Form_AA_Goods");
    o.caption = QStringLiteral("服务项目");
    o.searchModes = {QStringLiteral("按编号查询"), QStringLiteral("按名称查询"), QStringLiteral("按规格查询"),
                     QStringLiteral("按单位查询"), QStringLiteral("按条码查询"), QStringLiteral("模糊查询"),
                     QStringLiteral("显示全部")};
    o.list.gridName = QStringLiteral("服务项目主表");
    o.list.table = kGoodsTable.source;
    o.list.recordTable = kGoodsTable.table;
    o.list.recordKey = kGoodsTable.key;
    o.list.order = kGoodsTable.order;
    o.list.hiddenFields = {{QStringLiteral("goodsid"), widgets::HiddenField::Integer},
                           {QStringLiteral("tablecode"), widgets::HiddenField::Text},
                           {QStringLiteral("goodstypeid"), widgets::HiddenField::Integer}};
    return o;
}

} // namespace

TForm_AA_Goods::TForm_AA_Goods(QWidget* owner) : widgets::TCatalogueWindow(goodsCatalogue(), owner)
{
    // An alias for the base window's list, not a second one; it must be set before anything below
    // uses it.
    PagedList = List;
    PageControl1->setTabText(0, QStringLiteral("类别"));
    // This window's names for the four shared commands.
    const QList<QAction*> standard = AutoResfreshPop1->actions();
    const char* names[] = {"N6", "N2", "N3", "N13"};
    // The names are assigned by position, so they depend on the order in which the base window
    // added its actions. This runs before this window adds its own, and the bound of 4 keeps the
    // index inside names.
    for (int i = 0; i < standard.size() && i < 4; ++i)
        standard.at(i)->setObjectName(QString::fromLatin1(names[i]));
    AutoResfreshPop1->addSeparator();
    N10 = AutoResfreshPop1->addAction(QStringLiteral("复制项目"));
    N10->setObjectName(QStringLiteral("N10"));
    N20 = AutoResfreshPop1->addAction(QStringLiteral("更新服务类别"));
    N20->setObjectName(QStringLiteral("N20"));
    AutoResfreshPop1->addSeparator();
    N8 = AutoResfreshPop1->addAction(QStringLiteral("导出Excel"));
    N8->setObjectName(QStringLiteral("N8"));
    AutoResfreshPop1->addSeparator();
    N4 = AutoResfreshPop1->addAction(QStringLiteral("表格列配置"));
    N4->setObjectName(QStringLiteral("N4"));

    // 刷新 reads the category tree again with the list: a category deleted
    // since (in 服务分类, or by another operator) leaves the tree, as the
    // server's refusal of an item saved into it asks ("请刷新类别后重试").
    if (!standard.isEmpty())
        connect(standard.first(), &QAction::triggered, this, &TForm_AA_Goods::reloadCategories);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TForm_AA_Goods::ComboBox1Change);
    // Shares the handler of 修改, so it also needs a selected row and the right 0102104.
    connect(N10, &QAction::triggered, this, &TForm_AA_Goods::SpBtEditClick);
    connect(N20, &QAction::triggered, this, &TForm_AA_Goods::N20Click);
    connect(N8, &QAction::triggered, this, &TForm_AA_Goods::N8Click);
    connect(N4, &QAction::triggered, this, &TForm_AA_Goods::N4Click);

    // FormCreate: the category tree once per window, then the columns.
    printing::LoadTreeView(1, TreeView1, kTreeTable, kTreeKey);
    // A category write settled later: the tree offers no category that is
    // gone, and keeps the one the operator searches in.
    connect(&connection::WriteNotices::instance(), &connection::WriteNotices::writeSettled, this,
            [this](const connection::SettledWrite& write) {
                // Only the tree is reloaded here; unlike reloadCategories, this does not load the
                // list again.
                if (write.done() && write.table.compare(kTreeTable, Qt::CaseInsensitive) == 0)
                    widgets::RunWhenWindowFree(
                        this, [this] { printing::ReloadTreeView(1, TreeView1, kTreeTable, kTreeKey); });
            });
    PagedList->initListColumns();
}

void TForm_AA_Goods::FormShow()
{
    // The window opens on the unfiltered list, whatever the tree or the search box holds.
    PagedList->loadFirstPage(goods::kAllGoods);
    {
        // Without the blocker, resetting the index could run ComboBox1Change in the middle of the
        // setup. The inner braces end the block before the focus is set.
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(0);
    }
    Edit1->setFocus();
}

QTreeWidgetItem* TForm_AA_Goods::selectedCategory() const
{
    const QList<QTreeWidgetItem*> selected = TreeView1->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

bool TForm_AA_Goods::isRoot(const QTreeWidgetItem* node) const
{
    // The root is recognised by position and not by id, which relies on this tree always being
    // loaded with withRoot 1. A null node is not the root.
    return node && node == TreeView1->topLevelItem(0);
}

QString TForm_AA_Goods::selectedLevelcode() const
{
    const QTreeWidgetItem* node = selectedCategory();
    // The root and no selection both give an empty text, which the condition builders read as no
    // category limit.
    if (!node || isRoot(node))
        return QString();
    return printing::NodeData(node).levelcode;
}

void TForm_AA_Goods::reloadCategories()
{
    const QTreeWidgetItem* before = selectedCategory();
    // The id is copied out because the reload can destroy the item; afterwards the old pointer is
    // only tested for null.
    const int id = before ? printing::NodeData(before).id : 0;
    printing::ReloadTreeView(1, TreeView1, kTreeTable, kTreeKey);
    // The category searched in is gone: the list shows the nearest one left.
    const QTreeWidgetItem* after = selectedCategory();
    // If category 12 was selected and 7 is selected after the reload, the list is loaded for 7. If
    // 12 is still there, the list is left alone, and with nothing selected before there was no
    // category to replace.
    if (before && (!after || printing::NodeData(after).id != id))
        TreeView1Click();
}

// ---- conditions -------------------------------------------------------------------

void TForm_AA_Goods::TreeView1Click()
{
    const QTreeWidgetItem* node = selectedCategory();
    if (!node)
        return;
    // This condition replaces the previous one, so a keyword typed in the search box does not
    // narrow a click in the tree.
    PagedList->loadFirstPage(goods::TreeCondition(isRoot(node), printing::NodeData(node).levelcode));
}

void TForm_AA_Goods::SpeedButton3Click()
{
    QString condition;
    // False means the mode has no keyword search, and the list stays as it is.
    if (!goods::SearchCondition(ComboBox1->currentIndex(), Edit1->text(), selectedLevelcode(), &condition))
        return;
    PagedList->loadFirstPage(condition);
    Edit1->setFocus();
    Edit1->setCursorPosition(Edit1->text().size());
}

void TForm_AA_Goods::ComboBox1Change()
{
    // Only the show-all entry loads at once, within the selected category. The other modes wait
    // for the search command and just move the focus to the keyword box.
    if (ComboBox1->currentIndex() == goods::ShowAll)
        PagedList->loadFirstPage(goods::ShowAllCondition(selectedLevelcode()));
    Edit1->setFocus();
}

// ---- record editor -------------------------------------------------------------------

void TForm_AA_Goods::SpBtAddClick()
{
    if (!widgets::Allowed(QStringLiteral("0102103"), this))
        return;
    openEditor(0);
}

void TForm_AA_Goods::SpBtEditClick()
{
    if (!ListView1->selectedRow())
        return;
    if (!widgets::Allowed(QStringLiteral("0102104"), this))
        return;
    openEditor(1);
}

void TForm_AA_Goods::openEditor(int mode)
{
    TForm_AA_Goods_Edit1 editor(this);
    // A new service item starts in the selected category.
    if (const QTreeWidgetItem* node = mode == 0 ? selectedCategory() : nullptr; node && !isRoot(node)) {
        const printing::TreeNodeData data = printing::NodeData(node);
        editor.DefaultCategoryId = data.id;
        editor.DefaultCategoryName = data.name;
    }
    // The editor gets the list itself, so the list must outlive it; the local editor ends with
    // this function.
    editor.openOn(ListView1, mode);
    // The editor appended or rewrote its rows; the page is not reloaded.
    PagedList->updateRowPanels();
}

// ---- batch commands -------------------------------------------------------------------

void TForm_AA_Goods::N20Click()
{
    // Ticked rows are enough without a selection, and a selected row is enough without ticks. With
    // neither there is no target, so the picker is not opened.
    if (ListView1->rowCount() == 0 || (ListView1->checkedCount() == 0 && !ListView1->selectedRow()))
        return;
    if (!widgets::Allowed(QStringLiteral("0102104"), this))
        return;
    int id = 0;
    {
        TForm_AA_Tree tree(this);
        tree.TreeKeyField = kTreeKey;
        tree.TreeTable = kTreeTable;
        tree.setWindowTitle(QStringLiteral("服务分类"));
        tree.setChooseMode();
        tree.exec();
        if (tree.Confirmed != 1)
            return;
        id = tree.SelectedNode().id;
    }
    // Picking the category is the confirmation; "全部" takes the items out of any.
    UpdateCheckedRows(id <= 0 ? QStringLiteral("goodstypeid=null")
                              : QStringLiteral("goodstypeid=") + QString::number(id));
}

// The set text is passed on as finished SQL, so a caller that puts typed text into it must quote
// it first.
void TForm_AA_Goods::UpdateCheckedRows(const QString& setText)
{
    basedata::UpdateCatalogueRows(PagedList, this, kGoodsTable, setText);
}

void TForm_AA_Goods::SpBtDeleteClick()
{
    if (!widgets::Allowed(QStringLiteral("0102105"), this))
        return;
    basedata::DeleteCatalogueRows(PagedList, this, kGoodsTable);
}

void TForm_AA_Goods::N8Click()
{
    if (!widgets::Allowed(QStringLiteral("0102110"), this))
        return;
    PagedList->exportToExcel();
}

void TForm_AA_Goods::N4Click()
{
    // Column setup depends on the administrator check and not on a numbered right like the other
    // commands.
    if (!IsAdministrator()) {
        ui::ShowInfo(AdminRefusedText, ui::kCaptionHint, this);
        return;
    }
    PagedList->runGridConfig(QStringLiteral("服务项目"));
}
