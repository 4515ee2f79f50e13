// The system settings window's save (AA_EditBill class 100): changed
// account-set settings (group 1, xt_accountset) and numbering rules
// (group 2, xt_billconfig), all stored or none. The rows are the server's:
// an administrator changes their values, nobody adds or removes one. A
// changed rule's sample (例子) is built again from the rule as stored.

#include "server/methods/bill_numbering.h"
#include "server/methods/edit_bill_request.h"
#include "server/methods/operators.h"
#include "server/methods/read_check.h"
#include "server/methods/write_once.h"
#include "server/methods/write_rules.h"
#include "server/store/db.h"

namespace server::methods::bills {

namespace {

struct SettingsGroup
{
    const char* table;
    const char* key;
    QStringList columns; // what the settings window may change
};

const SettingsGroup& settingsGroup(int group)
{
    static const SettingsGroup groups[] = {
        {"xt_accountset", "accountsetid", {QStringLiteral("cfgvalues")}},
        {"xt_billconfig",
         "billconfigid",
         {QStringLiteral("billmark"), QStringLiteral("codetype"), QStringLiteral("separator"),
          QStringLiteral("startno"), QStringLiteral("example"), QStringLiteral("dateseparator"),
          QStringLiteral("departmentlimit")}},
    };
    return groups[group];
}

// The sample of a numbering rule as stored now: two administrators on one
// rule each send only what they changed, so a sample the window built from
// its own copy may stand beside a mark or pattern the other one stored.
void rebuildSample(const QSqlDatabase& db, qint64 ruleId)
{
    QSqlQuery q = store::exec(
        db,
        QStringLiteral("SELECT billmark, codetype, separator, startno, dateseparator FROM xt_billconfig "
                       "WHERE billconfigid = ?"),
        {ruleId});
    if (!q.next())
        return;
    NumberingRule rule;
    rule.mark = q.value(0).toString();
    rule.codeType = q.value(1).toString();
    rule.separator = q.value(2).toString();
    rule.startNo = q.value(3).toString();
    rule.dateSeparator = sql::toWireValue(q.value(4), sql::ColumnType::Flag).toBool();
    const QString sample =
        numberPrefix(rule.mark, rule.separator, datePart(rule, QDate::currentDate())) + rule.startNo;
    store::exec(db, QStringLiteral("UPDATE xt_billconfig SET example = ? WHERE billconfigid = ?"),
                {sample, ruleId});
}

} // namespace

QJsonObject saveSettings(Call& call, const EditBillMaster& m)
{
    call.requireOperator(m.operatorId);
    call.requireAdministrator();
    if (m.kind != 0 || m.mode != 0 || m.id != 0 || !m.keyColumn.isEmpty() ||
        !m.fieldList.trimmed().isEmpty() || !m.values.trimmed().isEmpty() ||
        !m.billCode.trimmed().isEmpty() || m.groups != 2)
        refuseBadRequest(messages::BadParameter, QStringLiteral("settings master"));

    const QVector<PartGroup> groups = readPartGroups(
        call, 2,
        [](int g, const QString& name) {
            return name.trimmed().compare(QLatin1String(settingsGroup(g).key), Qt::CaseInsensitive) == 0;
        },
        true);
    for (const PartGroup& g : groups)
        if (!g.inserts.isEmpty() || !g.deletes.isEmpty())
            refuse(QStringLiteral("不允许新增或删除系统参数！"));

    // A row whose only change was a value set to null arrives with an
    // empty set list: nothing of it can be stored, and nothing needs to be.
    const sql::Gateway& gateway = call.services.gateway;
    struct Update
    {
        UpdatePart part;
        QVector<sql::Assignment> assignments;
        QVector<sql::Assignment> read; // the values the window read (read_check.h)
    };
    QVector<QVector<Update>> updates(2);
    for (int g = 0; g < 2; ++g) {
        const SettingsGroup& group = settingsGroup(g);
        const sql::Table& table = *gateway.catalogue().table(QLatin1String(group.table));
        for (const UpdatePart& part : groups[g].updates) {
            if (part.setList.trimmed().isEmpty())
                continue;
            requireKnownSetColumns(table, part.setList, QStringLiteral("系统参数"));
            const QVector<sql::Assignment> assignments = gateway.parseSetList(table.name, part.setList);
            for (const sql::Assignment& a : assignments)
                // A value cleared to NULL is a value too; an integer
                // setting still refuses it below.
                if (!group.columns.contains(a.column) || a.kind == sql::Assignment::Kind::Increment)
                    refuseBadRequest(messages::BadParameter, QStringLiteral("setting column ") + a.column);
            updates[g].append({part, assignments, parseReadValues(gateway, table, part.readList, assignments)});
        }
    }
    if (updates[0].isEmpty() && updates[1].isEmpty())
        return protocol::resultReply(QStringList{QString(), QStringLiteral("0"), QString()});

    const QString operatorName = call.op().name;
    return writeAnswering(
        call,
        [&](const QSqlDatabase& db) {
            for (int g = 0; g < 2; ++g) {
                const SettingsGroup& group = settingsGroup(g);
                const sql::Table& table = *gateway.catalogue().table(QLatin1String(group.table));
                for (const auto& [part, assignments, read] : updates[g]) {
                    // Another administrator's save since this window read
                    // the row is not written over.
                    requireUnchangedSinceRead(db, call.services.store.dialect(), table, part.id, read, assignments);
                    if (g == 0)
                        requireIntegerSetting(db, part.id, assignments);
                    QSqlQuery q = store::exec(
                        db,
                        gateway.update(QLatin1String(group.table), part.setList,
                                       QStringLiteral("%1=%2").arg(QLatin1String(group.key)).arg(part.id)));
                    if (q.numRowsAffected() <= 0)
                        refuse(messages::NotFound);
                    if (g == 1)
                        rebuildSample(db, part.id);
                }
            }
            writeSystemLog(db, call.services.store.dialect(), operatorName, QStringLiteral("修改系统设置"));
        },
        [] {
            return protocol::resultReply(QStringList{QString(), QStringLiteral("0"), QString()});
        });
}

} // namespace server::methods::bills
