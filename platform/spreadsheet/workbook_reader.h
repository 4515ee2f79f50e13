#pragma once
// Reads the cells of a workbook back: .xlsx (the zip of XML parts) and the
// older .xls. Values come as they are stored: texts as QString, numbers as
// double, truth values as bool, empty cells as null; a number shown as a date
// or time comes as its text: "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss" or
// "hh:mm:ss". Other styles are not read, except the column widths of an .xlsx.

#include <QString>
#include <QVariant>
#include <QVector>

namespace spreadsheet {

struct SheetData
{
    QString name;
    QVector<QVector<QVariant>> rows; // rows[r][c], from A1; short rows stop at their last cell
    QVector<double> columnWidths;    // by column from A, 0 where not set (.xlsx only)

    QVariant cell(int row, int column) const
    {
        return row < rows.size() ? rows.at(row).value(column) : QVariant();
    }
};

struct WorkbookData
{
    QVector<SheetData> sheets;
};

// By the file's suffix. False with a message for a file that cannot be read.
bool readWorkbook(const QString& path, WorkbookData* out, QString* error);
bool readXlsx(const QString& path, WorkbookData* out, QString* error);
bool readXls(const QString& path, WorkbookData* out, QString* error);

// The text of a date serial number (days since 1899-12-30, the fraction the
// time of day): "hh:mm:ss" below 1, "yyyy-mm-dd" for a whole day, else
// "yyyy-mm-dd hh:mm:ss". Seconds are rounded.
QString serialDateText(double serial);

// A cell as an import reads it: a text as it stands, a number in general
// form (up to 15 significant digits, no trailing zeros: 12.5, 100, 0), a
// truth value as "TRUE" or "FALSE", an empty cell as the empty text.
QString cellText(const QVariant& value);

// A sheet read as a table: the first row names the columns (an empty
// heading is named "F" and the column's number, from 1, as spreadsheet
// drivers do), every later row is one record of cell texts, as wide as the
// columns. Rows after the last one holding any cell are left out; empty
// rows between records stay.
struct SheetTable
{
    QStringList columns;
    QVector<QStringList> rows;

    // The first column of that name; -1 when the sheet has none.
    int columnIndex(const QString& name) const { return columns.indexOf(name); }
};
SheetTable readSheetTable(const SheetData& sheet);

} // namespace spreadsheet
