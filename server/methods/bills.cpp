// AA_EditBill: a receipt, a receipt-book issue or a service bill saved
// whole in one transaction (master row, numbering, the receipt-book number
// it uses, its lines, side effects and the operation log), or the system
// settings. A refusal answers with the request's own id and code, since
// the bill windows read both before they look at the message; nothing of a
// refused request is stored.

#include "server/methods/bill_numbering.h"
#include "server/methods/edit_bill_request.h"
#include "server/methods/receipt_effects.h"
#include "server/methods/registry.h"
#include "server/server_log.h"
#include "server/sql/values.h"
#include "server/store/db.h"

#include <QSet>

namespace server::methods {

namespace bills {

namespace {

const QString kNotFound = QStringLiteral("单据不存在或已被删除！");
const QString kLocked = QStringLiteral("单据已审核或已作废，不能修改！");
const QString kCodeTaken = QStringLiteral("单据编号已存在！");
const QString kNotInBook = QStringLiteral("票据号不在您领用的票据中或已使用！");
const QString kNegative = QStringLiteral("总金额不能为负！");
const QString kNoRoom = QStringLiteral("房间地址不能为空！");
const QString kNoServiceLine = QStringLiteral("服务明细不能为空！");
const QString kNumberIssued = QStringLiteral("票据号已领用：%1");
const QString kTooManyNumbers = QStringLiteral("每次领用的票据不能超过%1份！");
const QString kDefaultCode = QStringLiteral("系统默认编号");
constexpr int kMaxIssueNumbers = 10000;

// Columns of a bill that only the server writes: the state machine of
// AA_NoPassDelBill, the print and message counters, and the issuer.
bool serverOwned(const BillTables& t, const QString& column, bool update)
{
    static const QStringList stateColumns{"billstate", "printqty", "smsqty", "empname",
                                          "empdate",   "zfname",   "zfdate"};
    const QString c = column.toLower();
    if (update && c == QLatin1String("opname"))
        return true;
    return t.hasState && stateColumns.contains(c);
}

int columnAt(const QStringList& columns, const char* name)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

qint64 insertedKey(QSqlQuery& q)
{
    if (q.next())
        return q.value(0).toLongLong();
    return q.lastInsertId().toLongLong();
}

void requireBillRights(const Call& call, const BillTables& t, int mode)
{
    switch (t.kind) {
    case 0:
        if (mode != 1)
            call.requireRight(QStringLiteral("0100704"));
        call.requireRight(QStringLiteral("0100603"));
        break;
    case 1:
        call.requireRight(QStringLiteral("0100603"));
        call.requireRight(QStringLiteral("0101903"));
        break;
    default:
        if (mode != 1)
            call.requireRight(QStringLiteral("0102304"));
        call.requireRight(QStringLiteral("0102203"));
        break;
    }
}

// A line part's master key is the server's: the part names its rows by
// their own key only.
QString lineCondition(const BillTables& t, qint64 lineId, qint64 masterId)
{
    return QStringLiteral("%1=%2 and %3=%4").arg(t.lineKey).arg(lineId).arg(t.masterKey).arg(masterId);
}

// The line inserts of a bill, several rows to a statement: a bill's lines
// name the same columns, and one statement costs the transaction (in which
// every other save of the account set waits) far less than four.
struct LineBatch
{
    sql::Statement statement;
    QVector<int> keyParams; // where each row's master key goes
};

QVector<LineBatch> batchLines(const QVector<sql::Statement>& inserts)
{
    constexpr int kMaxParams = 10000;
    QVector<LineBatch> out;
    QString head;
    for (sql::Statement st : inserts) {
        // The gateway writes "INSERT INTO t (columns) VALUES (row)[ RETURNING key]"
        // with placeholders only; the master key is the row's last parameter.
        const int values = int(st.sql.indexOf(QLatin1String(" VALUES (")));
        int end = int(st.sql.indexOf(QLatin1String(" RETURNING "), values));
        if (end < 0)
            end = int(st.sql.size());
        const QString rowHead = values < 0 ? QString() : st.sql.left(values);
        const QString row = values < 0 ? QString() : st.sql.mid(values + 8, end - values - 8);
        if (values >= 0 && !out.isEmpty() && rowHead == head &&
            out.last().statement.params.size() + st.params.size() <= kMaxParams) {
            LineBatch& b = out.last();
            b.statement.sql += QStringLiteral(", ") + row;
            b.statement.params += st.params;
            b.keyParams << int(b.statement.params.size()) - 1;
            continue;
        }
        head = rowHead;
        if (values >= 0)
            st.sql = rowHead + QStringLiteral(" VALUES ") + row;
        out.append({st, {int(st.params.size()) - 1}});
    }
    return out;
}

// An insert of `values` (natural values the gateway parsed for `columns`)
// with `extra` taking the place of a client value of the same column or
// added after them; `codeParam` receives the parameter of billcode.
sql::Statement insertStatement(const sql::Table& table, sql::Dialect dialect, const QStringList& columns,
                               const QVariantList& values, const QVector<sql::ExtraValue>& extra,
                               int* codeParam)
{
    QStringList names = columns;
    QVariantList naturals = values;
    for (const sql::ExtraValue& e : extra) {
        const QVariant v = sql::detail::coerceValue(e.value, *table.column(e.column));
        const int at = columnAt(names, e.column.toLatin1().constData());
        if (at >= 0) {
            naturals[at] = v;
        } else {
            names << e.column;
            naturals << v;
        }
    }
    sql::Statement st;
    QStringList placeholders;
    for (int i = 0; i < names.size(); ++i) {
        const sql::detail::Param p =
            sql::detail::makeParam(naturals[i], table.column(names[i])->type, dialect);
        placeholders << p.sql;
        if (!p.bound)
            continue;
        if (names[i] == QLatin1String("billcode"))
            *codeParam = int(st.params.size());
        st.params << p.value;
    }
    st.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                 .arg(table.name, names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
    if (dialect == sql::Dialect::PostgreSQL)
        st.sql += QStringLiteral(" RETURNING ") + table.key;
    return st;
}

// Runs a gateway step over a field list; when the gateway refuses it, the
// refusal names the first field that is not a column of the table, if
// that is what was wrong.
template <typename Step>
auto parsed(const Step& step, const sql::Table& table, const QString& fieldList, const QString& owner)
{
    try {
        return step();
    } catch (const sql::FragmentError&) {
        requireKnownColumns(table, fieldList, owner);
        throw;
    }
}

// What the save does before it opens its transaction, where other saves
// wait for it: every fragment is parsed against its table and turned into
// its statement, no server-owned column is written, and the operator may
// change each field he changes. Only the values the transaction decides
// (the bill number, the master key of the lines) are filled in later.
struct Prepared
{
    QStringList masterColumns;
    QVariantList masterValues;
    QVector<sql::Assignment> masterAssignments;
    sql::Statement masterInsert; // mode 1
    int codeParam = -1;          // the bill number's parameter in masterInsert
    QVector<LineBatch> lineBatches;
    int lineCount = 0;
    QStringList issuedNumbers; // receipt-book issue: the numbers it hands out

    QVariant masterValue(const char* column) const
    {
        const int at = columnAt(masterColumns, column);
        return at < 0 ? QVariant() : masterValues[at];
    }
};

Prepared prepare(const Call& call, const BillTables& t, const EditBillMaster& m, const PartGroup& parts)
{
    const sql::Gateway& gateway = call.services.gateway;
    const sql::Table& master = *gateway.catalogue().table(t.master);
    const sql::Table& lines = *gateway.catalogue().table(t.lines);
    Prepared p;

    if (m.mode == 1) {
        p.masterColumns = parsed([&] { return gateway.fieldListColumns(t.master, m.fieldList); }, master,
                                 m.fieldList, QStringLiteral("单据"));
        for (const QString& c : std::as_const(p.masterColumns))
            if (serverOwned(t, c, false))
                refuseBadRequest(messages::BadParameter, QStringLiteral("server-owned column ") + c);
        p.masterValues = gateway.parseValueList(t.master, m.fieldList, m.values);
        // The insert is made from the values the gateway has just parsed and
        // checked, with the server's own in place of the client's: the
        // issuer, the number (known only inside the transaction), the state.
        QVector<sql::ExtraValue> extra{{QStringLiteral("opname"), call.op().name},
                                       {QStringLiteral("billcode"), QStringLiteral("")}};
        if (t.hasState) {
            extra.append({QStringLiteral("billstate"), qint64(0)});
            extra.append({QStringLiteral("printqty"), qint64(0)});
            if (t.kind == 0)
                extra.append({QStringLiteral("smsqty"), qint64(0)});
        }
        p.masterInsert = insertStatement(master, call.services.store.dialect(), p.masterColumns,
                                         p.masterValues, extra, &p.codeParam);
    } else if (m.mode == 2) {
        requireKnownSetColumns(master, m.values, QStringLiteral("单据"));
        p.masterAssignments = gateway.parseSetList(t.master, m.values);
        for (const sql::Assignment& a : std::as_const(p.masterAssignments)) {
            const QString c = a.column.toLower();
            if (serverOwned(t, c, true))
                refuseBadRequest(messages::BadParameter, QStringLiteral("server-owned column ") + c);
            if (c == QLatin1String("skrname"))
                call.requireRight(QStringLiteral("0101504"));
            else if (c == QLatin1String("departmentname"))
                call.requireRight(QStringLiteral("0101604"));
            else if (c == QLatin1String("billcode"))
                call.requireRight(QStringLiteral("0101804"));
        }
    }

    if (t.kind == 1 && parts.inserts.size() > kMaxIssueNumbers)
        refuse(kTooManyNumbers.arg(kMaxIssueNumbers));
    QVector<sql::Statement> lineInserts;
    for (const InsertPart& part : parts.inserts) {
        // A line names its master only through the request's master.
        for (const QString& name : part.fieldList.split(u','))
            if (name.trimmed().compare(t.masterKey, Qt::CaseInsensitive) == 0)
                refuseBadRequest(messages::BadParameter, QStringLiteral("a line naming its master"));
        lineInserts.append(parsed(
            [&] {
                return gateway.insert(t.lines, part.fieldList, part.valueList, {{t.masterKey, qint64(0)}});
            },
            lines, part.fieldList, QStringLiteral("单据明细")));
        if (t.kind == 1) {
            const QStringList columns = gateway.fieldListColumns(t.lines, part.fieldList);
            const QVariantList values = gateway.parseValueList(t.lines, part.fieldList, part.valueList);
            const int at = columnAt(columns, "billcode");
            const QString number = at < 0 ? QString() : values[at].toString();
            if (number.trimmed().isEmpty())
                refuseBadRequest(QStringLiteral("票据号不能为空！"),
                                 QStringLiteral("issued number without a code"));
            if (p.issuedNumbers.contains(number))
                refuse(kNumberIssued.arg(number));
            p.issuedNumbers << number;
        }
    }
    p.lineCount = int(lineInserts.size());
    p.lineBatches = batchLines(lineInserts);
    for (const UpdatePart& part : parts.updates) {
        requireKnownSetColumns(lines, part.setList, QStringLiteral("单据明细"));
        for (const sql::Assignment& a : gateway.parseSetList(t.lines, part.setList))
            if (a.column.compare(t.masterKey, Qt::CaseInsensitive) == 0)
                refuseBadRequest(messages::BadParameter, QStringLiteral("a line moved to another bill"));
    }
    return p;
}

// "票据号已领用：<n>" for the first of the numbers that is issued already.
void refuseIssuedNumbers(const QSqlDatabase& db, const QStringList& numbers)
{
    constexpr int kChunk = 500;
    for (int from = 0; from < numbers.size(); from += kChunk) {
        const QStringList chunk = numbers.mid(from, kChunk);
        QVariantList params;
        for (const QString& n : chunk)
            params << n;
        QSqlQuery q =
            store::exec(db,
                        QStringLiteral("SELECT billcode FROM ss_receiptdetail WHERE billcode IN (%1)")
                            .arg(QStringLiteral("?,").repeated(int(chunk.size())).chopped(1)),
                        params);
        QSet<QString> issued;
        while (q.next())
            issued.insert(q.value(0).toString());
        for (const QString& n : chunk)
            if (issued.contains(n))
                refuse(kNumberIssued.arg(n));
    }
}

bool codeTaken(const QSqlDatabase& db, const BillTables& t, const QString& code, qint64 exceptId)
{
    return store::exec(db,
                       QStringLiteral("SELECT 1 FROM %1 WHERE billcode = ? AND %2 <> ? LIMIT 1")
                           .arg(t.master, t.masterKey),
                       {code, exceptId})
        .next();
}

} // namespace

QJsonObject saveBill(Call& call, const EditBillMaster& m)
{
    const BillTables* tables = billTables(m.kind);
    if (!tables)
        refuseBadRequest(messages::BadParameter, QStringLiteral("kind %1").arg(m.kind));
    const BillTables& t = *tables;
    if (m.keyColumn.compare(t.masterKey, Qt::CaseInsensitive) != 0)
        refuseBadRequest(messages::BadFormat, QStringLiteral("master key ") + m.keyColumn.left(30));
    if (m.groups != 1)
        refuseBadRequest(messages::BadParameter, QStringLiteral("a bill has one group of lines"));
    call.requireOperator(m.operatorId);
    const PartGroup parts =
        readPartGroups(call, 1, [&t](int, const QString& name) { return isLineKey(t, name); }).first();

    const bool noValues = m.values.trimmed().isEmpty();
    if (m.mode == 0 && noValues && parts.isEmpty())
        return protocol::resultReply(QStringList{QString(), QString::number(m.id), m.billCode});
    if ((m.mode == 2 && noValues) || (m.mode == 0 && !noValues))
        refuseBadRequest(messages::BadFormat,
                         QStringLiteral("mode %1 with values '%2'").arg(m.mode).arg(m.values.left(30)));
    if (t.kind == 1 && m.mode != 1)
        refuseBadRequest(messages::BadParameter, QStringLiteral("an issue is only ever inserted"));

    requireBillRights(call, t, m.mode);
    const Prepared prepared = prepare(call, t, m, parts);

    const OperatorInfo op = call.op();
    const sql::Gateway& gateway = call.services.gateway;
    const sql::Dialect dialect = call.services.store.dialect();
    const QString requestedCode = m.billCode.trimmed() == kDefaultCode ? QString() : m.billCode;
    // The line changes replace the lines of an edited bill: the part-grid
    // frame deletes only the lines it loaded but sends every line again.
    const bool replaceLines =
        t.kind != 1 && m.mode != 1 && (!parts.inserts.isEmpty() || !parts.deletes.isEmpty());

    qint64 id = 0;
    QString storedCode;
    call.services.store.write(call.accountSetId(), [&](const QSqlDatabase& db) {
        id = m.id;
        storedCode.clear();
        const AccountSettings settings = AccountSettings::read(db);

        if (m.mode == 1) {
            QString code = requestedCode;
            const bool bookNumbers =
                t.kind == 0 && !op.isAdministrator() && settings.flag(QStringLiteral("billcodelimit"), false);
            if (!code.isEmpty()) {
                if (codeTaken(db, t, code, 0))
                    refuse(kCodeTaken);
                if (bookNumbers &&
                    !store::exec(
                         db,
                         QStringLiteral(
                             "SELECT 1 FROM ss_receiptdetail WHERE billcode = ? AND skrname = ? LIMIT 1"),
                         {code, op.name})
                         .next())
                    refuse(kNotInBook);
            } else if (bookNumbers) {
                refuse(kNotInBook);
            } else {
                const QVariant date = prepared.masterValue("billdate");
                const NumberPlan plan =
                    planBillNumber(db, t, date.isNull() ? QDate::currentDate() : date.toDateTime().date(),
                                   prepared.masterValue("departmentname").toString());
                code = takeBillNumber(db, dialect, t, plan);
            }

            sql::Statement insert = prepared.masterInsert;
            insert.params[prepared.codeParam] = code;
            QSqlQuery q = store::execCached(db, insert);
            id = insertedKey(q);
            q.finish();
            storedCode = code;
            // New bills are stored audited when the account set says so.
            if (t.hasState && settings.flag(QStringLiteral("autopassbill"), false))
                store::exec(
                    db,
                    QStringLiteral("UPDATE %1 SET billstate = 1, empname = ?, empdate = ? WHERE %2 = ?")
                        .arg(t.master, t.masterKey),
                    {op.name, nowValue(dialect), id});
        } else {
            QSqlQuery q = store::exec(
                db,
                QStringLiteral("SELECT billstate, opname FROM %1 WHERE %2 = ?").arg(t.master, t.masterKey),
                {m.id});
            if (!q.next())
                refuse(kNotFound);
            if (t.hasState && q.value(0).toInt() != 0)
                refuse(kLocked);
            if (limitedToOwnBills(op) && q.value(1).toString() != op.name)
                refuse(otherOperatorsBillMessage());
            if (m.mode == 2) {
                for (const sql::Assignment& a : prepared.masterAssignments)
                    if (a.column == QLatin1String("billcode") && codeTaken(db, t, a.value.toString(), m.id))
                        refuse(kCodeTaken);
                QSqlQuery u =
                    store::exec(db, gateway.update(t.master, m.values,
                                                   QStringLiteral("%1=%2").arg(t.masterKey).arg(m.id)));
                if (u.numRowsAffected() <= 0)
                    refuse(kNotFound);
            }
        }

        for (const UpdatePart& part : parts.updates) {
            QSqlQuery u =
                store::exec(db, gateway.update(t.lines, part.setList, lineCondition(t, part.id, id)));
            if (u.numRowsAffected() <= 0)
                refuse(messages::NotFound);
        }
        // Delete parts name the lines they replace; all of them go, so a
        // new bill's delete parts (it has no lines) change nothing.
        if (replaceLines)
            store::exec(db, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(t.lines, t.masterKey), {id});
        if (t.kind == 1)
            refuseIssuedNumbers(db, prepared.issuedNumbers);
        for (const LineBatch& batch : prepared.lineBatches) {
            sql::Statement insert = batch.statement;
            for (int at : batch.keyParams)
                insert.params[at] = id;
            store::execCached(db, insert);
        }
        failpoint("editbill-after-lines");

        // What the bill holds now, for the checks that look at the whole of it.
        QString room;
        double total = 0;
        if (m.mode == 1) {
            room = prepared.masterValue("adrname").toString();
            total = prepared.masterValue("totalamt").toDouble();
        } else {
            QSqlQuery stored =
                store::exec(db,
                            QStringLiteral("SELECT billcode%1 FROM %2 WHERE %3 = ?")
                                .arg(t.hasState ? QStringLiteral(", adrname, totalamt") : QString(), t.master,
                                     t.masterKey),
                            {id});
            if (!stored.next())
                refuse(kNotFound);
            storedCode = stored.value(0).toString();
            if (t.hasState) {
                room = stored.value(1).toString();
                total = stored.value(2).toDouble();
            }
        }
        if (t.kind == 0 && room.isEmpty())
            refuse(kNoRoom);
        if (t.hasState && total < 0 && !settings.flag(QStringLiteral("editminus"), false))
            refuse(kNegative);
        if (t.kind == 2) {
            const qint64 lineCount =
                m.mode == 1 || replaceLines
                    ? prepared.lineCount
                    : store::scalar(
                          db, QStringLiteral("SELECT count(*) FROM ss_servicedetail WHERE serviceid = ?"),
                          {id})
                          .toLongLong();
            if (lineCount == 0)
                refuse(kNoServiceLine);
        }

        if (t.kind == 0 && m.mode == 1)
            applyNewReceiptEffects(db, dialect, settings, id, room, prepared.masterValue("useflag").toBool(),
                                   prepared.masterValue("fz_amt").toDouble());
        writeBillLog(db, dialect, id, t.logFlag, storedCode, op.name,
                     m.mode == 1 ? logtext::Added : logtext::Changed);
    });
    failpoint("editbill-after-commit");
    return protocol::resultReply(QStringList{QString(), QString::number(id), storedCode});
}

} // namespace bills

QJsonObject editBill(Call& call)
{
    // A refusal carries the request's own id and code (elements 3 and 8).
    QString echoId = QStringLiteral("0");
    QString echoCode;
    bool ok = false;
    const auto masterArray = protocol::toStringList(call.args.at(0), &ok);
    if (ok && masterArray && masterArray->size() == 10) {
        echoId = masterArray->at(3);
        echoCode = masterArray->at(8);
    }
    auto refused = [&](protocol::ErrorKind kind, log::Level level, const QString& message,
                       const QString& detail) {
        log::call(level, call.state.id, call.state.op ? call.state.op->name : QString(), call.method,
                  QStringLiteral("refused (%1): %2%3")
                      .arg(protocol::errorKindName(kind), message,
                           detail.isEmpty() ? QString() : QStringLiteral(" [") + detail + u']'));
        return protocol::resultReply(QStringList{message, echoId, echoCode});
    };

    try {
        const bills::EditBillMaster master = bills::readMaster(call.array(0, 10));
        if (master.billClass == 100)
            return bills::saveSettings(call, master);
        return bills::saveBill(call, master);
    } catch (const Refusal& r) {
        if (r.kind() == protocol::ErrorKind::NotLoggedIn || r.kind() == protocol::ErrorKind::UnknownSession)
            throw;
        return refused(r.kind(), log::Level::Warning, r.message(), r.detail());
    } catch (const sql::FragmentError& e) {
        return refused(protocol::ErrorKind::BadRequest, log::Level::Warning, e.message(), e.detail());
    } catch (const store::DbError& e) {
        return refused(protocol::ErrorKind::Server, log::Level::Error,
                       e.isBusy() ? QStringLiteral("数据库忙，请稍后重试！") : messages::DatabaseFailed,
                       QString::fromUtf8(e.what()));
    }
}

} // namespace server::methods
