/*
 * Collects recipients and one text, and puts one message per valid recipient into the send queue.
 * FromBill and BillId have to be set before the first show, because FormShow fills the boxes from
 * them. BitBtn4Click checks the input, turns the recipient box into messages and passes them to
 * sendQueued, which makes the server call and judges the reply. m_sendAction carries a send with
 * an unknown outcome from one press to the next, and m_leftOut keeps the rejected lines until a
 * send has succeeded. While a send is unsettled the input boxes are locked and both ways into
 * sendQueued pass an empty message list.
 */
#include "client/messaging/sms_send1.h"

#include "client/basedata/payers/company_picker.h"
#include "client/common/globals.h"
#include "client/common/mobile_number.h"
#include "client/common/rights.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/messaging/message_widgets.h"
#include "client/messaging/sms_text.h"
#include "client/printing/sms_template.h"
#include "client/widgets/batch_runner.h"
#include "client/widgets/catalogue_window.h"
#include "client/widgets/name_lists.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/messages.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kRightSend = QStringLiteral("0101003");

QToolButton* sideButton(const char* name, const QString& caption, QWidget* parent)
{
    QToolButton* b = widgets::FlatButton(parent, name, caption);
    b->setStyleSheet(QStringLiteral("color: green; font-weight: bold;"));
    return b;
}

// One failure line per recipient line left out.
QString leftOutText(const QStringList& lines)
{
    // A line "abc" becomes "abc：手机号码不正确！" with a line break; an empty list gives an empty text, so
    // callers test the list first.
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("：手机号码不正确！\r\n");
    return text;
}

} // namespace

TForm_SM_Send1::TForm_SM_Send1(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Form_SM_Send1"));
    setWindowTitle(QStringLiteral("发送短信(严禁使用本软件发送非法短信)"));
    setModal(true);

    auto* recipients = new QGroupBox(QStringLiteral("接收手机号码和联系人"), this);
    auto* recipientsLayout = new QVBoxLayout(recipients);
    recipientsLayout->addWidget(new QLabel(
        QStringLiteral("提示：手机号码一行一个。若需填写联系人则可以通过逗号分隔，如：133XXXXXXXX,张三"),
        recipients));
    RichEdit1 = new QPlainTextEdit(recipients);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    SpeedButton1 = sideButton("SpeedButton1", QStringLiteral("导入单位"), recipients);
    SpeedButton4 = sideButton("SpeedButton4", QStringLiteral("导入文本"), recipients);
    SpeedButton2 = sideButton("SpeedButton2", QStringLiteral("清空号码"), recipients);
    auto* side = new QVBoxLayout;
    side->addWidget(SpeedButton1);
    side->addWidget(SpeedButton4);
    side->addWidget(SpeedButton2);
    side->addStretch(1);
    auto* recipientRow = new QHBoxLayout;
    recipientRow->addWidget(RichEdit1, 1);
    recipientRow->addLayout(side);
    recipientsLayout->addLayout(recipientRow);

    BoxDefaulttemplet = messaging::templetBox(this);
    BoxPhrase = new QComboBox(this);
    BoxPhrase->setObjectName(QStringLiteral("BoxPhrase"));
    BoxPhrase->setMaxVisibleItems(20);
    auto* choices = new QHBoxLayout;
    choices->addWidget(new QLabel(QStringLiteral("短信格式："), this));
    choices->addWidget(BoxDefaulttemplet, 1);
    choices->addWidget(new QLabel(QStringLiteral("常用短信："), this));
    choices->addWidget(BoxPhrase, 2);

    auto* content = new QGroupBox(QStringLiteral("发送内容"), this);
    auto* contentLayout = new QVBoxLayout(content);
    auto* hintRow = new QHBoxLayout;
    auto* hintLabel = new QLabel(
        QStringLiteral("提示：超过70个字符系统将按67个字符/条计费。发送时间为早8点-晚20点！"), content);
    hintRow->addWidget(hintLabel, 1);
    hintRow->addWidget(new QLabel(QStringLiteral("字符数："), content));
    LB_CharCnt = new QLabel(QStringLiteral("0"), content);
    LB_CharCnt->setObjectName(QStringLiteral("LB_CharCnt"));
    LB_CharCnt->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    hintRow->addWidget(LB_CharCnt);
    contentLayout->addLayout(hintRow);
    RichEdit2 = new QPlainTextEdit(content);
    RichEdit2->setObjectName(QStringLiteral("RichEdit2"));
    SpeedButton3 = sideButton("SpeedButton3", QStringLiteral("清空内容"), content);
    auto* contentRow = new QHBoxLayout;
    contentRow->addWidget(RichEdit2, 1);
    contentRow->addWidget(SpeedButton3, 0, Qt::AlignTop);
    contentLayout->addLayout(contentRow);

    // Fills BitBtn4 through the pointer it is given, so it has to run before the connect on
    // BitBtn4 below, which would otherwise get a null sender.
    QHBoxLayout* buttons = messaging::commandRow(this, QStringLiteral("发送(&S)"), &BitBtn4, &BitBtn1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(recipients, 1);
    layout->addLayout(choices);
    layout->addWidget(content, 1);
    layout->addLayout(buttons);
    resize(620, 560);

    // Both boxes react to activated, which only a choice by the operator raises. The
    // setCurrentIndex calls in FormShow therefore leave the content box alone.
    connect(BoxDefaulttemplet, &QComboBox::activated, this, [this](int) { BoxDefaulttempletChange(); });
    connect(BoxPhrase, &QComboBox::activated, this, [this](int) { BoxPhraseChange(); });
    connect(RichEdit2, &QPlainTextEdit::textChanged, this, &TForm_SM_Send1::RichEdit2Change);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm_SM_Send1::SpeedButton1Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm_SM_Send1::SpeedButton4Click);
    connect(SpeedButton2, &QToolButton::clicked, RichEdit1, &QPlainTextEdit::clear);
    // Clearing the content raises textChanged, so RichEdit2Change brings the character count back
    // to 0 without a handler of its own.
    connect(SpeedButton3, &QToolButton::clicked, RichEdit2, &QPlainTextEdit::clear);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm_SM_Send1::BitBtn4Click);
    connect(&m_sendAction, &connection::WriteAction::unsettledChanged, this, &TForm_SM_Send1::showUnsettled);
    // The server answers again: the lost send is settled without a press.
    connect(&m_sendAction, &connection::WriteAction::serverAnswers, this, [this] { sendQueued({}, true); });
    widgets::OnFirstShow(this, [this] { FormShow(); });
}

