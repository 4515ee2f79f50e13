// What a call of the application server costs beside the same query run
// directly on the database, on generated account sets of 100,000 and
// 1,000,000 rooms and receipts: one page of a list (first, middle, last),
// the page count, the receipt list's search by room and one insert; then page reads per second with several
// clients at once over loopback.
//
//   bench_server [--rows 100000,1000000] [--clients 8] [--seconds 5] [--pg CONNINFO] [--tls on|off]
//
// With --pg the account set lives in a throw-away PostgreSQL database made
// from CONNINFO (dropped at the end); otherwise in SQLite under a temporary
// folder. The server runs in this process on a free loopback port; the
// clients talk HTTPS to it like the desktop client does (plain HTTP with
// --tls off).

#include "bench_client.h"
#include "bench_options.h"
#include "bench_pg.h"
#include "protocol/wire.h"
#include "server/methods/call.h"
#include "server/session/passwords.h"
#include "server/store/db.h"
#include "server/transport/http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <httplib.h>
#include <sodium.h>
#include <thread>

namespace {

using namespace bench;

QTextStream out(stdout);

// Rooms and receipts, many rows to a statement: one statement per row
// would spend the time in round trips (PostgreSQL took minutes for 1M).
void fill(store::Store& store, int rows)
{
    QElapsedTimer t;
    t.start();
    const bool pg = store.dialect() == sql::Dialect::PostgreSQL;
    QSqlDatabase db = store.connectionForThisThread(1);
    constexpr int kRowsPerStatement = 500;
    constexpr int kRowsPerTransaction = 50000;
    const QString roomHead = QStringLiteral(
        "INSERT INTO aa_adr (tablecode, name, namecode, acreage, fz_amt, useflag, remark) VALUES ");
    const QString saleHead = QStringLiteral(
        "INSERT INTO ss_sale (billtype, billdate, billcode, opname, adrname, skrname, skfsname, totalamt, "
        "fz_amt, billstate) VALUES ");
    const QString roomRow = pg ? QStringLiteral("(?, ?, ?, CAST(? AS numeric), CAST(? AS numeric), "
                                                "CAST(? AS boolean), ?)")
                               : QStringLiteral("(?, ?, ?, ?, ?, ?, ?)");
    const QString saleRow = pg ? QStringLiteral("(0, CAST(? AS timestamp), ?, ?, ?, ?, '现金', "
                                                "CAST(? AS numeric), CAST(? AS numeric), CAST(? AS bigint))")
                               : QStringLiteral("(0, ?, ?, ?, ?, ?, '现金', ?, ?, ?)");
    for (int start = 0; start < rows; start += kRowsPerTransaction) {
        store::execDirect(db, pg ? "BEGIN" : "BEGIN IMMEDIATE");
        const int end = std::min(rows, start + kRowsPerTransaction);
        for (int from = start; from < end; from += kRowsPerStatement) {
            const int to = std::min(end, from + kRowsPerStatement);
            QStringList roomRows, saleRows;
            QVariantList roomParams, saleParams;
            for (int i = from; i < to; ++i) {
                const QString name = QStringLiteral("%1栋%2").arg(QChar(u'A' + i % 26)).arg(i + 1);
                roomRows << roomRow;
                roomParams << QStringLiteral("%1").arg(i + 1, 7, 10, QChar('0')) << name
                           << QStringLiteral("D%1").arg(i % 1000) << 20.0 + i % 80 << 800.0 + i % 500
                           << (pg ? QVariant(i % 3 == 0) : QVariant(i % 3 == 0 ? 1 : 0)) << QVariant();
                const QDateTime day(QDate(2024, 1, 1).addDays(i % 700), QTime(0, 0));
                saleRows << saleRow;
                saleParams << day.toString("yyyy-MM-dd hh:mm:ss")
                           << QStringLiteral("SK-%1").arg(i + 1, 8, 10, QChar('0'))
                           << (i % 2 ? QStringLiteral("张三") : QStringLiteral("李四")) << name
                           << QStringLiteral("王五") << 1000.0 + i % 997 << 800.0 + i % 500 << qint64(i % 3);
            }
            store::exec(db, roomHead + roomRows.join(", "), roomParams);
            store::exec(db, saleHead + saleRows.join(", "), saleParams);
        }
        store::execDirect(db, "COMMIT");
    }
    store::execDirect(db, "ANALYZE");
    out << QStringLiteral("  generated %1 rooms and %1 receipts in %2 s\n")
               .arg(rows)
               .arg(t.elapsed() / 1000.0, 0, 'f', 1);
    out.flush();
}

struct ListCase
{
    QString label;
    QString table;
    QString fields;
    QString order;
    QString where;
};

// The direct run of the statement the gateway makes for the same request.
double directPageMs(store::Store& store, const sql::Gateway& gateway, const ListCase& list, int page,
                    int pageSize)
{
    sql::Gateway::ReadRequest r;
    r.table = list.table;
    r.fields = list.fields;
    r.order = list.order;
    r.where = list.where;
    r.administrator = true;
    r.limit = pageSize;
    r.offset = (page - 1) * pageSize;
    const sql::SelectStatement st = gateway.select(r);
    QSqlDatabase db = store.connectionForThisThread(1);
    QElapsedTimer t;
    t.start();
    // Prepared once and kept, as the server keeps its statements.
    QSqlQuery q = store::execCached(db, st);
    int n = 0;
    while (q.next())
        for (int i = 0; i < st.columns.size(); ++i)
            n += q.value(i).isValid();
    q.finish();
    return t.nsecsElapsed() / 1e6;
}

double directCountMs(store::Store& store, const sql::Gateway& gateway, const ListCase& list)
{
    sql::Gateway::ReadRequest r;
    r.table = list.table;
    r.fields = "*";
    r.order = list.order;
    r.where = list.where;
    r.administrator = true;
    const sql::Statement st = gateway.count(r);
    QSqlDatabase db = store.connectionForThisThread(1);
    QElapsedTimer t;
    t.start();
    QSqlQuery q = store::execCached(db, st);
    q.next();
    q.finish();
    return t.nsecsElapsed() / 1e6;
}

// The call, its direct query, and what the call costs beyond the query
// (the server's fixed cost: HTTP, the session, the gateway, JSON).
void printRow(const QString& what, double callMs, double directMs)
{
    out << QStringLiteral("  %1 %2 ms  %3 ms  %4x  %5 ms\n")
               .arg(what, -34)
               .arg(callMs, 9, 'f', 3)
               .arg(directMs, 9, 'f', 3)
               .arg(directMs > 0 ? callMs / directMs : 0, 6, 'f', 2)
               .arg(callMs - directMs, 8, 'f', 3);
    out.flush();
}

void runSize(int rows, const QString& pgAdmin, int clients, int seconds, bool tls)
{
    out << QStringLiteral("\n== %1 rooms and receipts on %2 ==\n")
               .arg(rows)
               .arg(pgAdmin.isEmpty() ? "SQLite" : "PostgreSQL");
    InProcessServer inProcess(
        pgAdmin, QStringLiteral("lishu_bench"), std::max(16, clients * 2),
        [rows](store::Store& setup) { fill(setup, rows); }, tls);
    server::Services& services = inProcess.services();
    const int port = inProcess.port();

    {
        BenchClient client(port, sessionId(0), tls);
        if (!client.login())
            throw std::runtime_error("login failed");
        const int pageSize = 20;
        const int pages = (rows + pageSize - 1) / pageSize;
        const QList<ListCase> lists{
            {"rooms", "aa_adr a", "adrid,tablecode,useflag,name,namecode,acreage,fz_amt,remark", "adrid asc",
             " 1=1"},
            {"receipts", "v_ss_sale a",
             "saleid,billcode,printqty,opname,billstate,billtype,useflag,billdate,adrname,skrname,totalamt",
             "saleid desc", "saleid>0"},
        };
        out << QStringLiteral("  %1 %2     %3     %4  %5\n")
                   .arg("", -34)
                   .arg("call", 9)
                   .arg("direct", 9)
                   .arg("ratio")
                   .arg("beyond it", 11);
        for (const ListCase& list : lists) {
            // A list window counts its pages first, then reads them. The
            // count is made once after the last write; later counts of the
            // unchanged table come from memory.
            const QStringList countRequest{"2", list.table, "*", list.order, "1", list.where};
            printRow(QStringLiteral("%1 page count, first").arg(list.label),
                     timeMs([&] { client.callArray("AA_GetRowsPages", countRequest); }),
                     directCountMs(services.store, services.gateway, list));
            for (const auto& [label, page] :
                 {std::pair<QString, int>{"first", 1}, {"middle", pages / 2}, {"last", pages}}) {
                const QStringList request{
                    "1", list.table, list.fields, list.order, QString::number(page), list.where};
                const int reps = page == 1 ? 200 : (rows >= 1000000 ? 9 : 21);
                std::vector<double> call, direct;
                // The first read of a page far down the list has no page
                // edge near it to start from; later reads of it have.
                const double firstCall = timeMs([&] { client.readRows("AA_GetDataSet", request); });
                const double firstDirect =
                    directPageMs(services.store, services.gateway, list, page, pageSize);
                // Alternating which goes first keeps the caches fair to both.
                for (int i = 0; i < reps; ++i) {
                    if (i % 2)
                        direct.push_back(
                            directPageMs(services.store, services.gateway, list, page, pageSize));
                    call.push_back(timeMs([&] { client.readRows("AA_GetDataSet", request); }));
                    if (i % 2 == 0)
                        direct.push_back(
                            directPageMs(services.store, services.gateway, list, page, pageSize));
                }
                printRow(QStringLiteral("%1 page %2 (%3)").arg(list.label, label).arg(page), medianMs(call),
                         medianMs(direct));
                printRow(QStringLiteral("  its first read"), firstCall, firstDirect);
            }
            std::vector<double> call, direct;

            for (int i = 0; i < 101; ++i) {
                if (i % 2)
                    direct.push_back(directCountMs(services.store, services.gateway, list));
                call.push_back(timeMs([&] { client.callArray("AA_GetRowsPages", countRequest); }));
                if (i % 2 == 0)
                    direct.push_back(directCountMs(services.store, services.gateway, list));
            }
            printRow(QStringLiteral("%1 page count").arg(list.label), medianMs(call), medianMs(direct));
        }

        // The receipt list's search by room (按房间地址查询, a LIKE no index
        // serves): its page count and first page, as the list asks them.
        {
            const ListCase byRoom{"receipts by room", "v_ss_sale a", lists[1].fields, "saleid desc",
                                  " (adrname like '%A栋12345%') and saleid>0"};
            const QStringList countRequest{"2", byRoom.table, "*", byRoom.order, "1", byRoom.where};
            const QStringList request{"1", byRoom.table, byRoom.fields, byRoom.order, "1", byRoom.where};
            // The first call is the operator's wait; the server may keep
            // what it answered for the repeats.
            const double firstCount = timeMs([&] { client.callArray("AA_GetRowsPages", countRequest); });
            const double firstCall = timeMs([&] { client.readRows("AA_GetDataSet", request); });
            std::vector<double> count, countDirect, call, direct;
            for (int i = 0; i < (rows >= 1000000 ? 5 : 11); ++i) {
                count.push_back(timeMs([&] { client.callArray("AA_GetRowsPages", countRequest); }));
                countDirect.push_back(directCountMs(services.store, services.gateway, byRoom));
                call.push_back(timeMs([&] { client.readRows("AA_GetDataSet", request); }));
                direct.push_back(directPageMs(services.store, services.gateway, byRoom, 1, pageSize));
            }
            printRow(QStringLiteral("%1 page count").arg(byRoom.label), medianMs(count),
                     medianMs(countDirect));
            printRow(QStringLiteral("%1 page first").arg(byRoom.label), medianMs(call), medianMs(direct));
            printRow(QStringLiteral("  its first count and read"), firstCount + firstCall,
                     medianMs(countDirect) + medianMs(direct));
        }

        // One insert of a room, the editor's request against the gateway's statement.
        std::vector<double> call, direct;
        for (int i = 0; i < 50; ++i) {
            const QString code = QStringLiteral("N%1").arg(i);
            call.push_back(timeMs([&] {
                client.callArray("AA_Insert2", {"aa_adr", "tablecode,name,namecode,acreage,useflag,remark",
                                                QStringLiteral("'%1','新房%1','XF',35.5,0,''").arg(code),
                                                QStringLiteral("tablecode='%1'").arg(code), "编号", "adrid",
                                                "0", "1", "1"});
            }));
            const QString directCode = QStringLiteral("M%1").arg(i);
            const sql::Statement st =
                services.gateway.insert("aa_adr", "tablecode,name,namecode,acreage,useflag,remark",
                                        QStringLiteral("'%1','直插%1','ZC',35.5,0,''").arg(directCode));
            const bool pg = services.store.dialect() == sql::Dialect::PostgreSQL;
            QSqlDatabase db = services.store.connectionForThisThread(1);
            direct.push_back(timeMs([&] {
                store::execDirect(db, pg ? "BEGIN" : "BEGIN IMMEDIATE");
                store::exec(db, st);
                store::execDirect(db, "COMMIT");
            }));
        }
        printRow(QStringLiteral("insert one room"), medianMs(call), medianMs(direct));
    }

    // Throughput: first pages of the room list from several clients at once.
    const double perSecond = callsPerSecond(clients, seconds, [&](int c, const std::function<bool()>& more) {
        BenchClient client(port, sessionId(c + 1), tls);
        client.login();
        const QStringList request{
            "1",         "aa_adr a", "adrid,tablecode,useflag,name,namecode,acreage,fz_amt,remark",
            "adrid asc", "1",        " 1=1"};
        while (more())
            client.readRows("AA_GetDataSet", request);
    });
    out << QStringLiteral("  throughput: %1 page reads/s with %2 clients (target >= 2000)\n")
               .arg(perSecond, 0, 'f', 0)
               .arg(clients);
    out.flush();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0)
        return 1;
    const bench::Options options(app.arguments(), {"rows", "clients", "seconds", "pg", "tls"});
    if (!options.valid()) {
        out << "usage: bench_server [--rows 100000,1000000] [--clients 8] [--seconds 5] [--pg "
               "CONNINFO] [--tls on|off]\n";
        return 2;
    }
    QList<int> sizes;
    for (const QString& n : options.text("rows", QStringLiteral("100000,1000000")).split(','))
        sizes << n.toInt();
    const int clients = options.number("clients", 8);
    const int seconds = options.number("seconds", 5);
    const QString pg = options.text("pg");
    const bool tls = options.text("tls", QStringLiteral("on")) != QLatin1String("off");
    out << "bench_server: one call of the server beside the same query run directly (medians; page size "
           "20; "
        << (tls ? "HTTPS" : "plain HTTP") << ")\n";
    try {
        for (int rows : sizes)
            runSize(rows, pg, clients, seconds, tls);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_server: %s\n", e.what());
        return 1;
    }
    return 0;
}
