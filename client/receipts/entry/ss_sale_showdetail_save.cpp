// The commands of the part-grid frame that write: the save with its checks
// and reply, the print preview, the copy of an issued receipt and the two
// layout modes.

#include "client/receipts/entry/ss_sale_showdetail_frame.h"

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/common/query.h"
#include "client/common/request_buffers.h"
#include "client/common/rights.h"
#include "client/common/sql_text.h"
#include "client/common/sync_call.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/printing/bill_printing.h"
#include "client/printing/sms_template.h"
#include "client/receipts/entry/receipt_number.h"
#include "client/receipts/receipt_globals.h"
#include "platform/ui/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace receipts;

namespace {

const QString kSaveFailedText = QStringLiteral("保存新增失败！");
const QString kNoLayoutText = QStringLiteral("录入表格的列配置未能读取，不能保存！请关闭后重新打开本窗口。");
const QString kNotLoadedText = QStringLiteral("单据未能读取，不能保存！请关闭窗口后重新打开。");
const QString kUnmatchedLineText =
    QStringLiteral("单据中有无法对应的收费项目：%1\r\n请联系管理员检查录入费用配置后再修改！");
// Shown when the outcome is unknown: it asks the operator to look the receipt up before saving
// again, because a repeat could store it twice.
const QString kLostReplyText = QStringLiteral(
    "保存时与服务器的连接中断，单据可能已经保存！\r\n请先在单据查询中核对，确认未保存后再重新保存。");
const QString kNoStyleText = QStringLiteral("请先在打印配置中添加收据打印样式！");

} // namespace

// Collects the boxes as plain text without parsing them. sendSave calls it once and builds the
// master record and the fee lines from that one copy, so both hold the same values.
ReceiptHeader TFrame_SS_Sale_ShowDetail1::header() const
{
    ReceiptHeader h;
    h.billDate = DateTimePicker1->date();
    h.billCode = Edit1->text();
    h.moveOut = CheckBox2->isChecked();
    h.adrname = BoxAdr->currentText();
    h.acreage = Edit17->text();
    h.companyname = Edit15->text();
    h.linkman = Edit7->text();
    h.phone = Edit16->text();
    h.skrname = BoxSKR->currentText();
    h.skfsname = BoxSKFS->currentText();
    h.shareuserqty = Edit18->text();
    h.departmentname = BoxDepartment->currentText();
    h.remark = BoxRemark1->currentText();
    h.wifi = Edit19->text();
    for (int i = 0; i < kFixedFeeCount; ++i)
        h.fixedFees[i] = m_fixedFees[i]->text();
    h.totalText = Edit3->text();
    h.capitals = Edit5->text();
    return h;
}

// The first test that fails shows its message and stops the rest, so the operator gets one message
// per attempt. Conditions that rule out saving altogether come before the checks of single
// entries.
bool TFrame_SS_Sale_ShowDetail1::checkBeforeSave()
{
    if (!HasRight(QStringLiteral("0100603"))) {
        ui::ShowInfo(RightRefusedText(QStringLiteral("单据录入"), QStringLiteral("新增")));
        return false;
    }
    if (!m_layout.loaded()) {
        ui::ShowInfo(kNoLayoutText);
        return false;
    }
    // Saving an edit replaces the stored lines with what the grid holds, so a receipt that failed
    // to load must not be written back.
    if (EditMode != 0 && m_loadFailed) {
        ui::ShowInfo(kNotLoadedText);
        return false;
    }
    // The lines named here have no place in the grid. An edit deletes by the stored keys and
    // inserts lines built from the grid, so saving could lose them.
    if (EditMode != 0 && !m_unmatchedLines.isEmpty()) {
        ui::ShowInfo(kUnmatchedLineText.arg(m_unmatchedLines.join(QStringLiteral("、"))));
        return false;
    }
    if (IsReceiptCodeNotice(Edit1->text())) {
        ui::ShowInfo(Edit1->text());
        return false;
    }
    if (BoxAdr->currentText().isEmpty()) {
        ui::ShowInfo(QStringLiteral("房间地址不能为空！"));
        BoxAdr->setFocus();
        return false;
    }
    double total = 0;
    // Text that is no number passes this test, because ToNumber has to succeed before the sign is
    // looked at. With EditMinus off, -5 is refused and 0 is accepted; with it on, the total is not
    // tested.
    if (!EditMinus && ToNumber(Edit3->text(), &total) && total < 0) {
        ui::ShowInfo(QStringLiteral("总金额不能为负！"));
        return false;
    }
    int row = 0, column = 0;
    if (FindNonNumericCell(grid(), m_layout, &row, &column)) {
        ui::ShowInfo(QStringLiteral("第") + FormatInt(row) + QStringLiteral("行，") + grid().cell(column, 0) +
                     QStringLiteral("应为数字！"));
        // Grid row 3 is named as 3 in the message but is table row 2, as the table does not count
        // the captions as a row; the column number is the same in both.
        StringGrid1->setCurrentCell(row - 1, column);
        StringGrid1->setFocus();
        return false;
    }
    return true;
}

