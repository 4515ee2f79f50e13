// Reads: a list or a page of it, the page count, and the prepared rows of
// AA_GetPackData. Every fragment goes through the gateway, which resolves
// the identifiers against the catalogue and binds the literals.

#include "server/methods/read_policy.h"
#include "server/methods/registry.h"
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
    if (preLogin && !(allowPreLogin && isLoginOperatorList(req)))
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

protocol::DataSetPayload runSelect(Call& call, ReadPlan plan)
{
    protocol::DataSetPayload data;
    call.services.store.read(call.accountSetId(), [&](const QSqlDatabase& db) {
        data = protocol::DataSetPayload();
        sql::Gateway::ReadRequest request = plan.request;
        if (plan.paged) {
            const int size = pageSize(db);
            const qint64 offset = (plan.page - 1) * size;
            request.limit = size;
            request.offset =
                offset > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(offset);
        }
        const sql::SelectStatement st = call.services.gateway.select(request);
        data.fields.reserve(st.columns.size());
        for (const sql::Column& c : st.columns)
            data.fields.append({c.name, sql::toWireType(c.type)});
        QSqlQuery q = store::execCached(db, st);
        const int n = int(st.columns.size());
        while (q.next()) {
            QVector<QVariant> row(n);
            for (int i = 0; i < n; ++i)
                row[i] = sql::toWireValue(q.value(i), st.columns[i].type);
            data.rows.append(std::move(row));
        }
    });
    return data;
}

} // namespace

QJsonObject getDataSet(Call& call)
{
    const QStringList req = call.array(0, 6);
    return protocol::resultReply(runSelect(call, planRead(call, req, true)));
}

QJsonObject getPackData(Call& call)
{
    const QStringList req = call.array(0, 6);
    protocol::DataSetPayload data = runSelect(call, planRead(call, req, false));
    QJsonObject reply = protocol::resultReply(data);
    call.session->setPrepared(std::move(data));
    return reply;
}

QJsonObject getRowsPages(Call& call)
{
    const QStringList req = call.array(0, 6);
    ReadPlan plan = planRead(call, req, false);
    qint64 records = 0;
    int size = kDefaultPageSize;
    call.services.store.read(call.accountSetId(), [&](const QSqlDatabase& db) {
        size = pageSize(db);
        QSqlQuery q = store::execCached(db, call.services.gateway.count(plan.request));
        records = q.next() ? q.value(0).toLongLong() : 0;
        q.finish();
    });
    const qint64 pages = records == 0 ? 0 : (records + size - 1) / size;
    return protocol::resultReply(QStringList{QString::number(pages), QString::number(records)});
}

} // namespace server::methods
