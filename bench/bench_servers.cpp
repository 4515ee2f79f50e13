// What it costs that several servers may share one PostgreSQL database:
// every list read takes its data mark from the database (one more
// statement in its transaction), and a count answered from memory first
// asks the database for the mark. Measured three ways on a generated
// account set:
//   - the read transaction of a first page with and without the mark, and
//     the mark alone (what a remembered count costs), on the store;
//   - the check of a logged-in session against its row, which every call
//     of such a session makes first, alone and as a share of the cheapest
//     call (EchoString) as a client waits for it;
//   - page reads per second and EchoString calls per second from several
//     clients, on one server and on two servers sharing the database (each
//     client's calls alternating between them).
//
//   bench_servers --pg CONNINFO [--rows 100000] [--clients 8] [--seconds 5]
//
// Target: the mark costs at most 10% of a page read.

#include "bench_client.h"
#include "bench_options.h"

#include <QCoreApplication>
#include <QTextStream>
#include <atomic>
#include <sodium.h>

namespace {

using namespace bench;

QTextStream out(stdout);

const QStringList kRoomPage{
    "1", "aa_adr a", "adrid,tablecode,useflag,name,namecode,acreage,fz_amt,remark", "adrid asc", "1", " 1=1"};

void fillRooms(store::Store& store, int rows)
{
    store.write(1, [&](const QSqlDatabase& db) {
        store::exec(
            db,
            QStringLiteral("INSERT INTO aa_adr (tablecode, name, namecode, acreage, useflag, remark) "
                           "SELECT 'R' || g, 'A栋' || g, 'AD', 35.5, false, '' FROM generate_series(1, ?) g"),
            {rows});
    });
}

// Calls per second from `clients` clients over `seconds`, each client
// sending its calls to the ports in turn (one kept-alive connection each).
double callsPerSecond(const QList<int>& ports, int clients, int seconds, const char* method,
                      const QJsonArray& args)
{
    // Sessions of their own in every run.
    static int runs = 0;
    const int firstSession = 1 + clients * runs++;
    return bench::callsPerSecond(clients, seconds, [&](int c, const std::function<bool()>& more) {
        std::vector<std::unique_ptr<BenchClient>> through;
        for (const int port : ports)
            through.push_back(std::make_unique<BenchClient>(port, sessionId(firstSession + c)));
        // Logged in through the first; the others go on with its session.
        through.front()->login();
        for (std::size_t i = 1; i < through.size(); ++i)
            through[i]->shareSession(*through.front());
        for (std::size_t n = 0; more(); ++n)
            through[n % through.size()]->call(method, args);
    });
}

void run(const QString& pgAdmin, int rows, int clients, int seconds)
{
    InProcessServer first(pgAdmin, QStringLiteral("lishu_bench_servers"), std::max(16, clients * 2),
                          [rows](store::Store& setup) { fillRooms(setup, rows); });
    server::Services& services = first.services();
    store::Store& store = services.store;
    out << QStringLiteral("\n== %1 rooms on PostgreSQL ==\n").arg(rows);

    // The store alone: a first page of the rooms in its read transaction,
    // with and without the mark taken from the same snapshot.
    sql::Gateway::ReadRequest request;
    request.table = QStringLiteral("aa_adr a");
    request.fields = QStringLiteral("adrid,tablecode,useflag,name,namecode,acreage,fz_amt,remark");
    request.order = QStringLiteral("adrid asc");
    request.limit = 20;
    const sql::SelectStatement page = services.gateway.select(request);
    const QStringList tables{QStringLiteral("aa_adr")};
    const auto readPage = [&](const QSqlDatabase& db) {
        QSqlQuery q = store::execCached(db, page);
        while (q.next()) {
        }
        q.finish();
    };
    std::vector<double> plain, marked, markOnly;
    for (int i = 0; i < 2001; ++i) {
        plain.push_back(timeMs([&] { store.read(1, readPage); }));
        marked.push_back(timeMs([&] {
            store.readMarked(1, tables,
                             [&](const QSqlDatabase& db, std::optional<quint64>) { readPage(db); });
        }));
        markOnly.push_back(timeMs([&] { store.dataMark(1, tables); }));
    }
    const double plainMs = medianMs(plain);
    const double markedMs = medianMs(marked);
    out << QStringLiteral("  page read in its transaction: %1 ms; with the data mark: %2 ms (+%3%)\n")
               .arg(plainMs, 0, 'f', 3)
               .arg(markedMs, 0, 'f', 3)
               .arg(100.0 * (markedMs - plainMs) / plainMs, 0, 'f', 1);
    out << QStringLiteral("  the mark alone (a count answered from memory): %1 ms\n")
               .arg(medianMs(markOnly), 0, 'f', 3);
    out.flush();

    // What a client waits for a first page, and the mark's share of it.
    const QJsonArray pageArgs{protocol::stringArray(kRoomPage)};
    {
        BenchClient client(first.port(), sessionId(999));
        client.login();
        std::vector<double> calls;
        for (int i = 0; i < 2001; ++i)
            calls.push_back(timeMs([&] { client.call("AA_GetDataSet", pageArgs); }));
        const double callMs = medianMs(calls);
        out << QStringLiteral(
                   "  a first page as a client waits for it: %1 ms; the mark is %2% of it (target <= "
                   "10%)\n")
                   .arg(callMs, 0, 'f', 3)
                   .arg(100.0 * (markedMs - plainMs) / callMs, 0, 'f', 1);
        out.flush();
    }

    // The check every call of a logged-in session makes, and its share of
    // the cheapest call.
    const QJsonArray echoArgs{QStringLiteral("基准")};
    {
        BenchClient client(first.port(), sessionId(998));
        client.login();
        std::vector<double> checks, echoes;
        for (int i = 0; i < 2001; ++i)
            checks.push_back(timeMs([&] { services.sessionRecords->check(1, sessionId(998)); }));
        for (int i = 0; i < 2001; ++i)
            echoes.push_back(timeMs([&] { client.call("EchoString", echoArgs); }));
        const double checkMs = medianMs(checks);
        const double echoMs = medianMs(echoes);
        out << QStringLiteral("  a session's check against its row: %1 ms; EchoString of a logged-in client: "
                              "%2 ms, the check %3% of it\n")
                   .arg(checkMs, 0, 'f', 3)
                   .arg(echoMs, 0, 'f', 3)
                   .arg(100.0 * checkMs / echoMs, 0, 'f', 1);
        out.flush();
    }

    // Over the wire: one server, then two on the same database.
    const double onePages = callsPerSecond({first.port()}, clients, seconds, "AA_GetDataSet", pageArgs);
    const double oneEcho = callsPerSecond({first.port()}, clients, seconds, "EchoString", echoArgs);
    out << QStringLiteral("  one server:  %1 page reads/s, %2 EchoString/s (%3 clients)\n")
               .arg(onePages, 0, 'f', 0)
               .arg(oneEcho, 0, 'f', 0)
               .arg(clients);
    out.flush();
    InProcessServer second(first, std::max(16, clients * 2));
    const double twoPages =
        callsPerSecond({first.port(), second.port()}, clients, seconds, "AA_GetDataSet", pageArgs);
    const double twoEcho =
        callsPerSecond({first.port(), second.port()}, clients, seconds, "EchoString", echoArgs);
    out << QStringLiteral("  two servers: %1 page reads/s, %2 EchoString/s (each client alternating)\n")
               .arg(twoPages, 0, 'f', 0)
               .arg(twoEcho, 0, 'f', 0);
    out.flush();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0)
        return 1;
    const bench::Options options(app.arguments(), {"pg", "rows", "clients", "seconds"});
    if (!options.valid()) {
        out << "usage: bench_servers --pg CONNINFO [--rows 100000] [--clients 8] [--seconds 5]\n";
        return 2;
    }
    const QString pg = options.text("pg");
    const int rows = options.number("rows", 100000);
    const int clients = options.number("clients", 8);
    const int seconds = options.number("seconds", 5);
    if (pg.isEmpty()) {
        out << "bench_servers needs PostgreSQL: --pg CONNINFO\n";
        return 2;
    }
    try {
        run(pg, rows, clients, seconds);
    } catch (const std::exception& e) {
        out << "failed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
