/*
 * Decides which tables a client may insert into, update or delete from by name, who may do it, and
 * what the stored data must allow first. One permission list serves twice: a table and method
 * without a row in it are refused when the table is resolved, and the same row then gives the
 * right to ask for. Update checks hand back flags for tests that need the stored row, and deletes
 * are first reduced to a target that the later steps share. Functions that take a database handle
 * read through it, so they belong in the transaction of the write they guard. A refusal must leave
 * by exception, as code after it relies on the refused case being gone.
 */
#include "server/methods/write_rules.h"
#include "server/session/right_codes.h"

#include "server/store/db.h"
#include "shared/setting_values.h"

#include <QRegularExpression>

namespace server::methods {

namespace {

const QString kAdmin = QStringLiteral("admin");
const QString kSpecial = QStringLiteral("special");

// One allowed pair of table and method. A pair that has no row is not writable through these
// rules, whatever rights the operator holds.
struct Permission
{
    const char* table;
    WriteMethod method;
    QString right; // a right code, kAdmin, or kSpecial (checked by the table's own rule)
};

const QVector<Permission>& permissions()
{
    using M = WriteMethod;
    // Built on the first call and not at start-up, so the rows do not depend on the order in which
    // strings of other source files are initialised. Absence matters as much as presence:
    // aa_goodstype is listed under Delete1 alone, so an Update1 on it is refused.
    static const QVector<Permission> list{
        {"xt_lvcfg", M::Insert1, kAdmin},
        {"aa_unit", M::Insert1, rights::DictionaryAdd},
        {"aa_chargetype", M::Insert1, rights::DictionaryAdd},
        {"aa_remark", M::Insert1, rights::DictionaryAdd},
        {"aa_phrase", M::Insert1, rights::DictionaryAdd},
        {"aa_department", M::Insert1, rights::DepartmentAdd},

        {"aa_adr", M::Insert2, rights::RoomAdd},
        {"aa_company", M::Insert2, rights::PayerAdd},
        {"aa_goods", M::Insert2, rights::ServiceItemAdd},

        {"aa_adr", M::Update1, rights::RoomChange},
        {"aa_company", M::Update1, rights::PayerChange},
        {"aa_goods", M::Update1, rights::ServiceItemChange},
        {"aa_unit", M::Update1, rights::DictionaryChange},
        {"aa_chargetype", M::Update1, rights::DictionaryChange},
        {"aa_remark", M::Update1, rights::DictionaryChange},
        {"aa_phrase", M::Update1, rights::DictionaryChange},
        {"aa_department", M::Update1, rights::DepartmentChange},
        {"aa_staff", M::Update1, kSpecial},
        {"xt_accountset", M::Update1, kSpecial},
        {"oa_callboard", M::Update1, kSpecial},
        {"oa_smsconfig", M::Update1, kAdmin},

        {"aa_adr", M::Delete1, rights::RoomDelete},
        {"aa_company", M::Delete1, rights::PayerDelete},
        {"aa_goods", M::Delete1, rights::ServiceItemDelete},
        {"aa_goodstype", M::Delete1, rights::ServiceTypeDelete},
        {"aa_unit", M::Delete1, rights::DictionaryDelete},
        {"aa_chargetype", M::Delete1, rights::DictionaryDelete},
        {"aa_remark", M::Delete1, rights::DictionaryDelete},
        {"aa_phrase", M::Delete1, rights::DictionaryDelete},
        {"aa_department", M::Delete1, rights::DepartmentDelete},
        {"aa_staff", M::Delete1, rights::StaffDelete},
        {"xt_lvcfg", M::Delete1, kAdmin},
        {"oa_sms", M::Delete1, rights::SmsListDelete},
        {"oa_callboard", M::Delete1, rights::NoticeDelete},
    };
    return list;
}

// Compares table names without regard to case and returns the first match, so a second row for the
// same pair would have no effect. The pointer leads into the static list and stays valid; nullptr
// means the pair is not allowed.
const Permission* permission(const QString& table, WriteMethod method)
{
    for (const Permission& p : permissions())
        if (p.method == method && table.compare(QLatin1String(p.table), Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

// Expects a name already in lower case, since the comparison is exact; the callers lower it first.
bool isDictionary(const QString& t)
{
    return t == QLatin1String("aa_unit") || t == QLatin1String("aa_chargetype") ||
           t == QLatin1String("aa_remark") || t == QLatin1String("aa_phrase");
}

const QString kBadParameter = QStringLiteral("请求参数错误！");

// Says which column is touched, not how often: two assignments to the same column still pass. A
// caller that needs exactly one must check the size as well.
bool onlyColumn(const QVector<sql::Assignment>& assignments, const char* column)
{
    // Without this an update that assigns nothing would pass the loop and count as touching only
    // the column.
    if (assignments.isEmpty())
        return false;
    for (const sql::Assignment& a : assignments)
        if (a.column.compare(QLatin1String(column), Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

// A yes/no setting is known only by this exact remark, the three spaces included. Rewording the
// remark in a row takes that row out of the integer check, unless its key is listed in
// isIntegerKey.
bool isFlagRow(const QString& remark)
{
    return remark == QStringLiteral("1---是   0---否");
}

bool isIntegerKey(const QString& key)
{
    static const QStringList keys{QStringLiteral("pagesize"), QStringLiteral("amtpoint"),
                                  QStringLiteral("jfahead"),  QStringLiteral("fzahead"),
                                  QStringLiteral("srahead"),  QStringLiteral("rowcnt")};
    return keys.contains(key);
}

} // namespace

// Gives the table's description only for a plain table that the list allows for this method. An
// alias or a view is refused too, so later steps can work with the bare table name.
const sql::Table& writableTable(const Call& call, const QString& element, WriteMethod method)
{
    QString alias;
    const sql::Table& table = call.services.gateway.resolveTable(element.trimmed(), &alias);
    if (!alias.isEmpty() || table.view || !permission(table.name, method))
        refuseBadRequest(kBadParameter, QStringLiteral("table not writable here: ") + element.left(60));
    return table;
}

// Asks for the right named in the pair's row. A kSpecial row passes here with no check at all,
// because its rule depends on the assignments and is applied in checkUpdate.
void requireWriteRight(const Call& call, const sql::Table& table, WriteMethod method)
{
    const Permission* p = permission(table.name, method);
    // Looked up again although writableTable has done so, since the row is dereferenced below and
    // a caller may come with a table obtained another way.
    if (!p)
        refuseBadRequest(kBadParameter, QStringLiteral("table not writable here: ") + table.name);
    if (p->right == kAdmin)
        call.requireAdministrator();
    else if (p->right != kSpecial)
        call.requireRight(p->right);
}

// An unknown column counts as not writable, as do key, computed and secret ones. Beyond those
// marks, a few ordinary columns are held back by name for two tables.
bool isClientWritable(const sql::Table& table, const QString& column)
{
    const sql::Column* c = table.column(column);
    if (!c || c->key || c->computed || c->secret)
        return false;
    const QString t = table.name.toLower();
    const QString n = c->name.toLower();
    if (t == QLatin1String("aa_company"))
        return n != QLatin1String("jf_smsqty") && n != QLatin1String("tf_smsqty") &&
               n != QLatin1String("sr_smsqty");
    if (t == QLatin1String("aa_goodstype"))
        return n != QLatin1String("levelcode");
    return true;
}

// Only names the columns that must be unique and the message for a clash; it runs no query itself.
// An empty list means that the table has no such rule here.
QVector<UniqueRule> uniqueRules(const QString& tableName)
{
    const QString t = tableName.toLower();
    const QString codeTaken = QStringLiteral("编号已存在，请重新输入！");
    if (t == QLatin1String("aa_adr"))
        return {{QStringLiteral("tablecode"), codeTaken},
                {QStringLiteral("name"), QStringLiteral("房间地址已存在！")}};
    if (t == QLatin1String("aa_company") || t == QLatin1String("aa_goods") || t == QLatin1String("aa_staff"))
        return {{QStringLiteral("tablecode"), codeTaken}};
    if (t == QLatin1String("aa_department") || isDictionary(t))
        return {{QStringLiteral("name"), QStringLiteral("名称已存在，请重新输入！")}};
    return {};
}

// A null string means that the table has no numbering kind. Only the three tables that allow
// Insert2 have one.
QString numberingKind(const QString& tableName)
{
    const QString t = tableName.toLower();
    if (t == QLatin1String("aa_adr"))
        return QStringLiteral("1");
    if (t == QLatin1String("aa_company"))
        return QStringLiteral("2");
    if (t == QLatin1String("aa_goods"))
        return QStringLiteral("6");
    return QString();
}

// The three kSpecial tables are judged by what is assigned, the others by their right code. The
// result carries what cannot be settled without the database, so the caller must act on its flags.
UpdateCheck checkUpdate(const Call& call, const sql::Table& table, qint64 id,
                        const QVector<sql::Assignment>& assignments)
{
    UpdateCheck check;
    const QString t = table.name.toLower();
    const OperatorInfo& op = call.op();
    if (t == QLatin1String("aa_staff")) {
        // Only the idle-lock minutes of one's own row ("我的设置"); the
        // staff editor saves through AA_MutliTB.
        if (!onlyColumn(assignments, "idlemin") || assignments.size() != 1 ||
            assignments.first().kind != sql::Assignment::Kind::Value)
            refuse(kBadParameter);
        // A right code cannot open another person's row here: the id must be the operator's own,
        // even for an administrator.
        if (id != op.staffId)
            refuse(messages::OperatorMismatch);
    } else if (t == QLatin1String("xt_accountset")) {
        // The entry windows switch their layout in row 24 ("listsample");
        // every other setting is the administrator's.
        if (!onlyColumn(assignments, "cfgvalues"))
            refuse(kBadParameter);
        if (!op.isAdministrator()) {
            // With more than one assignment the value stays empty, matches neither "0" nor "1" and
            // so falls to the administrator check. Calling first() is sound because onlyColumn has
            // refused an empty list.
            const QString v =
                assignments.size() == 1 ? assignments.first().value.toString().trimmed() : QString();
            // For an operator who is no administrator, row 24 with "1" passes, while row 24 with
            // "2", or row 23 with "1", reaches requireAdministrator.
            if (id != 24 || assignments.first().kind != sql::Assignment::Kind::Value ||
                (v != QLatin1String("0") && v != QLatin1String("1")))
                call.requireAdministrator();
        }
        // Whether the value must be an integer depends on the row's key and remark, so the test is
        // left to requireIntegerSetting, which has a database handle.
        check.integerSetting = true;
    } else if (t == QLatin1String("oa_callboard")) {
        // Only the view counter: notices are edited through AA_BigFld.
        if (assignments.size() != 1 ||
            assignments.first().column.compare(QLatin1String("viewcnt"), Qt::CaseInsensitive) ||
            assignments.first().kind != sql::Assignment::Kind::Increment ||
            assignments.first().value.toLongLong() != 1)
            refuse(kBadParameter);
        // Tells the caller that a notice which no longer exists is no error for a mere view count.
        check.ignoreMissingRow = true;
    } else {
        requireWriteRight(call, table, WriteMethod::Update1);
    }
    return check;
}

// Judges the new value by the name and remark stored in the row, not by anything the client sent
// about them. For the key "pagesize", "20" passes the integer test and "abc" is refused; an
// increment is refused there as well, as it is not a plain value.
void requireIntegerSetting(const QSqlDatabase& db, qint64 id, const QVector<sql::Assignment>& assignments)
{
    QSqlQuery q = store::exec(
        db, QStringLiteral("SELECT cfgkey, remark, name FROM xt_accountset WHERE accountsetid = ?"), {id});
    // No such row means there is no rule to apply; the update is left to find out for itself that
    // the row is missing.
    if (!q.next())
        return;
    const QString key = q.value(0).toString();
    const QString remark = q.value(1).toString();
    const QString name = q.value(2).toString();
    if (isIntegerKey(key) || isFlagRow(remark))
        for (const sql::Assignment& a : assignments)
            if (a.kind != sql::Assignment::Kind::Value || !parseInteger(a.value.toString().trimmed()))
                refuse(QStringLiteral("参数值必须为整数！"));
    // The range its 说明 gives, by the rule the settings window applies.
    for (const sql::Assignment& a : assignments) {
        // An assignment that is not a plain value is passed as a null string, so the shared rule
        // decides what to make of it.
        const QString refusal = SettingValueRefusal(
            int(id), name, remark, a.kind == sql::Assignment::Kind::Value ? a.value.toString() : QString());
        if (!refusal.isEmpty())
            refuse(refusal);
    }
}

namespace {

// A paying unit that has not moved out names the room it lives in.
const QString kLiveUnitOfRoom = QStringLiteral("adr = ? AND useflag = ?");

// Finds the first plain value assigned to the name column. The pointer leads into the caller's
// vector and must not outlive it.
const sql::Assignment* roomName(const QVector<sql::Assignment>& assignments)
{
    for (const sql::Assignment& a : assignments)
        if (a.kind == sql::Assignment::Kind::Value &&
            a.column.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

} // namespace

// Must run before the room is updated, or it would read the new name and carryRoomName would find
// nothing to change. nullopt means there is nothing to carry: another table, no new name, no such
// row, or a stored name that is NULL.
std::optional<QString> roomNameBefore(const QSqlDatabase& db, const sql::Table& table, qint64 id,
                                      const QVector<sql::Assignment>& assignments)
{
    if (table.name.compare(QLatin1String("aa_adr"), Qt::CaseInsensitive) != 0 || !roomName(assignments))
        return std::nullopt;
    QSqlQuery q = store::exec(db, QStringLiteral("SELECT name FROM aa_adr WHERE adrid = ?"), {id});
    if (!q.next() || q.value(0).isNull())
        return std::nullopt;
    return q.value(0).toString();
}

// Paying units refer to a room by its name, not its id, so a rename has to be copied to them. If
// "A-101" becomes "A-102", units still living in "A-101" are moved to the new name, and those that
// have moved out keep the old one.
void carryRoomName(const QSqlDatabase& db, const QString& before, const QVector<sql::Assignment>& assignments)
{
    const sql::Assignment* name = roomName(assignments);
    if (!name || name->value.toString() == before)
        return;
    // The values bind in order: the new name, then the old name and the flag of kLiveUnitOfRoom.
    // In aa_company a false useflag means still living there, whereas in aa_adr a true one marks
    // the room as rented.
    store::exec(db, QStringLiteral("UPDATE aa_company SET adr = ? WHERE ") + kLiveUnitOfRoom,
                {name->value.toString(), before, false});
}

// Applies to goodstypeid of aa_goods and returns at once for other columns. A null value is let
// through as an item without a category.
void requireCategory(const QSqlDatabase& db, const sql::Table& table, const QString& column,
                     const QVariant& value)
{
    if (table.name.compare(QLatin1String("aa_goods"), Qt::CaseInsensitive) != 0 ||
        column.compare(QLatin1String("goodstypeid"), Qt::CaseInsensitive) != 0 || value.isNull())
        return;
    if (!store::exec(db, QStringLiteral("SELECT 1 FROM aa_goodstype WHERE goodstypeid = ?"), {value}).next())
        refuse(QStringLiteral("所选类别不存在或已被删除，请刷新类别后重试！"));
}

// Reduces the client's where text to one of three shapes: the whole table, one grid's rows, or a
// single key. Text that fits none of them is refused, so no free condition gets past this point.
DeleteTarget deleteTarget(const Call& call, const sql::Table& table, const QString& where)
{
    DeleteTarget target;
    const QString t = table.name.toLower();
    if (where.trimmed().isEmpty()) {
        // An empty where deletes the whole table, which only departments and the dictionaries
        // permit.
        if (t != QLatin1String("aa_department") && !isDictionary(t))
            refuseBadRequest(kBadParameter, QStringLiteral("delete without a where"));
        target.all = true;
        return target;
    }
    if (t == QLatin1String("xt_lvcfg")) {
        // Anchored at both ends, with a quote inside the name allowed only when doubled. "gridname
        // = 'main'" and "gridname = 'a''b'" match; "gridname = 'main' OR 1=1" does not, and then
        // has to pass as a key equality.
        static const QRegularExpression grid(QStringLiteral("^\\s*gridname\\s*=\\s*'(?:[^']|'')*'\\s*$"),
                                             QRegularExpression::CaseInsensitiveOption);
        if (grid.match(where).hasMatch()) {
            // Records only the shape: the grid name is not kept in the target.
            target.byGrid = true;
            return target;
        }
    }
    const auto id = call.services.gateway.keyEquality(table.name, where);
    if (!id)
        refuseBadRequest(kBadParameter, QStringLiteral("delete where ") + where.left(60));
    target.id = *id;
    return target;
}

// Must run before the row is deleted, as it reads that row and those that refer to it. Tables
// without a branch here pass with no query.
void checkDelete(const Call& call, const QSqlDatabase& db, const sql::Table& table,
                 const DeleteTarget& target)
{
    const QString t = table.name.toLower();
    const OperatorInfo& op = call.op();
    auto any = [&](const QString& sql, const QVariantList& params) {
        return store::exec(db, sql, params).next();
    };

    if (t == QLatin1String("aa_adr")) {
        QSqlQuery q =
            store::exec(db, QStringLiteral("SELECT useflag, name FROM aa_adr WHERE adrid = ?"), {target.id});
        // A room that is already gone has nothing to protect, so the delete goes on.
        if (!q.next())
            return;
        // A room's rented state is its own mark (`useflag`, what the room
        // list shows and filters on); a paying unit that has not moved out
        // and names the room keeps it too, and the refusal says which.
        const bool rented = !q.value(0).isNull() && q.value(0).toBool();
        const QString name = q.value(1).toString();
        if (rented)
            refuse(QStringLiteral("房间已出租，不能删除！"));
        if (any(QStringLiteral("SELECT 1 FROM aa_company WHERE ") + kLiveUnitOfRoom +
                    QStringLiteral(" LIMIT 1"),
                {name, false}))
            refuse(QStringLiteral("该房间有在住的交款单位，不能删除！"));
    } else if (t == QLatin1String("aa_department")) {
        const QString inUse = QStringLiteral("该部门已被员工使用，不能删除！");
        if (target.all) {
            // Staff rows hold the department's name, not its id. Clearing the table therefore
            // compares names for all departments at once, while a single delete has to look up its
            // name first.
            if (any(QStringLiteral("SELECT 1 FROM aa_staff s WHERE s.departmentname IN "
                                   "(SELECT d.name FROM aa_department d) LIMIT 1"),
                    {}))
                refuse(inUse);
        } else {
            QSqlQuery q = store::exec(
                db, QStringLiteral("SELECT name FROM aa_department WHERE departmentid = ?"), {target.id});
            if (q.next() && any(QStringLiteral("SELECT 1 FROM aa_staff WHERE departmentname = ? LIMIT 1"),
                                {q.value(0).toString()}))
                refuse(inUse);
        }
    } else if (t == QLatin1String("aa_staff")) {
        if (target.id == op.staffId)
            refuse(QStringLiteral("不能删除当前登录的操作员！"));
        QSqlQuery q = store::exec(
            db, QStringLiteral("SELECT type, loginflag FROM aa_staff WHERE staffid = ?"), {target.id});
        if (!q.next())
            return;
        // An administrator who may log in must remain.
        const QString admin = QStringLiteral("管理员");
        // The role is a matter of text: the type only has to contain the word. A NULL loginflag
        // counts as not allowed to log in.
        const bool activeAdministrator =
            q.value(0).toString().contains(admin) && !q.value(1).isNull() && q.value(1).toBool();
        // With two administrators of whom one may not log in, deleting the other is refused, since
        // the query finds nobody left. An administrator who cannot log in skips this test, as
        // removing one does not lower the number who can.
        if (activeAdministrator &&
            !any(QStringLiteral("SELECT 1 FROM aa_staff WHERE staffid <> ? AND type LIKE ? AND loginflag = ? "
                                "LIMIT 1"),
                 {target.id, QStringLiteral("%") + admin + u'%', true}))
            refuse(QStringLiteral("至少保留一名管理员！"));
        // Only an administrator removes an administrator.
        if (q.value(0).toString().contains(admin) && !op.isAdministrator())
            refuse(rights::administratorOnlyMessage());
        // The only write in this function, placed after the refusals so that a refused delete
        // removes nothing. It has to share the transaction of the staff delete, or a failure there
        // would leave an operator without rights.
        store::exec(db, QStringLiteral("DELETE FROM xt_authoritydetail WHERE staffid = ?"), {target.id});
    } else if (t == QLatin1String("aa_goodstype")) {
        // Both kinds of child are checked, lower categories and items, because either would be
        // left pointing at a missing category.
        if (any(QStringLiteral("SELECT 1 FROM aa_goodstype WHERE parentid = ? LIMIT 1"), {target.id}) ||
            any(QStringLiteral("SELECT 1 FROM aa_goods WHERE goodstypeid = ? LIMIT 1"), {target.id}))
            refuse(QStringLiteral("该分类下有下级分类或项目，不能删除！"));
    } else if (t == QLatin1String("oa_sms")) {
        if (op.isAdministrator())
            return;
        QSqlQuery q =
            store::exec(db, QStringLiteral("SELECT opname FROM oa_sms WHERE smsid = ?"), {target.id});
        // Ownership goes by the operator's name as stored in the message, compared exactly. A
        // message that no longer exists passes.
        if (q.next() && q.value(0).toString() != op.name)
            refuse(QStringLiteral("只能删除自己发送的短信！"));
    }
}

// Call it once the delete stands: it is given no database handle, so a rollback would not take the
// mark back. Targets without a positive id are skipped, as they name no single operator.
void afterDelete(const Call& call, const sql::Table& table, const DeleteTarget& target)
{
    if (table.name.compare(QLatin1String("aa_staff"), Qt::CaseInsensitive) == 0 && target.id > 0)
        call.services.sessions.markOperatorStale(call.accountSetId(), target.id);
}

} // namespace server::methods
