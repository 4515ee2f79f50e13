#pragma once
// The request of AA_EditBill read into its parts: the master array of ten
// strings (eleven with an edit's base), then per group of line changes the insert parts (five strings
// each), update parts (four) and delete parts (one), checked against the
// counts the request gives and against the key column each part must name.
// Parts name no table: the server knows it from the class, kind and group.

#include "server/methods/bill_common.h"

#include <functional>
#include <optional>

namespace server::methods::bills {

struct EditBillMaster
{
    int billClass = 0; // 0 bill, 100 settings
    int kind = 0;      // 0 receipt, 1 receipt-book issue, 2 service bill
    int mode = 0;      // 1 insert the master, 2 update it, 0 leave it
    qint64 id = 0;
    QString keyColumn;
    QString fieldList;
    QString values; // value list (mode 1) or set list (mode 2)
    QString operatorId;
    QString billCode; // "" (or "系统默认编号"): the server numbers the bill
    int groups = 1;
    // Element 10, when the request has one: the bill's editqty as the
    // client read it when it opened the bill for editing; the edit is
    // refused when the bill was edited since. nullopt for the ten elements
    // of a client that sends none (or an empty text).
    std::optional<qint64> base;
    // A receipt brought in by the receipt import (element 11 "1", after an
    // empty base): it moves no paying unit's next payment date.
    bool imported = false;
};

struct InsertPart
{
    QString fieldList;
    QString valueList;
};

struct UpdatePart
{
    QString setList;
    qint64 id = 0;
    // The values read, of a part that carries them (a fifth string): a set
    // list of the columns it changes as they were when the client read the
    // row (read_check.h). Empty: none.
    QString readList;
};

struct PartGroup
{
    QVector<InsertPart> inserts;
    QVector<UpdatePart> updates;
    QVector<qint64> deletes; // keys of the rows to delete

    bool isEmpty() const { return inserts.isEmpty() && updates.isEmpty() && deletes.isEmpty(); }
};

// Element 0 of the request: ten strings, eleven with the edit's base, or
// twelve with the import mark after it;
// numbers strict.
EditBillMaster readMaster(const QStringList& master);

// The key column group `g` (0-based) must use in its parts.
using KeyCheck = std::function<bool(int group, const QString& name)>;

// Arguments 1 to 6 of the request: one count per group in each count
// array (a missing update or delete array counts as none) and exactly the
// rows those counts announce. With `readValues`, the update parts may all
// carry a fifth string, the values read (UpdatePart::readList).
QVector<PartGroup> readPartGroups(const Call& call, int groups, const KeyCheck& isKey,
                                  bool readValues = false);

// Refuses, naming the column, a field list or set list that names
// something other than a column of `table`. `owner` says whose fields
// they are in the message ("单据", "单据明细", "系统参数").
// requireKnownColumns returns the names of the field list as written.
QStringList requireKnownColumns(const sql::Table& table, const QString& fieldList, const QString& owner);
void requireKnownSetColumns(const sql::Table& table, const QString& setList, const QString& owner);

// The two kinds of save.
QJsonObject saveBill(Call& call, const EditBillMaster& master);
QJsonObject saveSettings(Call& call, const EditBillMaster& master);

} // namespace server::methods::bills
