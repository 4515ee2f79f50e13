/*
 * Builds one message for each ticked or selected row of another window's list, shows them for
 * checking, and queues them all in one request. SourceListView, CheckedCount and SendMode have to
 * be set before the first show, since FormShow reads them to choose rows and fields. addMessage
 * reads a row's record again, fills the template and stores the result in ListView1. From then on
 * that list is the only source: sendQueued reads the messages back from its columns, so a row
 * removed by double click is not sent. m_sendAction holds a send with an unknown outcome and locks
 * the list meanwhile.
 */
#include "client/messaging/sms_send2.h"

#include "client/common/export_list.h"
#include "client/common/globals.h"
#include "client/common/mobile_number.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/messaging/message_widgets.h"
#include "client/printing/sms_template.h"
#include "client/widgets/batch_runner.h"
#include "client/widgets/catalogue_window.h"
#include "client/widgets/name_lists.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/messages.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// What a message row is read from, per send mode.
struct SourceSpec
{
    // These names go into the query as they stand. fields has to contain key, count, room, payer
    // and code, and also phone and linkman, which addMessage reads by fixed names.
    QString table;
    QString fields;
    QString key;   // the id field, in the opener's rows and in the record
    QString count; // messages already sent
    QString room;  // 房间地址
    QString payer; // 交款单位
    QString code;  // billcode or tablecode
};

// The descriptions are static, so the pointer stays valid and is not freed by the caller. A mode
// other than 4, 6, 7 or 8 gives null, which FormShow tests before it calls addMessage.
const SourceSpec* sourceSpec(int mode)
{
    static const SourceSpec receipt{
        QStringLiteral("ss_sale a"),
        QStringLiteral("companyname,linkman,phone,adrname,billcode,smsqty,saleid"),
        QStringLiteral("saleid"),
        QStringLiteral("smsqty"),
        QStringLiteral("adrname"),
        QStringLiteral("companyname"),
        QStringLiteral("billcode")};
    // The three company modes differ only in their counter column: unit("jf_smsqty") puts that
    // name first in fields and again in count. The values are given by position, so their order
    // has to follow the members of SourceSpec.
    static const auto unit = [](const char* count) {
        const QString c = QString::fromLatin1(count);
        return SourceSpec{
            QStringLiteral("aa_company a"), c + QStringLiteral(",adr,name,linkman,phone,tablecode,companyid"),
            QStringLiteral("companyid"),    c,
            QStringLiteral("adr"),          QStringLiteral("name"),
            QStringLiteral("tablecode")};
    };
    static const SourceSpec payment = unit("jf_smsqty");
    static const SourceSpec moveOut = unit("tf_smsqty");
    static const SourceSpec birthday = unit("sr_smsqty");
    switch (mode) {
    case 4:
        return &receipt;
    case 6:
        return &payment;
    case 7:
        return &moveOut;
    case 8:
        return &birthday;
    default:
        return nullptr;
    }
}

// Mode and template number are different scales: mode 6 takes template 4, mode 7 takes 5 and mode
// 8 takes 3. templetName has to name the same template for each mode.
QString rawTemplet(int mode)
{
    switch (mode) {
    case 4:
        return printing::GetSmsTemplet(SmsDefaultTemplet);
    case 6:
        return printing::GetSmsTemplet(4);
    case 7:
        return printing::GetSmsTemplet(5);
    case 8:
        return printing::GetSmsTemplet(3);
    default:
        return QString();
    }
}

// The template's name in 短信参数设置.
QString templetName(int mode)
{
    switch (mode) {
    case 4:
        // Templates count from 0 and their names from 1, so a default of 0 is shown as 格式1.
        return QStringLiteral("格式%1").arg(SmsDefaultTemplet + 1);
    case 6:
        return QStringLiteral("交费提醒");
    case 7:
        return QStringLiteral("退房提醒");
    default:
        return QStringLiteral("生日提醒");
    }
}

} // namespace

