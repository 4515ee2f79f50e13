// AA_NoPassDelBill: delete, audit, unaudit, void and unvoid one bill. The
// bill lists send every ticked bill whatever its state, so the server owns
// the state machine (0 待审核, 1 已审核, 2 已作废) and answers a transition
// it does not allow with a message that the list shows for that bill.
// Each operation is one transaction with its entry in the operation log.

#include "server/methods/bill_common.h"
#include "server/methods/receipt_effects.h"
#include "server/methods/registry.h"
#include "server/methods/write_once.h"
#include "server/session/right_codes.h"
#include "server/store/db.h"

namespace server::methods {

namespace {

using namespace bills;

enum class Operation
{
    Delete,
    Audit,
    Unaudit,
    Void,
    Unvoid,
};

struct Request
{
    Operation operation;
    const BillTables* tables;
    QString right;
};

// The action and target codes of the bill lists; the same target number
// names a kind of bill for a delete and a state for the other actions.
Request readRequest(const QStringList& req)
{
    const auto action = parseInteger(req[1]);
    const auto target = parseInteger(req[2]);
    if (action && target) {
        if (*action == 0) {
            const QString* const deleteRights[] = {&rights::ReceiptListDelete, &rights::ReceiptBookDelete,
                                                   &rights::ServiceListDelete};
            if (*target >= 0 && *target <= 2)
                return {Operation::Delete, billTables(int(*target)), *deleteRights[*target]};
        } else if ((*action == 1 || *action == 2) && *target >= 0 && *target <= 3) {
            const bool service = *target >= 2;
            const bool voiding = *target % 2 == 1;
            const bool doing = *action == 1;
            const Operation op = voiding ? (doing ? Operation::Void : Operation::Unvoid)
                                         : (doing ? Operation::Audit : Operation::Unaudit);
            const QString& right =
                voiding ? (doing ? (service ? rights::ServiceListVoid : rights::ReceiptListVoid)
                                 : (service ? rights::ServiceListUnvoid : rights::ReceiptListUnvoid))
                        : (doing ? (service ? rights::ServiceListAudit : rights::ReceiptListAudit)
                                 : (service ? rights::ServiceListUnaudit : rights::ReceiptListUnaudit));
            return {op, billTables(service ? 2 : 0), right};
        }
    }
    refuseBadRequest(messages::BadParameter,
                     QStringLiteral("action %1 target %2").arg(req[1].left(10), req[2].left(10)));
}

const QString& kNotFound = kBillNotFound;

// The refusal of a transition from `state`, or "" when it is allowed.
QString stateRefusal(Operation op, int state)
{
    switch (op) {
    case Operation::Delete:
        if (state == 1)
            return QStringLiteral("单据已审核，不能删除！");
        if (state == 2)
            return QStringLiteral("单据已作废，不能删除！");
        return {};
    case Operation::Audit:
        if (state == 1)
            return QStringLiteral("单据已审核！");
        if (state == 2)
            return QStringLiteral("单据已作废，不能审核！");
        return {};
    case Operation::Unaudit:
        if (state == 2)
            return QStringLiteral("单据已作废，不能反审核！");
        if (state != 1)
            return QStringLiteral("单据未审核！");
        return {};
    case Operation::Void:
        if (state == 2)
            return QStringLiteral("单据已作废！");
        return {};
    case Operation::Unvoid:
        if (state != 2)
            return QStringLiteral("单据未作废！");
        return {};
    }
    return {};
}

QString logText(Operation op)
{
    switch (op) {
    case Operation::Delete:
        return logtext::Deleted;
    case Operation::Audit:
        return logtext::Audited;
    case Operation::Unaudit:
        return logtext::Unaudited;
    case Operation::Void:
        return logtext::Voided;
    case Operation::Unvoid:
        return logtext::Unvoided;
    }
    return {};
}

// A receipt-book issue can be deleted while none of its numbers is on a
// receipt, voided ones included: the receipt keeps pointing at its number.
void deleteIssue(const QSqlDatabase& db, qint64 id)
{
    if (store::exec(db,
                    QStringLiteral("SELECT 1 FROM ss_receiptdetail d WHERE d.receiptid = ? AND EXISTS "
                                   "(SELECT 1 FROM ss_sale s WHERE s.billcode = d.billcode) LIMIT 1"),
                    {id})
            .next())
        refuse(QStringLiteral("票据已使用，不能删除！"));
    store::exec(db, QStringLiteral("DELETE FROM ss_receiptdetail WHERE receiptid = ?"), {id});
    store::exec(db, QStringLiteral("DELETE FROM ss_receipt WHERE receiptid = ?"), {id});
}

} // namespace

QJsonObject noPassDelBill(Call& call)
{
    const QStringList req = call.array(0, 5);
    call.requireOperator(req[4]);
    const Request r = readRequest(req);
    const qint64 id = requireInteger(req[3]);
    call.requireRight(r.right);

    const BillTables& t = *r.tables;
    const OperatorInfo op = call.op();
    const sql::Dialect dialect = call.services.store.dialect();
    return writeAnswering(
        call,
        [&](const QSqlDatabase& db) {
            const QString stateColumns = t.hasState ? QStringLiteral(", billstate, empname") : QString();
            QSqlQuery q = store::exec(db,
                                      QStringLiteral("SELECT billcode%1 FROM %2 WHERE %3 = ?")
                                          .arg(stateColumns, t.master, t.masterKey),
                                      {id});
            if (!q.next())
                refuse(kNotFound);
            const QString code = q.value(0).toString();
            const int state = t.hasState ? q.value(1).toInt() : 0;
            const bool audited = t.hasState && !q.value(2).toString().isEmpty();
            const QString refusal = stateRefusal(r.operation, state);
            if (!refusal.isEmpty())
                refuse(refusal);

            // A receipt deleted or voided may give its room the readings of
            // the receipt before it, one unvoided take them again.
            const bool movesReadings =
                t.kind == 0 && (r.operation == Operation::Delete || r.operation == Operation::Void ||
                                r.operation == Operation::Unvoid);
            std::optional<RoomReadings> readings;
            if (movesReadings) {
                const ReceiptReadings stored = readReceiptReadings(db, id);
                readings.emplace(db, dialect, AccountSettings::read(db), stored, stored.room);
            }

            const QVariant now = nowValue(dialect);
            const QString where = QStringLiteral(" WHERE %1 = ?").arg(t.masterKey);
            switch (r.operation) {
            case Operation::Delete:
                if (t.kind == 1) {
                    deleteIssue(db, id);
                } else {
                    store::exec(db, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(t.lines, t.masterKey),
                                {id});
                    store::exec(db, QStringLiteral("DELETE FROM %1").arg(t.master) + where, {id});
                }
                break;
            case Operation::Audit:
                store::exec(
                    db,
                    QStringLiteral("UPDATE %1 SET billstate = 1, empname = ?, empdate = ?").arg(t.master) +
                        where,
                    {op.name, now, id});
                break;
            case Operation::Unaudit:
                store::exec(db,
                            QStringLiteral("UPDATE %1 SET billstate = 0, empname = '', empdate = NULL")
                                    .arg(t.master) +
                                where,
                            {id});
                break;
            case Operation::Void:
                store::exec(
                    db,
                    QStringLiteral("UPDATE %1 SET billstate = 2, zfname = ?, zfdate = ?").arg(t.master) +
                        where,
                    {op.name, now, id});
                break;
            case Operation::Unvoid:
                // Back to audited when it was audited before the void.
                store::exec(
                    db,
                    QStringLiteral("UPDATE %1 SET billstate = ?, zfname = '', zfdate = NULL").arg(t.master) +
                        where,
                    {audited ? 1 : 0, id});
                break;
            }
            if (readings)
                readings->apply(db, id);
            writeBillLog(db, dialect, id, t.logFlag, code, op.name, logText(r.operation));
        },
        succeeded);
}

} // namespace server::methods
