#pragma once
// Printing saved receipts and service bills on a print style of print.db.
//
// A style (a PrintConfig row) names a template in AppDir/Print and a title.
// A print asks the server for the bill in two parts (PR_Print: part "0"
// the master row into ShareDM1->CltPrint1, part "1" the lines into
// CltPrint2), which the template reads as "frxDBDataset1" and
// "frxDBDataset2"; the template's memo "Title" gets the report title (the
// account set's name when UseAccountName is on, else UserInfoName,
// followed directly by the style's own title). The report is then shown
// in the preview (PrintPreview on) or printed at once without a dialog.
// The rows are read without a count; a bill counts as printed (打印次数,
// the bill's log, the list's printed mark) only once it went to a printer
// or a file, from the preview or without it; the counts of a job are asked
// for at once, in one write, only for the bills whose pages went out (a
// page range chosen in the print dialog leaves the others uncounted), and
// bills printed but not counted are told by their codes
// (kPrintNotCountedText, or kPrintCountCheckingText while a count whose
// answer was lost is checked) and keep their unprinted mark. A print from
// the preview proposes a file named after the template and, for a single
// bill, the bill's code.
//
// For the windows:
//   - receipt and service-bill entry, "打印预览": after the print-right test,
//     for a saved bill: PrintBill(0, billId, QString(), styleRecId, 1);
//   - the bill lists' "打印" menu: PrintBill for each bill, or, when
//     PrintFixed is on, PrintCheckedBills(rows, tickedCount, styleRecId);
//   - the print-style window's "编辑样式": PrintBill(1, 0, QString(), recId, 1).
// Right tests and the text message after a single print (SendBillSms,
// sms_template.h) are the caller's; the batch queues its receipts'
// messages itself when SmsSendType is 2.
//
// Errors: a missing style or template is told to the operator here, and
// so is a template the engine cannot read or fill and a printer that
// cannot print (from the preview too). A failed server call before the
// output (connection::ServerCallError, e.g. a
// refused print right) or a failure of print.db (dataset::DataSetError)
// leaves the routine as an exception: the calling handler catches it and
// shows its text (ExceptionText in client/connection/sync_call.h).
//
// Main thread only; the routines share ShareDM1's report, print data sets
// and ConfigQuery3 and the request buffers.

#include "client/connection/json_array.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <functional>

class QPrinter;
class QTreeWidget;

namespace report {
class Report;
}

namespace printing {

inline const QString kStyleMissingText = QStringLiteral("打印样式不存在或已被删除！");
inline const QString kTemplateMissingText = QStringLiteral("报表文件不存在或丢失！");
inline const QString kPrepareReportText = QStringLiteral("正在准备报表，请稍候......");
// A bill deleted since its list or its window read it: printed, it would be
// an empty form on numbered paper. A batch names the bills it skipped
// (kBillsGoneText, their codes).
inline const QString kBillGoneText = QStringLiteral("单据不存在或已被删除！");
inline const QString kBillsGoneText = QStringLiteral("单据不存在或已被删除！\r\n%1");
// Bills printed whose print the server did not count: their codes, the reason.
inline const QString kPrintNotCountedText = QStringLiteral("以下单据已打印，但打印次数未能记入：%1\r\n%2");
// Bills printed whose count got no answer: it may be stored, and the client
// checks it with the server and tells the outcome; their codes.
inline const QString kPrintCountCheckingText = QStringLiteral(
    "以下单据已打印，打印次数正在向服务器核对：%1\r\n服务器应答后会自动核对并告知结果，请勿重复打印。");
// A run of bills printed one after another, stopped at the bill whose count
// got no answer: the bills printed before it (line left out when none), the
// checking text of that bill, the bills left unprinted (left out when none).
inline const QString kPrintRunPrintedText = QStringLiteral("以下单据已打印：%1\r\n");
inline const QString kPrintRunStoppedText =
    QStringLiteral("\r\n服务器没有应答，打印已停止，以下单据未打印：%1");

// One row of PrintConfig as the print routines read it.
struct PrintStyle
{
    bool found = false; // false: no row of that RecID; every other member empty or 0
    int recId = 0;
    QString printFile;    // template file name inside AppDir/Print
    QString mydefineName; // the style's own title
    int flag1 = 0;        // element 0 of the print request
    int flag2 = 0;        // element 1: 0 receipt styles, 1 service-bill styles
    int type = 0;         // 0 receipt style, 1 service-bill style

