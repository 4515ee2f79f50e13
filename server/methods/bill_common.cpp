/*
 * Helpers shared by code that works on bills: the table names of each bill kind, account settings,
 * log entries, a lock on bill codes, and the limits an operator's rights set. The database
 * functions use the connection they are given and open no transaction, so their work belongs to
 * whatever transaction the caller has open.
 */
#include "server/methods/bill_common.h"
#include "server/session/right_codes.h"

#include "server/store/db.h"
#include "server/store/store.h"

namespace server::methods::bills {

// The kind is also the index, so the rows must stay in the order of their first value. Callers
// must handle null for kinds outside 0 to 2.
const BillTables* billTables(int kind)
{
    static const BillTables tables[] = {
        {0, "ss_sale", "saleid", "ss_saledetail", "saledetailid", "v_ss_sale", 1, true},
        {1, "ss_receipt", "receiptid", "ss_receiptdetail", "receiptdetailid", "", 2, false},
        {2, "ss_service", "serviceid", "ss_servicedetail", "servicedetailid", "v_ss_service", 3, true},
    };
    if (kind < 0 || kind > 2)
        return nullptr;
    return &tables[kind];
}

bool isLineKey(const BillTables& tables, const QString& name)
{
    const QString n = name.trimmed();
    if (n.compare(tables.lineKey, Qt::CaseInsensitive) == 0)
        return true;
    // Kind 1 also accepts the spelling "receiptdetalid" beside the real column name.
    return tables.kind == 1 && n.compare(QLatin1String("receiptdetalid"), Qt::CaseInsensitive) == 0;
}

AccountSettings AccountSettings::read(const QSqlDatabase& db)
{
    AccountSettings s;
    // Descending ids: the smallest id of a repeated key is read last and wins.
    QSqlQuery q = store::execCached(
        db, {QStringLiteral("SELECT cfgkey, cfgvalues FROM xt_accountset ORDER BY accountsetid DESC"), {}});
    while (store::nextRow(q))
        s.m_values.insert(q.value(0).toString(), q.value(1).toString());
    // Ends the cached statement's result set so that it does not stay open after the read.
    q.finish();
    return s;
}

// A missing key and a value that is no integer both give the fallback; otherwise 0 is false and
// any other number true.
bool AccountSettings::flag(const QString& key, bool fallback) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return fallback;
    const auto v = parseInteger(*it);
    return v ? *v != 0 : fallback;
}

qint64 AccountSettings::integer(const QString& key, qint64 fallback) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return fallback;
    const auto v = parseInteger(*it);
    return v ? *v : fallback;
}

void writeBillLog(const QSqlDatabase& db, sql::Dialect dialect, qint64 billId, int logFlag,
                  const QString& billCode, const QString& operatorName, const QString& content)
{
    // A null QString would be bound as SQL NULL, so a missing bill code is stored as empty text.
    store::execCached(
        db, {QStringLiteral("INSERT INTO xt_log (billid, logflag, billcode, opname, opdate, opcontent) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {billId, logFlag, billCode.isNull() ? QStringLiteral("") : billCode, operatorName,
              nowValue(dialect), content}});
}

// Makes transactions using the same code in the same table wait for each other. The lock ends with
// the transaction, so one must already be open, or it is gone as soon as the statement ends.
void lockBillCode(const QSqlDatabase& db, sql::Dialect dialect, const QString& table, const QString& code)
{
    if (dialect != sql::Dialect::PostgreSQL)
        return;
    // The key is a hash of, say, "ss_sale/A1"; two codes with equal hashes merely wait for each
    // other without need.
    store::execCached(db,
                      {QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?))"), {table + u'/' + code}})
        .finish();
}

bool limitedToOwnBills(const OperatorInfo& op)
{
    return !op.isAdministrator() && op.rights.contains(rights::OwnBillsChangeOnly);
}

QString otherOperatorsBillMessage()
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->"
                          "只允许修改自己的单中取消【修改】权限！");
}

// An empty result means no limit, as for administrators. An operator with both rights gets two
// conditions: the group of name matches and the department.
sql::Conditions visibleBillConditions(const OperatorInfo& op, bool service)
{
    sql::Conditions out;
    if (op.isAdministrator())
        return out;
    if (op.rights.contains(rights::OwnBillsOnly)) {
        sql::Conditions own{sql::Condition::equals(QStringLiteral("opname"), op.name),
                            sql::Condition::equals(QStringLiteral("skrname"), op.name)};
        // Service bills have one more name column, so the operator named there counts as an owner
        // too.
        if (service)
            own << sql::Condition::equals(QStringLiteral("fwrname"), op.name);
        out << sql::Condition::anyOf(own);
    }
    if (op.rights.contains(rights::OwnDepartmentOnly))
        out << sql::Condition::equals(QStringLiteral("departmentname"), op.department);
    return out;
}

} // namespace server::methods::bills
