#pragma once
// The where texts of the room list and the room picker: keyword searches,
// the rental-state tree and the picker's chosen-room filter. Keywords and
// names have their single quotes doubled, so they cannot end a literal.

#include <QString>
#include <QStringList>

namespace rooms {

// Tree nodes of both windows, by position: 0 "全部", 1 "未出租", 2 "已出租";
// -1 for no selected node.
enum RoomTreeNode
{
    NoNode = -1,
    AllRooms = 0,
    NotRented = 1,
    Rented = 2,
};

// Search modes of the room list, the items of its mode box.
enum RoomSearchMode
{
    ByCode = 0,    // 按编号查询
    ByAddress = 1, // 按地址查询
    ByRemark = 2,  // 按备注查询
    Fuzzy = 3,     // 模糊查询
    ShowAll = 4,   // 显示全部
};

// The room list's search ("查询"): the condition, or a null QString when
// the search does nothing (a keyword in mode 显示全部).
QString RoomSearchCondition(int mode, const QString& keyword, int node);
// The tree click of both windows: "adrid>0", "useflag=0" or "useflag=1";
// a null QString for no node.
QString RoomTreeCondition(int node);
// The room list's mode 显示全部: the tree part alone ("" for 全部 or none).
QString RoomShowAllCondition(int node);

// The picker's keyword search.
QString PickerSearchCondition(const QString& keyword, int node);
// The picker's result over the chosen room names: " and (name='A' or
// name='B')" (adrname when byAdrName); empty when no name is given.
QString RoomNameFilter(const QStringList& names, bool byAdrName);

} // namespace rooms