void TFrame_SS_Sale_ShowDetail1::BitBtn1Click()
{
    // sendSave sets DeleteSqlCount only for an edit, so a new receipt depends on the zero given
    // here to delete nothing.
    InsertSqlCount = 0;
    UpdateSqlCount = 0;
    DeleteSqlCount = 0;
    if (!checkBeforeSave())
        return;
    sendSave();
}

void TFrame_SS_Sale_ShowDetail1::sendSave()
{
    const RequestBuffersReset reset;
    const ReceiptHeader h = header();
    MasterTexts master;
    QString billCode = Edit1->text();
    if (EditMode == 0) {
        master = BuildNewMaster(h, grid(), m_layout, OperatorName);
        // The placeholder text is not a receipt number: a new receipt sends an empty code in its
        // place, and the number from the reply is put in the box later.
        if (billCode == kDefaultCodeText)
            billCode.clear();
    } else {
        master = BuildEditMaster(h, grid(), m_layout, m_storedMaster);
        // An edit works as a replacement: the stored lines are deleted by their keys and the lines
        // from the grid are inserted afresh. No list of changed lines is handed to
        // BuildEditBillRequest.
        DeleteSqlList = m_storedLineKeys;
        DeleteSqlCount = m_storedLineKeys.size();
    }
    const LineParts lines = BuildFeeLines(h, grid(), m_layout);
    InsertSqlList = lines.parts;
    InsertSqlCount = lines.count;
    BillCodeText = billCode;
    const EditBillRequest request = BuildEditBillRequest(BillId, master, OperatorId, billCode, InsertSqlList,
                                                         InsertSqlCount, DeleteSqlList, DeleteSqlCount);
    // Slot 2 is not used. The call below passes the slots in rising order, so a part put in the
    // wrong slot would reach the server as another argument.
    RequestArrays[1] = request.master;
    RequestArrays[3] = request.insertCounts;
    RequestArrays[4] = request.insertRows;
    RequestArrays[5] = request.updateCounts;
    RequestArrays[6] = request.updateRows;
    RequestArrays[7] = request.deleteCounts;
    RequestArrays[8] = request.deleteRows;

    EditBillReply reply;
    try {
        ReplyArray =
            ServerProxy->AA_EditBill(RequestArrays[1], RequestArrays[3], RequestArrays[4], RequestArrays[5],
                                     RequestArrays[6], RequestArrays[7], RequestArrays[8]);
        reply = ReadEditBillReply(ReplyArray);
    } catch (const connection::ServerCallError& e) {
        // A lost connection may have cut off the reply of a save the server
        // made; a refusal raised by the server saved nothing.
        common::WriteErrorLog(QStringLiteral("TFrame_SS_Sale_ShowDetail1.BitBtn1Click: ") + e.message());
        ui::ShowInfo(e.isLostConnection() ? kLostReplyText : kSaveFailedText);
        BoxAdr->setFocus();
        return;
    } catch (const std::exception& e) {
        common::WriteErrorLog(QStringLiteral("TFrame_SS_Sale_ShowDetail1.BitBtn1Click: ") +
                              QString::fromUtf8(e.what()));
        ui::ShowInfo(kSaveFailedText);
        BoxAdr->setFocus();
        return;
    }

    // A message in the reply is treated as a refusal and ends the method before the id is looked
    // at.
    if (!reply.message.isEmpty()) {
        ui::ShowInfo(reply.message);
        BoxAdr->setFocus();
        return;
    }
    if (EditMode != 0) {
        // Set before close(), which runs the close handling at once, so code reacting to it
        // already sees 1. The number, message and print steps below belong to new receipts and are
        // not reached by an edit.
        Saved = 1;
        window()->close();
        return;
    }
    if (!reply.idReadable) {
        // Saved, but without a key the receipt cannot be printed from here.
        common::WriteErrorLog(
            QStringLiteral("TFrame_SS_Sale_ShowDetail1.BitBtn1Click: 保存成功但单据号无法读取：") +
            ReplyArray.text(1));
        // The receipt exists on the server, so the button is disabled to stop a second click from
        // storing it again.
        BitBtn1->setEnabled(false);
        return;
    }
    if (reply.id < 1) {
        ui::ShowInfo(kSaveFailedText);
        return;
    }
    // From here on BitBtn2Click accepts the receipt, since it refuses a BillId of 0.
    BillId = reply.id;
    BillCodeText = reply.billCode;
    // A number typed by the operator stays in the box; the returned one replaces only an empty box
    // or the placeholder.
    if (Edit1->text().isEmpty() || Edit1->text() == kDefaultCodeText)
        Edit1->setText(BillCodeText);
    BitBtn1->setEnabled(false);
    ResetRequestBuffers();
    // The receipt is already stored, so a failed message is logged and must not look like a failed
    // save or stop the printing that follows.
    try {
        // Type 1 sends the message on saving; type 2 sends it after a print, in BitBtn2Click.
        if (SmsSendType == 1)
            printing::SendBillSms(BillId);
    } catch (const std::exception& e) {
        common::WriteErrorLog(QStringLiteral("TFrame_SS_Sale_ShowDetail1.SendBillSms: ") +
                              QString::fromUtf8(e.what()));
    }
    // The right is tested here although BitBtn2Click tests it too: a user without it then gets no
    // refusal message after a plain save.
    if (CheckBox1->isChecked() && HasRight(QStringLiteral("0100611")))
        BitBtn2Click();
}

