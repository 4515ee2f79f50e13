// The list export: a list with Chinese text, numbers, empty cells and more
// rows than a sheet takes goes into a workbook that is read back cell by
// cell; the comma-separated fallback file; ticked rows; the progress window.

#include "client/common/export_list.h"

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/widgets/desktop_open.h"
#include "client_support/error_log_text.h"
#include "platform/spreadsheet/text_file.h"
#include "platform/spreadsheet/workbook_reader.h"
#include "support/file_size_limit.h"
#include "support/message_recorder.h"
#include "support/save_file_recorder.h"
#include "support/temp_app_dir.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

using namespace common;

namespace {

// While it lives, the process opens no further file, as when the system
// has run out of them: the first file an export opens fails.
class NoMoreFiles
{
public:
    NoMoreFiles()
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        // The lowest free descriptor is the next one opened: the limit at it
        // refuses that one.
        const int next = dup(0);
        close(next);
        rlimit limit = m_saved;
        limit.rlim_cur = rlim_t(next);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    ~NoMoreFiles() { setrlimit(RLIMIT_NOFILE, &m_saved); }
    NoMoreFiles(const NoMoreFiles&) = delete;
    NoMoreFiles& operator=(const NoMoreFiles&) = delete;

private:
    rlimit m_saved{};
};

// Records what the export does to the progress window.
class ProgressRecorder : public ExportProgress
{
public:
    void showProgress() override
    {
        visible = true;
        ++shows;
    }
    void setProgressRange(int minimum, int maximum) override
    {
        this->minimum = minimum;
        this->maximum = maximum;
    }
    void stepProgress(int count) override
    {
        position += count;
        steps += count;
    }
    void setProgressPosition(int position) override { this->position = position; }
    void setProgressLabel(const QString& text) override
    {
        label = text;
        labels.append(text);
    }
    void hideProgress() override { visible = false; }

