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
#include "server/methods/write_once.h"
#include "server/server_log.h"
#include "server/session/right_codes.h"
#include "server/sql/values.h"
#include "server/store/db.h"

#include <QSet>
#include <QUuid>
#include <algorithm>

namespace server::methods {

namespace bills {

namespace {

const QString& kNotFound = kBillNotFound;
const QString kLocked = QStringLiteral("单据已审核或已作废，不能修改！");
const QString kEditedSince = QStringLiteral("单据已被其他操作员修改，请重新打开后再改！");
const QString kCodeTaken = QStringLiteral("单据编号已存在！");
const QString kNotInBook = QStringLiteral("票据号不在您领用的票据中或已使用！");
const QString kNegative = QStringLiteral("总金额不能为负！");
const QString kNoRoom = QStringLiteral("房间地址不能为空！");
const QString kNoServiceLine = QStringLiteral("服务明细不能为空！");
const QString kNumberIssued = QStringLiteral("票据号已领用：%1");
const QString kIssueRange = QStringLiteral("票据份数与起始编号、截止编号不符！");
const QString kTooManyNumbers = QStringLiteral("每次领用的票据不能超过%1份！");
const QString kRangeNotDigits = QStringLiteral("起始编号和截止编号只能由数字组成！");
const QString kDefaultCode = QStringLiteral("系统默认编号");
constexpr int kMaxIssueNumbers = 10000;

// Columns of a bill that only the server writes: the state machine of
// AA_NoPassDelBill, the print and message counters, and the issuer.
bool serverOwned(const BillTables& t, const QString& column, bool update)
{
    static const QStringList stateColumns{"billstate", "printqty", "smsqty", "empname",
                                          "empdate",   "zfname",   "zfdate", "editqty"};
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
            call.requireRight(rights::ReceiptListChange);
        call.requireRight(rights::ReceiptEntryAdd);
        break;
    case 1:
        call.requireRight(rights::ReceiptEntryAdd);
        call.requireRight(rights::ReceiptBookAdd);
        break;
    default:
        if (mode != 1)
            call.requireRight(rights::ServiceListChange);
        call.requireRight(rights::ServiceEntryAdd);
        break;
    }
}

// What every edit of a stored bill needs, one that changes nothing too:
// the bill is there, neither audited nor voided, and the operator's to
// change; with `withBase`, also not edited since the client read it (an
// edit that writes checks that as it counts itself).
void requireEditableBill(const QSqlDatabase& db, const BillTables& t, const EditBillMaster& m,
                         const OperatorInfo& op, bool withBase)
{
    QSqlQuery q =
        store::exec(db,
                    QStringLiteral("SELECT billstate, opname, %3 FROM %1 WHERE %2 = ?")
                        .arg(t.master, t.masterKey,
                             t.hasState ? QStringLiteral("COALESCE(editqty, 0)") : QStringLiteral("0")),
                    {m.id});
    if (!q.next())
        refuse(kNotFound);
    if (t.hasState && q.value(0).toInt() != 0)
        refuse(kLocked);
    if (limitedToOwnBills(op) && q.value(1).toString() != op.name)
        refuse(otherOperatorsBillMessage());
    if (withBase && t.hasState && m.base && q.value(2).toLongLong() != *m.base)
        refuse(kEditedSince);
}

// A line part names its row by its own key only; the bill it belongs to is
// the request's.
sql::Condition lineOfBill(const BillTables& t, qint64 lineId, qint64 masterId)
{
    return sql::Condition::allOf(
        {sql::Condition::equals(t.lineKey, lineId), sql::Condition::equals(t.masterKey, masterId)});
}

// The new lines of a bill as the gateway parsed them. Consecutive lines
// naming the same columns share one insert statement: one statement costs
// the transaction (in which every other save of the account set may wait)
// far less than several.
struct LineRows
{
    QStringList columns;
    QVector<QVariantList> rows;
};

void addLine(QVector<LineRows>& batches, const QStringList& columns, const QVariantList& values)
{
    constexpr int kMaxParams = 10000;
    if (batches.isEmpty() || batches.last().columns != columns ||
        (batches.last().rows.size() + 1) * (columns.size() + 1) > kMaxParams)
        batches.append({columns, {}});
    batches.last().rows.append(values);
}

struct LineUpdate
{
    qint64 id = 0;
    QVector<sql::Assignment> assignments;
};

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
// wait for it: every fragment is parsed against its table, no server-owned
// column is written, and the operator may change each field he changes.
// Only the values the transaction decides (the bill number, the master key
// of the lines) are added later, to values already parsed.
struct Prepared
{
    QStringList masterColumns;
    QVariantList masterValues;
    QVector<sql::ExtraValue> masterExtra; // mode 1: the server's own values but the number
    QVector<sql::Assignment> masterAssignments;
    QVector<LineRows> lineBatches;
    int lineCount = 0;
    QVector<LineUpdate> lineUpdates;
    QStringList issuedNumbers; // receipt-book issue: the numbers it hands out
    QString namedIssuer;       // new receipt: the issuer the request names (the import's 开单人)

