#pragma once
// The where texts of the service-item catalogue, without a window: the
// category tree, "显示全部" and the keyword search in six modes. The server
// evaluates them on v_aa_goodslist (alias a); a category is given by its
// levelcode, which prefixes the levelcode of every category below it, and
// is empty for the root "全部" or no node. Keywords have their single quotes
// doubled and are not trimmed.

#include <QString>

namespace goods {

// The catalogue's search modes, the items of its mode box.
enum SearchMode
{
    ByCode = 0,    // 按编号查询
    ByName = 1,    // 按名称查询
    ByModel = 2,   // 按规格查询
    ByUnit = 3,    // 按单位查询
    ByBarcode = 4, // 按条码查询
    Fuzzy = 5,     // 模糊查询
    ShowAll = 6,   // 显示全部
};

// The first load and the root: every item.
inline const QString kAllGoods = QStringLiteral("goodsid>0");

// A click on a node: the root lists every item, a category itself and
// everything below it.
QString TreeCondition(bool root, const QString& levelcode);

// 显示全部 chosen in the mode box: the selected category, or no condition
// at all under the root or without a node.
QString ShowAllCondition(const QString& levelcode);

// 查询. False in mode 显示全部 with a keyword: the search then does nothing.
// An empty keyword searches " 1=1" in every mode; a selected category (not
// the root) is appended.
bool SearchCondition(int mode, const QString& keyword, const QString& levelcode, QString* condition);

} // namespace goods
