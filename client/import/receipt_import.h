#pragma once
// The receipt import without its window: the field map of a receipt sheet,
// the readings of its cells, and the run that turns the mapped rows of a
// sheet into receipts, one AA_EditBill call per receipt, with one result
// line per receipt (or per failed row).
//
// A receipt is one or more consecutive sheet rows, one fee line each; its
// first row carries the header fields and the number of its rows
// ("*明细行数"). In the second layout a receipt is one sheet row whose fee
// columns give its lines. The request is receipt entry's
// (BuildEditBillRequest) and the reply is read as entry reads it. A run keeps the parts of the receipt
// in hand to itself, so that nothing of one receipt reaches the next and a
// run may go on a worker thread while the program's own request buffers
// serve the windows.

#include "client/connection/json_array.h"
#include "client/receipts/entry/receipt_save.h"
#include "platform/spreadsheet/workbook_reader.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <functional>

namespace importing {

inline const QString kLineCountKey = QStringLiteral("*明细行数");
inline const QString kColumnCountKey = QStringLiteral("*明细列数");
inline const QString kReceiptModeKey = QStringLiteral("*收据模式(0-输入框模式 1-列表模式)");

// The keys of a receipt sheet in map order; a key holding "*" needs a column.
// Layout 0 ("房租水电收据资料1"): one fee line a row, a receipt over several
// rows. Layout 1 ("房租水电收据资料2"): one receipt a row, a column for each
// fixed fee and for the readings and price of each meter. Both begin with
// the count key and the receipt-mode key, which the run reads by position.
const QStringList& ReceiptImportKeys(int importMode = 0);

struct FieldMapEntry
{
    QString key;
    QString column; // a column name of the sheet; empty: nothing mapped
};
using FieldMap = QVector<FieldMapEntry>;

// What of a key, besides the whole key, a bracketed column name may hold:
// the receipt wizard takes the key less its first character, whatever that
// is; the master-data wizard takes it less a leading "*" only, so that a
// column "说明(注)" is not taken for 备注.
enum class PresetTail
{
    LessFirstCharacter,
    LessLeadingStar
};

// The keys with the column each is preset to: the first column of the sheet
// whose name is the key (with or without its leading "*") or holds, between
// (), （）, [] or 【】, the key or its tail as `tail` says.
FieldMap PresetFieldMap(const QStringList& keys, const QStringList& columns,
                        PresetTail tail = PresetTail::LessFirstCharacter);
QString PresetColumn(const QString& key, const QStringList& columns,
                     PresetTail tail = PresetTail::LessFirstCharacter);
// The first entry whose key holds "*" and whose column is empty; -1 when none.
int FirstMissingRequired(const FieldMap& map);

// The field (its key without "*") of the first mapped cell of the sheet's
// record `row` that is a number holding more digits than a number cell
// keeps (spreadsheet::numberBeyondPrecision); empty when there is none. Such
// a row is refused, never stored with digits the workbook made up.
QString FieldBeyondPrecision(const spreadsheet::SheetTable& sheet, int row, const FieldMap& map);
inline const QString kBeyondPrecisionText =
    QStringLiteral("“%1”的数字超过15位，数字单元格存不下它的全部数字，请将该列设为文本格式后重新输入！");

// A cell's text as the import takes it: characters up to U+0020 cut at both ends.
QString TrimCell(const QString& text);
// A whole number in full: leading blanks (U+0020), one sign, then decimal
// digits within 32 bits or a hexadecimal value after "$", "x", "X", "0x" or
// "0X" of at most FFFFFFFF taken as a 32-bit pattern; nothing after.
bool ReadWholeNumber(const QString& text, int* value);
// A decimal number ("." as the point, an exponent allowed, blanks around),
// finite; the fallback for anything else, the empty text included.
double CellToNumber(const QString& text, double fallback);
// Whether the reply of one receipt's save says the server stored it, read
// as every insert's reply is (connection::ReadInsertReply): an empty
// message, whatever the key. A receipt the server took is never listed as
// failed, which would have the operator import it a second time.
bool ReceiptReplySaved(const connection::JsonArray& reply);
// A bill date: a date "yyyy-m-d" or a date with a time of day, written
// "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss" (a date with the time 00:00:00 as
// the date alone); today for anything else, a time of day alone and a day
// on or before 1899-12-30 (which a workbook holds for a time alone) too.
QString BillDateFromCell(const QString& text, const QDate& today);

// Inside a catch block: the text of the error being handled, "未知错误"
// for one that carries none.
QString CaughtErrorText();

// The failure lines of an import into the daily error log, each with the
// stamp of the end, in as few entries as the log takes whole.
void LogImportFailures(const QStringList& lines);

// The ss_sale fields of an imported receipt, in the order of its values.
QString ImportMasterFieldList();

// A receipt's lines name its number in the run; its sheet rows
// (SheetRowsText) follow the line, and a reason follows them, so that the
// operator finds the rows to mend or to leave out.
inline const QString kImportedText = QStringLiteral("导入成功！第(%1)笔收据！");
inline const QString kReceiptFailedText = QStringLiteral("导入失败！第【%1】笔收据！");
// Why a receipt that the sheet ends inside of fails: its count of rows
// ("*明细行数") does not match the rows it has.
inline const QString kLineCountMismatchText = QStringLiteral("明细行数错误");
inline const QString kLineCountFailedText = QStringLiteral("导入失败！明细行数错误！");
inline const QString kNoRoomText = QStringLiteral("导入失败！房间地址为空！");
// The second layout: a meter column without a fee item (%1 its key), a row without any fee.
inline const QString kNoFeeItemText = QStringLiteral("导入失败！“%1”没有对应的收费项目！");
inline const QString kNoFeeText = QStringLiteral("导入失败！收据没有任何费用！");
// "（工作表第2行）", "（工作表第2-4行）": sheet rows as the spreadsheet program
// numbers them (row 1 names the columns).
QString SheetRowsText(int firstSheetRow, int lastSheetRow);

struct ReceiptImportSettings
{
    int operatorId = 0;
    QString operatorName;
    int amtPoint = 2;                                   // the amount format of each line
    int importMode = 0;                                 // the sheet's layout (ReceiptImportKeys)
    std::function<QDate()> today = &QDate::currentDate; // read at every receipt
};

struct ReceiptImportResult
{
    QStringList successes;
    QStringList failures;
    int rowsDone = 0;
    int receiptsSent = 0;
    bool interrupted = false; // ended early by an error or a cancel
};

class ReceiptImport
{
public:
    // Sends one receipt's request and returns the reply; may raise.
    using Sender = std::function<connection::JsonArray(const receipts::EditBillRequest&)>;

    ReceiptImport(spreadsheet::SheetTable sheet, FieldMap map, ReceiptImportSettings settings, Sender send);

    // Called on the thread of run() as each line comes, and after each row.
    std::function<void(const QString&)> onSuccess;
    std::function<void(const QString&)> onFailure;
    std::function<void(int rowsDone)> onRowDone;
    // Told while the save of a receipt whose reply was lost is being
    // settled (what it is), and with an empty text when that is over.
    std::function<void(const QString& checking)> onChecking;
    // Checked before each row and while a lost reply is being settled; set
    // from any thread to stop before the next row.
    std::atomic_bool* cancel = nullptr;

    // The whole run. Every row ends in at most one failure line; a run that
    // stops early says so in a last failure line beginning "导入中断！".
    // Each receipt is saved as an action of its own; one whose reply was
    // lost is settled before the next row is read (row_write.h).
    // The failure lines go to the daily error log at the end.
    ReceiptImportResult run();

    int rowCount() const { return int(m_sheet.rows.size()); }

private:
    spreadsheet::SheetTable m_sheet;
    FieldMap m_map;
    ReceiptImportSettings m_settings;
    Sender m_send;
};

} // namespace importing