    QVariant masterValue(const char* column) const
    {
        const int at = columnAt(masterColumns, column);
        return at < 0 ? QVariant() : masterValues[at];
    }
};

// A new bill's collector and department are the operator's own unless he
// may change them: the entry shows both locked to him, so a request that
// names another is refused and one that leaves them out gets his. The
// receipt import is not held to this: its sheets name the collectors.
void requireOwnFields(const Call& call, const BillTables& t, const EditBillMaster& m, Prepared& p)
{
    if (m.imported)
        return;
    const OperatorInfo& op = call.op();
    auto own = [&](const char* column, const QString& right, const QString& value) {
        if (op.can(right))
            return;
        const int at = columnAt(p.masterColumns, column);
        const QString named = at < 0 ? QString() : p.masterValues[at].toString().trimmed();
        if (!named.isEmpty() && named != value)
            call.requireRight(right);
        p.masterExtra.append({QString::fromLatin1(column), value});
    };
    // An issue's collector is whom the book goes to, not the operator.
    if (t.kind != 1)
        own("skrname", rights::BillCashierChange, op.name);
    own("departmentname", rights::BillDepartmentChange, op.department);
}

void prepareMaster(const Call& call, const BillTables& t, const EditBillMaster& m, Prepared& p)
{
    const sql::Gateway& gateway = call.services.gateway;
    const sql::Table& master = *gateway.catalogue().table(t.master);
    if (m.mode == 1) {
        p.masterColumns = parsed([&] { return gateway.fieldListColumns(t.master, m.fieldList); }, master,
                                 m.fieldList, QStringLiteral("单据"));
        for (const QString& c : std::as_const(p.masterColumns))
            if (serverOwned(t, c, false))
                refuseBadRequest(messages::BadParameter, QStringLiteral("server-owned column ") + c);
        p.masterValues = gateway.parseValueList(t.master, m.fieldList, m.values);
        // The server's own values take the place of the client's: the
        // issuer and the state (the number is known only in the transaction).
        p.masterExtra = {{QStringLiteral("opname"), call.op().name}};
        if (t.kind == 0)
            p.namedIssuer = p.masterValue("opname").toString().trimmed();
        if (t.hasState) {
            p.masterExtra.append({QStringLiteral("billstate"), qint64(0)});
            p.masterExtra.append({QStringLiteral("printqty"), qint64(0)});
            if (t.kind == 0)
                p.masterExtra.append({QStringLiteral("smsqty"), qint64(0)});
        }
        requireOwnFields(call, t, m, p);
    } else if (m.mode == 2) {
        requireKnownSetColumns(master, m.values, QStringLiteral("单据"));
        p.masterAssignments = gateway.parseSetList(t.master, m.values);
        for (const sql::Assignment& a : std::as_const(p.masterAssignments)) {
            const QString c = a.column.toLower();
            if (serverOwned(t, c, true))
                refuseBadRequest(messages::BadParameter, QStringLiteral("server-owned column ") + c);
            if (c == QLatin1String("skrname"))
                call.requireRight(rights::BillCashierChange);
            else if (c == QLatin1String("departmentname"))
                call.requireRight(rights::BillDepartmentChange);
            else if (c == QLatin1String("billcode"))
                call.requireRight(rights::BillCodeChange);
        }
    }
}

bool allDigits(const QString& text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// An issue's book shows its count and its range, and the numbers it hands
// out are its lines: the count, the numbers from start to end and the
// lines must be as many, or a number would be issued that no book shows.
// The range is digits only: a sign is no part of a printed number, and the
// numbers made from a signed start would carry it inside ("00-5").
void requireIssueRange(const Prepared& p)
{
    const qsizetype lines = p.issuedNumbers.size();
    const QVariant count = p.masterValue("totalqty");
    if (!count.isNull() && count.toLongLong() != lines)
        refuse(kIssueRange);
    const QVariant startText = p.masterValue("startno");
    const QVariant endText = p.masterValue("endno");
    for (const QVariant& text : {startText, endText})
        if (!text.isNull() && !allDigits(text.toString()))
            refuse(kRangeNotDigits);
    const auto start = parseInteger(startText.toString());
    const auto end = parseInteger(endText.toString());
    // Unsigned: the distance of two 64-bit numbers in order always fits.
    if (start && end &&
        (lines == 0 || *end < *start || quint64(*end) - quint64(*start) != quint64(lines - 1)))
        refuse(kIssueRange);
}

void prepareLines(const Call& call, const BillTables& t, const PartGroup& parts, Prepared& p)
{
    const sql::Gateway& gateway = call.services.gateway;
    const sql::Table& lines = *gateway.catalogue().table(t.lines);
    if (t.kind == 1 && parts.inserts.size() > kMaxIssueNumbers)
        refuse(kTooManyNumbers.arg(kMaxIssueNumbers));
    for (const InsertPart& part : parts.inserts) {
        // A line names its master only through the request's master.
        for (const QString& name : part.fieldList.split(u','))
            if (name.trimmed().compare(t.masterKey, Qt::CaseInsensitive) == 0)
                refuseBadRequest(messages::BadParameter, QStringLiteral("a line naming its master"));
        const QStringList columns = parsed([&] { return gateway.fieldListColumns(t.lines, part.fieldList); },
                                           lines, part.fieldList, QStringLiteral("单据明细"));
        const QVariantList values =
            parsed([&] { return gateway.parseValueList(t.lines, part.fieldList, part.valueList); }, lines,
                   part.fieldList, QStringLiteral("单据明细"));
        addLine(p.lineBatches, columns, values);
        ++p.lineCount;
        if (t.kind == 1) {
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
    if (t.kind == 1)
        requireIssueRange(p);
    for (const UpdatePart& part : parts.updates) {
        requireKnownSetColumns(lines, part.setList, QStringLiteral("单据明细"));
        LineUpdate update{part.id, gateway.parseSetList(t.lines, part.setList)};
        for (const sql::Assignment& a : std::as_const(update.assignments))
            if (a.column.compare(t.masterKey, Qt::CaseInsensitive) == 0)
                refuseBadRequest(messages::BadParameter, QStringLiteral("a line moved to another bill"));
        p.lineUpdates.append(std::move(update));
    }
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
        while (store::nextRow(q))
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

// One save inside its transaction, step by step: the master row (a new one
// numbered, or an existing one checked and changed), the lines, the checks
// that look at the whole bill, then its side effects and its log.
class BillSave
{
public:
    BillSave(const Call& call, const BillTables& t, const EditBillMaster& m, const PartGroup& parts,
             const Prepared& prepared)
        : m_gateway(call.services.gateway), m_dialect(call.services.store.dialect()), m_t(t), m_m(m),
          m_p(prepared), m_op(call.op()),
          // The line changes replace the lines of an edited bill: the part-grid
          // frame deletes only the lines it loaded but sends every line again.
          m_replaceLines(t.kind != 1 && m.mode != 1 && (!parts.inserts.isEmpty() || !parts.deletes.isEmpty()))
    {
    }

    void run(const QSqlDatabase& db)
    {
        m_id = m_m.id;
        m_code.clear();
        m_room.clear();
        m_numberLast = false;
        m_settings = AccountSettings::read(db);
        std::optional<RoomReadings> readings;
        if (m_t.kind == 0) {
            const ReceiptReadings before = m_m.mode == 1 ? ReceiptReadings() : readReceiptReadings(db, m_id);
            readings.emplace(db, m_dialect, m_settings, before, roomAfter(before));
        }
        if (m_m.mode == 1)
            insertMaster(db);
        else
            changeMaster(db);
        writeLines(db);
        failpoint("editbill-after-lines");
        checkWholeBill(db);
        if (m_t.kind == 0 && m_m.mode == 1)
            applyNewReceiptEffects(db, m_dialect, m_settings, m_room, m_p.masterValue("useflag").toBool(),
                                   m_p.masterValue("fz_amt").toDouble(), !m_m.imported);
        if (readings)
            readings->apply(db, m_id);
        if (m_numberLast)
            numberAndLogBill(db);
        else
            writeBillLog(db, m_dialect, m_id, m_t.logFlag, m_code, m_op.name,
                         m_m.mode == 1 ? logtext::Added : logtext::Changed);
    }

    qint64 id() const { return m_id; }
    const QString& code() const { return m_code; }

private:
    // The room a receipt is in after this save.
    QString roomAfter(const ReceiptReadings& before) const
    {
        if (m_m.mode == 1)
            return m_p.masterValue("adrname").toString();
        for (const sql::Assignment& a : m_p.masterAssignments)
            if (a.column.compare(QLatin1String("adrname"), Qt::CaseInsensitive) == 0)
                return a.value.toString();
        return before.room;
    }

    // The number the operator typed, checked; empty when the server numbers
    // the bill.
    QString typedBillCode(const QSqlDatabase& db) const
    {
        const QString requested = m_m.billCode.trimmed() == kDefaultCode ? QString() : m_m.billCode;
        if (requested.isEmpty()) {
            if (fromOwnBooks())
                refuse(kNotInBook);
            return QString();
        }
        lockBillCode(db, m_dialect, m_t.master, requested);
        if (codeTaken(db, m_t, requested, 0))
            refuse(kCodeTaken);
        if (fromOwnBooks())
            requireOwnBookNumber(db, requested);
        return requested;
    }

    // Whether the receipt's number must be one of the operator's own
    // receipt books (非管理员按领用票据号开单), as a new receipt's and an
    // edited one's alike: a number of another collector's book, once
    // stored, is one his next receipt skips.
    bool fromOwnBooks() const
    {
        return m_t.kind == 0 && !m_op.isAdministrator() &&
               m_settings.flag(QStringLiteral("billcodelimit"), false);
    }

    void requireOwnBookNumber(const QSqlDatabase& db, const QString& code) const
    {
        if (!store::exec(
                 db,
                 QStringLiteral("SELECT 1 FROM ss_receiptdetail WHERE billcode = ? AND skrname = ? LIMIT 1"),
                 {code, m_op.name})
                 .next())
            refuse(kNotInBook);
    }

    // The next number of the bill's counter, with the bill's log. Taken as
    // the last step of the save: on PostgreSQL the counter's row stays
    // locked until the save commits, and the other saves of the same counter
    // wait only that long.
    void numberAndLogBill(const QSqlDatabase& db)
    {
        const QVariant date = m_p.masterValue("billdate");
        const NumberPlan plan =
            planBillNumber(db, m_t, date.isNull() ? QDate::currentDate() : date.toDateTime().date(),
                           m_p.masterValue("departmentname").toString());
        m_code = numberNewBill(db, m_dialect, m_t, plan, m_id, m_op.name);
    }

    void insertMaster(const QSqlDatabase& db)
    {
        m_code = typedBillCode(db);
        m_numberLast = m_code.isEmpty();
        // Until it is numbered the bill holds a code no number can take.
        const QString code =
            m_numberLast ? QStringLiteral("#") + QUuid::createUuid().toString(QUuid::Id128) : m_code;
        QVector<sql::ExtraValue> extra = m_p.masterExtra;
        extra.append({QStringLiteral("billcode"), code});
        if (const QString issuer = namedIssuer(db); !issuer.isEmpty())
            extra.first().value = issuer;
        QSqlQuery q = store::execCached(
            db, m_gateway.insertRows(m_t.master, m_p.masterColumns, {m_p.masterValues}, extra));
        m_id = insertedKey(q);
        q.finish();
        // New bills are stored audited when the account set says so.
        if (m_t.hasState && m_settings.flag(QStringLiteral("autopassbill"), false))
            store::exec(db,
                        QStringLiteral("UPDATE %1 SET billstate = 1, empname = ?, empdate = ? WHERE %2 = ?")
                            .arg(m_t.master, m_t.masterKey),
                        {m_op.name, nowValue(m_dialect), m_id});
    }

    // The issuer a new receipt names instead of the operator (an imported
    // sheet's 开单人), when it is a staff member of the account set and the
    // operator may handle other issuers' bills; "" keeps the operator. The
    // operation log names the operator who saved it all the same.
    QString namedIssuer(const QSqlDatabase& db) const
    {
        const QString& issuer = m_p.namedIssuer;
        if (issuer.isEmpty() || issuer == m_op.name || limitedToOwnBills(m_op))
            return QString();
        if (!store::exec(db, QStringLiteral("SELECT 1 FROM aa_staff WHERE name = ? LIMIT 1"), {issuer})
                 .next())
            return QString();
        return issuer;
    }

    void changeMaster(const QSqlDatabase& db)
    {
        requireEditableBill(db, m_t, m_m, m_op, false);
        countEdit(db);
        if (m_m.mode != 2)
            return;
        for (const sql::Assignment& a : m_p.masterAssignments) {
            if (a.column != QLatin1String("billcode"))
                continue;
            const QString code = a.kind == sql::Assignment::Kind::Value ? a.value.toString() : QString();
            lockBillCode(db, m_dialect, m_t.master, code);
            if (codeTaken(db, m_t, code, m_m.id))
                refuse(kCodeTaken);
            // The receipt's own number, written again, is no number taken.
            if (fromOwnBooks() &&
                store::scalar(
                    db, QStringLiteral("SELECT billcode FROM %1 WHERE %2 = ?").arg(m_t.master, m_t.masterKey),
                    {m_m.id})
                        .toString() != code)
                requireOwnBookNumber(db, code);
        }
        QSqlQuery u = store::exec(db, m_gateway.update(m_t.master, m_p.masterAssignments,
                                                       sql::Condition::equals(m_t.masterKey, m_m.id)));
        if (u.numRowsAffected() <= 0)
            refuse(kNotFound);
    }

    // Every edit of a bill counts. An edit made from a bill read before
    // another edit would store that one's columns beside its own lines, or
    // put back what the other changed: it is refused, and the operator
    // opens the bill again. The count and the check are one statement, so
    // that of two edits from one reading only the first is stored.
    void countEdit(const QSqlDatabase& db)
    {
        if (!m_t.hasState)
            return;
        QString sql = QStringLiteral("UPDATE %1 SET editqty = COALESCE(editqty, 0) + 1 WHERE %2 = ?")
                          .arg(m_t.master, m_t.masterKey);
        QVariantList params{m_m.id};
        if (m_m.base) {
            sql += QStringLiteral(" AND COALESCE(editqty, 0) = ?");
            params << *m_m.base;
        }
        if (store::exec(db, sql, params).numRowsAffected() <= 0)
            refuse(kEditedSince);
    }

    void writeLines(const QSqlDatabase& db)
    {
        for (const LineUpdate& update : m_p.lineUpdates) {
            QSqlQuery u = store::exec(
                db, m_gateway.update(m_t.lines, update.assignments, lineOfBill(m_t, update.id, m_id)));
            if (u.numRowsAffected() <= 0)
                refuse(messages::NotFound);
        }
        // Delete parts name the lines they replace; all of them go, so a
        // new bill's delete parts (it has no lines) change nothing.
        if (m_replaceLines)
            store::exec(db, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(m_t.lines, m_t.masterKey),
                        {m_id});
        if (m_t.kind == 1) {
            // Issues are few and may hand out thousands of numbers: one lock
            // for them all rather than one per number.
            lockBillCode(db, m_dialect, m_t.lines, QString());
            refuseIssuedNumbers(db, m_p.issuedNumbers);
        }
        const QVector<sql::ExtraValue> master{{m_t.masterKey, m_id}};
        for (const LineRows& batch : m_p.lineBatches)
            store::execCached(db, m_gateway.insertRows(m_t.lines, batch.columns, batch.rows, master));
    }

    // What the bill holds now, for the checks that look at the whole of it.
    void checkWholeBill(const QSqlDatabase& db)
    {
        double total = 0;
        if (m_m.mode == 1) {
            m_room = m_p.masterValue("adrname").toString();
            total = m_p.masterValue("totalamt").toDouble();
        } else {
            QSqlQuery stored =
                store::exec(db,
                            QStringLiteral("SELECT billcode%1 FROM %2 WHERE %3 = ?")
                                .arg(m_t.hasState ? QStringLiteral(", adrname, totalamt") : QString(),
                                     m_t.master, m_t.masterKey),
                            {m_id});
            if (!stored.next())
                refuse(kNotFound);
            m_code = stored.value(0).toString();
            if (m_t.hasState) {
                m_room = stored.value(1).toString();
                total = stored.value(2).toDouble();
            }
        }
        if (m_t.kind == 0 && m_room.isEmpty())
            refuse(kNoRoom);
        if (m_t.hasState && total < 0 && !m_settings.flag(QStringLiteral("editminus"), false))
            refuse(kNegative);
        if (m_t.kind == 2) {
            const qint64 lineCount =
                m_m.mode == 1 || m_replaceLines
                    ? m_p.lineCount
                    : store::scalar(
                          db, QStringLiteral("SELECT count(*) FROM ss_servicedetail WHERE serviceid = ?"),
                          {m_id})
                          .toLongLong();
            if (lineCount == 0)
                refuse(kNoServiceLine);
        }
    }

    const sql::Gateway& m_gateway;
    const sql::Dialect m_dialect;
    const BillTables& m_t;
    const EditBillMaster& m_m;
    const Prepared& m_p;
    const OperatorInfo m_op;
    const bool m_replaceLines;
    AccountSettings m_settings;
    qint64 m_id = 0;
    QString m_code;
    QString m_room;
    bool m_numberLast = false;
};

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
    if ((m.mode == 2 && noValues) || (m.mode == 0 && !noValues))
        refuseBadRequest(messages::BadFormat,
                         QStringLiteral("mode %1 with values '%2'").arg(m.mode).arg(m.values.left(30)));
    if (t.kind == 1 && m.mode != 1)
        refuseBadRequest(messages::BadParameter, QStringLiteral("an issue is only ever inserted"));

    requireBillRights(call, t, m.mode);
    if (m.mode == 0 && parts.isEmpty()) {
        // Nothing to write, but the operator is not told his bill is saved
        // when it was deleted, voided or changed since he opened it.
        call.services.store.read(call.accountSetId(), [&](const QSqlDatabase& db) {
            requireEditableBill(db, t, m, call.op(), true);
        });
        return protocol::resultReply(QStringList{QString(), QString::number(m.id), m.billCode});
    }
    Prepared prepared;
    prepareMaster(call, t, m, prepared);
    prepareLines(call, t, parts, prepared);

    BillSave save(call, t, m, parts, prepared);
    // Saves of one account set run side by side on PostgreSQL: the bill
    // number's counter row and the code locks are all they need to share.
    const QJsonObject reply = writeAnswering(
        call, [&](const QSqlDatabase& db) { save.run(db); },
        [&] {
            return protocol::resultReply(QStringList{QString(), QString::number(save.id()), save.code()});
        },
        store::Store::Writers::RowLocks);
    failpoint("editbill-after-commit");
    return reply;
}

} // namespace bills

QJsonObject editBill(Call& call)
{
    // A refusal carries the request's own id and code (elements 3 and 8).
    QString echoId = QStringLiteral("0");
    QString echoCode;
    bool ok = false;
    const auto masterArray = protocol::toStringList(call.args.at(0), &ok);
    const qsizetype elements = ok && masterArray ? masterArray->size() : 0;
    const int masterSize = elements == 11 || elements == 12 ? int(elements) : 10;
    if (elements >= 10 && elements <= 12) {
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
        const bills::EditBillMaster master = bills::readMaster(call.array(0, masterSize));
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
        // Two saves typing the same new code at once: the second is told so.
        if (e.isUniqueViolation())
            return refused(protocol::ErrorKind::Refused, log::Level::Warning, bills::kCodeTaken,
                           QString::fromUtf8(e.what()));
        return refused(protocol::ErrorKind::Server, log::Level::Error,
                       e.isBusy() ? QStringLiteral("数据库忙，请稍后重试！") : messages::DatabaseFailed,
                       QString::fromUtf8(e.what()));
    }
}

} // namespace server::methods
