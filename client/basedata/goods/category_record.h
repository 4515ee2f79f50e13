#pragma once
// One service category (a node of aa_goodstype) as the node editor sends
// it, without a window: the AA_Tree1 requests that add one node (operation
// 0) and change one (operation 1), and the delete requests of the tree
// window. The server makes the levelcode; a code left blank on insert is
// numbered by the server. Typed texts and the computed 助记码 have their
// single quotes doubled wherever they are sent.

#include "client/connection/json_array.h"

#include <QString>

namespace goods {

// The placeholder that stands for "no new code" in the code elements.
inline const QString kNoCode = QStringLiteral("zvk2016");

inline constexpr int kTreeInsert = 0;
inline constexpr int kTreeUpdate = 1;
inline constexpr int kTreeDeleteAll = 2;

// [table, "'name','namecode',parent", code condition, key column, parent, code].
connection::JsonArray TreeInsertRequest(const QString& table, const QString& keyField, const QString& name,
                                        const QString& code, int parentId);

// ["0", table, set list, code value, key column, node, parent, values read].
// The name and its 助记码 are set only when the name changed, the code only
// when it changed; the values read are the loaded name and code of what is
// set, so that the server refuses a change of a field another operator
// changed since.
connection::JsonArray TreeUpdateRequest(const QString& table, const QString& keyField, const QString& name,
                                        const QString& code, const QString& loadedName,
                                        const QString& loadedCode, int nodeId, int parentId);

// One node: [table, "<key>=<id>"] for AA_Delete1. All nodes: [table] for
// AA_Tree1 operation 2.
connection::JsonArray TreeDeleteRequest(const QString& table, const QString& keyField, int nodeId);
connection::JsonArray TreeDeleteAllRequest(const QString& table);

} // namespace goods