void TFrame_SS_Sale_ShowDetail1::BitBtn2Click()
{
    if (!HasRight(QStringLiteral("0100611"))) {
        ui::ShowInfo(RightRefusedText(QStringLiteral("单据录入"), QStringLiteral("打印")));
        return;
    }
    if (BillId == 0) {
        ui::ShowInfo(QStringLiteral("请先保存新增后再打印预览！"));
        return;
    }
    // Index -1 means that nothing is selected, as with an empty style list; currentData would then
    // be invalid and toInt would give 0 as the style.
    if (BoxPrintStyle->currentIndex() < 0) {
        ui::ShowInfo(kNoStyleText);
        return;
    }
    try {
        // A refused print (no template, no printer) sends no message: the
        // payer would be told of a receipt nobody printed.
        if (printing::PrintBill(0, BillId, QString(), BoxPrintStyle->currentData().toInt(), 1) &&
            SmsSendType == 2)
            printing::SendBillSms(BillId);
    } catch (...) {
        ui::ShowInfo(ExceptionText(std::current_exception()));
    }
}

// ---- copy ---------------------------------------------------------------------------

void TFrame_SS_Sale_ShowDetail1::CopyBillToNew()
{
    // The copy starts from a freshly set up grid. The method does not take the receipt number, the
    // date, the acreage or BillId from the source receipt.
    InitBillGrid();
    const QString id = FormatInt(CopyBillId);
    if (RunDataSetQuery(0, QStringLiteral("ss_sale"), QStringLiteral("*"), QStringLiteral("saleid asc"), 1,
                        QStringLiteral("saleid=") + id) &&
        ReplyDataSet) {
        // A source receipt that is gone, or a column the table lacks, gives empty text instead of
        // an error, and the box it feeds is then cleared.
        auto text = [&](const char* name) {
            const QString field = QString::fromLatin1(name);
            return ReplyDataSet->IsEmpty() || !ReplyDataSet->HasField(field)
                       ? QString()
                       : ReplyDataSet->FieldByName(field).AsString();
        };
        // The values are held here so that the data set can be closed before the boxes change and
        // before the second query uses ReplyDataSet again.
        QHash<QString, QString> master;
        for (const char* name : {"adrname", "useflag", "companyname", "linkman", "phone", "skrname",
                                 "skfsname", "shareuserqty", "departmentname", "remark", "wifi"})
            master.insert(QString::fromLatin1(name), text(name));
        for (int i = 0; i < kFixedFeeCount; ++i)
            master.insert(FeeItems()[i].saleColumn, text(FeeItems()[i].saleColumn.toLatin1().constData()));
        ReplyDataSet->Close();
        BoxAdr->setEditText(master.value(QStringLiteral("adrname")));
        const QString flag = master.value(QStringLiteral("useflag"));
        // Empty and 0 leave the box unticked; other values, such as 1, tick it.
        CheckBox2->setChecked(!flag.isEmpty() && flag != QLatin1String("0"));
        Edit15->setText(master.value(QStringLiteral("companyname")));
        Edit7->setText(master.value(QStringLiteral("linkman")));
        Edit16->setText(master.value(QStringLiteral("phone")));
        // Collector and department follow the copy only with the rights to change them.
        if (HasRight(QStringLiteral("0101504")))
            BoxSKR->setEditText(master.value(QStringLiteral("skrname")));
        BoxSKFS->setEditText(master.value(QStringLiteral("skfsname")));
        for (int i = 0; i < kFixedFeeCount; ++i)
            m_fixedFees[i]->setText(master.value(FeeItems()[i].saleColumn));
        Edit18->setText(master.value(QStringLiteral("shareuserqty")));
        if (HasRight(QStringLiteral("0101604")))
            BoxDepartment->setEditText(master.value(QStringLiteral("departmentname")));
        BoxRemark1->setEditText(master.value(QStringLiteral("remark")));
        Edit19->setText(master.value(QStringLiteral("wifi")));
        if (RunDataSetQuery(0, QStringLiteral("ss_saledetail"), QStringLiteral("*"),
                            QStringLiteral("saledetailid asc"), 1,
                            QStringLiteral(" flag1=1 and saleid=") + id) &&
            ReplyDataSet) {
            const QList<StoredLine> lines = readLines(*ReplyDataSet);
            ReplyDataSet->Close();
            placeLines(lines, false);
            m_unmatchedLines.clear(); // a new receipt: unknown lines are simply not copied
        }
    }
    selectFirstShownRow();
    BoxAdr->setFocus();
    if (BoxAdr->lineEdit())
        BoxAdr->lineEdit()->setCursorPosition(BoxAdr->currentText().size());
}

