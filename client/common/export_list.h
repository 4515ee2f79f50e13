#pragma once
// The export command of every list window: what the list shows (its column
// captions and the texts of its rows, only the ticked rows when some are
// ticked) goes into a workbook where the operator chooses (a save dialog
// offering the list's name and the date in the documents folder), with
// the progress window while it is written; the desktop's default program
// then opens it, and it stays there. When the workbook cannot be written,
// the list goes into a comma-separated file beside it instead.
//
// Without a chosen path (the routine alone):
// the workbook: AppDir/Tmp/导出数据.xlsx (or 导出数据1.xlsx, ... when taken),
// sheets 数据表1, 数据表2, ... of at most rowsPerSheet rows with the header
// row on each, text columns (captions with 号, 名称, 条码, 规格, 备注, 说明,
// 摘要, 时间, 日期, 描述, 属性 or 电话) formatted as text, widths after the list.
// The fallback: AppDir/导出数据.csv (or 导出数据1.csv, ...), every field
// quoted (a text that would start a formula behind an apostrophe), every
// line ending with a comma and CR LF, in the Chinese code page. A cell too
// long for a workbook sends the list there too, and the operator is told.

#include "platform/spreadsheet/xlsx_list_writer.h"

#include <QString>
#include <functional>

class QAbstractItemView;
class QWidget;

namespace common {

// What the export reads of a list: its columns in display order and its rows.
class ListExportSource
{
public:
    virtual ~ListExportSource() = default;
    virtual int columnCount() const = 0;
    virtual QString columnCaption(int column) const = 0;
    virtual int columnWidth(int column) const = 0; // pixels; 0 for a hidden column
    virtual int rowCount() const = 0;
    virtual QString cellText(int row, int column) const = 0; // empty for a missing cell
    virtual bool hasCheckBoxes() const = 0;
    virtual bool isChecked(int row) const = 0;
};

// A list widget or view (QTreeWidget, QTreeView, QTableView) as the export
// reads it: the top-level rows of its model, the columns in the order the
// header shows them, the check boxes of the first column.
class ItemViewExportSource : public ListExportSource
{
public:
    explicit ItemViewExportSource(const QAbstractItemView* view);

    int columnCount() const override;
    QString columnCaption(int column) const override;
    int columnWidth(int column) const override;
    int rowCount() const override;
    QString cellText(int row, int column) const override;
    bool hasCheckBoxes() const override;
    bool isChecked(int row) const override;

private:
    int logicalColumn(int column) const;
    const QAbstractItemView* m_view;
};

// The shared progress window, as the export drives it.
class ExportProgress
{
public:
    virtual ~ExportProgress() = default;
    virtual void showProgress() = 0; // shows the window and repaints it at once
    virtual void setProgressRange(int minimum, int maximum) = 0;
    virtual void stepProgress(int count) = 0;
    virtual void setProgressPosition(int position) = 0;
    virtual void setProgressLabel(const QString& text) = 0; // repaints at once
    virtual void hideProgress() = 0;
};

// The program's progress window, set once at start-up; null for none.
void setExportProgress(ExportProgress* progress);
ExportProgress* exportProgress();

// How an exported file goes to the desktop's program (and the operator is
// told where it is when none opens it). The program hands in the desktop's
// opener at start-up; without one an export opens nothing. Answers the
// opener it replaced.
using ExportFileOpener = std::function<void(const QString& path)>;
ExportFileOpener setExportFileOpener(ExportFileOpener opener);

inline const QString kProgressLabelData = QStringLiteral("正在处理数据，请稍候......");
inline const QString kProgressLabelExcel = QStringLiteral("正在处理Excel，请稍候......");

struct ListExportOptions
{
    int rowsPerSheet = spreadsheet::XlsxListWriter::kMaxRowsPerSheet; // header row included
    // Hand the file to the desktop's default program. The environment
    // variable LISHU_NO_DESKTOP_OPEN (any value) turns this off too, for
    // tests and unattended runs.
    bool openFile = true;
    ExportProgress* progress = nullptr; // null: the program's progress window
    QString folder;                     // empty: AppDir
    // The workbook's path as the operator chose it (replaced when it
    // exists); the fallback file then goes beside it under the same name.
    QString path;
};

struct ListExportResult
{
    enum class Mode
    {
        Nothing,  // an empty list: nothing written, nothing shown
        Workbook, // the workbook was written
        Csv,      // the comma-separated file was written instead
        Failed,   // neither could be written; error says why
    };
    Mode mode = Mode::Nothing;
    QString path;
    int sheetCount = 0;
    int rowsWritten = 0;
    // Failed: why neither file could be written; Csv: why the workbook was not.
    QString error;
};

ListExportResult WriteListViewToExcel(const ListExportSource& list, const ListExportOptions& options = {});

// The command of the list windows: asks where to save, exports the list
// there and shows the error when neither file can be written; when only the
// comma-separated file could, tells why the workbook was not written and
// where the list went instead. The list's name is the caption of the window
// it is in unless given.
void ExportListViewToExcel(QAbstractItemView* listView, const QString& listName = QString());

// The save dialog of an export: "<list name>_<yyyymmdd>.xlsx" in the
// operator's documents folder offered; the chosen path, or empty when the
// operator cancelled. Asked through ui::AskSaveFileName (object name
// "ExportSaveDialog").
QString AskExportPath(QWidget* parent, const QString& listName);

// Whether a column with this caption is kept as text.
bool isTextColumnCaption(const QString& caption);

// The header text of a column: "[ID]" for a first column captioned exactly
// "ID", else the caption.
QString exportHeaderText(int column, const QString& caption);

} // namespace common
