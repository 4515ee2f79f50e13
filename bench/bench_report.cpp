// Rendering 1,000 receipts into one PDF through the factory receipt
// template, and exporting a 100,000-row list to a workbook. Prints the
// times and the process's peak memory.
//
//   bench_report [--runs 3] [output folder]   (default: a temporary folder)
//
// Targets on the development machine: 1,000 receipts prepared and written
// to PDF within 1.5 s, the file no larger than 3.55 MB (its size since frame
// lines are stroked as lines); list under 5 s.

#include "client/common/amounts.h"
#include "client/common/export_list.h"
#include "client/printing/report_functions.h"
#include "platform/report/report.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Times two jobs one after the other in a single process. Each receipt run refills two shared
// table sources through fillReceipt, lets the report add pages for every receipt, writes them all
// to one PDF and clears them before the next run. The timings become Phase values, which
// printPhase reduces to a median and a worst run. The list job then exports rows that
// GeneratedList computes on demand. Targets are only printed as met or not; the exit code does not
// depend on them.
constexpr double kPdfMaxMb = 3.55;

// Returns one field of Linux's process status in kB, or -1 when the file does not open or no line
// starts with `key`. The key must include its colon, because what follows the prefix is parsed as
// the number: "VmRSS:   20480 kB" gives 20480.
long memoryKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc report a size of zero, so the content is read in one go instead of looping
    // until the end of the file.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Wall-clock and processor time of one phase, in milliseconds.
struct Phase
{
    double wallMs = 0;
    double cpuMs = 0;
};

// Counts the processor time of all threads together, so a phase that works in parallel can show
// more processor than wall-clock time.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Runs `f` once on the calling thread. The braces evaluate left to right, so the wall clock is
// read before the second processor reading and does not include it.
template <typename F> Phase measure(F&& f)
{
    QElapsedTimer timer;
    const double cpu = processCpuMs();
    timer.start();
    f();
    return {timer.nsecsElapsed() / 1e6, processCpuMs() - cpu};
}

// The run of median wall-clock time, and the worst.
Phase median(std::vector<Phase> v)
{
    // `v` is a copy, so the caller's runs keep their order.
    std::sort(v.begin(), v.end(), [](const Phase& a, const Phase& b) { return a.wallMs < b.wallMs; });
    // Three runs give index 1; four give index 2, the slower of the middle pair. The vector must
    // not be empty. The processor time belongs to the chosen run and is not a median of its own.
    return v[v.size() / 2];
}

// Needs at least one run, since the maximum is dereferenced unchecked; main keeps the number of
// runs at 1 or more.
void printPhase(const char* what, const std::vector<Phase>& runs)
{
    const Phase m = median(runs);
    const Phase worst = *std::max_element(runs.begin(), runs.end(),
                                          [](const Phase& a, const Phase& b) { return a.wallMs < b.wallMs; });
    std::printf("  %-8s %8.0f (%6.0f)  worst %8.0f (%6.0f)\n", what, m.wallMs, m.cpuMs, worst.wallMs,
                worst.cpuMs);
}

// One line of a receipt. Metered fees follow qty = (curqty - lastqty) * rate and amt = qty *
// price: (1350 - 1200) * 1 = 150, times 0.56 is 84. Flat fees leave all but the amount at zero.
struct Fee
{
    const char* name;
    double lastqty, curqty, rate, qty, price, amt;
};

const Fee kFees[] = {
    {"房租费", 0, 0, 0, 0, 0, 1500},
    {"管理费", 0, 0, 0, 0, 0, 120.5},
    {"卫生费", 0, 0, 0, 0, 0, 30},
    {"网络费", 0, 0, 0, 0, 0, 50},
    {"电费1(度)", 1200, 1350, 1, 150, 0.56, 84},
    {"水费1(吨)", 30, 42, 1, 12, 3.5, 42},
    {"燃气费1(立方米)", 100, 120, 1, 20, 2.8, 56},
    {"公摊电梯费", 0, 0, 0, 0, 0, 15},
};

// Replaces the rows of both sources with receipt `n`. Everything derives from `n`, so each run
// prepares the same 1,000 receipts and the times stay comparable.
void fillReceipt(report::TableSource& master, report::TableSource& lines, int n)
{
    lines.clearRows();
    double total = 0;
    for (const Fee& fee : kFees) {
        // Varies the amounts by 0 to 6: the eight lines add up to 1897.5 for n = 0 and to 1905.5
        // for n = 1.
        const double amt = fee.amt + n % 7;
        lines.addRow({QString::fromUtf8(fee.name), fee.lastqty, fee.curqty, fee.rate, fee.qty, fee.price, amt,
                      QString()});
        total += amt;
    }
    // Values are matched to columns by position, so this order must follow the name list main
    // gives `master`. For n = 41 the code is SK2024000041 and the date 14 March 2024.
    QVector<QVariant> row = {QStringLiteral("SK2024%1").arg(n, 6, 10, QLatin1Char('0')),
                             QDateTime(QDate(2024, 3, 1).addDays(n % 28), QTime(0, 0)),
                             QStringLiteral("%1号楼%2室").arg(n % 20 + 1).arg(100 + n % 50),
                             35.5,
                             QStringLiteral("东方贸易公司"),
                             QStringLiteral("交款人%1").arg(n),
                             QStringLiteral("13812345678"),
                             QStringLiteral("李四"),
                             QStringLiteral("现金"),
                             QStringLiteral("物业部"),
                             QStringLiteral("王五"),
                             QString(),
                             qlonglong(3),
                             total};
    // Fills the last ten columns, f1 to qw1, which brings the row to the 24 that `master`
    // declares.
    for (int i = 0; i < 10; ++i)
        row.append(common::AmountDigit(i, total));
    master.clearRows();
    master.addRow(row);
}