// ---- layout modes ----------------------------------------------------------------

bool TFrame_SS_Sale_ShowDetail1::resetLayoutRows(bool simple)
{
    // Deletes this grid's rows on the server, puts the local g_config rows back to their defaults
    // and, for simple mode, narrows them and sends them up again. In default mode no rows are
    // inserted on the server.
    const QString grid = QStringLiteral("单据录入打印明细");
    try {
        RequestArray = connection::JsonArray{QStringLiteral("xt_lvcfg"),
                                             QStringLiteral("gridname='") + grid + QStringLiteral("'")};
        // The server rows go first: when that is refused, the method returns with the local table
        // untouched. Text in the first reply element is the sign of an error.
        ReplyArray = ServerProxy->AA_Delete1(RequestArray);
        if (!ReplyArray.text(0).isEmpty()) {
            ResetRequestBuffers();
            ui::ShowInfo(QStringLiteral("设置失败！"));
            return false;
        }
        localdb::LocalQuery& q = ShareDM1->ConfigQuery1;
        auto exec = [&](const QString& sql) {
            q.Close();
            q.clearSQL();
            q.addSQL(sql);
            q.ExecSQL();
        };
        const QString where = QStringLiteral(" and gridname='") + grid + QStringLiteral("'");
        // Run for both modes, so simple mode starts from the defaults and not from whatever was
        // set before: a row with width -1 first gets its defaultwidth back.
        exec(QStringLiteral(
                 "update g_config set colwidth=defaultwidth,colcaption=defaultcaption,colno=defaultcolno "
                 "where gridname='") +
             grid + QStringLiteral("'"));
        if (simple) {
            // Rows are picked by defaultcaption, because these statements leave it unchanged while
            // colcaption is rewritten below. The width of -1 goes to the rows that simple mode
            // leaves out.
            exec(QStringLiteral("update g_config set colwidth=-1 where defaultcaption<>'电费1(度)' and "
                                "defaultcaption<>'水费1(吨)'") +
                 where);
            // With a single electricity row left, its number is dropped: 电费1(度) becomes 电费(度).
            exec(
                QStringLiteral("update g_config set colcaption='电费(度)' where defaultcaption='电费1(度)'") +
                where);
            exec(
                QStringLiteral("update g_config set colcaption='水费(吨)' where defaultcaption='水费1(吨)'") +
                where);
            // Read back after the updates, so the server receives the new widths and captions.
            q.Close();
            q.clearSQL();
            q.addSQL(QStringLiteral("select * from g_config  where gridname='") + grid + QStringLiteral("'"));
            q.Open();
            auto quoted = [](const QString& t) {
                return QLatin1Char('\'') + common::QuoteSqlText(t) + QLatin1Char('\'');
            };
            for (q.First(); !q.Eof(); q.Next()) {
                auto text = [&](const char* f) { return q.FieldByName(QString::fromLatin1(f)).AsString(); };
                auto number = [&](const char* f) {
                    return FormatInt(q.FieldByName(QString::fromLatin1(f)).AsInteger());
                };
                // The order must match the column list in the request below, because the values
                // travel as one joined text and are paired with the columns by position.
                const QString values = QStringList{quoted(text("gridname")),
                                                   quoted(text("colname")),
                                                   quoted(text("colcaption")),
                                                   number("colwidth"),
                                                   number("alignment"),
                                                   number("colno"),
                                                   quoted(text("defaultcaption")),
                                                   number("defaultwidth"),
                                                   number("defaultcolno")}
                                           .join(QLatin1Char(','));
                RequestArray = connection::JsonArray{
                    QStringLiteral("xt_lvcfg"),
                    QStringLiteral(
                        "gridname,colname,colcaption,colwidth,alignment,colno,defaultcaption,defaultwidth,"
                        "defaultcolno"),
                    values,
                    QStringLiteral("lvcfgid<0"),
                    QString(),
                    QStringLiteral("lvcfgid")};
                // One call per row; the first refused row ends the loop, and the query is closed
                // before the message is shown.
                ReplyArray = ServerProxy->AA_Insert1(RequestArray);
                if (!ReplyArray.text(0).isEmpty()) {
                    q.Close();
                    ResetRequestBuffers();
                    ui::ShowInfo(QStringLiteral("设置失败！"));
                    return false;
                }
            }
            q.Close();
        }
    } catch (...) {
        ResetRequestBuffers();
        ui::ShowInfo(ExceptionText(std::current_exception()));
        return false;
    }
    ResetRequestBuffers();
    return true;
}

