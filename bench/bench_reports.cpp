// The receipt summary (单据汇总, report 1 of RE_AllReport) over one month and
// over a year of generated receipts, beside the direct aggregate query on
// the same data: the call as the report window makes it (over loopback
// HTTP, rows decoded), and the plain GROUP BY a developer would write.
//
//   bench_reports [--receipts 100000] [--pg CONNINFO]
//
// The default run is short; --receipts 1000000 is the size the targets
// speak of: the call at most 1.5 x the direct query, and the year on
// SQLite under 2 s. With --pg the account set lives in a throw-away
// PostgreSQL database made from CONNINFO; otherwise in SQLite under a
// temporary folder. The server runs in this process.

#include "bench_client.h"

#include <QCoreApplication>
#include <QDate>
#include <QSqlQuery>
#include <QTextStream>
#include <sodium.h>

namespace {

using namespace bench;

// Compares a report call with a handwritten query on the same generated data. run starts an
// in-process server whose store is populated by fill, logs one client in, and for a month and a
// year times the call and directSummaryMs in turn. Both select audited receipts of the same days,
// so the row counts printed beside the times can be checked against each other. Progress and
// results go through this shared stream, while failures travel as exceptions to main.
QTextStream out(stdout);

// fill spreads receipts over 365 days from here, which ends on 31 December 2025. The ranges in run
// are written for that year and must move along with this date.
const QDate kYearStart(2025, 1, 1);

// The receipt amount columns the summary sums, in the report's order.
const QStringList kAmounts{"yj_amt",   "fz_amt",   "gl_amt",   "ws_amt",    "wl_amt",    "ds_amt",  "nq_amt",
                           "tc_amt",   "cf_amt",   "qt_amt",   "df_amt",    "sf_amt",    "rf_amt",  "rq_amt",
                           "gtdf_amt", "gtsf_amt", "gtdt_amt", "wsclf_amt", "ljqlf_amt", "totalamt"};

// Rooms (one per hundred receipts) and a year of audited receipts, one in
// fifty voided, many rows to a statement.
void fill(store::Store& store, int receipts)
{
    QElapsedTimer t;
    t.start();
    const bool pg = store.dialect() == sql::Dialect::PostgreSQL;
    // 100,000 receipts make 1,000 rooms; below 10,000 receipts the number stays at 100.
    const int rooms = std::max(100, receipts / 100);
    QSqlDatabase db = store.connectionForThisThread(1);
    constexpr int kRowsPerStatement = 400;
    constexpr int kRowsPerTransaction = 50000;
    // Used for the rooms and for the receipts, so that their names match. Index 27 gives B栋28室,
    // and the running number keeps each name unique.
    auto roomName = [](int i) { return QStringLiteral("%1栋%2室").arg(QChar(u'A' + i % 26)).arg(i + 1); };
    // IMMEDIATE is SQLite's way of taking the write lock at the start; PostgreSQL does not know
    // the word. One transaction for all rooms avoids a commit per statement.
    store::execDirect(db, pg ? "BEGIN" : "BEGIN IMMEDIATE");
    for (int from = 0; from < rooms; from += kRowsPerStatement) {
        QStringList rows;
        QVariantList params;
        // The minimum cuts the last batch short when the rooms do not fill it.
        for (int i = from; i < std::min(rooms, from + kRowsPerStatement); ++i) {
            rows << QStringLiteral("(?, ?)");
            params << QStringLiteral("%1").arg(i + 1, 6, 10, QChar('0')) << roomName(i);
        }
        store::exec(db, "INSERT INTO aa_adr (tablecode, name) VALUES " + rows.join(", "), params);
    }
    store::execDirect(db, "COMMIT");

    const QString head =
        QStringLiteral("INSERT INTO ss_sale (billtype, billdate, billcode, opname, adrname, "
                       "skrname, skfsname, billstate, yj_amt, fz_amt, gl_amt, ws_amt, df_amt, "
                       "sf_amt, totalamt) VALUES ");
    // Both forms take the same twelve placeholders in the same order, so one parameter list serves
    // either database; only the PostgreSQL form spells out the types.
    const QString row =
        pg ? QStringLiteral("(0, CAST(? AS timestamp), ?, '管理员', ?, ?, '现金', CAST(? AS "
                            "bigint), CAST(? AS numeric), CAST(? AS numeric), CAST(? AS numeric), "
                            "CAST(? AS numeric), CAST(? AS numeric), CAST(? AS numeric), CAST(? AS "
                            "numeric))")
           : QStringLiteral("(0, ?, ?, '管理员', ?, ?, '现金', ?, ?, ?, ?, ?, ?, ?, ?)");
    // 100,000 receipts take two transactions of 125 statements each.
    for (int start = 0; start < receipts; start += kRowsPerTransaction) {
        store::execDirect(db, pg ? "BEGIN" : "BEGIN IMMEDIATE");
        const int end = std::min(receipts, start + kRowsPerTransaction);
        for (int from = start; from < end; from += kRowsPerStatement) {
            QStringList rows;
            QVariantList params;
            for (int i = from; i < std::min(end, from + kRowsPerStatement); ++i) {
                // One receipt in twelve carries a deposit. Receipt i = 0 adds up to 500 + 800 +
                // 50.5 + 10 = 1360.5, with no power or water.
                const double deposit = i % 12 == 0 ? 500 : 0;
                const double rent = 800 + i % 500;
                const double management = 50.5;
                const double cleaning = 10;
                const double power = (i % 97) * 0.56;
                const double water = (i % 31) * 3.5;
                rows << row;
                // The order must follow the placeholders of `row`. State 2 marks the voided
                // receipts, i = 49, 99 and so on. With 1,000 rooms these always fall on the same
                // 20 rooms, so a year's summary of audited receipts has 980 rows.
                params << kYearStart.addDays(i % 365).toString("yyyy-MM-dd 00:00:00")
                       << QStringLiteral("SK%1").arg(i + 1, 8, 10, QChar('0')) << roomName(i % rooms)
                       << (i % 2 ? QStringLiteral("张三") : QStringLiteral("李四"))
                       << qint64(i % 50 == 49 ? 2 : 1) << deposit << rent << management << cleaning << power
                       << water << deposit + rent + management + cleaning + power + water;
            }
            store::exec(db, head + rows.join(", "), params);
        }
        store::execDirect(db, "COMMIT");
    }
    // Refreshes the planner's statistics after the bulk load, so that queries are planned for the
    // real table sizes.
    store::execDirect(db, "ANALYZE");
    out << QStringLiteral("  generated %1 rooms and %2 receipts in %3 s\n")
               .arg(rooms)
               .arg(receipts)
               .arg(t.elapsed() / 1000.0, 0, 'f', 1);
    out.flush();
}

// The aggregate a developer would write by hand for the same rows: issue
// dates from..to, audited, per room.
double directSummaryMs(store::Store& store, const QDate& from, const QDate& to, int* rows)
{
    const bool pg = store.dialect() == sql::Dialect::PostgreSQL;
    QStringList sums;
    // SUM over nothing but nulls is null; COALESCE turns it into 0 for amount columns that hold no
    // values.
    for (const QString& c : kAmounts)
        sums << QStringLiteral("COALESCE(SUM(%1), 0)").arg(c);
    const QString sql = QStringLiteral("SELECT adrname, COUNT(*), %1 FROM ss_sale WHERE billdate >= ? AND "
                                       "billdate < ? AND billstate = 1 GROUP BY adrname ORDER BY adrname")
                            .arg(sums.join(", "));
    // The upper bound is the day after, exclusive, so any time on the last day counts: up to 30
    // June becomes before 1 July.
    const QDate end = to.addDays(1);
    // On SQLite the dates compare as text. "2025-06-01 00:00:00" sorts after its prefix
    // "2025-06-01", so the first day is included and the day after the last is not.
    const QVariantList params = pg ? QVariantList{QDateTime(from, QTime(0, 0)), QDateTime(end, QTime(0, 0))}
                                   : QVariantList{from.toString("yyyy-MM-dd"), end.toString("yyyy-MM-dd")};
    QSqlDatabase db = store.connectionForThisThread(1);
    // The clock covers running the query and reading its rows; the connection and the text are
    // ready beforehand.
    return timeMs([&] {
        QSqlQuery q = store::exec(db, sql, params);
        int n = 0;
        while (q.next()) {
            // Reads the room, the count and all twenty sums, so that fetching the values is part
            // of the time, as it is for the call.
            for (int i = 0; i < kAmounts.size() + 2; ++i)
                q.value(i);
            ++n;
        }
        *rows = n;
    });
}

// Builds the report's arguments. The condition is in SQL Server's dialect, where style 23 writes a
// date as yyyy-mm-dd, and includes both end days, which selects the same days as the half-open
// range of directSummaryMs.
QStringList summaryRequest(const QDate& from, const QDate& to)
{
    const QString where = QStringLiteral(" and convert(nvarchar,a.billdate,23)>='%1' and "
                                         "convert(nvarchar,a.billdate,23)<='%2' and (a.billstate=1)")
                              .arg(from.toString("yyyy-MM-dd"), to.toString("yyyy-MM-dd"));
    return {"0", "1", where, ""};
}

// The ratio is call over direct, so 30 ms against 20 ms prints 1.50x; it prints 0 when the direct
// time is not above zero, which avoids the division.
void printRow(const QString& what, double callMs, double directMs, int callRows, int directRows)
{
    out << QStringLiteral("  %1 %2 ms  %3 ms  %4x  rows %5/%6\n")
               .arg(what, -22)
               .arg(callMs, 10, 'f', 2)
               .arg(directMs, 10, 'f', 2)
               .arg(directMs > 0 ? callMs / directMs : 0, 6, 'f', 2)
               .arg(callRows)
               .arg(directRows);
    // Flushed per row so that results show up while a long run goes on.
    out.flush();
}

// Throws when the login fails; main turns that into a message and exit code 1.
void run(int receipts, const QString& pgAdmin)
{
    out << QStringLiteral("\n== %1 receipts on %2 ==\n")
               .arg(receipts)
               .arg(pgAdmin.isEmpty() ? "SQLite" : "PostgreSQL");
    // The callback fills the store during setup, before any call is timed. The server object lives
    // until run returns, so the `services` reference stays valid throughout.
    InProcessServer inProcess(pgAdmin, QStringLiteral("lishu_bench_reports"), 16,
                              [receipts](store::Store& setup) { fill(setup, receipts); });
    server::Services& services = inProcess.services();
    const int port = inProcess.port();
    {
        // Lives in an inner block, so the client is gone before the server is torn down.
        BenchClient client(port, sessionId(0));
        if (!client.login())
            throw std::runtime_error("login failed");
        out << QStringLiteral("  %1 %2     %3      ratio\n").arg("", -22).arg("call", 10).arg("direct", 10);
        struct Range
        {
            QString label;
            QDate from, to;
            int reps;
        };
        // Large sets get fewer repetitions, 5 and 3 instead of 9 and 7. All are odd, which leaves
        // a single middle value.
        const int big = receipts >= 500000;
        for (const Range& r : {Range{"month summary", QDate(2025, 6, 1), QDate(2025, 6, 30), big ? 5 : 9},
                               Range{"year summary", kYearStart, QDate(2025, 12, 31), big ? 3 : 7}}) {
            const QStringList request = summaryRequest(r.from, r.to);
            int callRows = 0, directRows = 0;
            auto call = [&] {
                // A reply without a result or rows raises no error here: Qt's JSON classes yield
                // empty values and the count becomes 0, which then shows beside the direct count.
                const QJsonObject reply = client.callArray("RE_AllReport", request);
                callRows = reply.value("result").toObject().value("rows").toArray().size();
            };
            // The first runs are timed apart and printed on their own line, so that cold caches do
            // not enter the medians.
            const double firstCall = timeMs(call);
            const double firstDirect = directSummaryMs(services.store, r.from, r.to, &directRows);
            std::vector<double> calls, directs;
            for (int i = 0; i < r.reps; ++i) {
                // Odd rounds start with the direct query and even ones with the call, so neither
                // always profits from caches the other has just warmed.
                if (i % 2)
                    directs.push_back(directSummaryMs(services.store, r.from, r.to, &directRows));
                calls.push_back(timeMs(call));
                if (i % 2 == 0)
                    directs.push_back(directSummaryMs(services.store, r.from, r.to, &directRows));
            }
            printRow(r.label, medianMs(calls), medianMs(directs), callRows, directRows);
            printRow(QStringLiteral("  its first run"), firstCall, firstDirect, callRows, directRows);
        }
    }
}

} // namespace

// Exit codes: 0 when the run completes, 1 when libsodium does not start or run throws, 2 for an
// unknown option.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Negative means failure; libsodium returns 1 when it is already initialised, which is fine.
    // It has to come before other use of the library.
    if (sodium_init() < 0)
        return 1;
    int receipts = 100000;
    QString pg;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // Looks ahead without reading past the end; the last argument gets an empty string.
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (args[i] == "--receipts") {
            receipts = next.toInt();
            // Steps over the value, which would otherwise be taken for an option and end in the
            // usage text.
            ++i;
        } else if (args[i] == "--pg") {
            pg = next;
            ++i;
        } else {
            out << "usage: bench_reports [--receipts 100000] [--pg CONNINFO]\n";
            return 2;
        }
    }
    out << "bench_reports: 单据汇总 (RE_AllReport 1) beside the direct GROUP BY (medians); targets at "
           "1,000,000 "
           "receipts: call <= 1.5 x direct, year on SQLite < 2 s\n";
    // By the time the message is printed, unwinding has already destroyed the client and the
    // in-process server.
    try {
        run(receipts, pg);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_reports: %s\n", e.what());
        return 1;
    }
    return 0;
}
