// Reads: a list or a page of it, the page count, and the prepared rows of
// AA_GetPackData. Every fragment goes through the gateway, which resolves
// the identifiers against the catalogue and binds the literals.

#include "server/methods/data_set.h"
#include "server/methods/read_policy.h"
#include "server/methods/registry.h"
#include "server/sql/table_use.h"
#include "server/store/db.h"

#include <cmath>
#include <limits>

namespace server::methods {

namespace {

constexpr int kDefaultPageSize = 20;

// The account set's "pagesize" (the row with the smallest key wins, as the
// client reads it); 20 when missing or outside 1..2000.
int pageSize(const QSqlDatabase& db)
{
    QSqlQuery q = store::execCached(
        db,
        {QStringLiteral("SELECT cfgvalues FROM xt_accountset WHERE cfgkey = ? ORDER BY accountsetid LIMIT 1"),
         {QStringLiteral("pagesize")}});
    const QVariant v = q.next() ? q.value(0) : QVariant();
    q.finish();
    const auto n = parseInteger(v.toString().trimmed());
    if (!n || *n < 1 || *n > 2000)
        return kDefaultPageSize;
    return int(*n);
}

struct ReadPlan
{
    sql::Gateway::ReadRequest request;
    bool paged = false;
    qint64 page = 1;
};

ReadPlan planRead(Call& call, const QStringList& req, bool allowPreLogin)
{
    const bool preLogin = call.state.phase() == Phase::AccountSet;
    if (preLogin && !(allowPreLogin && isLoginOperatorList(call.services.gateway, req)))
        throw Refusal(protocol::ErrorKind::NotLoggedIn, QStringLiteral("请先登录！"),
                      QStringLiteral("read before login: ") + req[1].left(60));

    ReadPlan plan;
    const QString mode = req[0].trimmed();
    if (mode == QLatin1String("1")) {
        plan.paged = true;
        plan.page = requireInteger(req[4]);
        if (plan.page < 1)
            refuseBadRequest(messages::BadParameter, QStringLiteral("page ") + req[4]);
    } else if (mode != QLatin1String("0") && mode != QLatin1String("2")) {
        refuseBadRequest(messages::BadParameter, QStringLiteral("mode ") + req[0].left(10));
    }

    const sql::Table& table = call.services.gateway.resolveTable(req[1]);
    plan.request.table = req[1];
    plan.request.fields = req[2];
    plan.request.order = req[3];
    plan.request.where = req[5];
    if (!preLogin) {
        plan.request.restrictions = readRestrictions(call, table, req[5]);
        plan.request.administrator = call.op().isAdministrator();
    }
    return plan;
}

// What a list's remembered numbers depend on: the tables its statement
// reads, and the settings table the page size comes from.
QStringList listTables(const Call& call, const sql::Statement& statement)
{
    QStringList tables = sql::tablesRead(statement.sql, call.services.gateway.dialect());
    tables << QStringLiteral("xt_accountset");
    return tables;
}

// The page size is remembered per table set, so that one key's marks are
// always sums over the same tables and can be compared.
QString pageSizeKey(int accountSetId, const QStringList& tables)
{
    return QStringLiteral("pagesize/%1/%2").arg(accountSetId).arg(tables.join(QLatin1Char(',')));
}

QString countKey(const Call& call, const sql::Statement& count)
{
    return ListMemory::statementKey(QStringLiteral("count/%1").arg(call.accountSetId()), count);
}

// Where a page is read from: the start of the list, the edge of a page
// read before, or the end; and how many rows are stepped over from there.
struct PageRead
{
    sql::Gateway::ReadRequest request;
    bool backwards = false;
    bool empty = false; // past the last page
};

PageRead choosePageRead(const sql::Gateway::ReadRequest& base, qint64 page, int size,
                        const QMap<qint64, PageEdges>& known, std::optional<qint64> records)
{
    PageRead best;
    best.request = base;
    best.request.limit = size;
    qint64 bestSkip = (page - 1) * size; // from the start, as OFFSET reads it
    const auto consider = [&](qint64 skip, bool backwards, const QVariantList& after, bool inclusive,
                              qint64 limit) {
        if (skip >= bestSkip)
            return;
        bestSkip = skip;
        best.request = base;
        best.request.reversed = backwards;
        best.request.after = after;
        best.request.fromBoundary = inclusive;
        best.request.limit = int(limit);
        best.backwards = backwards;
    };
    if (records) {
        const qint64 last = *records == 0 ? 0 : (*records + size - 1) / size;
        if (page > last) {
            best.empty = true;
            return best;
        }
        // From the end: the page's rows are the reversed list's rows
        // [records - page*size, records - (page-1)*size).
        const qint64 from = qMax<qint64>(0, *records - page * size);
        consider(from, true, {}, false, *records - (page - 1) * size - from);
    }
    for (auto it = known.constBegin(); it != known.constEnd(); ++it) {
        const qint64 m = it.key();
        if (m == page)
            consider(0, false, it->first, true, size);
        else if (m < page)
            consider((page - m - 1) * size, false, it->last, false, size);
        else
            consider((m - page - 1) * size, true, it->first, false, size);
    }
    best.request.offset = int(qMin<qint64>(bestSkip, std::numeric_limits<int>::max()));
    return best;
}

// `unconfirmed`: the mark the session's last check stands under, which the
// page's own statement confirms when it can (set in `*confirmed`); a read
// that finds another one throws SessionChanged.
protocol::DataSetPayload runSelect(Call& call, const ReadPlan& plan,
                                   std::optional<quint64> unconfirmed = std::nullopt,
                                   bool* confirmed = nullptr)
{
    protocol::DataSetPayload data;
    if (!plan.paged) {
        call.services.store.read(call.accountSetId(), [&](const QSqlDatabase& db) {
            data = readDataSet(db, call.services.gateway.select(plan.request));
        });
        return data;
    }

    // A page. The edges of the pages read before in this session, and the
    // list's row count, let it be read from the nearest edge instead of
    // stepping over every row before it; both hold only while nothing has
    // been written since they were taken.
    store::Store& store = call.services.store;
    const sql::Gateway& gateway = call.services.gateway;
    ListMemory& memory = call.services.lists;
    const int accountSetId = call.accountSetId();
    sql::Gateway::ReadRequest base = plan.request;
    base.withOrderKeys = true;
    const sql::SelectStatement whole = gateway.select(base);
    const QStringList tables = listTables(call, whole);
    const QString sizeKey = pageSizeKey(accountSetId, tables);
    const bool byEdges = !whole.topLimited && !whole.orderKeys.isEmpty();
    const QString pagesKey = ListMemory::statementKey(
        QStringLiteral("pages/%1/%2").arg(accountSetId).arg(call.session ? call.session->id() : QString()),
        whole);
    const QString recordsKey = byEdges ? countKey(call, gateway.count(plan.request)) : QString();
    bool useMemory = true;
    std::optional<int> size;
    QMap<qint64, PageEdges> known;
    std::optional<qint64> records;
    PageEdges edges;
    int readSize = kDefaultPageSize;
    bool fromMemory = false;
    // What is remembered is looked up under the data mark the read's rows
    // stand under, taken in the read itself: a write committed through any
    // server before the read began has changed it.
    // `carried`: the statement answers there the marks it was read under,
    // the list's and (when unconfirmed) the session check's.
    auto readPage = [&](const QSqlDatabase& db, std::optional<quint64> mark,
                        QVector<quint64>* carried = nullptr) {
        size.reset();
        known.clear();
        records.reset();
        if (mark && useMemory) {
            if (const auto n = memory.number(sizeKey, *mark))
                size = int(*n);
            if (byEdges) {
                known = memory.pages(pagesKey, *mark);
                records = memory.number(recordsKey, *mark);
            }
        }
        readSize = size ? *size : pageSize(db);
        fromMemory = size.has_value();
        PageRead read;
        if (byEdges) {
            fromMemory = fromMemory || !known.isEmpty() || records.has_value();
            read = choosePageRead(base, plan.page, readSize, known, records);
        } else {
            const qint64 offset = (plan.page - 1) * readSize;
            read.request = base;
            read.request.limit = readSize;
            read.request.offset = int(qMin<qint64>(offset, std::numeric_limits<int>::max()));
        }
        const sql::SelectStatement st = gateway.select(read.request);
        QList<QStringList> markTables{tables};
        if (unconfirmed && call.services.sessionRecords)
            markTables << call.services.sessionRecords->checkedTables();
        const std::optional<sql::SelectStatement> marked =
            carried ? store.carryingMarks(st, markTables) : std::nullopt;
        data = readDataSet(db, marked ? *marked : st, !read.empty, &edges, read.backwards,
                           marked ? carried : nullptr);
    };
    // A list read before is read in one statement on PostgreSQL, which
    // answers with its rows the mark they stand under: what is remembered
    // is looked up under the mark the last read found, and holds when the
    // statement finds that mark again. After a write, or without rows to
    // carry the mark, the page is read again as the first time.
    std::optional<quint64> mark;
    const std::optional<quint64> guess =
        store.dialect() == sql::Dialect::PostgreSQL ? memory.numberMark(sizeKey) : std::nullopt;
    if (guess) {
        QVector<quint64> carried;
        store.readStatement(accountSetId, [&](const QSqlDatabase& db) { readPage(db, guess, &carried); });
        if (unconfirmed && carried.size() == 2) {
            if (carried[1] != *unconfirmed)
                throw SessionChanged();
            *confirmed = true;
        }
        if (!carried.isEmpty() && carried[0] == *guess)
            mark = guess;
    }
    if (!mark)
        mark = store.readMarked(accountSetId, tables, readPage);
    if (fromMemory && !mark) {
        // A write finished while the page was read: what was remembered may
        // not describe the rows the read saw, so the page is read again
        // from the start of the list.
        useMemory = false;
        mark = store.readMarked(accountSetId, tables, readPage);
    }
    if (mark) {
        memory.rememberNumber(sizeKey, *mark, readSize);
        if (byEdges && !data.rows.isEmpty())
            memory.rememberPage(pagesKey, *mark, plan.page, edges);
    }
    return data;
}

// Runs a read whose session check the dispatcher left to it (see
// SessionManager::find): the read's own statement confirms it when it
// can (setting `*confirmed`), else the session is checked once the read
// has its answer, whatever that is: a refusal for a right taken away or
// granted through another server since is no answer either.
template <class Read> QJsonObject confirmingSession(Call& call, Read&& read)
{
    const std::optional<quint64> unconfirmed = SessionManager::takeUnconfirmed();
    bool confirmed = !unconfirmed;
    const auto settle = [&] {
        if (!confirmed) {
            confirmed = true;
            call.services.sessions.confirm(*call.session, *unconfirmed);
        }
    };
    try {
        QJsonObject reply = read(unconfirmed, &confirmed);
        settle();
        return reply;
    } catch (const SessionChanged&) {
        throw;
    } catch (...) {
        settle();
        throw;
    }
}

} // namespace

QJsonObject getDataSet(Call& call)
{
    return confirmingSession(call, [&](std::optional<quint64> unconfirmed, bool* confirmed) {
        const QStringList req = call.array(0, 6);
        return dataSetReply(call, runSelect(call, planRead(call, req, true), unconfirmed, confirmed));
    });
}

QJsonObject getPackData(Call& call)
{
    const QStringList req = call.array(0, 6);
    // The rows travel in the reply and the client keeps them for its
    // provider: nothing stays on this server, so the client may open them
    // whichever server answers its next call.
    return dataSetReply(call, runSelect(call, planRead(call, req, false)));
}

QJsonObject getRowsPages(Call& call)
{
    return confirmingSession(call, [&](std::optional<quint64> unconfirmed, bool* confirmed) {
        const QStringList req = call.array(0, 6);
        ReadPlan plan = planRead(call, req, false);
        // The count of a list whose tables have not changed since it was
        // last counted is answered from memory.
        store::Store& store = call.services.store;
        ListMemory& memory = call.services.lists;
        const int accountSetId = call.accountSetId();
        const sql::Statement count = call.services.gateway.count(plan.request);
        const QString key = countKey(call, count);
        const QStringList tables = listTables(call, count);
        const QString sizeKey = pageSizeKey(accountSetId, tables);
        std::optional<quint64> before;
        if (unconfirmed && call.services.sessionRecords) {
            // The list's mark and the session check's in one round trip.
            const auto marks =
                store.dataMarks(accountSetId, {tables, call.services.sessionRecords->checkedTables()});
            if (marks) {
                if (marks->at(1) != *unconfirmed)
                    throw SessionChanged();
                *confirmed = true;
                before = marks->at(0);
            }
        } else {
            before = store.dataMark(accountSetId, tables);
        }
        std::optional<qint64> records;
        std::optional<qint64> size;
        if (before) {
            records = memory.number(key, *before);
            size = memory.number(sizeKey, *before);
        }
        if (!records || !size) {
            const std::optional<quint64> mark =
                store.readMarked(accountSetId, tables, [&](const QSqlDatabase& db, std::optional<quint64>) {
                    size = pageSize(db);
                    QSqlQuery q = store::execCached(db, count);
                    records = q.next() ? q.value(0).toLongLong() : 0;
                    q.finish();
                });
            if (mark) {
                memory.rememberNumber(key, *mark, *records);
                memory.rememberNumber(sizeKey, *mark, *size);
            }
        }
        const qint64 pages = *records == 0 ? 0 : (*records + *size - 1) / *size;
        return protocol::resultReply(QStringList{QString::number(pages), QString::number(*records)});
    });
}

} // namespace server::methods