// Computes every cell from its row number and stores none, so the list itself adds almost nothing
// to the memory figure and gives the same text on each call.
class GeneratedList : public common::ListExportSource
{
public:
    explicit GeneratedList(int rows) : m_rows(rows) {}
    int columnCount() const override { return 8; }
    QString columnCaption(int column) const override
    {
        // Built on the first call and reused after it. It must hold as many captions as
        // columnCount() reports, because at() requires a valid index.
        static const QStringList captions = {QStringLiteral("ID"),       QStringLiteral("单据编号"),
                                             QStringLiteral("开单日期"), QStringLiteral("房间地址"),
                                             QStringLiteral("交款人"),   QStringLiteral("联系电话"),
                                             QStringLiteral("总金额"),   QStringLiteral("备注")};
        return captions.at(column);
    }
    int columnWidth(int) const override { return 100; }
    int rowCount() const override { return m_rows; }
    QString cellText(int row, int column) const override
    {
        switch (column) {
        case 0:
            return QString::number(row + 1);
        case 1:
            return QStringLiteral("SK%1").arg(row, 8, 10, QLatin1Char('0'));
        case 2:
            return QDate(2024, 1, 1).addDays(row % 365).toString(QStringLiteral("yyyy-MM-dd"));
        case 3:
            return QStringLiteral("%1号楼%2单元%3室").arg(row % 30 + 1).arg(row % 6 + 1).arg(row % 400 + 101);
        case 4:
            return QStringLiteral("交款人%1").arg(row % 997);
        case 5:
            return QStringLiteral("1381234%1").arg(row % 10000, 4, 10, QLatin1Char('0'));
        case 6:
            // Joined as text with two padded decimals: row 5207 gives 100 + 207 and 07, so
            // "307.07".
            return QStringLiteral("%1.%2").arg(100 + row % 5000).arg(row % 100, 2, 10, QLatin1Char('0'));
        default:
            // Only every tenth row has a remark, so the export also meets empty cells.
            return row % 10 == 0 ? QStringLiteral("备注%1").arg(row) : QString();
        }
    }
    bool hasCheckBoxes() const override { return false; }
    bool isChecked(int) const override { return false; }

private:
    int m_rows;
};

} // namespace

