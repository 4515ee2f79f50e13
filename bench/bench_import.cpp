// Receipt import speed: receipts per second of a 10,000-receipt workbook
// (read, grouped, built and saved one AA_EditBill each, as the wizard's
// run does), beside the raw single-client save rate of the same requests
// sent back to back with nothing else done between them.
//
//   bench_import [--workbook PATH] [--rounds 1]
//
// The server is a real lishu-server on a free loopback port (SQLite), the
// client logged in as the administrator. The raw rate replays the requests
// the import built, after the import, so both meet an account set of the
// same size. Target: the import at least 70 % of the raw rate.

#include "client/common/globals.h"
#include "client/connection/server_methods_client.h"
#include "client/import/receipt_import.h"
#include "client_support/client_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

QTextStream out(stdout);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString workbook = QStringLiteral(LISHU_SOURCE_DIR "/tests/fixtures/import/receipts_10000.xlsx");
    int rounds = 1;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--workbook"))
            workbook = args[i + 1];
        else if (args[i] == QLatin1String("--rounds"))
            rounds = qMax(1, args[i + 1].toInt());
    }

    testsupport::TestServer::Options options;
    options.store = testsupport::TestServer::Options::Store::SQLite;
    testsupport::ClientSession session(options);
    if (!session.isReady()) {
        out << "server or login failed: " << session.errorString() << "\n";
        return 1;
    }
    auto proxy = ServerProxy;
    auto save = [proxy](const receipts::EditBillRequest& r) {
        return proxy->AA_EditBill(r.master, r.insertCounts, r.insertRows, r.updateCounts, r.updateRows,
                                  r.deleteCounts, r.deleteRows);
    };

    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        spreadsheet::WorkbookData book;
        QString error;
        if (!spreadsheet::readWorkbook(workbook, &book, &error) || book.sheets.isEmpty()) {
            out << "cannot read " << workbook << ": " << error << "\n";
            return 1;
        }
        const spreadsheet::SheetTable sheet = spreadsheet::readSheetTable(book.sheets.at(0));
        const qint64 readMs = clock.elapsed();

        importing::ReceiptImportSettings settings;
        settings.operatorId = OperatorId;
        settings.operatorName = OperatorName;
        QVector<receipts::EditBillRequest> sent;
        importing::ReceiptImport run(sheet,
                                     importing::PresetFieldMap(importing::ReceiptImportKeys(), sheet.columns),
                                     settings, [&](const receipts::EditBillRequest& r) {
                                         sent.append(r);
                                         return save(r);
                                     });
        const importing::ReceiptImportResult result = run.run();
        const qint64 importMs = clock.elapsed();
        if (!result.failures.isEmpty()) {
            out << result.failures.size() << " failures, first: " << result.failures.first() << "\n";
            return 1;
        }

        clock.restart();
        for (const receipts::EditBillRequest& r : std::as_const(sent)) {
            if (!save(r).text(0).isEmpty()) {
                out << "raw save refused\n";
                return 1;
            }
        }
        const qint64 rawMs = clock.elapsed();

        const double importRate = result.successes.size() * 1000.0 / qMax<qint64>(1, importMs);
        const double rawRate = sent.size() * 1000.0 / qMax<qint64>(1, rawMs);
        out << "round " << round + 1 << ": " << result.successes.size() << " receipts from "
            << sheet.rows.size() << " rows; workbook read " << readMs << " ms; import " << importMs << " ms ("
            << QString::number(importRate, 'f', 1) << " receipts/s); raw saves " << rawMs << " ms ("
            << QString::number(rawRate, 'f', 1) << " saves/s); import at "
            << QString::number(100.0 * importRate / rawRate, 'f', 1) << " % of raw (target 70 %)\n";
        out.flush();
    }
    return 0;
}