    bool isServiceStyle() const { return type == 1; }
};

// Reads the style through ShareDM1->ConfigQuery3 ("select * from
// PrintConfig where RecID=<n>"), which stays open on the row.
PrintStyle ReadPrintStyle(int styleRecId);

// AccountSetName or UserInfoName (by UseAccountName) + the style's title.
QString ReportTitle(const QString& mydefineName);

// What a PR_Print of part 0 is for: a print, which the server counts
// (打印次数 and the bill's log), or the rows of an output still to come
// (a preview, a print not yet made), which it does not.
enum class PrintUse
{
    Print,
    Preview,
};

// The seven texts of PR_Print: flag1, flag2, part, bill id, pass-through
// text, OperatorId, and "0" for a print or "1" for rows read without a count.
connection::JsonArray PrintRequest(const PrintStyle& style, int part, int billId, const QString& text,
                                   PrintUse use = PrintUse::Print);

// Prints one bill. design non-zero: loads the template (an empty layout
// when the file is missing), fetches the bill (id 0: the columns only) and
// hands the report to the designer instead of printing. copies above 1
// prints every page of the template that many times.
// True when the bill reached the preview, the printer or the designer;
// false after a refusal told to the operator (a caller that queues the
// text message after a print skips it then). `printed`, when given, tells
// whether the bill went to a printer or a file (and so counts as printed):
// false for a preview closed without printing and for the designer. A bill
// whose master row the server no longer has is not output: false, with
// kBillGoneText told here, or, when `gone` is given, set there for the
// caller to tell (a list printing bill after bill names them at the end);
// either way, as for a batch's bill found deleted, every list that shows
// it reads it again and drops its row, as after a delete settled later.
// A bill printed whose count got no answer is not `printed` (its kept count
// settles later); kPrintCountCheckingText is told here, or, when
// `countUnknown` is given, it is set there for the caller, which stops a
// run of bills at it: the server that did not answer would hold each
// further bill for a whole wait (kPrintRunStoppedText names them).
bool PrintBill(int design, int billId, const QString& text, int styleRecId, int copies,
               bool* printed = nullptr, bool* gone = nullptr, bool* countUnknown = nullptr);

// The rows of a bill list as the batch print reads them.
class BillPrintRows
{
public:
    virtual ~BillPrintRows() = default;
    virtual int rowCount() const = 0;
    virtual bool isChecked(int row) const = 0;
    virtual int selectedRow() const = 0;              // -1 when no row is selected
    virtual QString billId(int row) const = 0;        // the bill's id as the list holds it
    virtual QString billState(int row) const = 0;     // "1" audited
    // The bill as the operator knows it, for a message; its id by default.
    virtual QString billCode(int row) const { return billId(row); }
    virtual void setRowImage(int row, int image) = 0; // 1: audited and printed
};

// A bill list shown in a QTreeWidget: ticks in column 0, the bill id and
// the bill state in the (usually hidden) columns the list keeps them in.
// The row image is kept in column 0 under kRowImageRole; a list that gave
// its images with setImages also gets the icon.
class TreeWidgetBillRows : public BillPrintRows
{
public:
    static constexpr int kRowImageRole = 0x0100 + 64; // Qt::UserRole + 64

    TreeWidgetBillRows(QTreeWidget* list, int billIdColumn, int billStateColumn);
    void setImages(const QList<QIcon>& images);

    int rowCount() const override;
    bool isChecked(int row) const override;
    int selectedRow() const override;
    QString billId(int row) const override;
    QString billState(int row) const override;
    void setRowImage(int row, int image) override;

private:
    QTreeWidget* m_list;
    int m_idColumn;
    int m_stateColumn;
    QList<QIcon> m_images;
};

// Prints several bills as one job. tickedCount above 0: the ticked rows
// from the top, at most tickedCount of them; 0: the selected row alone
// (nothing at all when no row is selected). Each bill's pages are
// appended to one prepared report, shown or printed once at the end.
// Bills deleted since the list was read are left out and named
// (kBillsGoneText) before the output.
// Once printed, audited rows get image 1. A batch on a receipt style
// queues each receipt's text message when SmsSendType is 2, once the
// preview was shown or the print succeeded; a service-bill style never
// does (the message routine knows receipts only).
void PrintCheckedBills(BillPrintRows& rows, int tickedCount, int styleRecId);

// Where the prepared bills go. Empty members: the report's own preview
// window (modal), the system's default printer, and no designer (design
// mode then only loads and fetches). Tests and the benchmark print into a
// PDF printer and watch the preview; the print-style designer sets itself
// here when it exists. `preview` answers whether the operator printed from
// the preview (the bills shown count as printed then) or closed it.
struct BillOutput
{
    std::function<bool(report::Report&)> preview;
    QPrinter* printer = nullptr;
    std::function<void(report::Report&)> designer;
};
void setBillOutput(const BillOutput& output);
const BillOutput& billOutput();

} // namespace printing
