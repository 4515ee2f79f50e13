#include "client/printing/bill_printing.h"

#include "client/common/globals.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_connection.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/connection/sync_call.h"
#include "client/connection/write_action.h"
#include "client/connection/write_notice.h"
#include "client/mainwindow/hint_window.h"
#include "client/printing/print_folder.h"
#include "client/printing/sms_template.h"
#include "platform/report/report.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTreeWidget>
#include <algorithm>

namespace printing {

namespace {

BillOutput& output()
{
    static BillOutput out;
    return out;
}

TShareDM1& dataModule()
{
    if (!ShareDM1)
        throw dataset::DataSetError(QStringLiteral("共享数据模块尚未创建！"));
    return *ShareDM1;
}

// The seven texts of PR_Print, the bill (or, for a count, the bills
// separated by commas) as text.
connection::JsonArray printRequestOf(const PrintStyle& style, int part, const QString& billIds,
                                     const QString& text, PrintUse use)
{
    connection::JsonArray request = connection::JsonArray::empty();
    AddRequestString(request, FormatInt(style.flag1));
    AddRequestString(request, FormatInt(style.flag2));
    AddRequestString(request, FormatInt(part));
    AddRequestString(request, billIds);
    AddRequestString(request, text);
    AddRequestString(request, FormatInt(OperatorId));
    AddRequestString(request, use == PrintUse::Preview ? QStringLiteral("1") : QStringLiteral("0"));
    return request;
}

void sendRequest()
{
    if (!ServerProxy)
        throw connection::ServerCallError(connection::ServerCallError::Kind::LostConnection,
                                          QStringLiteral("尚未连接服务器！"));
    ServerProxy->PR_Print(RequestArray);
}

// One part of a bill into its print data set: the set is closed before the
// call, so a failed call leaves it closed rather than on the last bill.
void sendPrintRequest(const PrintStyle& style, int part, int billId, const QString& text, PrintUse use)
{
    RequestArray = PrintRequest(style, part, billId, text, use);
    sendRequest();
}

void fetchPart(const PrintStyle& style, int part, int billId, const QString& text, PrintUse use,
               dataset::ClientDataSet& target)
{
    target.Close();
    sendPrintRequest(style, part, billId, text, use);
    target.Open();
}

// The bill's rows, read without a count: a bill counts as printed only
// once its output succeeded (see countPrints).
void fetchBill(const PrintStyle& style, int billId, const QString& text)
{
    TShareDM1& dm = dataModule();
    fetchPart(style, 0, billId, text, PrintUse::Preview, dm.CltPrint1);
    fetchPart(style, 1, billId, text, PrintUse::Preview, dm.CltPrint2);
}

// Whether the master row read for a print is there: a bill deleted since
// its list was read comes back without one. Bill id 0 (the designer's)
// has none by design.
bool fetchedBillGone(int billId)
{
    const dataset::ClientDataSet& master = dataModule().CltPrint1;
    return billId != 0 && (!master.Active() || master.IsEmpty());
}

// A bill as the operator knows it: its code from the master row read for
// its print, else its id.
QString fetchedBillCode(int billId)
{
    dataset::ClientDataSet& master = dataModule().CltPrint1;
    if (master.Active() && !master.IsEmpty() && master.HasField(QStringLiteral("billcode"))) {
        const QString code = master.FieldByName(QStringLiteral("billcode")).AsString().trimmed();
        if (!code.isEmpty())
            return code;
    }
    return FormatInt(billId);
}

// The table of the bills a style prints.
QString styleBillTable(const PrintStyle& style)
{
    return style.isServiceStyle() ? QStringLiteral("ss_service") : QStringLiteral("ss_sale");
}

// A bill its print found deleted: every list that shows it reads it again
// and drops its row, as after a delete settled later.
void tellBillGone(const PrintStyle& style, int billId)
{
    connection::WriteNotices::instance().raise(
        connection::SettledWrite{styleBillTable(style), QString::number(billId), QStringLiteral("PR_Print")});
}

struct PrintedBill
{
    int id = 0;
    QString code;
};

// Bills that went to a printer or a file, from the preview or without
// it: their prints (打印次数 and each bill's log) are counted in one write,
// so that a server that does not answer holds the operator for one wait,
// not one a bill, and a lost answer is one write the client keeps and
// settles once the server answers again, telling the outcome (a second
// print of one bill is a new action and counts again). The paper is out
// by then: a count that failed is told as such, never as a failed print,
// and one whose answer was lost as being checked (by the caller instead
// when `unknown` is given: set then). Returns the ids counted.
QList<int> countPrints(const PrintStyle& style, const QList<PrintedBill>& bills, const QString& text,
                       bool* unknown = nullptr)
{
    if (bills.isEmpty())
        return {};
    QStringList ids;
    QStringList codes;
    for (const PrintedBill& bill : bills) {
        ids << QString::number(bill.id);
        codes << bill.code;
    }
    const QString listed = codes.join(QStringLiteral("、"));
    const QString table = styleBillTable(style);
    QList<int> counted;
    try {
        connection::WriteAction count(QStringLiteral("单据 %1 的打印计数").arg(listed));
        // Settled later, the count still marks the bill printed in its list;
        // for several bills every list reads the table again.
        count.setRecord(table, bills.size() == 1 ? ids.first() : QString());
        const connection::WriteScope scope(count);
        RequestArray = printRequestOf(style, 0, ids.join(QLatin1Char(',')), text, PrintUse::Print);
        sendRequest();
        if (bills.size() == 1) {
            counted << bills.first().id;
        } else {
            // The rows answered are those of the bills counted: one deleted
            // since the list was read is not.
            const protocol::DataSetPayload rows = ServerProxy->connection()->preparedRows();
            const int at =
                rows.indexOf(style.isServiceStyle() ? QStringLiteral("serviceid") : QStringLiteral("saleid"));
            for (const QVector<QVariant>& row : rows.rows)
                if (at >= 0)
                    counted << row.at(at).toInt();
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        // Without an answer the count may be stored: the client keeps it
        // and checks it with the server, and a second print would be one
        // too many on numbered paper.
        const auto* call = dynamic_cast<const connection::ServerCallError*>(&e);
        const bool outcomeUnknown = call && call->outcomeUnknown();
        // Refused because no bill of the count is there any more (a single
        // bill, or every bill of the job, deleted after it was read): their
        // rows leave the lists, as a gone bill of a larger job does.
        if (call && !call->isLostConnection() && call->message() == kBillGoneText)
            for (const PrintedBill& bill : bills)
                tellBillGone(style, bill.id);
        if (outcomeUnknown && unknown)
            *unknown = true;
        else
            ui::ShowWarning(outcomeUnknown
                                ? kPrintCountCheckingText.arg(listed)
                                : kPrintNotCountedText.arg(listed, ExceptionText(std::current_exception())));
        return {};
    }
    // Every list that shows a bill reads its 打印次数 again.
    QStringList gone;
    for (const PrintedBill& bill : bills) {
        if (!counted.contains(bill.id)) {
            gone << bill.code;
            tellBillGone(style, bill.id);
            continue;
        }
        const connection::SettledWrite printed{table,
                                               QString::number(bill.id),
                                               QStringLiteral("PR_Print"),
                                               {},
                                               {},
                                               {},
                                               QStringLiteral("单据 %1 的打印计数").arg(bill.code)};
        connection::WriteNotices::instance().raise(printed);
    }
    if (!gone.isEmpty())
        ui::ShowWarning(kPrintNotCountedText.arg(gone.join(QStringLiteral("、")), kBillGoneText));
    return counted;
}

// The name a print to a file proposes: the template's, and for one bill its
// code too, so that bills printed one after the other each propose a file
// of their own instead of the last one's.
QString documentName(const PrintStyle& style, const QString& billCode)
{
    QString name = QFileInfo(style.printFile).completeBaseName();
    if (!billCode.isEmpty()) {
        QString code = billCode;
        code.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\s]")), QStringLiteral("_"));
        name += QLatin1Char('_') + code;
    }
    return name;
}

void setTitle(report::Report& report, const QString& mydefineName)
{
    report::ReportObject* title = report.FindObject(QStringLiteral("Title"));
    if (title && title->isMemo()) {
        title->setVisible(true);
        title->setText(ReportTitle(mydefineName));
    }
}

QWidget* dialogParent()
{
    return QApplication::activeWindow();
}

// The style and its template, checked before anything is fetched: a bill
// that cannot be printed is not counted as printed by the server.
bool loadStyleTemplate(const PrintStyle& style, report::Report& report)
{
    if (!style.found) {
        ui::ShowInfo(kStyleMissingText);
        return false;
    }
    const QString path = StyleTemplatePath(AppDir, style.printFile);
    if (style.printFile.isEmpty() || !QFileInfo(path).isFile()) {
        ui::ShowInfo(kTemplateMissingText);
        return false;
    }
    if (!report.LoadFromFile(path)) {
        ui::ShowWarning(report.errorText());
        return false;
    }
    return true;
}

enum class Outcome
{
    Failed,
    Previewed, // shown, closed without printing
    Printed,   // to a printer or a file, from the preview or without it
};

// The preview window over the prepared pages; its print button prints them
// and closes it accepted, Esc and the close box reject it. The window
// closes accepted after a print that failed too: only a print drawn whole
// counts. The print dialog proposes a file named after the document.
// `pages` gets the prepared pages that went out (indexes from 0): those of
// the range the print dialog chose, else every one.
Outcome showPreview(report::Report& report, const QString& docName, QList<int>* pages)
{
    pages->clear();
    for (int i = 0; i < report.preparedReport().pageCount(); ++i)
        pages->append(i);
    if (output().preview)
        return output().preview(report) ? Outcome::Printed : Outcome::Previewed;
    QPointer<QPrintPreviewDialog> dialog = report.createPreviewDialog(dialogParent());
    dialog->printer()->setDocName(docName);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return accepted ? Outcome::Printed : Outcome::Previewed;
    const QString error = dialog->property(report::Report::kRenderErrorProperty).toString();
    const QVariant printed = dialog->property(report::Report::kPrintedPagesProperty);
    if (printed.isValid())
        *pages = printed.value<QList<int>>();
    delete dialog.data();
    if (!accepted)
        return Outcome::Previewed;
    if (!error.isEmpty()) {
        ui::ShowWarning(error);
        return Outcome::Failed;
    }
    return Outcome::Printed;
}

// The prepared pages to the preview or, without a dialog, to the printer.
Outcome outputPrepared(report::Report& report, const QString& docName, QList<int>* pages)
{
    if (PrintPreview)
        return showPreview(report, docName, pages);
    if (!report.Print(output().printer)) {
        ui::ShowWarning(report.errorText());
        return Outcome::Failed;
    }
    *pages = report.printedPages();
    return Outcome::Printed;
}

// The bills of a job (one a page set, in the order prepared) whose pages
// went out, some or all of them: the paper of the others was not used.
QList<PrintedBill> billsOnPages(const report::PreparedReport& job, const QList<PrintedBill>& bills,
                                const QList<int>& pages)
{
    QList<PrintedBill> out;
    for (int set = 0; set < job.pageSetCount() && set < bills.size(); ++set) {
        const int first = job.pageSetStart(set);
        const int end = first + job.pageSetSize(set);
        if (std::any_of(pages.cbegin(), pages.cend(), [&](int page) { return page >= first && page < end; }))
            out << bills.at(set);
    }
    return out;
}

// Hides the hint window on every way out of the batch.
class HintWindowScope
{
public:
    HintWindowScope()
    {
        if (Form_XT_MyHint)
            Form_XT_MyHint->showText(kPrepareReportText);
    }
    ~HintWindowScope()
    {
        if (Form_XT_MyHint)
            Form_XT_MyHint->reset();
    }
    HintWindowScope(const HintWindowScope&) = delete;
    HintWindowScope& operator=(const HintWindowScope&) = delete;
};

} // namespace

void setBillOutput(const BillOutput& out)
{
    output() = out;
}

const BillOutput& billOutput()
{
    return output();
}

PrintStyle ReadPrintStyle(int styleRecId)
{
    localdb::LocalQuery& query = dataModule().ConfigQuery3;
    query.Close();
    query.clearSQL();
    query.addSQL(QStringLiteral("select * from PrintConfig where RecID=") + FormatInt(styleRecId));
    query.Open();
    PrintStyle style;
    if (query.IsEmpty())
        return style;
    style.found = true;
    style.recId = styleRecId;
    style.printFile = query.FieldByName(QStringLiteral("PrintFile")).AsString();
    style.mydefineName = query.FieldByName(QStringLiteral("MydefineName")).AsString();
    style.flag1 = query.FieldByName(QStringLiteral("flag1")).AsInteger();
    style.flag2 = query.FieldByName(QStringLiteral("flag2")).AsInteger();
    style.type = query.FieldByName(QStringLiteral("type")).AsInteger();
    return style;
}

QString ReportTitle(const QString& mydefineName)
{
    return (UseAccountName ? AccountSetName : UserInfoName) + mydefineName;
}

connection::JsonArray PrintRequest(const PrintStyle& style, int part, int billId, const QString& text,
                                   PrintUse use)
{
    return printRequestOf(style, part, FormatInt(billId), text, use);
}

bool PrintBill(int design, int billId, const QString& text, int styleRecId, int copies, bool* printed,
               bool* gone, bool* countUnknown)
{
    if (printed)
        *printed = false;
    if (gone)
        *gone = false;
    if (countUnknown)
        *countUnknown = false;
    TShareDM1& dm = dataModule();
    dm.CltPrint1.Close();
    dm.CltPrint2.Close();
    const PrintStyle style = ReadPrintStyle(styleRecId);
    report::Report& report = dm.frxReport1;

    if (design != 0) {
        // The designer opens on whatever the file holds, an empty layout
        // when it is missing, and saves back to the style's file.
        report.LoadFromFile(StyleTemplatePath(AppDir, style.printFile));
    } else if (!loadStyleTemplate(style, report)) {
        return false;
    }

    fetchBill(style, billId, text);
    if (design == 0 && fetchedBillGone(billId)) {
        tellBillGone(style, billId);
        if (gone)
            *gone = true;
        else
            ui::ShowInfo(kBillGoneText);
        return false;
    }
    const PrintedBill bill{billId, fetchedBillCode(billId)};

    if (copies >= 2) {
        for (int i = 0; i < report.PagesCount(); ++i)
            report.Pages(i)->setPageCount(copies);
    }

    if (design != 0) {
        if (!output().designer)
            return false;
        output().designer(report);
        return true;
    }

    setTitle(report, style.mydefineName);
    if (!report.PrepareReport(true)) {
        ui::ShowWarning(report.errorText());
        return false;
    }
    QList<int> pages;
    const Outcome outcome = outputPrepared(report, documentName(style, bill.code), &pages);
    // A bill whose count the server did not take is not shown as printed.
    if (outcome == Outcome::Printed) {
        const QList<int> counted =
            countPrints(style, billsOnPages(report.preparedReport(), {bill}, pages), text, countUnknown);
        if (printed)
            *printed = !counted.isEmpty();
    }
    return outcome != Outcome::Failed;
}

TreeWidgetBillRows::TreeWidgetBillRows(QTreeWidget* list, int billIdColumn, int billStateColumn)
    : m_list(list), m_idColumn(billIdColumn), m_stateColumn(billStateColumn)
{
}

void TreeWidgetBillRows::setImages(const QList<QIcon>& images)
{
    m_images = images;
}

int TreeWidgetBillRows::rowCount() const
{
    return m_list ? m_list->topLevelItemCount() : 0;
}

bool TreeWidgetBillRows::isChecked(int row) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item && item->data(0, Qt::CheckStateRole).isValid() && item->checkState(0) == Qt::Checked;
}

