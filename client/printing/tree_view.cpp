#include "client/printing/tree_view.h"

#include "client/common/error_log.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/sync_call.h"
#include "client/widgets/name_lists.h"
#include "client/widgets/share_control.h"
#include "platform/dataset/dataset.h"

#include <QHash>
#include <QScrollBar>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace printing {

namespace {

QTreeWidgetItem* makeNode(const TreeNodeData& data)
{
    auto* item = new QTreeWidgetItem(QStringList{data.name});
    item->setData(0, kTreeNodeDataRole, QVariant::fromValue(data));
    item->setIcon(0, TreeNodeIcon(true));
    return item;
}

bool isWithin(const QTreeWidgetItem* node, const QTreeWidgetItem* ancestor)
{
    for (const QTreeWidgetItem* p = node; p; p = p->parent())
        if (p == ancestor)
            return true;
    return false;
}

// Every node under the node its parent id names. Only top-level nodes move,
// each once, so the walk ends; a node is never put into its own subtree.
void hangUnderParents(QTreeWidget* tree, const QHash<int, QTreeWidgetItem*>& index)
{
    QList<QTreeWidgetItem*> topLevel;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        topLevel.append(tree->topLevelItem(i));
    for (QTreeWidgetItem* node : topLevel) {
        QTreeWidgetItem* parent = index.value(NodeData(node).parentid, nullptr);
        if (!parent || isWithin(parent, node))
            continue;
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(node));
        parent->addChild(node);
    }
}

} // namespace

TreeNodeData NodeData(const QTreeWidgetItem* item)
{
    if (!item)
        return {};
    return item->data(0, kTreeNodeDataRole).value<TreeNodeData>();
}

namespace {

// The tree read anew; a failed read leaves it as it was. `tell`: the
// failure is told once, for a tree that would otherwise stand empty.
void loadTree(int withRoot, QTreeWidget* treeView, const QString& table, const QString& idField, bool tell)
{
    QString failure;
    if (!widgets::ReadDataSet(table, QStringLiteral("*"), QStringLiteral("tablecode asc"), QString(),
                              &failure)) {
        if (tell)
            widgets::TellReadFailureOnce(treeView, failure);
        return;
    }
    widgets::ReadSucceeded(treeView);
    const DataSetPtr rows = ReplyDataSet;
    FillTreeView(withRoot, treeView, *rows, idField);
}

} // namespace

void LoadTreeView(int withRoot, QTreeWidget* treeView, const QString& table, const QString& idField)
{
    if (treeView)
        loadTree(withRoot, treeView, table, idField, true);
}

void ReloadTreeView(int withRoot, QTreeWidget* treeView, const QString& table, const QString& idField)
{
    if (!treeView)
        return;
    QList<int> selectedPath; // the selected node's id, then its ancestors'
    const QList<QTreeWidgetItem*> selected = treeView->selectedItems();
    for (const QTreeWidgetItem* p = selected.isEmpty() ? nullptr : selected.first(); p; p = p->parent())
        selectedPath.append(NodeData(p).id);
    QSet<int> expanded;
    for (QTreeWidgetItemIterator it(treeView); *it; ++it)
        if ((*it)->isExpanded())
            expanded.insert(NodeData(*it).id);
    const int scroll = treeView->verticalScrollBar()->value();

    // Nodes that were read stay when this read fails: nothing to tell.
    loadTree(withRoot, treeView, table, idField, false);

    QHash<int, QTreeWidgetItem*> byId;
    for (QTreeWidgetItemIterator it(treeView); *it; ++it) {
        const int id = NodeData(*it).id;
        if (!byId.contains(id))
            byId.insert(id, *it);
        if (expanded.contains(id))
            (*it)->setExpanded(true);
    }
    for (const int id : selectedPath)
        if (QTreeWidgetItem* node = byId.value(id, nullptr)) {
            for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
                p->setExpanded(true);
            treeView->setCurrentItem(node);
            break;
        }
    treeView->verticalScrollBar()->setValue(scroll);
}

void FillTreeView(int withRoot, QTreeWidget* treeView, dataset::DataSet& rows, const QString& idField)
{
    if (!treeView)
        return;
    treeView->clear();
    // ImgTree's size, unless the tree chose its own (a tree that shows no
    // images sets an empty one).
    if (!treeView->iconSize().isValid())
        UseTreeImages(treeView);
    treeView->setUpdatesEnabled(false);
    // The first node of an id wins: a second row with the same id is never
    // found as a parent.
    QHash<int, QTreeWidgetItem*> index;
    try {
        if (withRoot != 0) {
            const TreeNodeData root{-1, -1, kTreeRootCaption, QStringLiteral("-1"), QStringLiteral("-1")};
            QTreeWidgetItem* node = makeNode(root);
            treeView->addTopLevelItem(node);
            index.insert(-1, node);
        }
        for (rows.First(); !rows.Eof(); rows.Next()) {
            TreeNodeData data;
            data.id = rows.FieldByName(idField).AsInteger();
            data.parentid = rows.FieldByName(QStringLiteral("parentid")).AsInteger();
            data.name = rows.FieldByName(QStringLiteral("name")).AsString();
            data.levelcode = rows.FieldByName(QStringLiteral("levelcode")).AsString();
            data.tablecode = rows.FieldByName(QStringLiteral("tablecode")).AsString();
            QTreeWidgetItem* node = makeNode(data);
            treeView->addTopLevelItem(node);
            if (!index.contains(data.id))
                index.insert(data.id, node);
        }
        hangUnderParents(treeView, index);
    } catch (const std::bad_alloc&) {
        treeView->setUpdatesEnabled(true);
        throw;
    } catch (const std::exception&) {
        common::WriteErrorLog(common::errorLogEntry(kTreeLogCode, ExceptionText(std::current_exception())));
    }
    treeView->setUpdatesEnabled(true);
    treeView->collapseAll();
    if (withRoot != 0 && treeView->topLevelItemCount() > 0)
        treeView->topLevelItem(0)->setExpanded(true);
    treeView->setCurrentItem(nullptr);
    treeView->clearSelection();
}

} // namespace printing
