#include "platform/spreadsheet/xlsx_list_writer.h"

#include "platform/spreadsheet/text_file.h"
#include "platform/spreadsheet/workbook_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <filesystem>
#include <system_error>
#include <xlsxwriter.h>

namespace spreadsheet {

namespace {

// The longest text a cell holds. A longer one is refused, never cut: the
// operator would take the workbook for the whole list.
constexpr int kMaxCellText = 32767;

QString tooLongText(int sheet, int row)
{
    return QStringLiteral("工作表“数据表%1”第%2行有超过%3个字符的内容，工作簿的单元格容纳不下。")
        .arg(sheet)
        .arg(row)
        .arg(kMaxCellText);
}

QString lxwMessage(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

} // namespace

struct XlsxListWriter::Impl
{
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* header = nullptr;
    lxw_format* text = nullptr;
    lxw_format* general = nullptr;
    QHash<int, lxw_format*> numbers; // by the decimals shown

    lxw_format* numberFormat(int decimals)
    {
        auto it = numbers.constFind(decimals);
        if (it != numbers.constEnd())
            return it.value();
        lxw_format* format = workbook_add_format(workbook);
        format_set_border(format, LXW_BORDER_THIN);
        const QByteArray pattern =
            decimals > 0 ? QByteArray("0.") + QByteArray(decimals, '0') : QByteArray("0");
        format_set_num_format(format, pattern.constData());
        numbers.insert(decimals, format);
        return format;
    }
};

XlsxListWriter::XlsxListWriter(const QString& path, const QVector<ListColumn>& columns)
    : m_impl(std::make_unique<Impl>()), m_path(path), m_columns(columns)
{
}

XlsxListWriter::~XlsxListWriter()
{
    // An abandoned workbook is released without being written: closing it
    // would write it, and after a sheet that could not be added the library
    // fails on that.
    if (!m_closed && m_impl->workbook)
        lxw_workbook_free(m_impl->workbook);
}

int XlsxListWriter::columnWidth(int pixels)
{
    return qMax(0, pixels) / 10 + 4;
}

bool XlsxListWriter::beginSheet(const QStringList& header)
{
    if (m_closed)
        return false;
    if (!m_impl->workbook) {
        if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) {
            m_error = QStringLiteral("无法创建文件夹“%1”。")
                          .arg(QDir::toNativeSeparators(QFileInfo(m_path).absolutePath()));
            return false;
        }
        // The workbook is written under a name of its own beside the chosen
        // one and takes that name only once it is complete: a workbook that
        // fails on the way leaves a file of that name as it was.
        const QFileInfo target(m_path);
        if (target.exists() && (!target.isFile() || !target.isWritable())) {
            m_error =
                QStringLiteral("无法写入工作簿“%1”：文件不能被替换。").arg(QDir::toNativeSeparators(m_path));
            return false;
        }
        m_workPath = firstFreePath(
            target.absolutePath(), QLatin1Char('.') + target.completeBaseName() + QStringLiteral("~"),
            target.suffix().isEmpty() ? QString() : QLatin1Char('.') + target.suffix());
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        const QByteArray path = QFile::encodeName(m_workPath);
        m_impl->workbook = workbook_new_opt(path.constData(), &options);
        if (!m_impl->workbook) {
            m_error = QStringLiteral("无法创建工作簿“%1”。").arg(QDir::toNativeSeparators(m_path));
            return false;
        }
        Impl& d = *m_impl;
        d.header = workbook_add_format(d.workbook);
        format_set_align(d.header, LXW_ALIGN_CENTER);
        format_set_pattern(d.header, LXW_PATTERN_SOLID);
        format_set_bg_color(d.header, 0x808080); // grey, as the header row of the system's exports
        format_set_border(d.header, LXW_BORDER_THIN);
        d.text = workbook_add_format(d.workbook);
        format_set_num_format(d.text, "@");
        format_set_border(d.text, LXW_BORDER_THIN);
        d.general = workbook_add_format(d.workbook);
        format_set_border(d.general, LXW_BORDER_THIN);
    }
    Impl& d = *m_impl;
    ++m_sheets;
    const QByteArray name = QStringLiteral("数据表%1").arg(m_sheets).toUtf8();
    d.sheet = workbook_add_worksheet(d.workbook, name.constData());
    if (!d.sheet) {
        m_error = QStringLiteral("无法在工作簿中添加工作表“%1”。").arg(QString::fromUtf8(name));
        return false;
    }
    // Text columns are text-formatted as a whole, before any value is in them.
    lxw_format* columnText = workbook_add_format(d.workbook);
    format_set_num_format(columnText, "@");
    for (int c = 0; c < m_columns.size(); ++c) {
        const ListColumn& column = m_columns.at(c);
        worksheet_set_column(d.sheet, lxw_col_t(c), lxw_col_t(c), columnWidth(column.widthPixels),
                             column.text ? columnText : nullptr);
    }
    m_row = 0;
    for (int c = 0; c < m_columns.size(); ++c) {
        if (header.value(c).size() > kMaxCellText) {
            m_error = tooLongText(m_sheets, 1);
            return false;
        }
        const QByteArray bytes = header.value(c).toUtf8();
        const lxw_error error = worksheet_write_string(d.sheet, 0, lxw_col_t(c), bytes.constData(), d.header);
        if (error != LXW_NO_ERROR) {
            m_error = lxwMessage(error);
            return false;
        }
    }
    m_row = 1;
    return true;
}

bool XlsxListWriter::writeRow(const QStringList& cells)
{
    Impl& d = *m_impl;
    if (!d.sheet || m_closed)
        return false;
    if (m_row >= kMaxRowsPerSheet) {
        m_error = QStringLiteral("工作表“数据表%1”已满。").arg(m_sheets);
        return false;
    }
    const lxw_row_t row = lxw_row_t(m_row);
    for (int c = 0; c < m_columns.size(); ++c) {
        const QString cell = cells.value(c);
        lxw_error error = LXW_NO_ERROR;
        double number = 0;
        int decimals = 0;
        if (cell.isEmpty()) {
            error =
                worksheet_write_blank(d.sheet, row, lxw_col_t(c), m_columns.at(c).text ? d.text : d.general);
        } else if (!m_columns.at(c).text && plainNumber(cell, &number, &decimals)) {
            error = worksheet_write_number(d.sheet, row, lxw_col_t(c), number, d.numberFormat(decimals));
        } else if (cell.size() > kMaxCellText) {
            m_error = tooLongText(m_sheets, m_row + 1);
            return false;
        } else {
            const QByteArray bytes = cell.toUtf8();
            error = worksheet_write_string(d.sheet, row, lxw_col_t(c), bytes.constData(),
                                           m_columns.at(c).text ? d.text : d.general);
        }
        if (error != LXW_NO_ERROR) {
            m_error = lxwMessage(error);
            return false;
        }
    }
    ++m_row;
    return true;
}

bool XlsxListWriter::close()
{
    if (m_closed)
        return m_error.isEmpty();
    m_closed = true;
    if (!m_impl->workbook) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("工作簿没有工作表。");
        return false;
    }
    if (!m_error.isEmpty()) {
        // A sheet or a row failed: the workbook is not complete.
        lxw_workbook_free(m_impl->workbook);
        m_impl->workbook = nullptr;
        return false;
    }
    const lxw_error error = workbook_close(m_impl->workbook);
    m_impl->workbook = nullptr;
    if (error != LXW_NO_ERROR) {
        m_error =
            QStringLiteral("无法写入工作簿“%1”：%2").arg(QDir::toNativeSeparators(m_path), lxwMessage(error));
        QFile::remove(m_workPath);
        return false;
    }
    // The library does not check its writes into the temporary files it
    // builds the parts in: with their disk full it closes a workbook cut
    // short as if it were whole.
    if (!isCompleteWorkbook(m_workPath)) {
        m_error = QStringLiteral("无法写入工作簿“%1”：工作簿没有完整写入，临时文件夹所在的磁盘可能已满。")
                      .arg(QDir::toNativeSeparators(m_path));
        QFile::remove(m_workPath);
        return false;
    }
    // The complete workbook replaces the old file in one step: a reader
    // finds the old one or the new one, never a part.
    std::error_code renamed;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(m_workPath).toStdString()),
                            std::filesystem::path(QFile::encodeName(m_path).toStdString()), renamed);
    if (renamed) {
        m_error = QStringLiteral("无法写入工作簿“%1”：%2")
                      .arg(QDir::toNativeSeparators(m_path), QString::fromLocal8Bit(renamed.message()));
        QFile::remove(m_workPath);
        return false;
    }
    return true;
}

bool plainNumber(const QString& text, double* value, int* decimals)
{
    const int n = text.size();
    if (n == 0 || n > 32)
        return false;
    int i = 0;
    if (text.at(0) == QLatin1Char('-'))
        ++i;
    const int intStart = i;
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128)
        ++i;
    const int intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && text.at(intStart) == QLatin1Char('0')))
        return false;
    int fraction = 0;
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        const int fracStart = i;
        while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128)
            ++i;
        fraction = i - fracStart;
        if (fraction == 0)
            return false;
    }
    if (i != n)
        return false;
    // Significant digits: leading zeros of "0.00x" do not count.
    int significant = 0;
    bool started = false;
    for (int k = intStart; k < n; ++k) {
        const QChar c = text.at(k);
        if (!c.isDigit())
            continue;
        if (c != QLatin1Char('0'))
            started = true;
        if (started)
            ++significant;
    }
    if (significant > 15)
        return false;
    bool ok = false;
    *value = text.toDouble(&ok);
    *decimals = fraction;
    return ok;
}

} // namespace spreadsheet