int TreeWidgetBillRows::selectedRow() const
{
    if (!m_list)
        return -1;
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected())
        return -1;
    return m_list->indexOfTopLevelItem(item);
}

QString TreeWidgetBillRows::billId(int row) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? item->text(m_idColumn) : QString();
}

QString TreeWidgetBillRows::billState(int row) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? item->text(m_stateColumn) : QString();
}

void TreeWidgetBillRows::setRowImage(int row, int image)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item)
        return;
    item->setData(0, kRowImageRole, image);
    if (image >= 0 && image < m_images.size())
        item->setIcon(0, m_images.at(image));
}

void PrintCheckedBills(BillPrintRows& rows, int tickedCount, int styleRecId)
{
    const bool selectedMode = tickedCount <= 0;
    const int selected = rows.selectedRow();
    if (selectedMode && selected < 0)
        return;

    TShareDM1& dm = dataModule();
    dm.CltPrint1.Close();
    dm.CltPrint2.Close();
    const PrintStyle style = ReadPrintStyle(styleRecId);
    report::Report& report = dm.frxReport1;
    if (!loadStyleTemplate(style, report))
        return;
    // A service bill's id means nothing among receipts: its message would
    // reach the payer of another bill.
    const bool sendMessages = SmsSendType == 2 && !style.isServiceStyle();

    // What the output does to the bills waits for the output: a printer
    // that fails leaves them unprinted, unmarked and without a message.
    bool prepared = false;
    QList<PrintedBill> fetched;
    QStringList gone; // deleted since the list was read: left out, named
    QList<std::pair<int, int>> audited; // row and bill id of audited rows, shown as printed once counted
    {
        HintWindowScope hint;
        int remaining = selectedMode ? 1 : tickedCount;
        for (int index = 0; index < rows.rowCount() && remaining > 0; ++index) {
            const int row = selectedMode ? selected : index;
            if (!selectedMode && !rows.isChecked(row))
                continue;
            bool ok = false;
            const int billId = rows.billId(row).trimmed().toInt(&ok);
            if (!ok)
                throw dataset::DataSetError(QStringLiteral("“%1”不是有效的单据编号！").arg(rows.billId(row)));
            fetchBill(style, billId, QString());
            --remaining;
            if (fetchedBillGone(billId)) {
                tellBillGone(style, billId);
                gone << rows.billCode(row).trimmed();
                continue;
            }
            setTitle(report, style.mydefineName);
            if (!report.PrepareReport(!prepared)) {
                ui::ShowWarning(report.errorText());
                return;
            }
            prepared = true;
            if (rows.billState(row).trimmed() == QLatin1String("1"))
                audited.append({row, billId});
            fetched.append({billId, fetchedBillCode(billId)});
        }
    }
    if (!gone.isEmpty())
        ui::ShowInfo(kBillsGoneText.arg(gone.join(QStringLiteral("、"))));
    if (!prepared)
        return;
    // One job, one file: the template's name.
    QList<int> pages;
    const Outcome outcome = outputPrepared(report, documentName(style, QString()), &pages);
    if (outcome == Outcome::Failed)
        return;
    // The message after printing follows a preview too, printed from or
    // not, as the entry frames' message follows theirs.
    if (sendMessages) {
        for (const PrintedBill& bill : fetched)
            SendBillSms(bill.id);
    }
    if (outcome != Outcome::Printed)
        return;
    const QList<int> counted =
        countPrints(style, billsOnPages(report.preparedReport(), fetched, pages), QString());
    for (const auto& [row, billId] : audited)
        if (counted.contains(billId))
            rows.setRowImage(row, 1);
}

} // namespace printing
