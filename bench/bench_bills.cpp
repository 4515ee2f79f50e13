// Receipt saves per second: 8 clients at once each saving receipts of four
// fee lines through AA_EditBill (numbering, checks, side effects and log
// included), beside the same master and line inserts done directly on the
// database in one transaction each, from as many threads.
//
//   bench_bills [--saves 400] [--clients 8] [--pg CONNINFO]
//
// SQLite always; PostgreSQL too with --pg (a throw-away database made from
// CONNINFO, dropped at the end). The server runs in this process on a free
// loopback port; the clients talk HTTP to it like the desktop client does.
// Targets: at least 500 saves/s on SQLite, at most 2 times the direct cost.

#include "bench_client.h"
#include "bench_options.h"
#include "server/server_log.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>
#include <atomic>
#include <barrier>
#include <functional>
#include <sodium.h>
#include <thread>

namespace {

// Measures what the server adds to the cost of a receipt save. For each database, run() starts a
// server over a fresh account set, times two rounds of HTTP saves with serverRate(), then times
// direct writes to the same store and prints the rates with their ratio. Both routes draw on
// masterFields(), masterValues(), kLineFields and lineValues(): sqlText() renders the values as
// text for the requests, while the direct inserts bind them. Names and values are paired by
// position alone, so a column added to one list needs its value at the same place in the other.
QTextStream out(stdout);

using bench::BenchClient;
using bench::sessionId;

const QStringList kAmounts{"yj_amt",  "fz_amt",   "gl_amt",   "ws_amt",   "wl_amt",    "ds_amt",   "nq_amt",
                           "tc_amt",  "cf_amt",   "qt_amt",   "df_amt",   "df_amt1",   "df_amt2",  "sf_amt",
                           "sf_amt1", "sf_amt2",  "rf_amt",   "rf_amt1",  "rf_amt2",   "rq_amt",   "rq_amt1",
                           "rq_amt2", "gtdf_amt", "gtsf_amt", "gtdt_amt", "wsclf_amt", "ljqlf_amt"};
const QStringList kDigits{"f1", "j1", "y1", "s1", "b1", "q1", "w1", "sw1", "bw1", "qw1"};
const QString kLineFields = QStringLiteral("defaultname,name,lastqty,curqty,rate,qty,price,amt,remark,f1,j1,"
                                           "y1,s1,b1,q1,w1,sw1,bw1,qw1,flag1,printno");

// A line's metered value goes to the flag1 column and printNo to printno; see the end of
// lineValues().
struct Line
{
    QString item;
    double last, current, qty, price, amount;
    int metered, printNo;
};
// The amounts are written out, not calculated: 1350 - 1200 = 150 units at 0.8 give 120, and 35 -
// 30 = 5 at 4 give 20. masterValues() repeats them, so a change here needs the same change there.
const Line kLines[] = {{"房租费", 0, 0, 0, 0, 800, 0, 1},
                       {"管理费", 0, 0, 0, 0, 50, 0, 2},
                       {"电费1(度)", 1200, 1350, 150, 0.8, 120, 1, 11},
                       {"水费1(吨)", 30, 35, 5, 4, 20, 1, 13}};

// Gives 48 columns: 8 fixed ones, 27 amounts, 2 totals, the 10 of kDigits and shareuserqty.
// billcode is not among them; the direct insert appends it itself.
QString masterFields()
{
    QStringList f{"billtype", "billdate", "opname",      "useflag",
                  "adrname",  "acreage",  "companyname", "skrname"};
    return (f << kAmounts << "totalamt"
              << "cnamt" << kDigits << "shareuserqty")
        .join(u',');
}

// The values of one receipt, as SQL text (for the request) and as values
// (for the direct inserts).
QVariantList masterValues(const QString& room)
{
    QVariantList v{0,    QStringLiteral("2024-03-05"), QStringLiteral("管理员"), 0, room,
                   20.0, QStringLiteral("张三"),       QStringLiteral("管理员")};
    // Looping over kAmounts keeps the values in the order of the column names. Electricity's 120
    // goes into both df_amt and df_amt1, water's 20 into both sf_amt and sf_amt1, while df_amt2
    // and sf_amt2 stay 0.
    for (const QString& a : kAmounts)
        v << (a == "fz_amt"                              ? 800.0
              : a == "gl_amt"                            ? 50.0
              : a.startsWith("df_amt") && a != "df_amt2" ? 120.0
              : a.startsWith("sf_amt") && a != "sf_amt2" ? 20.0
                                                         : 0.0);
    // The sum of kLines, 800 + 50 + 120 + 20 = 990, as a number and in Chinese capitals.
    v << 990.0 << QStringLiteral("玖佰玖拾元整");
    for (int i = 0; i < kDigits.size(); ++i)
        v << QString("");
    v << 1;
    return v;
}

// Strings are quoted with inner quotes doubled, so a'b becomes 'a''b'; everything else goes
// through double. Fifteen significant digits keep 0.8 as 0.8, where 17 would show its binary
// rounding. The local list hides the output stream of the same name.
QString sqlText(const QVariantList& values)
{
    QStringList out;
    for (const QVariant& v : values) {
        if (v.typeId() == QMetaType::QString) {
            QString t = v.toString();
            out << u'\'' + t.replace(u'\'', QStringLiteral("''")) + u'\'';
        } else {
            out << QString::number(v.toDouble(), 'g', 15);
        }
    }
    return out.join(u',');
}

QVariantList lineValues(const Line& l)
{
    QVariantList v{l.item, l.item, l.last, l.current, 1.0, l.qty, l.price, l.amount, QString("")};
    for (int i = 0; i < kDigits.size(); ++i)
        v << QString("");
    v << l.metered << l.printNo;
    return v;
}

// A client's rooms: its own one, as an office's clients mostly save for
// different rooms, or all on one, where every save waits for the room's row.
QString roomName(int client)
{
    return QStringLiteral("A栋%1").arg(101 + client);
}

// Builds the seven arguments of AA_EditBill: the master, then a count array and a row array each
// for inserts, updates and deletes. Only inserts are filled. Each fee line takes five strings, so
// four lines make 20.
QJsonArray saveRequest(const QString& room)
{
    QStringList rows;
    for (const Line& l : kLines)
        rows << kLineFields << sqlText(lineValues(l)) << "saledetailid=0"
             << ""
             << "saledetailid";
    // The "4" below is the number of lines in kLines and has to change with it.
    return QJsonArray{protocol::stringArray({"0", "0", "1", "0", "saleid", masterFields(),
                                             sqlText(masterValues(room)), "1", "", "1"}),
                      protocol::stringArray({"4"}),
                      protocol::stringArray(rows),
                      protocol::stringArray({"0"}),
                      protocol::stringArray({}),
                      protocol::stringArray({"0"}),
                      protocol::stringArray({})};
}

// Saves per second of `clients` clients through the server, each saving
// for the room roomOf(client).
double serverRate(int port, int clients, int saves, int firstSession,
                  const std::function<QString(int)>& roomOf, std::atomic<int>& failures)
{
    // One place more than there are clients, for the calling thread: its clock starts only once
    // every client has logged in and made its warm-up save.
    std::barrier start(clients + 1);
    std::vector<std::thread> workers;
    for (int c = 0; c < clients; ++c) {
        workers.emplace_back([&, c] {
            const QJsonArray request = saveRequest(roomOf(c));
            // Each round gets its own range of session ids: with 8 clients the first uses 0 to 7
            // and the second, starting at 8, uses 8 to 15.
            BenchClient client(port, sessionId(firstSession + c));
            // A failed login is counted but the thread goes on, since leaving here would keep the
            // barrier one arrival short and block everyone.
            if (!client.login())
                ++failures;
            client.call("AA_EditBill", request); // warm
            start.arrive_and_wait();
            for (int i = 0; i < saves; ++i) {
                const QJsonObject r = client.call("AA_EditBill", request);
                if (r.value("result").toArray().at(0).toString() != QString())
                    ++failures;
            }
        });
    }
    start.arrive_and_wait();
    QElapsedTimer t;
    t.start();
    for (auto& w : workers)
        w.join();
    // The time runs until the slowest client is done: 8 clients x 400 saves in 4 s make 800
    // saves/s.
    return clients * saves / (t.nsecsElapsed() / 1e9);
}

// An empty pgAdmin selects SQLite. The three measurements share one database and follow each
// other, so the later ones meet fuller tables: with the defaults up to 2 x 8 x 401 = 6416
// receipts, warm-ups included, precede the direct inserts.
void run(const QString& pgAdmin, int clients, int saves)
{
    const bool pg = !pgAdmin.isEmpty();
    out << QStringLiteral("\n== receipt saves, %1 clients x %2, %3 ==\n")
               .arg(clients)
               .arg(saves)
               .arg(pg ? "PostgreSQL" : "SQLite");
    out.flush();
    bench::InProcessServer server(
        pgAdmin, QStringLiteral("lishu_bench_bills"), std::max(16, clients * 2),
        [clients](store::Store& setup) {
            // Adds the rooms the requests name, before the server starts: client 0 gets code 0100
            // and A栋101, client 7 gets 0107 and A栋108.
            setup.write(1, [clients](const QSqlDatabase& db) {
                for (int c = 0; c < clients; ++c)
                    store::exec(db,
                                "INSERT INTO aa_adr (tablecode, name, namecode, "
                                "d_curqty) VALUES (?, ?, '', 1200)",
                                {QStringLiteral("01%1").arg(c, 2, 10, QChar(u'0')), roomName(c)});
            });
        });
    const int port = server.port();
    server::Services& services = server.services();

    // Shared by both server rounds, so the number printed beside the first rate covers the two
    // together.
    std::atomic<int> failures{0};
    const double callRate = serverRate(port, clients, saves, 0, roomName, failures);
    const double sameRoomRate = serverRate(
        port, clients, saves, clients, [](int) { return roomName(0); }, failures);
    std::vector<std::thread> workers;
    QElapsedTimer t;

    // The same rows, straight into the database.
    const QString masterSql = QStringLiteral("INSERT INTO ss_sale (%1, billcode) VALUES (%2)%3")
                                  .arg(masterFields())
                                  .arg(QString("?,").repeated(masterValues(roomName(0)).size()) + "?")
                                  .arg(pg ? " RETURNING saleid" : "");
    // The 21 line columns plus saleid need 22 placeholders, hence the extra "?" after the repeated
    // ones.
    const QString lineSql = QStringLiteral("INSERT INTO ss_saledetail (%1, saleid) VALUES (%2)")
                                .arg(kLineFields)
                                .arg(QString("?,").repeated(lineValues(kLines[0]).size()) + "?");
    // Shared by all the direct threads; the atomic increment gives every receipt a code of its
    // own, D-1, D-2 and so on.
    std::atomic<long> serial{0};
    std::barrier directStart(clients + 1);
    for (int c = 0; c < clients; ++c) {
        workers.emplace_back([&] {
            directStart.arrive_and_wait();
            for (int i = 0; i < saves; ++i) {
                const QString code = QStringLiteral("D-%1").arg(++serial);
                services.store.write(
                    1,
                    [&](const QSqlDatabase& db) {
                        QVariantList values = masterValues(roomName(0));
                        // Positions 1 and 3 are billdate and useflag in masterFields(). PostgreSQL
                        // gets a real timestamp and boolean bound, SQLite a text and an integer.
                        values[1] = pg ? QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0)))
                                       : QVariant("2024-03-05 00:00:00");
                        values[3] = pg ? QVariant(false) : QVariant(0);
                        values << code;
                        // Prepared once and kept, as the server keeps its statements.
                        QSqlQuery m = store::execCached(db, {masterSql, values});
                        // On PostgreSQL the new id comes back as the row of RETURNING; on SQLite
                        // the insert yields no row, next() is false and lastInsertId() supplies
                        // it.
                        const qint64 id = m.next() ? m.value(0).toLongLong() : m.lastInsertId().toLongLong();
                        m.finish();
                        // The lines need the master's id, so they follow it within the same write;
                        // the id goes last because saleid ends the column list.
                        for (const Line& l : kLines)
                            store::execCached(db, {lineSql, lineValues(l) << id}).finish();
                    },
                    store::Store::Writers::RowLocks);
            }
        });
    }
    directStart.arrive_and_wait();
    t.restart();
    for (auto& w : workers)
        w.join();
    const double directSeconds = t.nsecsElapsed() / 1e9;

    const int total = clients * saves;
    const double directRate = total / directSeconds;
    // The milliseconds are elapsed time divided by all saves, not one client's wait: at 800
    // saves/s this prints 1.250 ms, while each of 8 clients waits about 10 ms per save.
    out << QStringLiteral("  through the server: %1 saves/s (%2 ms each), each client its own room%3\n")
               .arg(callRate, 0, 'f', 0)
               .arg(1000.0 / callRate, 0, 'f', 3)
               .arg(failures ? QStringLiteral(", %1 FAILED").arg(failures.load()) : QString());
    out << QStringLiteral("  through the server: %1 saves/s (%2 ms each), every client on one room\n")
               .arg(sameRoomRate, 0, 'f', 0)
               .arg(1000.0 / sameRoomRate, 0, 'f', 3);
    out << QStringLiteral("  direct inserts:     %1 saves/s (%2 ms each)\n")
               .arg(directRate, 0, 'f', 0)
               .arg(1000.0 / directRate, 0, 'f', 3);
    // Direct rate over server rate, from the round with separate rooms: 1500 against 750 saves/s
    // gives 2.00x. The targets are only printed and do not affect the exit code.
    out << QStringLiteral("  cost ratio:         %1x (target <= 2x%2)\n")
               .arg(directRate / callRate, 0, 'f', 2)
               .arg(pg ? QString() : QStringLiteral(", and >= 500 saves/s"));
    out.flush();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Has to come before any other use of libsodium. It returns 1 when already initialised, so
    // only a negative result is a failure.
    if (sodium_init() < 0)
        return 1;
    server::log::setQuiet(true);
    // Options it does not take are passed over.
    const bench::Options options(app.arguments(), {"clients", "saves", "pg"});
    const int clients = options.number("clients", 8);
    const int saves = options.number("saves", 400);
    const QString pg = options.text("pg");
    try {
        // SQLite goes first; if it throws, the PostgreSQL run is skipped and the program ends with
        // 1.
        run(QString(), clients, saves);
        if (!pg.isEmpty())
            run(pg, clients, saves);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_bills: %s\n", e.what());
        return 1;
    }
    return 0;
}