void TFrame_SS_Sale_ShowDetail1::SpeedButton2Click()
{
    if (!IsAdministrator()) {
        ui::ShowInfo(AdminRefusedText);
        return;
    }
    ui::MessageRequest ask{QStringLiteral("提示"),
                           QStringLiteral("确定要设置为简易模式吗？\r\n表格收费项目仅包含“电费”和“水费”"),
                           ui::Icon::Question,
                           {ui::Answer::Ok, ui::Answer::Cancel},
                           this};
    if (ui::showMessage(ask) != ui::Answer::Ok)
        return;
    // InitBillGrid runs only after success, so a refused change leaves the grid on screen as it
    // was.
    if (resetLayoutRows(true))
        InitBillGrid();
}

// Takes the same steps as SpeedButton2Click, but passing false leaves the local rows at their
// defaults and sends none to the server.
void TFrame_SS_Sale_ShowDetail1::SpeedButton3Click()
{
    if (!IsAdministrator()) {
        ui::ShowInfo(AdminRefusedText);
        return;
    }
    ui::MessageRequest ask{QStringLiteral("提示"),
                           QStringLiteral("确定要恢复为默认模式吗？"),
                           ui::Icon::Question,
                           {ui::Answer::Ok, ui::Answer::Cancel},
                           this};
    if (ui::showMessage(ask) != ui::Answer::Ok)
        return;
    if (resetLayoutRows(false))
        InitBillGrid();
}
