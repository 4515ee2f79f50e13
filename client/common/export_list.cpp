/*
 * Exports the rows of a list view to a workbook, or to a comma-separated file when the workbook
 * fails. ExportListViewToExcel wraps the view in an ItemViewExportSource, gets a path from
 * AskExportPath and passes both to WriteListViewToExcel, which reads the list only through
 * ListExportSource and returns a ListExportResult for its caller to report. The default progress
 * window and the file opener are shared by the whole process and have no lock, so they are set
 * before an export runs.
 */
#include "client/common/export_list.h"

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "platform/spreadsheet/text_file.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/messages.h"

#include <QAbstractItemView>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTableView>
#include <QTreeView>
#include <optional>
#include <utility>

namespace common {

namespace {

// Not owned: the object must outlive its registration, or be replaced by null before it goes.
ExportProgress* g_progress = nullptr;
// A local static is built on first use, so an opener can be set at any point of start-up. The
// reference lets setExportFileOpener swap it in place.
ExportFileOpener& fileOpener()
{
    static ExportFileOpener opener;
    return opener;
}

// Lets WriteListViewToExcel drive the progress without a null test at each step.
class NoProgress : public ExportProgress
{
public:
    void showProgress() override {}
    void setProgressRange(int, int) override {}
    void stepProgress(int) override {}
    void setProgressPosition(int) override {}
    void setProgressLabel(const QString&) override {}
    void hideProgress() override {}
};

// Leaves the progress window as the export found it on every way out:
// standard label, hidden, bar at 0.
class ProgressShown
{
public:
    ProgressShown(ExportProgress& progress, int maximum) : m_progress(progress)
    {
        m_progress.showProgress();
        m_progress.setProgressRange(0, maximum);
    }
    ~ProgressShown()
    {
        // The last sheet switches the label to kProgressLabelExcel and no export sets the standard
        // one at its start, so without this line the next export would begin with the wrong text.
        m_progress.setProgressLabel(kProgressLabelData);
        m_progress.hideProgress();
        m_progress.setProgressPosition(0);
    }

private:
    ExportProgress& m_progress;
};

// Null for any other kind of view, and for a null one; the callers then take display order as
// model order.
const QHeaderView* headerOf(const QAbstractItemView* view)
{
    if (const auto* tree = qobject_cast<const QTreeView*>(view))
        return tree->header();
    if (const auto* table = qobject_cast<const QTableView*>(view))
        return table->horizontalHeader();
    return nullptr;
}

// A cell or line of the export: line breaks would end the row early.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// A desktop without a program for the file opens nothing: the operator is
// told where the file is.
void openWithDesktop(const QString& path, const ListExportOptions& options)
{
    // Calling an empty std::function throws, hence the last test.
    if (!options.openFile || qEnvironmentVariableIsSet("LISHU_NO_DESKTOP_OPEN") || !fileOpener())
        return;
    fileOpener()(path);
}

} // namespace

ItemViewExportSource::ItemViewExportSource(const QAbstractItemView* view) : m_view(view) {}

// Turns a display position into a model column: when model column 2 has been dragged to the front,
// position 0 gives 2.
int ItemViewExportSource::logicalColumn(int column) const
{
    const QHeaderView* header = headerOf(m_view);
    return header ? header->logicalIndex(column) : column;
}

// A null view or one without a model counts as 0 here and in rowCount. The caption and cell
// methods dereference both unchecked, so they may be called only after a count above 0.
int ItemViewExportSource::columnCount() const
{
    return m_view && m_view->model() ? m_view->model()->columnCount(m_view->rootIndex()) : 0;
}

QString ItemViewExportSource::columnCaption(int column) const
{
    return m_view->model()->headerData(logicalColumn(column), Qt::Horizontal, Qt::DisplayRole).toString();
}

// A hidden column is still exported with its caption and texts; only its width is reported as 0.
int ItemViewExportSource::columnWidth(int column) const
{
    const QHeaderView* header = headerOf(m_view);
    if (!header)
        return 64;
    const int logical = logicalColumn(column);
    return header->isSectionHidden(logical) ? 0 : header->sectionSize(logical);
}

int ItemViewExportSource::rowCount() const
{
    return m_view && m_view->model() ? m_view->model()->rowCount(m_view->rootIndex()) : 0;
}

QString ItemViewExportSource::cellText(int row, int column) const
{
    const QAbstractItemModel* model = m_view->model();
    return model->index(row, logicalColumn(column), m_view->rootIndex()).data(Qt::DisplayRole).toString();
}

// The first row answers for the whole list. Column 0 is the model's here and in isChecked, so
// dragging the columns does not lose the ticks.
bool ItemViewExportSource::hasCheckBoxes() const
{
    if (rowCount() == 0)
        return false;
    const QModelIndex first = m_view->model()->index(0, 0, m_view->rootIndex());
    return m_view->model()->flags(first).testFlag(Qt::ItemIsUserCheckable);
}

bool ItemViewExportSource::isChecked(int row) const
{
    const QModelIndex index = m_view->model()->index(row, 0, m_view->rootIndex());
    return index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

void setExportProgress(ExportProgress* progress)
{
    g_progress = progress;
}

ExportProgress* exportProgress()
{
    return g_progress;
}

ExportFileOpener setExportFileOpener(ExportFileOpener opener)
{
    return std::exchange(fileOpener(), std::move(opener));
}

bool isTextColumnCaption(const QString& caption)
{
    static const QStringList keywords = {
        QStringLiteral("号"),   QStringLiteral("名称"), QStringLiteral("条码"), QStringLiteral("规格"),
        QStringLiteral("备注"), QStringLiteral("说明"), QStringLiteral("摘要"), QStringLiteral("时间"),
        QStringLiteral("日期"), QStringLiteral("描述"), QStringLiteral("属性"), QStringLiteral("电话")};
    for (const QString& keyword : keywords) {
        if (caption.contains(keyword))
            return true;
    }
    return false;
}

// The column is a display position, so an "ID" column dragged away from the front keeps its plain
// caption.
QString exportHeaderText(int column, const QString& caption)
{
    return column == 0 && caption == QLatin1String("ID") ? QStringLiteral("[ID]") : caption;
}

ListExportResult WriteListViewToExcel(const ListExportSource& list, const ListExportOptions& options)
{
    ListExportResult result;
    const int n = list.rowCount();
    const int m = list.columnCount();
    if (n == 0)
        return result;

    NoProgress silent;
    // The caller's window wins over the program's. The silent one is declared before the guard
    // below, which keeps a reference to it until the end.
    ExportProgress& progress = options.progress ? *options.progress : g_progress ? *g_progress : silent;
    const QString folder = options.folder.isEmpty() ? AppDir : options.folder;

    QStringList header;
    QVector<spreadsheet::ListColumn> columns;
    for (int c = 0; c < m; ++c) {
        const QString caption = list.columnCaption(c);
        header.append(exportHeaderText(c, caption));
        columns.append({caption, list.columnWidth(c), isTextColumnCaption(caption)});
    }
    // Only the ticked rows when the list has check boxes and any is ticked.
    bool tickedOnly = false;
    // Stops at the first tick. When no row is ticked the flag stays false and every row is
    // exported.
    if (list.hasCheckBoxes()) {
        for (int i = 0; i < n && !tickedOnly; ++i)
            tickedOnly = list.isChecked(i);
    }
    const auto rowCells = [&](int row) {
        QStringList cells;
        cells.reserve(m);
        for (int c = 0; c < m; ++c)
            cells.append(oneLine(list.cellText(row, c)));
        return cells;
    };

    // Optional, so that the window can be closed before the file is opened; on the failure return
    // the destructor closes it.
    std::optional<ProgressShown> shown(std::in_place, progress, n);

    // The workbook: each sheet takes the next rowsPerSheet - 1 rows of the
    // list, and unticked rows use up their places as well.
    const int perSheet =
        qMax(1, qMin(options.rowsPerSheet, spreadsheet::XlsxListWriter::kMaxRowsPerSheet) - 1);
    // Division rounded up: 250 rows at 100 per sheet give (250 + 99) / 100 = 3 sheets.
    const int sheets = (n + perSheet - 1) / perSheet;
    const QString workbookPath =
        options.path.isEmpty()
            ? spreadsheet::firstFreePath(QDir(folder).filePath(QStringLiteral("Tmp")),
                                         QStringLiteral("导出数据"), QStringLiteral(".xlsx"))
            : options.path;
    QString workbookError;
    {
        // The block ends the writer's life before the file is opened or the fallback begins.
        spreadsheet::XlsxListWriter writer(workbookPath, columns);
        bool ok = true;
        int written = 0;
        for (int sheet = 1; sheet <= sheets && ok; ++sheet) {
            if (sheet == sheets)
                progress.setProgressLabel(kProgressLabelExcel);
            ok = writer.beginSheet(header);
            // With 150 rows at 100 per sheet, sheet 2 takes rows 100 to 149. If all of these are
            // unticked, the sheet has its header alone and still counts.
            const int end = qMin(n, sheet * perSheet);
            for (int i = (sheet - 1) * perSheet; i < end && ok; ++i) {
                progress.stepProgress(1);
                if (tickedOnly && !list.isChecked(i))
                    continue;
                ok = writer.writeRow(rowCells(i));
                ++written;
            }
        }
        // A workbook counts as written only once close succeeds; after an earlier failure close is
        // not called. The error text is taken while the writer still exists.
        if (ok && writer.close()) {
            result.mode = ListExportResult::Mode::Workbook;
            result.path = workbookPath;
            result.sheetCount = sheets;
            result.rowsWritten = written;
        } else {
            workbookError = writer.errorText();
        }
    }
    if (result.mode == ListExportResult::Mode::Workbook) {
        shown.reset();
        openWithDesktop(result.path, options);
        return result;
    }

    // The fallback file. The failed workbook is logged: the operator gets a
    // different file than usual and the log says why.
    WriteErrorLog(errorLogEntry(QStringLiteral("90002"), workbookError));
    // The fallback goes through all rows again, so the bar starts over.
    progress.setProgressPosition(0);
    QStringList lines;
    lines.reserve(n + 1);
    // Row cells have already lost their line breaks in rowCells; header captions lose theirs here.
    const auto csvLine = [](const QStringList& fields) {
        QString line;
        for (const QString& field : fields)
            line += spreadsheet::csvTextField(field) + QLatin1Char(',');
        return oneLine(line);
    };
    lines.append(csvLine(header));
    int written = 0;
    for (int i = 0; i < n; ++i) {
        progress.stepProgress(1);
        if (tickedOnly && !list.isChecked(i))
            continue;
        lines.append(csvLine(rowCells(i)));
        ++written;
    }
    QString path, error;
    const QFileInfo chosen(options.path);
    // completeBaseName drops only the last suffix, so "stock.2.xlsx" gives the name "stock.2".
    if (!spreadsheet::writeNewNumberedFile(
            options.path.isEmpty() ? folder : chosen.absolutePath(),
            options.path.isEmpty() ? QStringLiteral("导出数据") : chosen.completeBaseName(),
            QStringLiteral(".csv"), lines, spreadsheet::kLegacyChineseCharset, &path, &error)) {
        result.mode = ListExportResult::Mode::Failed;
        result.error = error;
        return result;
    }
    result.mode = ListExportResult::Mode::Csv;
    // Filled although a file was written: ExportListViewToExcel shows it as the reason for the
    // different format.
    result.error = workbookError;
    result.path = path;
    result.rowsWritten = written;
    shown.reset();
    openWithDesktop(path, options);
    return result;
}

namespace {

// The caption of the window a list is in: the tab window's own, not the
// main window's.
QString windowCaptionOf(const QWidget* widget)
{
    // Climbs from the list to the first real window or the widget directly inside an MDI
    // subwindow, and takes that title even when it is empty.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        if (w->isWindow() || (parent && parent->inherits("QMdiSubWindow")))
            return w->windowTitle().trimmed();
    }
    return QString();
}

} // namespace

QString AskExportPath(QWidget* parent, const QString& listName)
{
    QString name = listName.trimmed();
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        name.remove(c);
    if (name.isEmpty())
        name = QStringLiteral("导出数据");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ui::SaveFileRequest request;
    request.caption = QStringLiteral("导出Excel");
    request.offeredPath = QDir(folder).filePath(
        name + u'_' + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".xlsx"));
    request.filter = QStringLiteral("Excel 工作簿 (*.xlsx)");
    request.suffix = QStringLiteral("xlsx");
    request.objectName = QStringLiteral("ExportSaveDialog");
    request.parent = parent;
    return ui::AskSaveFileName(request);
}

void ExportListViewToExcel(QAbstractItemView* listView, const QString& listName)
{
    if (!listView)
        return;
    ItemViewExportSource source(listView);
    if (source.rowCount() == 0)
        return;
    ListExportOptions options;
    options.path = AskExportPath(listView, listName.isEmpty() ? windowCaptionOf(listView) : listName);
    // A cancelled dialog must end here: WriteListViewToExcel takes an empty path as a request for
    // its own default place and would write a file anyway.
    if (options.path.isEmpty())
        return;
    const ListExportResult result = WriteListViewToExcel(source, options);
    // The progress window is already hidden here, since its guard ended inside
    // WriteListViewToExcel. A written workbook brings no message.
    if (result.mode == ListExportResult::Mode::Failed) {
        ui::ShowError(result.error, ui::kCaptionHint, listView);
    } else if (result.mode == ListExportResult::Mode::Csv) {
        // The operator chose a workbook and finds another file open: say why.
        ui::ShowInfo(result.error +
                         QStringLiteral("\r\n列表已另存为“%1”。").arg(QDir::toNativeSeparators(result.path)),
                     ui::kCaptionHint, listView);
    }
}

} // namespace common
