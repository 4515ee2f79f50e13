#pragma once
// The rules of the generic writes, table by table: which tables each method
// may write, the right each write needs, the columns only the server
// writes, the unique values, the per-table limits of updates, and the
// reference checks before a delete.

#include "server/methods/call.h"

#include <QSqlDatabase>
#include <QVector>
#include <optional>

namespace server::methods {

enum class WriteMethod
{
    Insert1,
    Insert2,
    Update1,
    Delete1,
};

// The table of a write request (bare name, never a view, on the method's
// list); refuses anything else.
const sql::Table& writableTable(const Call& call, const QString& element, WriteMethod method);
void requireWriteRight(const Call& call, const sql::Table& table, WriteMethod method);
// Neither the key, nor a secret or computed column, nor one the server owns.
bool isClientWritable(const sql::Table& table, const QString& column);

struct UniqueRule
{
    QString column;
    QString message; // refusal when another row holds the value
};
QVector<UniqueRule> uniqueRules(const QString& table);

// Numbering kind of AA_Insert2 by table: aa_adr "1", aa_company "2", aa_goods "6".
QString numberingKind(const QString& table);

struct UpdateCheck
{
    bool ignoreMissingRow = false; // the notice view counter
    bool integerSetting = false;   // an account-set setting that must stay integral
};
// Rights and per-table limits of an update of row `id`.
UpdateCheck checkUpdate(const Call& call, const sql::Table& table, qint64 id,
                        const QVector<sql::Assignment>& assignments);
// "参数值必须为整数！" unless the value of an integer-valued setting is an
// integer; then the refusal of a value outside what the row's 说明 allows
// (SettingValueRefusal, the settings window's own rule).
void requireIntegerSetting(const QSqlDatabase& db, qint64 id, const QVector<sql::Assignment>& assignments);

// A room renamed by an update of row `id` (`assignments` set its name):
// the name it had, read in the update's transaction before the update;
// nullopt for any other update.
std::optional<QString> roomNameBefore(const QSqlDatabase& db, const sql::Table& table, qint64 id,
                                      const QVector<sql::Assignment>& assignments);
// After that update, in its transaction: the paying units that live in the
// room (not moved out) name it by its new name, so that they still find it
// and still keep it from being deleted. Moved-out units and stored bills
// keep the name they had.
void carryRoomName(const QSqlDatabase& db, const QString& before,
                   const QVector<sql::Assignment>& assignments);

// A service item names its category by `goodstypeid`: a value that names
// no category (deleted by another operator, or from another window, after
// the client read its tree) would store an item no category shows and no
// category filter finds. Inside the write's transaction, which the
// category's delete waits for: refuses "所选类别不存在或已被删除，请刷新类别后重试！".
// `value` is the column's value as written (NULL: no category).
void requireCategory(const QSqlDatabase& db, const sql::Table& table, const QString& column,
                     const QVariant& value);

struct DeleteTarget
{
    bool all = false;    // empty where: the whole table (departments, dictionaries)
    qint64 id = 0;       // key equality
    bool byGrid = false; // xt_lvcfg "gridname='...'"
};
DeleteTarget deleteTarget(const Call& call, const sql::Table& table, const QString& where);
// Reference checks inside the delete's transaction; removes dependent rows.
void checkDelete(const Call& call, const QSqlDatabase& db, const sql::Table& table,
                 const DeleteTarget& target);
// After the commit: sessions of a deleted staff member lose their operator.
void afterDelete(const Call& call, const sql::Table& table, const DeleteTarget& target);

} // namespace server::methods