// An empty template with the signature "【公司】" passes; a template of blanks with an empty signature
// is refused with a message. A mode without a template is judged by the signature alone.
bool TForm_SM_Send2::TempletReady(int sendMode, QWidget* parent)
{
    // An office may keep its whole message in the signature and leave the
    // template empty: each message is then the signature alone, as a single
    // receipt's is. Only when both hold nothing to read is there nothing to send.
    if (!(rawTemplet(sendMode) + SmsSignature).trimmed().isEmpty())
        return true;
    ui::ShowInfo(QStringLiteral("短信模板“%1”为空，请先在“短信参数设置”中填写！").arg(templetName(sendMode)),
                 ui::kCaptionHint, parent);
    return false;
}

TForm_SM_Send2::TForm_SM_Send2(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Form_SM_Send2"));
    setWindowTitle(QStringLiteral("批量发送短信(严禁使用本软件发送非法短信)"));
    setModal(true);
    setMinimumSize(835, 500);

    SpeedButton3 = widgets::FlatButton(this, "SpeedButton3", QStringLiteral("发送短信"));
    SpeedButton2 = widgets::FlatButton(this, "SpeedButton2", QStringLiteral("导出"));
    SpBtClose = widgets::FlatButton(this, "SpBtClose", QStringLiteral("退出"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(SpeedButton3);
    bar->addStretch(1);
    bar->addWidget(SpeedButton2);
    bar->addWidget(SpBtClose);

    // The column order is a contract: addMessage writes the texts by position, and sendQueued
    // reads the recipient from 3, the number from 4 and the text from 5. Moving a column means
    // changing both.
    ListView1 = new widgets::TPagedListView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    // No ticks here, because the whole list is sent; a message is left out by removing its row.
    ListView1->setCheckable(false);
    ListView1->setToolTip(QStringLiteral("双击删除"));
    // The first title click sorts descending, as the list does by itself.
    ListView1->setColumns({{QStringLiteral("count"), QStringLiteral("已发送次数"), 80, 0},
                           {QStringLiteral("room"), QStringLiteral("房间地址"), 120, 0},
                           {QStringLiteral("payer"), QStringLiteral("交款单位"), 120, 0},
                           {QStringLiteral("linkman"), QStringLiteral("交款人"), 80, 0},
                           {QStringLiteral("mobile"), QStringLiteral("联系电话"), 100, 0},
                           {QStringLiteral("text"), QStringLiteral("短信内容"), 1500, 0}});
    StatusBar1 =
        new widgets::TListStatusBar({QStringLiteral("总记录：0"), QStringLiteral("当前行：0")}, this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(ListView1, 1);
    layout->addWidget(StatusBar1);
    setWindowState(windowState() | Qt::WindowMaximized);

    connect(SpeedButton3, &QToolButton::clicked, this, &TForm_SM_Send2::SpeedButton3Click);
    // The list is locked so that its rows go on matching the kept request. The send button stays
    // usable, as it starts the check.
    connect(&m_sendAction, &connection::WriteAction::unsettledChanged, this, [this](bool unsettled) {
        ListView1->setEnabled(!unsettled);
        SpeedButton3->setToolTip(unsettled ? QStringLiteral("上一次发送的结果尚未确定，按此向服务器核对。")
                                           : QString());
    });
    // The server answers again: the lost send is settled without a press.
    connect(&m_sendAction, &connection::WriteAction::serverAnswers, this, [this] { sendQueued(true); });
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm_SM_Send2::SpeedButton2Click);
    connect(SpBtClose, &QToolButton::clicked, this, &QDialog::reject);
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ListView1DblClick(); });
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // Rows count from 0 and the status bar from 1. Without a current row the last number is
        // kept.
        CurrentRow = current ? ListView1->rowIndex(current) + 1 : CurrentRow;
        StatusBar1->setPanelText(1, QStringLiteral("当前行：%1").arg(CurrentRow));
    });
    widgets::OnFirstShow(this, [this] { FormShow(); });
}

