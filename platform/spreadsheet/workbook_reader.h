#pragma once
// Reads the cells of a workbook back: .xlsx (the zip of XML parts) and the
// older .xls. Values come as they are stored: texts as QString, numbers as
// double, truth values as bool, empty cells as null; dates of an .xls as
// their "yyyy-mm-dd" text. Styles are not read, except the column widths
// of an .xlsx.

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

} // namespace spreadsheet