void TForm_SM_Send1::FormShow()
{
    // The blank entry comes first and carries -1, so index 0 means that no format is chosen. A
    // manual message starts there.
    BoxDefaulttemplet->clear();
    BoxDefaulttemplet->addItem(QString(), -1);
    messaging::addTempletFormats(BoxDefaulttemplet);
    // findData gives -1 when no entry carries the default number; the next line then falls back to
    // the blank entry.
    const int chosen = FromBill != 0 ? BoxDefaulttemplet->findData(SmsDefaultTemplet) : 0;
    BoxDefaulttemplet->setCurrentIndex(chosen < 0 ? 0 : chosen);

    // Phrases that cannot be read are told; a message can still be typed.
    widgets::FillNameLists(this, {BoxPhrase}, QStringLiteral("aa_phrase"));
    // Inserted after the phrases are filled in, so the blank entry stands first and no phrase
    // looks chosen when the window opens.
    BoxPhrase->insertItem(0, QString());
    BoxPhrase->setCurrentIndex(0);

    // Kind 0 yields the receipt's contact line and kind 1 its filled text. An empty contact leaves
    // the recipient box as it is, for typing. Setting the content runs RichEdit2Change, so the
    // length limit and the count apply to the filled text too.
    if (FromBill == 1) {
        const QString contact = printing::FillSmsTemplate(0, BillId, QString());
        if (!contact.isEmpty())
            RichEdit1->setPlainText(contact);
        TemplateText = printing::GetSmsTemplet(SmsDefaultTemplet);
        RichEdit2->setPlainText(printing::FillSmsTemplate(1, BillId, TemplateText));
    }
    RichEdit1->setFocus();
}

