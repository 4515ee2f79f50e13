// RE_AllReport: the rows of the report windows. Request ["0", report,
// where text, room condition]. The where text is the window's conditions,
// each starting " and ", over the aliases the client uses (a = the bill,
// or in report 20 a = the receipt line and b = the receipt); the room
// condition of the summaries tests the room name of aa_adr. Both go through
// the SQL gateway like every other fragment. The operator's own-bills and
// own-department restrictions are added by the server in their own
// condition, so that no text of the client can widen them.
//
//   20       receipt lines (单据明细), one row per line
//   0 / 1    receipt totals per room (单据汇总), with / without the room list
//   30 / 40  service-bill totals per room (服务汇总 地址汇总)
//   31 / 41  service totals per item (项目汇总)
//   32 / 42  service totals per service person (服务人汇总)
//   50       service-bill lines (服务明细)

#include "server/methods/bill_common.h"
#include "server/methods/data_methods.h"
#include "server/methods/data_set.h"
#include "server/session/right_codes.h"
#include "server/store/db.h"

namespace server::methods {

namespace {

using sql::ColumnType;

struct OutColumn
{
    QString name;
    QString expression;
    ColumnType type;
};

struct Report
{
    QVector<OutColumn> columns;
    QString from; // FROM ... WHERE ... GROUP BY ... ORDER BY ..., with `params` bound in order
    QVariantList params;
};

ColumnType typeOf(const sql::Gateway& gateway, const QString& table, const QString& column)
{
    const sql::Column* c = gateway.catalogue().table(table)->column(column);
    Q_ASSERT(c);
    return c ? c->type : ColumnType::Text;
}

// The client's condition ("1=1" + text) and the server's restrictions over
// the bill alias, each translated on its own and ANDed, so that an "or" in
// the client's text never reaches past its own parentheses.
sql::Statement reportWhere(const Call& call, const QVector<sql::TableRef>& tables, const QString& text,
                           const QString& billAlias, bool service)
{
    const sql::Gateway& gateway = call.services.gateway;
    QVector<sql::Statement> conditions{gateway.condition(tables, QStringLiteral("1=1") + text)};
    for (const sql::Condition& c : bills::visibleBillConditions(call.op(), service))
        conditions << gateway.condition(tables, c.qualified(billAlias));
    sql::Statement out;
    QStringList parts;
    for (const sql::Statement& s : conditions) {
        if (s.sql.isEmpty())
            continue;
        parts << u'(' + s.sql + u')';
        out.params += s.params;
    }
    out.sql = parts.isEmpty() ? QStringLiteral("TRUE") : parts.join(QStringLiteral(" AND "));
    return out;
}

// The room condition of the summaries over aa_adr (SQL alias `alias`).
sql::Statement roomWhere(const Call& call, const QString& text, const QString& alias)
{
    sql::Statement s = call.services.gateway.condition({{QStringLiteral("aa_adr"), QString(), alias}},
                                                       QStringLiteral("1=1") + text);
    if (s.sql.isEmpty())
        s.sql = QStringLiteral("TRUE");
    return s;
}

QString selectList(const QVector<OutColumn>& columns)
{
    QStringList items;
    for (const OutColumn& c : columns)
        items << c.expression + QStringLiteral(" AS ") + c.name;
    return items.join(QStringLiteral(", "));
}

Report receiptLines(const Call& call, const QString& text)
{
    const sql::Gateway& g = call.services.gateway;
    Report r;
    const QStringList billColumns{"saleid", "billcode", "billdate", "opname",        "empname",     "empdate",
                                  "zfname", "zfdate",   "adrname",  "acreage",       "companyname", "linkman",
                                  "phone",  "skrname",  "skfsname", "departmentname"};
    for (const QString& c : billColumns)
        r.columns << OutColumn{c, QStringLiteral("s.") + c, typeOf(g, "ss_sale", c)};
    r.columns << OutColumn{"billremark", "s.remark", ColumnType::Text};
    for (const char* c :
         {"defaultname", "name", "lastqty", "curqty", "rate", "qty", "price", "amt", "remark"})
        r.columns << OutColumn{c, QStringLiteral("l.") + c, typeOf(g, "ss_saledetail", c)};
    const sql::Statement w = reportWhere(call, {{"ss_saledetail", "a", "l"}, {"ss_sale", "b", "s"}}, text,
                                         QStringLiteral("b"), false);
    r.from = QStringLiteral("FROM ss_saledetail l JOIN ss_sale s ON s.saleid = l.saleid WHERE %1 "
                            "ORDER BY s.billdate, s.saleid, l.printno, l.saledetailid")
                 .arg(w.sql);
    r.params = w.params;
    return r;
}

// Totals per room of receipts (`service` false) or service bills: grouped
// by the bill's room, or (withRooms) one row per room of aa_adr that the
// room condition selects, rooms without bills with zeros.
Report roomTotals(const Call& call, const QString& text, const QString& rooms, bool service, bool withRooms)
{
    Report r;
    const QString table = service ? QStringLiteral("ss_service") : QStringLiteral("ss_sale");
    const QStringList amounts = service ? QStringList{"totalamt"} : sql::receiptTotalColumns();
    const sql::Statement w = reportWhere(call, {{table, "a", "s"}}, text, QStringLiteral("a"), service);

    QStringList sums;
    for (const QString& c : amounts)
        sums << QStringLiteral("COALESCE(SUM(s.%1), 0) AS %1").arg(c);
    const QString grouped = QStringLiteral("SELECT s.adrname AS adrname, COUNT(*) AS billqty, %1 FROM %2 s "
                                           "WHERE %3 GROUP BY s.adrname")
                                .arg(sums.join(QStringLiteral(", ")), table, w.sql);
    r.params = w.params;
    if (withRooms) {
        r.columns << OutColumn{"adrname", "r.name", ColumnType::Text}
                  << OutColumn{"billqty", "COALESCE(g.billqty, 0)", ColumnType::Int};
        for (const QString& c : amounts)
            r.columns << OutColumn{c, QStringLiteral("COALESCE(g.%1, 0)").arg(c), ColumnType::Dec};
        const sql::Statement room = roomWhere(call, rooms, QStringLiteral("r"));
        r.from = QStringLiteral("FROM aa_adr r LEFT JOIN (%1) g ON g.adrname = r.name WHERE %2 "
                                "ORDER BY r.tablecode, r.adrid")
                     .arg(grouped, room.sql);
        r.params += room.params;
    } else {
        // The grouping alone, ordered by its own key: the rows come in room
        // order from the grouping without a sort of their own.
        r.columns << OutColumn{"adrname", "s.adrname", ColumnType::Text}
                  << OutColumn{"billqty", "COUNT(*)", ColumnType::Int};
        for (const QString& c : amounts)
            r.columns << OutColumn{c, QStringLiteral("COALESCE(SUM(s.%1), 0)").arg(c), ColumnType::Dec};
        r.from = QStringLiteral("FROM %1 s WHERE %2 GROUP BY s.adrname ORDER BY s.adrname").arg(table, w.sql);
    }
    return r;
}

// Service totals per item (`byItem`) or per service person; with a room
// condition only bills of the selected rooms count.
Report serviceTotals(const Call& call, const QString& text, const QString& rooms, bool byItem, bool withRooms)
{
    Report r;
    const sql::Statement w = reportWhere(call, {{"ss_service", "a", "s"}}, text, QStringLiteral("a"), true);
    QString where = w.sql;
    r.params = w.params;
    if (withRooms) {
        const sql::Statement room = roomWhere(call, rooms, QStringLiteral("r"));
        where += QStringLiteral(" AND s.adrname IN (SELECT r.name FROM aa_adr r WHERE %1)").arg(room.sql);
        r.params += room.params;
    }
    if (byItem) {
        r.columns << OutColumn{"tablecode", "d.tablecode", ColumnType::Text}
                  << OutColumn{"name", "MAX(d.name)", ColumnType::Text}
                  << OutColumn{"unit_name", "MAX(d.unit_name)", ColumnType::Text}
                  << OutColumn{"billqty", "COUNT(DISTINCT d.serviceid)", ColumnType::Int}
                  << OutColumn{"qty", "COALESCE(SUM(d.qty), 0)", ColumnType::Dec}
                  << OutColumn{"amt", "COALESCE(SUM(d.amt), 0)", ColumnType::Dec};
        r.from = QStringLiteral("FROM ss_servicedetail d JOIN ss_service s ON s.serviceid = d.serviceid "
                                "WHERE %1 GROUP BY d.tablecode ORDER BY d.tablecode")
                     .arg(where);
    } else {
        r.columns << OutColumn{"fwrname", "s.fwrname", ColumnType::Text}
                  << OutColumn{"billqty", "COUNT(*)", ColumnType::Int}
                  << OutColumn{"totalamt", "COALESCE(SUM(s.totalamt), 0)", ColumnType::Dec};
        r.from =
            QStringLiteral("FROM ss_service s WHERE %1 GROUP BY s.fwrname ORDER BY s.fwrname").arg(where);
    }
    return r;
}

Report serviceLines(const Call& call, const QString& text)
{
    const sql::Gateway& g = call.services.gateway;
    Report r;
    for (const char* c : {"serviceid", "billcode", "billdate", "opname", "empname", "zfname", "adrname",
                          "companyname", "linkman", "skrname", "fwrname", "skfsname", "departmentname"})
        r.columns << OutColumn{c, QStringLiteral("s.") + c, typeOf(g, "ss_service", c)};
    for (const char* c :
         {"tablecode", "name", "goodsmodal", "barcode", "unit_name", "qty", "price", "amt", "remark"})
        r.columns << OutColumn{c, QStringLiteral("d.") + c, typeOf(g, "ss_servicedetail", c)};
    // The lines' own columns are not in the scope: the room filter's bare
    // adrname and the exists() condition both belong to the bill.
    const sql::Statement w = reportWhere(call, {{"ss_service", "a", "s"}}, text, QStringLiteral("a"), true);
    r.from = QStringLiteral("FROM ss_servicedetail d JOIN ss_service s ON s.serviceid = d.serviceid WHERE %1 "
                            "ORDER BY s.billdate, s.serviceid, d.servicedetailid")
                 .arg(w.sql);
    r.params = w.params;
    return r;
}

} // namespace

QJsonObject reportRows(Call& call)
{
    const QStringList req = call.array(0, 4);
    const qint64 number = requireInteger(req[1]);
    const QString& text = req[2];
    const QString& rooms = req[3];
    // The right of the window that asks for the report, before any fragment is read.
    if (number == 0 || number == 1)
        call.requireRight(rights::ReceiptSummaryBrowse);
    else if (number == 20)
        call.requireRight(rights::ReceiptDetailBrowse);
    else if ((number >= 30 && number <= 32) || (number >= 40 && number <= 42))
        call.requireRight(rights::ServiceSummaryBrowse);
    else if (number == 50)
        call.requireRight(rights::ServiceDetailBrowse);
    Report report;
    switch (number) {
    case 20:
        report = receiptLines(call, text);
        break;
    case 0:
    case 1:
        report = roomTotals(call, text, rooms, false, number == 0);
        break;
    case 30:
    case 40:
        report = roomTotals(call, text, rooms, true, number == 30);
        break;
    case 31:
    case 41:
    case 32:
    case 42:
        report = serviceTotals(call, text, rooms, number % 10 == 1, number < 40);
        break;
    case 50:
        report = serviceLines(call, text);
        break;
    default:
        refuseBadRequest(messages::BadParameter, QStringLiteral("report number %1").arg(number));
    }

    sql::SelectStatement st;
    st.sql = QStringLiteral("SELECT ") + selectList(report.columns) + u' ' + report.from;
    st.params = report.params;
    // A report reads a day or every receipt of years, by the same text: one
    // plan kept for all of them would be right for some ranges only. SQLite
    // plans without looking at bound values (its library here keeps no
    // value statistics, and one that does prepares again when a new value
    // could change the plan): its kept statement is planned as a fresh one.
    st.freshPlan = call.services.store.dialect() == sql::Dialect::PostgreSQL;
    for (const OutColumn& c : report.columns) {
        sql::Column column;
        column.name = c.name;
        column.type = c.type;
        st.columns << column;
    }
    // Written as read: a report's rows are thousands of values nothing keeps.
    call.services.store.read(call.accountSetId(),
                             [&](const QSqlDatabase& db) { call.encodedReply = readDataSetReply(db, st); });
    return QJsonObject();
}

} // namespace server::methods