void TForm_SM_Send2::FormShow()
{
    // Without a source list the window stays empty, and sending then does nothing.
    if (!SourceListView)
        return;
    QList<QTreeWidgetItem*> rows;
    // A CheckedCount of 3 with five ticked rows takes the first three; 0 means that the selected
    // row alone is used.
    if (CheckedCount != 0) {
        rows = SourceListView->checkedItems();
        if (rows.size() > CheckedCount)
            rows = rows.mid(0, CheckedCount);
    } else if (QTreeWidgetItem* selected = SourceListView->selectedRow()) {
        rows << selected;
    }
    if (rows.isEmpty())
        return;
    const SourceSpec* spec = sourceSpec(SendMode);
    // The progress display may be missing, so each use of it is guarded.
    common::ExportProgress* progress = common::exportProgress();
    if (progress) {
        progress->showProgress();
        progress->setProgressRange(0, int(rows.size()));
    }
    // Painting is off while rows are added and has to be switched on again after the loop, or the
    // list would stay blank.
    ListView1->setUpdatesEnabled(false);
    QString unread;
    if (spec) {
        // Read once for the batch, so every message is filled from the same template.
        const QString templet = rawTemplet(SendMode);
        for (QTreeWidgetItem* row : rows) {
            QString failure;
            if (!addMessage(widgets::TPagedListView::hiddenValue(row, spec->key), templet, &failure)) {
                // A recipient whose record cannot be read is named at the end.
                QString label = widgets::TPagedListView::hiddenValue(row, spec->code);
                // A row without a code is named by its id, so the failure line still tells which
                // record it was.
                if (label.isEmpty())
                    label = widgets::TPagedListView::hiddenValue(row, spec->key);
                unread += label + QStringLiteral("：") + failure + QStringLiteral("\r\n");
            }
            if (progress)
                progress->stepProgress(1);
        }
    }
    ListView1->setUpdatesEnabled(true);
    if (progress) {
        progress->hideProgress();
        progress->setProgressPosition(0);
    }
    if (ListView1->rowCount() > 0)
        ListView1->selectRow(ListView1->row(0));
    StatusBar1->setPanelText(0, QStringLiteral("总记录：%1").arg(ListView1->rowCount()));
    if (!unread.isEmpty())
        widgets::ShowBatchFailures(this, unread);
}