    bool visible = false;
    int shows = 0;
    int minimum = -1;
    int maximum = -1;
    int position = 0;
    int steps = 0;
    QString label = kProgressLabelData;
    QStringList labels;
};

const QStringList kCaptions = {QStringLiteral("ID"),   QStringLiteral("单据号"),   QStringLiteral("房间地址"),
                               QStringLiteral("金额"), QStringLiteral("联系电话"), QStringLiteral("备注")};

// Row i of the test list: Chinese text, numbers, leading zeros, empty
// cells, quotes, commas and line breaks.
QStringList rowTexts(int i)
{
    return {QString::number(i + 1),
            QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0')),
            QStringLiteral("一号楼%1室").arg(101 + i),
            i % 4 == 3 ? QString()
                       : QStringLiteral("%1.%2").arg(100 + i).arg(i % 10 * 10, 2, 10, QLatin1Char('0')),
            i % 3 == 0 ? QStringLiteral("138 0013 %1").arg(1000 + i)
                       : QStringLiteral("0571-8888%1").arg(100 + i),
            i % 5 == 0 ? QStringLiteral("说\"明\",第%1行\r\n续").arg(i) : QString()};
}

std::unique_ptr<QTreeWidget> makeList(int rows, bool checkBoxes = false)
{
    auto list = std::make_unique<QTreeWidget>();
    list->setObjectName(QStringLiteral("ListView1"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels(kCaptions);
    for (int i = 0; i < rows; ++i) {
        auto* item = new QTreeWidgetItem(list.get(), rowTexts(i));
        if (checkBoxes)
            item->setCheckState(0, Qt::Unchecked);
    }
    const int widths[] = {64, 100, 0, 125, 30, 80};
    for (int c = 0; c < kCaptions.size(); ++c)
        list->header()->resizeSection(c, widths[c] == 0 ? 50 : widths[c]);
    list->header()->setSectionHidden(2, true);
    return list;
}

// The cell of the workbook against the list's text: text columns and
// anything that is not a plain number as text, plain numbers as numbers.
QString compareCell(const QVariant& cell, const QString& text, bool textColumn)
{
    QString expected = text;
    expected.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (expected.isEmpty())
        return cell.isNull() ? QString() : QStringLiteral("expected empty, got %1").arg(cell.toString());
    double number = 0;
    int decimals = 0;
    if (!textColumn && spreadsheet::plainNumber(expected, &number, &decimals)) {
        if (cell.typeId() != QMetaType::Double || cell.toDouble() != number)
            return QStringLiteral("expected number %1, got %2").arg(expected, cell.toString());
        return {};
    }
    if (cell.typeId() != QMetaType::QString || cell.toString() != expected)
        return QStringLiteral("expected text \"%1\", got \"%2\"").arg(expected, cell.toString());
    return {};
}

QString readLegacyFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    QString text;
    spreadsheet::decodeText(file.readAll(), spreadsheet::kLegacyChineseCharset, &text);
    return text;
}

} // namespace

class TestExportList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_appDir = std::make_unique<testsupport::TempAppDir>();
        AppDir = m_appDir->path();
        m_progress = ProgressRecorder();
        m_options = ListExportOptions();
        m_options.openFile = false;
        m_options.progress = &m_progress;
    }

    void cleanup()
    {
        // Every way out leaves the progress window hidden, with its
        // standard label and the bar at 0.
        QVERIFY(!m_progress.visible);
        QCOMPARE(m_progress.label, kProgressLabelData);
        QCOMPARE(m_progress.position, 0);
        m_appDir.reset();
    }

    void textColumns_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("text");
        QTest::newRow("单据号") << "单据号" << true;
        QTest::newRow("客户名称") << "客户名称" << true;
        QTest::newRow("联系电话") << "联系电话" << true;
        QTest::newRow("开单日期") << "开单日期" << true;
        QTest::newRow("金额") << "金额" << false;
        QTest::newRow("房间地址") << "房间地址" << false;
        QTest::newRow("ID") << "ID" << false;
    }
    void textColumns()
    {
        QFETCH(QString, caption);
        QFETCH(bool, text);
        QCOMPARE(isTextColumnCaption(caption), text);
    }

    void headerTexts_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("header");
        QTest::newRow("first column ID") << 0 << "ID"
                                         << "[ID]";
        QTest::newRow("first column Id keeps it") << 0 << "Id"
                                                  << "Id";
        QTest::newRow("IDs keeps it") << 0 << "IDs"
                                      << "IDs";
        QTest::newRow("second column ID keeps it") << 1 << "ID"
                                                   << "ID";
    }
    void headerTexts()
    {
        QFETCH(int, column);
        QFETCH(QString, caption);
        QFETCH(QString, header);
        QCOMPARE(exportHeaderText(column, caption), header);
    }

    void emptyListDoesNothing()
    {
        auto list = makeList(0);
        const ListExportResult result = WriteListViewToExcel(ItemViewExportSource(list.get()), m_options);
        QCOMPARE(result.mode, ListExportResult::Mode::Nothing);
        QCOMPARE(m_progress.shows, 0);
        QVERIFY(QDir(AppDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    void workbookOverSeveralSheets()
    {
        const int rows = 25;
        auto list = makeList(rows);
        m_options.rowsPerSheet = 10; // the header and 9 rows a sheet: 9, 9 and 7
        const ListExportResult result = WriteListViewToExcel(ItemViewExportSource(list.get()), m_options);
        QCOMPARE(result.mode, ListExportResult::Mode::Workbook);
        QCOMPARE(result.path, QDir(AppDir).filePath(QStringLiteral("Tmp/导出数据.xlsx")));
        QCOMPARE(result.sheetCount, 3);
        QCOMPARE(result.rowsWritten, rows);
        QCOMPARE(m_progress.shows, 1);
        QCOMPARE(m_progress.maximum, rows);
        QCOMPARE(m_progress.steps, rows);
        QCOMPARE(m_progress.labels.first(), kProgressLabelExcel);

        spreadsheet::WorkbookData book;
        QString error;
        QVERIFY2(spreadsheet::readWorkbook(result.path, &book, &error), qPrintable(error));
        QCOMPARE(book.sheets.size(), 3);
        const QStringList header = {QStringLiteral("[ID]"),     QStringLiteral("单据号"),
                                    QStringLiteral("房间地址"), QStringLiteral("金额"),
                                    QStringLiteral("联系电话"), QStringLiteral("备注")};
        int item = 0;
        for (int s = 0; s < 3; ++s) {
            const spreadsheet::SheetData& sheet = book.sheets.at(s);
            QCOMPARE(sheet.name, QStringLiteral("数据表%1").arg(s + 1));
            for (int c = 0; c < header.size(); ++c)
                QCOMPARE(sheet.cell(0, c), QVariant(header.at(c)));
            // Widths after the list: pixels / 10 + 4, a hidden column 4.
            const int expectedWidths[] = {10, 14, 4, 16, 7, 12};
            for (int c = 0; c < header.size(); ++c)
                QCOMPARE(int(sheet.columnWidths.value(c)), expectedWidths[c]);
            const int dataRows = s < 2 ? 9 : 7;
            QCOMPARE(sheet.rows.size(), dataRows + 1);
            for (int r = 1; r <= dataRows; ++r, ++item) {
                const QStringList texts = rowTexts(item);
                for (int c = 0; c < texts.size(); ++c) {
                    const QString problem =
                        compareCell(sheet.cell(r, c), texts.at(c), isTextColumnCaption(kCaptions.at(c)));
                    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("sheet %1 row %2 column %3: %4")
                                                               .arg(s + 1)
                                                               .arg(r + 1)
                                                               .arg(c + 1)
                                                               .arg(problem)));
                }
            }
        }
        QCOMPARE(item, rows);
        // Digits of a text column keep their leading zeros.
        QCOMPARE(book.sheets.at(0).cell(1, 1), QVariant(QStringLiteral("00001")));

        // A second export does not touch the first workbook.
        const ListExportResult again = WriteListViewToExcel(ItemViewExportSource(list.get()), m_options);
        QCOMPARE(again.path, QDir(AppDir).filePath(QStringLiteral("Tmp/导出数据1.xlsx")));
    }

    void tickedRowsOnly_data()
    {
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<QList<int>>("exported");
        QTest::newRow("two of five ticked") << QList<int>{2, 4} << QList<int>{2, 4};
        QTest::newRow("none ticked exports all") << QList<int>{} << QList<int>{0, 1, 2, 3, 4};
    }
    void tickedRowsOnly()
    {
        QFETCH(QList<int>, ticked);
        QFETCH(QList<int>, exported);
        auto list = makeList(5, true);
        for (int i : ticked)
            list->topLevelItem(i)->setCheckState(0, Qt::Checked);
        const ListExportResult result = WriteListViewToExcel(ItemViewExportSource(list.get()), m_options);
        QCOMPARE(result.mode, ListExportResult::Mode::Workbook);
        QCOMPARE(m_progress.steps, 5);
        spreadsheet::WorkbookData book;
        QString error;
        QVERIFY(spreadsheet::readWorkbook(result.path, &book, &error));
        const spreadsheet::SheetData& sheet = book.sheets.at(0);
        QCOMPARE(sheet.rows.size(), exported.size() + 1);
        for (int r = 0; r < exported.size(); ++r)
            QCOMPARE(sheet.cell(r + 1, 1), QVariant(rowTexts(exported.at(r)).at(1)));
    }

    void displayOrderOfAView()
    {
        QStandardItemModel model(2, 3);
        model.setHorizontalHeaderLabels(
            {QStringLiteral("名称"), QStringLiteral("数量"), QStringLiteral("单价")});
        for (int r = 0; r < 2; ++r) {
            model.setItem(r, 0, new QStandardItem(QStringLiteral("项目%1").arg(r)));
            model.setItem(r, 1, new QStandardItem(QString::number(r + 1)));
        }
        QTableView view;
        view.setModel(&model);
        view.horizontalHeader()->moveSection(2, 0); // 单价 shown first
        const ListExportResult result = WriteListViewToExcel(ItemViewExportSource(&view), m_options);
        spreadsheet::WorkbookData book;
        QString error;
        QVERIFY(spreadsheet::readWorkbook(result.path, &book, &error));
        const spreadsheet::SheetData& sheet = book.sheets.at(0);
        QCOMPARE(sheet.cell(0, 0), QVariant(QStringLiteral("单价")));
        QCOMPARE(sheet.cell(0, 1), QVariant(QStringLiteral("名称")));
        QVERIFY(sheet.cell(1, 0).isNull()); // a cell the model does not have is empty
        QCOMPARE(sheet.cell(2, 1), QVariant(QStringLiteral("项目1")));
        QCOMPARE(sheet.cell(2, 2), QVariant(2.0));
    }

    void csvFallback()
    {
        // A file where the workbook's folder should be: the workbook cannot be written.
        QFile blocker(QDir(AppDir).filePath(QStringLiteral("Tmp")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto list = makeList(6, true);
        const ListExportResult result = WriteListViewToExcel(ItemViewExportSource(list.get()), m_options);
        QCOMPARE(result.mode, ListExportResult::Mode::Csv);
        QCOMPARE(result.path, QDir(AppDir).filePath(QStringLiteral("导出数据.csv")));
        QCOMPARE(result.rowsWritten, 6);
        QFile raw(result.path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));                      // no byte-order mark
        QVERIFY(bytes.contains(QByteArray("\xB5\xA5\xBE\xDD\xBA\xC5"))); // 单据号 in the Chinese code page
        const QString text = readLegacyFile(result.path);
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 8); // header, six rows, and nothing after the last CR LF
        QCOMPARE(lines.at(0),
                 QStringLiteral("\"[ID]\",\"单据号\",\"房间地址\",\"金额\",\"联系电话\",\"备注\","));
        QCOMPARE(lines.at(1), QStringLiteral("\"1\",\"00001\",\"一号楼101室\",\"100.00\",\"138 0013 1000\","
                                             "\"说\"\"明\"\",第0行  续\","));
        QCOMPARE(lines.at(4), QStringLiteral("\"4\",\"00004\",\"一号楼104室\",\"\",\"138 0013 1003\",\"\","));
        QCOMPARE(lines.at(7), QString());
        QCOMPARE(m_progress.steps, 6); // the workbook failed before its first row
        QCOMPARE(m_progress.maximum, 6);
        // The failed workbook is in the error log with its reason.
        const QString log = testsupport::TodaysErrorLog();
        QVERIFY2(log.contains(QStringLiteral("]\t错误代码：90002\t错误信息：")), qPrintable(log));
        QVERIFY(log.endsWith(QStringLiteral("\r\n")));

        // Ticked rows only, into the next free name.
        list->topLevelItem(2)->setCheckState(0, Qt::Checked);
        list->topLevelItem(5)->setCheckState(0, Qt::Checked);
        const ListExportResult ticked = WriteListViewToExcel(ItemViewExportSource(list.get()), m_options);
        QCOMPARE(ticked.path, QDir(AppDir).filePath(QStringLiteral("导出数据1.csv")));
        const QStringList tickedLines = readLegacyFile(ticked.path).split(QStringLiteral("\r\n"));
        QCOMPARE(tickedLines.size(), 4);
        QVERIFY(tickedLines.at(1).startsWith(QStringLiteral("\"3\",")));
        QVERIFY(tickedLines.at(2).startsWith(QStringLiteral("\"6\",")));
    }

    void cellsKeptAsTyped_data()
    {
        QTest::addColumn<bool>("workbookWritable");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("field"); // as the fallback file holds it
        QTest::newRow("a name typed as a formula, in the fallback")
            << false << QStringLiteral("=HYPERLINK(\"http://x\",\"点击\")")
            << QStringLiteral("\"'=HYPERLINK(\"\"http://x\"\",\"\"点击\"\")\"");
        QTest::newRow("a cell longer than a workbook holds")
            << true << QString(40000, QLatin1Char('x'))
            << QStringLiteral("\"%1\"").arg(QString(40000, QLatin1Char('x')));
    }

    // A cell goes out as the list shows it: never run as a formula, never
    // cut; a cell no workbook cell holds sends the list to the fallback
    // file, and the operator is told why.
    void cellsKeptAsTyped()
    {
        QFETCH(bool, workbookWritable);
        QFETCH(QString, cell);
        QFETCH(QString, field);
        if (!workbookWritable) {
            QFile blocker(QDir(AppDir).filePath(QStringLiteral("Tmp")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        auto list = makeList(3);
        list->topLevelItem(1)->setText(2, cell);
        const ListExportResult result = WriteListViewToExcel(ItemViewExportSource(list.get()), m_options);
        QCOMPARE(result.mode, ListExportResult::Mode::Csv);
        if (workbookWritable)
            QVERIFY2(result.error.contains(QStringLiteral("第3行")), qPrintable(result.error));
        const QStringList lines = readLegacyFile(result.path).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 5);
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("\"2\",\"00002\",") + field + u','),
                 qPrintable(lines.at(2).left(200)));

        // The command tells the operator where the list went, and why.
        if (workbookWritable) {
            testsupport::MessageRecorder messages;
            testsupport::SaveFileRecorder saveAs;
            const QString path = QDir(AppDir).filePath(QStringLiteral("长内容.xlsx"));
            saveAs.answerNext(path);
            qputenv("LISHU_NO_DESKTOP_OPEN", "1");
            setExportProgress(&m_progress);
            ExportListViewToExcel(list.get());
            setExportProgress(nullptr);
            qunsetenv("LISHU_NO_DESKTOP_OPEN");
            QVERIFY(!QFileInfo::exists(path));
            QCOMPARE(messages.count(), 1);
            QVERIFY2(messages.lastText().contains(QStringLiteral("32767")) &&
                         messages.lastText().contains(QStringLiteral("长内容.csv")),
                     qPrintable(messages.lastText()));
        }
    }

    void neitherFileCanBeWritten()
    {
        AppDir = QStringLiteral("/proc/lishu-no-such-folder");
        auto list = makeList(3);
        const ListExportResult result = WriteListViewToExcel(ItemViewExportSource(list.get()), m_options);
        QCOMPARE(result.mode, ListExportResult::Mode::Failed);
        QVERIFY2(result.error.contains(QStringLiteral("导出数据.csv")), qPrintable(result.error));

        // The command, told to save there, shows the reason instead.
        testsupport::MessageRecorder messages;
        testsupport::SaveFileRecorder saveAs;
        saveAs.answerNext(QDir(AppDir).filePath(QStringLiteral("导出数据.xlsx")));
        setExportProgress(&m_progress);
        ExportListViewToExcel(list.get());
        setExportProgress(nullptr);
        QCOMPARE(saveAs.count(), 1);
        QCOMPARE(messages.count(), 1);
        QVERIFY(messages.lastText().contains(QStringLiteral("导出数据.csv")));
    }

    void replacesAnExistingWorkbook_data()
    {
        QTest::addColumn<bool>("fails"); // no file can be opened while the workbook is written
        QTest::newRow("written") << false;
        QTest::newRow("write fails") << true;
    }

    // The operator chose to replace a workbook: the new one takes its name
    // only once it is complete, so a write that fails on the way leaves the
    // old file as it was, and no half-written file stays beside it.
    void replacesAnExistingWorkbook()
    {
        QFETCH(bool, fails);
        const QString path = QDir(AppDir).filePath(QStringLiteral("房间导出.xlsx"));
        const QByteArray old("the workbook exported last week");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        m_options.path = path;
        auto list = makeList(3);
        ListExportResult result;
        {
            std::optional<NoMoreFiles> limit;
            if (fails)
                limit.emplace();
            result = WriteListViewToExcel(ItemViewExportSource(list.get()), m_options);
        }
        QStringList left = QDir(AppDir).entryList({QStringLiteral("*.xlsx")}, QDir::Files | QDir::Hidden);
        if (!fails) {
            QCOMPARE(result.mode, ListExportResult::Mode::Workbook);
            QCOMPARE(result.path, path);
            spreadsheet::WorkbookData book;
            QString error;
            QVERIFY2(spreadsheet::readWorkbook(path, &book, &error), qPrintable(error));
            QCOMPARE(book.sheets.at(0).cell(3, 1), QVariant(QStringLiteral("00003")));
        } else {
            QCOMPARE(result.mode, ListExportResult::Mode::Failed);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), old);
        }
        QCOMPARE(left, QStringList{QStringLiteral("房间导出.xlsx")});
    }

    void temporaryDiskFull_data()
    {
        QTest::addColumn<bool>("oldFile"); // a workbook of last week is at the chosen path
        QTest::newRow("new file") << false;
        QTest::newRow("replacing a workbook") << true;
    }

    // The library builds the workbook's parts in temporary files and does
    // not check those writes: with the temporary disk full it closed a
    // workbook whose sheet was cut short and called it written. The export
    // now finds the workbook incomplete: the chosen path keeps what it had,
    // no half-written file stays, the list goes into the comma-separated
    // file beside it and the operator is told why.
    void temporaryDiskFull()
    {
        QFETCH(bool, oldFile);
        const QString path = QDir(AppDir).filePath(QStringLiteral("房间导出.xlsx"));
        const QByteArray old("the workbook exported last week");
        if (oldFile) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        // A sheet of these rows is far larger in the temporary file than the
        // limit; the compressed workbook and the comma-separated file are not.
        const int rows = 3000;
        auto list = makeList(rows);
        testsupport::MessageRecorder messages;
        testsupport::SaveFileRecorder saveAs;
        saveAs.answerNext(path);
        qputenv("LISHU_NO_DESKTOP_OPEN", "1");
        setExportProgress(&m_progress);
        {
            testsupport::FileSizeLimit full(512 * 1024);
            ExportListViewToExcel(list.get(), QStringLiteral("房间导出"));
        }
        setExportProgress(nullptr);
        qunsetenv("LISHU_NO_DESKTOP_OPEN");

        QFile file(path);
        if (oldFile) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), old);
        } else {
            QVERIFY2(!file.exists(), "a workbook was left at the chosen path");
        }
        const QStringList workbooks =
            QDir(AppDir).entryList({QStringLiteral("*.xlsx")}, QDir::Files | QDir::Hidden);
        QCOMPARE(workbooks, oldFile ? QStringList{QStringLiteral("房间导出.xlsx")} : QStringList());
        const QString csv = QDir(AppDir).filePath(QStringLiteral("房间导出.csv"));
        QCOMPARE(readLegacyFile(csv).split(QStringLiteral("\r\n")).size(), rows + 2);
        QCOMPARE(messages.texts(),
                 QStringList{
                     QStringLiteral("无法写入工作簿“%1”：工作簿没有完整写入，临时文件夹所在的磁盘可能已满。"
                                    "\r\n列表已另存为“%2”。")
                         .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(csv))});
        const QString log = testsupport::TodaysErrorLog();
        QVERIFY2(log.contains(QStringLiteral("]\t错误代码：90002\t错误信息：无法写入工作簿")),
                 qPrintable(log));
    }

    void exportedFileIsOpenedOrTold_data()
    {
        QTest::addColumn<bool>("program"); // the desktop has a program for the file
        QTest::newRow("a program opens it") << true;
        QTest::newRow("no program: where the file is") << false;
    }

    // The exported file goes to the desktop's program; without one the
    // operator is told where it is.
    void exportedFileIsOpenedOrTold()
    {
        QFETCH(bool, program);
        qunsetenv("LISHU_NO_DESKTOP_OPEN");
        testsupport::MessageRecorder messages;
        QList<QUrl> handed;
        const widgets::DesktopOpener desktop = widgets::SetDesktopOpener([&](const QUrl& url) {
            handed << url;
            return program;
        });
        auto list = makeList(3);
        m_options.openFile = true;
        // As the program hands it in at start-up.
        const ExportFileOpener before =
            setExportFileOpener([](const QString& path) { widgets::OpenWithDesktop(path); });
        const ListExportResult result = WriteListViewToExcel(ItemViewExportSource(list.get()), m_options);
        setExportFileOpener(before);
        widgets::SetDesktopOpener(desktop);
        QCOMPARE(result.mode, ListExportResult::Mode::Workbook);
        QCOMPARE(handed, QList<QUrl>{QUrl::fromLocalFile(result.path)});
        QCOMPARE(messages.texts(),
                 program ? QStringList() : QStringList{widgets::CannotOpenFileText(result.path)});
    }

    void realSheetLimit() { QCOMPARE(ListExportOptions().rowsPerSheet, 1048576); }

private:
    std::unique_ptr<testsupport::TempAppDir> m_appDir;
    ProgressRecorder m_progress;
    ListExportOptions m_options;
};

QTEST_MAIN(TestExportList)
#include "tst_export_list.moc"