// Returns 0 once both jobs have run, and 1 when the template does not load; a receipt that fails
// to prepare or export ends the process with 1 as well.
int main(int argc, char** argv)
{
    // Has to happen before QApplication is constructed, which is when Qt picks its platform
    // plugin. It lets the benchmark run without a display, and a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Removed with its contents when main returns, so pass an output folder to keep the PDF and
    // the workbook.
    QTemporaryDir temp;
    QString out = temp.path();
    int runs = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else
            out = args[i];
    }
    QDir().mkpath(out);

    // --- 1,000 receipts, one prepared report, one PDF ---
    report::Report report;
    printing::RegisterReportFunctions(report);
    // The factory template of the source tree.
    const QString templ = QStringLiteral(LISHU_SOURCE_DIR "/resources/Print_bak/Sample_sale.fr3");
    if (!report.LoadFromFile(templ)) {
        std::fprintf(stderr, "%s\n", qPrintable(report.errorText()));
        return 1;
    }
    auto master = std::make_shared<report::TableSource>(
        QStringList{QStringLiteral("billcode"),     QStringLiteral("billdate"),
                    QStringLiteral("adrname"),      QStringLiteral("acreage"),
                    QStringLiteral("companyname"),  QStringLiteral("linkman"),
                    QStringLiteral("phone"),        QStringLiteral("skrname"),
                    QStringLiteral("skfsname"),     QStringLiteral("departmentname"),
                    QStringLiteral("opname"),       QStringLiteral("remark"),
                    QStringLiteral("shareuserqty"), QStringLiteral("totalamt"),
                    QStringLiteral("f1"),           QStringLiteral("j1"),
                    QStringLiteral("y1"),           QStringLiteral("s1"),
                    QStringLiteral("b1"),           QStringLiteral("q1"),
                    QStringLiteral("w1"),           QStringLiteral("sw1"),
                    QStringLiteral("bw1"),          QStringLiteral("qw1")});
    auto lines = std::make_shared<report::TableSource>(QStringList{
        QStringLiteral("name"), QStringLiteral("lastqty"), QStringLiteral("curqty"), QStringLiteral("rate"),
        QStringLiteral("qty"), QStringLiteral("price"), QStringLiteral("amt"), QStringLiteral("remark")});
    // The report shares these objects with main, so refilling them is enough for the next
    // PrepareReport to see another receipt.
    report.setDataSource(QStringLiteral("frxDBDataset1"), master);
    report.setDataSource(QStringLiteral("frxDBDataset2"), lines);

    // Each run prepares the 1,000 receipts and writes them to one PDF; the
    // median and the worst of the runs are printed, wall clock and the
    // process's processor time, so that a loaded machine shows as waiting.
    const int receipts = 1000;
    // The same index in all three belongs to the same run.
    std::vector<Phase> prepares, pdfs, totals;
    qint64 pdfBytes = 0;
    for (int run = 0; run < runs; ++run) {
        const long rssBefore = memoryKb("VmRSS:");
        long rssAt100 = 0;
        const Phase prepare = measure([&] {
            for (int i = 0; i < receipts; ++i) {
                fillReceipt(*master, *lines, i);
                // True only for the first receipt; the other 999 are added to the pages already
                // prepared, which is how one PDF comes to hold them all.
                if (!report.PrepareReport(i == 0)) {
                    std::fprintf(stderr, "%s\n", qPrintable(report.errorText()));
                    std::exit(1);
                }
                // The hundredth receipt is the baseline, so one-time costs of the first ones stay
                // out of the figure per receipt.
                if (i == 99)
                    rssAt100 = memoryKb("VmRSS:");
            }
        });
        const long rssPrepared = memoryKb("VmRSS:");
        const QString pdf = QDir(out).filePath(QStringLiteral("receipts.pdf"));
        const Phase write = measure([&] {
            if (!report.exportToPdf(pdf)) {
                std::fprintf(stderr, "%s\n", qPrintable(report.errorText()));
                std::exit(1);
            }
        });
        pdfBytes = QFileInfo(pdf).size();
        // Reported for the first run only, as memory freed by one run may stay with the process
        // and hide the growth of the next. Growth from 100000 to 118000 kB over the last 900
        // receipts prints 20.0 KB per receipt.
        if (run == 0)
            std::printf(
                "receipts: %d receipts, %d pages; prepared pages hold %.1f KB per receipt (RSS %ld MB "
                "before, %ld MB after 100, %ld MB after %d)\n",
                receipts, report.preparedReport().pageCount(),
                double(rssPrepared - rssAt100) / (receipts - 100), rssBefore / 1024, rssAt100 / 1024,
                rssPrepared / 1024, receipts);
        // Comes after the page count and the PDF, which both need the prepared pages.
        report.clearPreparedReport();
        prepares.push_back(prepare);
        pdfs.push_back(write);
        // Added up per run, so the median total may come from another run than the medians above
        // it, and the printed lines need not add up.
        totals.push_back({prepare.wallMs + write.wallMs, prepare.cpuMs + write.cpuMs});
    }
    std::printf("receipts: %d runs, median / worst in ms, wall (processor)\n", runs);
    printPhase("prepare", prepares);
    printPhase("PDF", pdfs);
    printPhase("total", totals);
    // The time is judged by the median run, the size by the last PDF written. A megabyte is
    // 1048576 bytes here, which puts the limit at about 3,722,445 bytes.
    std::printf("receipts: total %s (target <= 1.5 s), PDF %.2f MB %s (target <= %.2f MB)\n",
                median(totals).wallMs <= 1500 ? "met" : "NOT met", pdfBytes / 1048576.0,
                pdfBytes <= kPdfMaxMb * 1048576.0 ? "met" : "NOT met", kPdfMaxMb);

    // --- a 100,000-row list to a workbook ---
    AppDir = out;
    common::ListExportOptions options;
    options.openFile = false;
    const GeneratedList list(100000);
    QElapsedTimer timer;
    timer.start();
    const common::ListExportResult result = common::WriteListViewToExcel(list, options);
    const qint64 exportMs = timer.elapsed();
    // The exporter tells which kind of file it wrote, so the time of some other format is not
    // taken for that of a workbook.
    std::printf("list export: %d rows x %d columns, %.2f s (target < 5 s), %s, %.1f MB\n", list.rowCount(),
                list.columnCount(), exportMs / 1000.0,
                result.mode == common::ListExportResult::Mode::Workbook ? "workbook" : "NOT a workbook",
                QFileInfo(result.path).size() / 1048576.0);

    // The high-water mark covers the whole life of the process, receipts and list together, so it
    // is read last.
    std::printf("peak memory (VmHWM): %ld MB\n", memoryKb("VmHWM:") / 1024);
    return 0;
}