void TForm_SM_Send1::BoxDefaulttempletChange()
{
    // TemplateText keeps the template as read, with its placeholders unfilled; only the box gets
    // the text filled for the receipt. The choice replaces whatever the box held.
    TemplateText = printing::GetSmsTemplet(BoxDefaulttemplet->currentData().toInt());
    RichEdit2->setPlainText(FromBill != 0 ? printing::FillSmsTemplate(1, BillId, TemplateText)
                                          : TemplateText);
}

void TForm_SM_Send1::BoxPhraseChange()
{
    RichEdit2->setPlainText(BoxPhrase->currentText());
}

void TForm_SM_Send1::RichEdit2Change()
{
    // The size counts UTF-16 units: a common Chinese character or a line break counts one, most
    // emoji two. The signature is not in the box, so it is not counted here.
    QString text = RichEdit2->toPlainText();
    if (text.size() > kMaxContent) {
        // Typing stops at the limit: what goes beyond it is not taken.
        const QSignalBlocker block(RichEdit2);
        // A pasted text of 520 units keeps its first 500. The blocker stops setPlainText from
        // calling this method again from within itself, and the cursor is moved because
        // setPlainText puts it at the start.
        text.truncate(kMaxContent);
        RichEdit2->setPlainText(text);
        RichEdit2->moveCursor(QTextCursor::End);
    }
    LB_CharCnt->setText(QString::number(text.size()));
}

void TForm_SM_Send1::SpeedButton1Click()
{
    // The picker lives on the stack, so its ticked contacts can still be read after exec has
    // returned.
    TForm_AA_Company_Select1 picker(this);
    picker.exec();
    if (picker.Confirmed == 0)
        return;
    for (const auto& [phone, contact] : picker.TickedContacts()) {
        // Contacts whose phone yields no mobile number are passed over. The others are appended
        // below the lines already there, as "133XXXXXXXX" or "133XXXXXXXX,张三", the form
        // ParseRecipients reads at sending.
        const QString mobile = common::NormalizeMobileNumber(phone);
        if (mobile.isEmpty())
            continue;
        RichEdit1->appendPlainText(contact.isEmpty() ? mobile : mobile + u',' + contact);
    }
}

void TForm_SM_Send1::SpeedButton4Click()
{
    const QString path = chooseTextFile
                             ? chooseTextFile()
                             : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                            QStringLiteral("文本文件(*.txt *.TXT)"));
    // An empty path means that no file was chosen; the recipient box keeps its lines.
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ui::ShowInfo(QStringLiteral("文件打开失败！"), ui::kCaptionHint, this);
        return;
    }
    // Only the numbers that can be sent go into the list, each once; the
    // lines left out are listed for the operator.
    const messaging::RecipientLines lines =
        messaging::ParseRecipients(messaging::DecodeRecipientFile(file.readAll()), true);
    QStringList kept;
    for (const messaging::Recipient& r : lines.valid)
        kept << (r.name.isEmpty() ? r.mobile : r.mobile + u',' + r.name);
    // Unlike the import of units, this replaces the whole box; a file without a valid number
    // leaves it empty, and the rejected lines are then listed.
    RichEdit1->setPlainText(kept.join(u'\n'));
    if (!lines.invalid.isEmpty())
        widgets::ShowBatchFailures(this, leftOutText(lines.invalid));
}

void TForm_SM_Send1::showUnsettled(bool unsettled)
{
    // Changes made now could not reach the kept request, so everything that alters recipients or
    // content is disabled. The send button stays enabled, because pressing it is how the operator
    // checks the outcome.
    for (QWidget* w :
         std::initializer_list<QWidget*>{RichEdit1, RichEdit2, SpeedButton1, SpeedButton2, SpeedButton3,
                                         SpeedButton4, BoxDefaulttemplet, BoxPhrase})
        w->setEnabled(!unsettled);
    BitBtn4->setToolTip(unsettled ? QStringLiteral("上一次发送的结果尚未确定，按此向服务器核对。")
                                  : QString());
}

