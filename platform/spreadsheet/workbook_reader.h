#pragma once
// Reads the cells of a workbook back: .xlsx (the zip of XML parts) and the
// older .xls. Values come as they are stored: texts as QString, numbers as
// double, truth values as bool, empty cells as null; a number shown as a date
// or time comes as its text: "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss" or
// "hh:mm:ss". Other styles are not read, except the column widths of an .xlsx.

#include <QHash>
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
// form (up to 15 significant digits, no trailing zeros: 12.5, 100, 0) and
// always in plain digits, never with an exponent, a truth value as "TRUE" or
// "FALSE", an empty cell as the empty text.
QString cellText(const QVariant& value);

// Whether a cell is a number with more than 15 digits before its point: a
// spreadsheet keeps 15 significant digits of a number and makes the rest
// zeros, so an 18-digit identity card typed into a number cell is no longer
// there to be read. Its text (cellText) is the number as the cell holds it.
bool numberBeyondPrecision(const QVariant& value);

// A sheet read as a table: the first row names the columns (an empty
// heading is named "F" and the column's number, from 1, as spreadsheet
// drivers do), every later row is one record of cell texts, as wide as the
// columns. Rows after the last one holding any cell are left out; empty
// rows between records stay.
struct SheetTable
{
    QStringList columns;
    QVector<QStringList> rows;
    // By record: the columns whose cells are numbers beyond the precision
    // of a number cell (numberBeyondPrecision); records without any are not listed.
    QHash<int, QVector<int>> beyondPrecision;

    // The first column of that name; -1 when the sheet has none.
    int columnIndex(const QString& name) const { return columns.indexOf(name); }
    // Whether the cell of this record and column lost digits to its number format.
    bool cellBeyondPrecision(int row, int column) const
    {
        const auto it = beyondPrecision.constFind(row);
        return it != beyondPrecision.constEnd() && it->contains(column);
    }
};
SheetTable readSheetTable(const SheetData& sheet);

} // namespace spreadsheet
