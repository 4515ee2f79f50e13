// PR_Print: the rows a print template reads, in two calls per printed
// bill: part 0 the bill's master row (its list view's row, every column),
// part 1 its lines. A part-0 call with a bill counts as one print (printqty
// and the bill's log), unless its seventh text is "1": rows read without
// a count, which the client counts with a part-0 call of "0" once the bill
// went to a printer or a file (never for a printer that failed); their row
// shows the count that print will have. A counted call of a bill that is
// not there (deleted since the list was read) is refused. A counted call
// may name several bills, their ids separated by commas: the prints of one
// job, counted in one transaction and so settled as one write; a bill of
// them that is not there is left out, and the rows answered are those of
// the bills counted. Clients
// that send six texts count every part-0 call, as before the flag existed.
// Bill id 0, asked by the print-style designer, returns the columns without
// rows. The columns are listed in docs/protocol.md ("Print rows") for the
// template authors.

#include "server/methods/bill_common.h"
#include "server/methods/data_set.h"
#include "server/methods/registry.h"
#include "server/methods/write_once.h"
#include "server/session/right_codes.h"
#include "server/store/db.h"

namespace server::methods {

using namespace bills;

namespace {

// Rows read without a count are the paper of a print yet to be made (or
// its preview): they carry the count that print will store once it has
// reached a printer or a file, so that a template printing printqty shows
// 1 on a bill's first print, as a counted read does.
void showComingPrint(protocol::DataSetPayload& data)
{
    const int at = data.indexOf(QStringLiteral("printqty"));
    if (at < 0)
        return;
    for (QVector<QVariant>& row : data.rows)
        row[at] = row[at].toLongLong() + 1;
}

} // namespace

QJsonObject printRows(Call& call)
{
    bool isList = false;
    const auto texts = protocol::toStringList(call.args.at(0), &isList);
    const QStringList req = call.array(0, isList && texts && texts->size() == 7 ? 7 : 6);
    call.requireOperator(req[5]);
    const QString use = req.size() > 6 ? req[6].trimmed() : QStringLiteral("0");
    if (use != QLatin1String("0") && use != QLatin1String("1"))
        refuseBadRequest(messages::BadParameter, QStringLiteral("print use ") + req[6].left(10));
    const bool counted = use == QLatin1String("0");
    const QString style = req[1].trimmed();
    const QString part = req[2].trimmed();
    if ((style != QLatin1String("0") && style != QLatin1String("1")) ||
        (part != QLatin1String("0") && part != QLatin1String("1")))
        refuseBadRequest(messages::BadParameter,
                         QStringLiteral("style %1 part %2").arg(req[1].left(10), req[2].left(10)));
    QVector<qint64> billIds;
    if (req[3].contains(QLatin1Char(','))) {
        if (part != QLatin1String("0") || !counted)
            refuseBadRequest(messages::BadParameter, QStringLiteral("bill ids ") + req[3].left(20));
        for (const QString& text : req[3].split(QLatin1Char(','))) {
            const qint64 one = requireInteger(text);
            if (one <= 0)
                refuseBadRequest(messages::BadParameter, QStringLiteral("bill id ") + text.left(20));
            if (!billIds.contains(one))
                billIds << one;
        }
    } else {
        billIds << requireInteger(req[3]);
    }
    const qint64 id = billIds.first();
    if (id < 0)
        refuseBadRequest(messages::BadParameter, QStringLiteral("bill id ") + req[3].left(20));

    const bool service = style == QLatin1String("1");
    const OperatorInfo op = call.op();
    const QString entryRight = service ? rights::ServiceEntryPrint : rights::ReceiptEntryPrint;
    const QString listRight = service ? rights::ServiceListPrint : rights::ReceiptListPrint;
    if (!op.can(entryRight) && !op.can(listRight))
        call.requireRight(listRight);
    if (id == 0)
        call.requireAdministrator();

    const BillTables& t = *billTables(service ? 2 : 0);
    const sql::Gateway& gateway = call.services.gateway;
    const sql::Condition bill = sql::Condition::equals(t.masterKey, id);
    const sql::Conditions visible = visibleBillConditions(op, service);

    const auto masterOf = [&](qint64 billId) {
        sql::Gateway::ReadRequest request;
        request.table = t.view;
        request.fields = QStringLiteral("*");
        request.restrictions = sql::Conditions{sql::Condition::equals(t.masterKey, billId)} + visible;
        request.administrator = op.isAdministrator();
        return request;
    };
    const sql::Gateway::ReadRequest master = masterOf(id);

    protocol::DataSetPayload data;
    const sql::Dialect dialect = call.services.store.dialect();
    auto work = [&](const QSqlDatabase& db) {
        data = protocol::DataSetPayload();
        if (part == QLatin1String("0")) {
            if (id > 0 && counted) {
                QVector<qint64> countedIds;
                for (const qint64 billId : billIds) {
                    // Counted before the row is read, so that the printed row
                    // carries its own print.
                    sql::Gateway::ReadRequest probe = masterOf(billId);
                    probe.fields = QStringLiteral("billcode");
                    QSqlQuery seen = store::exec(db, gateway.select(probe));
                    // A bill deleted since the client read it was printed as an
                    // empty form, if at all: the print is not his to count.
                    if (!seen.next()) {
                        if (billIds.size() == 1)
                            refuse(kBillNotFound);
                        continue;
                    }
                    store::exec(
                        db,
                        QStringLiteral("UPDATE %1 SET printqty = COALESCE(printqty, 0) + 1 WHERE %2 = ?")
                            .arg(t.master, t.masterKey),
                        {billId});
                    writeBillLog(db, dialect, billId, t.logFlag, seen.value(0).toString(), op.name,
                                 logtext::Printed);
                    countedIds << billId;
                }
                if (countedIds.isEmpty())
                    refuse(kBillNotFound);
                for (const qint64 billId : countedIds) {
                    const protocol::DataSetPayload one =
                        readDataSet(db, gateway.select(masterOf(billId)), true);
                    if (data.fields.isEmpty())
                        data = one;
                    else
                        data.rows += one.rows;
                }
                return;
            }
            data = readDataSet(db, gateway.select(master), id > 0);
            if (id > 0 && !counted)
                showComingPrint(data);
            return;
        }
        sql::Gateway::ReadRequest lines;
        lines.table = t.lines;
        lines.fields = QStringLiteral("*");
        lines.restrictions = {bill};
        lines.administrator = op.isAdministrator();
        bool withRows = id > 0;
        if (withRows && !visible.isEmpty()) {
            // The lines of a bill the operator may not see are not his to print.
            sql::Gateway::ReadRequest probe = master;
            probe.fields = t.masterKey;
            withRows = store::exec(db, gateway.select(probe)).next();
        }
        if (!service) {
            const AccountSettings settings = AccountSettings::read(db);
            if (!settings.flag(QStringLiteral("printzero"), false))
                lines.restrictions << sql::Condition::notEquals(QStringLiteral("amt"), qint64(0));
            if (settings.flag(QStringLiteral("defineprintno"), true))
                lines.order = QStringLiteral("printno asc");
        }
        data = readDataSet(db, gateway.select(lines), withRows);
    };
    // A counted print keeps its rows with its record, in the transaction
    // that counts it: a repeat is answered with them and counts nothing.
    if (part == QLatin1String("0") && id > 0 && counted)
        return writeAnsweringRows(call, work, [&]() -> const protocol::DataSetPayload& { return data; });
    call.services.store.read(call.accountSetId(), work);
    return dataSetReply(call, data);
}

} // namespace server::methods