// False means that the record was not read, with the reason in failure. True does not promise a
// new row: a record without a mobile number, or one whose text is blank, is passed over.
bool TForm_SM_Send2::addMessage(const QString& idText, const QString& templet, QString* failure)
{
    const SourceSpec* spec = sourceSpec(SendMode);
    // Going through a number keeps the condition numeric: "17" gives " saleid=17" in mode 4, and a
    // text that is no number gives 0.
    if (!widgets::ReadDataSet(spec->table, spec->fields, spec->key + QStringLiteral(" asc"),
                              QLatin1Char(' ') + spec->key + u'=' + QString::number(idText.toLongLong()),
                              failure))
        return false;
    // The local pointer goes on naming this reply even if a later read puts another one into the
    // shared ReplyDataSet.
    DataSetPtr record = ReplyDataSet;
    try {
        // Deleted since the opener's list was read: named with the unread
        // ones, or the batch would pass for sent to every ticked row.
        if (record->IsEmpty()) {
            record->Close();
            *failure = QStringLiteral("数据不存在或已被删除！");
            return false;
        }
        // The values are copied into locals while the record is open; it is closed before the
        // template is filled, and nothing below reads from it.
        auto field = [&](const QString& name) { return record->FieldByName(name).AsString(); };
        const QString mobile = common::NormalizeMobileNumber(field(QStringLiteral("phone")));
        const int id = record->FieldByName(spec->key).AsInteger();
        const QString count = field(spec->count);
        const QString room = field(spec->room);
        const QString payer = field(spec->payer);
        const QString linkman = field(QStringLiteral("linkman"));
        const QString code = field(spec->code);
        record->Close();
        if (mobile.isEmpty())
            return true;
        // Receipts use kind 1, as the single send does, and the other modes their own number. The
        // signature is added here, so the list shows exactly the text that will be queued.
        const QString text =
            printing::FillSmsTemplate(SendMode == 4 ? 1 : SendMode, id, templet) + SmsSignature;
        if (text.trimmed().isEmpty())
            return true;
        // Created with the list as its parent, the item is appended to it and owned by it. It is
        // therefore made only after the checks above have passed.
        auto* item = new QTreeWidgetItem(ListView1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const QStringList texts{count, room, payer, linkman, mobile, text};
        for (int i = 0; i < texts.size(); ++i)
            item->setText(i, texts[i]);
        widgets::TPagedListView::setHiddenValue(item, kCodeField, code);
        // sendQueued takes the id from here, so it stays tied to its message when rows are sorted
        // or removed.
        widgets::TPagedListView::setHiddenValue(item, kIdField, QString::number(id));
    } catch (...) {
        record->Close();
    }
    return true;
}

void TForm_SM_Send2::SpeedButton3Click()
{
    // An empty list ends here, before the question and before any request.
    const int n = ListView1->rowCount();
    if (n == 0)
        return;
    // An unsettled send is only checked: the question was answered.
    if (!m_sendAction.unsettled() &&
        !ui::AskYesNo(QStringLiteral("是否确定全部加入短信发送队列？"), ui::kCaptionAsk, this))
        return;
    sendQueued();
}

void TForm_SM_Send2::sendQueued(bool quiet)
{
    const int n = ListView1->rowCount();
    common::ExportProgress* progress = common::exportProgress();
    if (progress) {
        progress->showProgress();
        progress->setProgressRange(0, n);
    }
    // The messages are rebuilt from the rows at each call, in the order id, number, recipient,
    // text. When a send is unsettled its kept request goes out instead.
    QList<printing::SmsMessage> messages;
    for (int i = 0; i < n; ++i) {
        const QTreeWidgetItem* row = ListView1->row(i);
        messages.append(
            {widgets::TPagedListView::hiddenValue(row, kIdField), row->text(4), row->text(3), row->text(5)});
    }
    bool sent = false;
    QString failure = QStringLiteral("发送失败！");
    try {
        const connection::WriteScope scope(m_sendAction);
        connection::JsonArray header, rows;
        printing::BuildSmsQueueRequest(SendMode, messages, &header, &rows);
        ReplyArray = RequireServerProxy().OA_Mysms(header, rows);
        // Queued only if the reply has an entry and entry 0 is empty; in every other case the
        // failure text is shown.
        sent = ReplyArray.count() > 0 && ReplyArray.text(0).isEmpty();
    } catch (...) {
        failure = connection::WriteFailureText(std::current_exception(), failure);
    }
    // Taken away on success and failure alike, and before the message box, which would otherwise
    // wait in front of a progress display.
    if (progress) {
        progress->hideProgress();
        progress->setProgressPosition(0);
    }
    ResetRequestBuffers();
    // The automatic check stays silent while the outcome is still unknown; a press of the button
    // reports every result.
    if (!sent && quiet && m_sendAction.unsettled())
        return;
    ui::ShowInfo(sent ? QStringLiteral("加入发送队列成功！") : failure, ui::kCaptionHint, this);
}

void TForm_SM_Send2::SpeedButton2Click()
{
    common::ExportListViewToExcel(ListView1, windowTitle());
}

void TForm_SM_Send2::ListView1DblClick()
{
    QTreeWidgetItem* row = ListView1->selectedRow();
    if (!row)
        return;
    if (!ui::AskYesNo(QStringLiteral("是否确定删除数据？"), ui::kCaptionAsk, this))
        return;
    // Deleting the item takes it out of the list, and so out of the next send; the record and the
    // opener's row are not touched.
    delete row;
}
