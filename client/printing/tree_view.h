#pragma once
// Loading a tree table of the server (one row per node, each naming its
// parent by "parentid") into a tree widget, optionally under a root "全部".
// The service-category window, the service-item list's category tree and
// the item editor's category picker load "aa_goodstype" by "goodstypeid".

#include <QMetaType>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace dataset {
class DataSet;
}

namespace printing {

// What each node carries: the row's key, parent, name (the caption),
// levelcode (the prefix code of its path, for "levelcode like '<code>%'")
// and tablecode. The root "全部" is {-1, -1, "全部", "-1", "-1"}.
struct TreeNodeData
{
    int id = -1;
    int parentid = -1;
    QString name;
    QString levelcode;
    QString tablecode;
};

inline constexpr int kTreeNodeDataRole = 0x0100 + 1; // Qt::UserRole + 1
inline const QString kTreeRootCaption = QStringLiteral("全部");
inline const QString kTreeLogCode = QStringLiteral("Tree_00001");

// The node's record; a default (root-like) record for an item without one.
TreeNodeData NodeData(const QTreeWidgetItem* item);

// Reads every row (order "tablecode asc") and rebuilds the tree: each node
// under the node its parentid names, a node whose parent is not loaded at
// the top (under nothing, or beside "全部"); children keep the code order.
// The tree is left collapsed, with only the root expanded when there is
// one; no node is selected. A failed read leaves the tree as it was and is
// told once (widgets::TellReadFailureOnce on the tree's window), so that an
// empty tree does not pass for a table without nodes; a row that cannot be
// read writes "Tree_00001" to the error log and keeps the nodes made so far.
void LoadTreeView(int withRoot, QTreeWidget* treeView, const QString& table, const QString& idField);

// LoadTreeView for a tree the operator works in, when a write settled later
// changed its table: the node selected before is selected again, found by
// its id (else its nearest ancestor still there), the nodes expanded before
// stay expanded and the tree keeps its scroll. A condition taken from the
// selection (a search in the category) then means what it did before. A
// failed read keeps the nodes read before and says nothing.
void ReloadTreeView(int withRoot, QTreeWidget* treeView, const QString& table, const QString& idField);

// The same from rows already read (every row of the set, first to last).
void FillTreeView(int withRoot, QTreeWidget* treeView, dataset::DataSet& rows, const QString& idField);

} // namespace printing

Q_DECLARE_METATYPE(printing::TreeNodeData)