void TForm_SM_Send1::BitBtn4Click()
{
    // An unsettled send is sent again as it was: the boxes are locked.
    if (m_sendAction.unsettled()) {
        sendQueued({});
        return;
    }
    // These checks come after the unsettled branch: a send that was already let through is not
    // held up by a right or a box looked at again.
    if (!HasRight(kRightSend)) {
        ui::ShowInfo(RightRefusedText(QStringLiteral("发送短信"), QStringLiteral("新增")), ui::kCaptionHint,
                     this);
        return;
    }
    if (messaging::TrimControl(RichEdit1->toPlainText()).isEmpty()) {
        ui::ShowInfo(QStringLiteral("手机号码不能为空，请重新输入！"), ui::kCaptionHint, this);
        RichEdit1->setFocus();
        return;
    }
    if (messaging::TrimControl(RichEdit2->toPlainText()).isEmpty()) {
        ui::ShowInfo(QStringLiteral("发送内容不能为空，请重新输入！"), ui::kCaptionHint, this);
        RichEdit2->setFocus();
        return;
    }
    // Built once before the loop, so all recipients get the same text, with the signature worked
    // in by ManualMessageText.
    const QString text = messaging::ManualMessageText(RichEdit2->toPlainText(), SmsSignature);
    const messaging::RecipientLines lines = messaging::ParseRecipients(RichEdit1->toPlainText());
    if (lines.valid.isEmpty()) {
        ui::ShowInfo(QStringLiteral("请输入正确的接收手机号码！"), ui::kCaptionHint, this);
        ResetRequestBuffers();
        return;
    }
    QList<printing::SmsMessage> messages;
    // A message opened for receipt 42 carries "42"; a manual one carries "0".
    const QString id = QString::number(FromBill == 1 ? BillId : 0);
    for (const messaging::Recipient& r : lines.valid)
        messages.append({id, r.mobile, r.name, text});

    // Kept in a member because the send may succeed only on a later call, which does not parse the
    // recipient box again.
    m_leftOut = lines.invalid;
    sendQueued(messages);
}

void TForm_SM_Send1::sendQueued(const QList<printing::SmsMessage>& messages, bool quiet)
{
    bool sent = false;
    try {
        // The scope sits inside the try block, so it is destroyed before the handler runs;
        // unsettled() there tells the state after the attempt has ended.
        const connection::WriteScope scope(m_sendAction);
        connection::JsonArray header, rows;
        // The queue request is marked 3 for a single receipt and 5 for a manual message. For an
        // unsettled send the list is empty and the kept request counts.
        printing::BuildSmsQueueRequest(FromBill == 1 ? 3 : 5, messages, &header, &rows);
        ReplyArray = RequireServerProxy().OA_Mysms(header, rows);
        // Three outcomes: no entry is a failure with a general text, a filled entry 0 is the
        // server's own message, and an empty entry 0 means queued.
        if (ReplyArray.count() < 1)
            ui::ShowInfo(QStringLiteral("发送失败！"), ui::kCaptionHint, this);
        else if (!ReplyArray.text(0).isEmpty())
            ui::ShowInfo(ReplyArray.text(0), ui::kCaptionHint, this);
        else
            sent = true;
    } catch (...) {
        // A quiet attempt that ends unsettled leaves without a message; the boxes stay locked and
        // m_leftOut is kept for the next try.
        if (quiet && m_sendAction.unsettled()) {
            ResetRequestBuffers();
            return;
        }
        ui::ShowInfo(connection::WriteFailureText(std::current_exception(), QStringLiteral("发送失败！")),
                     ui::kCaptionHint, this);
    }
    ResetRequestBuffers();
    RichEdit1->setFocus();
    // After a failure the boxes keep their contents, so the operator can correct them and press
    // again.
    if (!sent)
        return;
    ui::ShowInfo(QStringLiteral("加入发送队列成功！"), ui::kCaptionHint, this);
    if (!m_leftOut.isEmpty())
        widgets::ShowBatchFailures(this, leftOutText(m_leftOut));
    // Emptied only after the report, so the next send cannot list these lines again. Clearing the
    // boxes also guards against queuing the same message twice with a second press.
    m_leftOut.clear();
    RichEdit1->clear();
    RichEdit2->clear();
    if (FromBill != 0)
        accept();
}
