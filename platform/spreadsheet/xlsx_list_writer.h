#pragma once
// Writes a list (column captions and rows of cell texts) into an .xlsx
// workbook, the way a spreadsheet program shows a pasted list: one sheet
// per group of rows, named 数据表1, 数据表2, ...; a centred grey header row;
// a grid around every written cell; text columns formatted as text so that
// 00012 keeps its zeros; numbers in the other columns as numbers.
// Rows are written in order and leave memory as they are written, so a
// list of any length costs the same memory.

#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

namespace spreadsheet {

struct ListColumn
{
    QString caption;
    int widthPixels = 64; // the list's column width; 0 for a hidden column
    bool text = false;    // format the whole column as text
};

class XlsxListWriter
{
public:
    // The row limit of a sheet in the current workbook format, header row included.
    static constexpr int kMaxRowsPerSheet = 1048576;

    XlsxListWriter(const QString& path, const QVector<ListColumn>& columns);
    ~XlsxListWriter();
    XlsxListWriter(const XlsxListWriter&) = delete;
    XlsxListWriter& operator=(const XlsxListWriter&) = delete;

    // Starts the next sheet "数据表<n>": column widths and formats, and the
    // header row made of `header` (one text per column).
    bool beginSheet(const QStringList& header);
    // One data row below the last one of the current sheet; a missing cell
    // is empty. False, saying which row, for a cell longer than a workbook
    // cell holds (32767 characters): the workbook never holds a cut text.
    bool writeRow(const QStringList& cells);
    // Writes the file. False with errorText() when it cannot be written; a
    // file already at the path then stays as it was.
    bool close();

    QString errorText() const { return m_error; }
    int sheetCount() const { return m_sheets; }

    // The column width in the workbook's character units for a list column
    // this many pixels wide: pixels / 10 + 4.
    static int columnWidth(int pixels);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    QString m_path;
    QString m_workPath; // where the workbook is written until it is complete
    QVector<ListColumn> m_columns;
    int m_sheets = 0;
    int m_row = 0;
    bool m_closed = false;
    QString m_error;
};

// A cell text that the workbook keeps as a number: an optional minus sign,
// digits without a leading zero (or a single 0), an optional fraction, at
// most 15 significant digits. Sets the number of decimals it shows.
bool plainNumber(const QString& text, double* value, int* decimals);

} // namespace spreadsheet
