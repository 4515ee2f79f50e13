/*
 * Shows the stored SMS settings and writes them back. FormShow fills the boxes from the first
 * oa_smsconfig row and keeps what it read in m_read; BitBtn4Click sends the shown values together
 * with m_read, so that a row changed in the meantime can be refused. shownValues reads the boxes
 * for both, which keeps the two sides comparable. A save needs a successful FormShow first, since
 * that sets the key and enables the button. After a save the client's global settings take over
 * the new values.
 */
#include "client/messaging/sms_config.h"

#include "client/common/globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/messaging/message_widgets.h"
#include "client/messaging/sms_text.h"
#include "client/widgets/form_keys.h"
#include "client/widgets/window_frame.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/messages.h"
#include "protocol/changed_since.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>
#include <utility>

namespace {

// Used when the server sends no answer at all and as the fallback text when the call throws.
const QString kSaveFailed = QStringLiteral("保存失败！");

// Reference text for the operator. This window only displays it, so a name added here does not
// become a working variable by that alone.
const char* const kBillVariables = "<房间地址> <交款单位> <交款人> <联系电话> <收款人> <收款方式>\n"
                                   "<房间面积> <押金> <房租费> <管理费> <卫生费> <网络费> <电视费>\n"
                                   "<暖气费> <停车包月费> <厨房租赁费> <其它费用> <公摊用户数> <电费1> \n"
                                   "<电费2> <总电费> <水费1> <水费2> <总水费> <热水费1> <热水费2> \n"
                                   "<总热水费><燃气费1> <燃气费2> <总燃气费> <公摊电费> <公摊水费> \n"
                                   "<公摊电梯费> <污水处理费> <垃圾清运费> <总金额><大写金额> <备注>\n"
                                   "<wifi信息> <业务部门> <开单日期> <单据编号>";

const char* const kReminderVariables = "<编号> <名称> <联系人> <身份证号> <出生日期> <今年生日> <联系电话> \n"
                                       "<房间地址> <租房日期> <最新交费> <天数/日期> <下次交费> <退房日期> \n"
                                       "<押金> <房间面积> <wifi信息> <备注>";

const char* const kDisclaimer = "绝不允许使用本软件发送淫秽、色情、暴力、反动以及其他违法违规\n"
                                "的信息，如有上述行为的，我司不承担任何法律责任，但会配合网监\n"
                                "部门调查短信服务器自动记录的全部短信记录，且短信网关也会进行\n"
                                "过滤记录，并锁定账号，严重的会追究法律责任。";

// The colour is a style sheet colour name; wrapping keeps a long hint from widening the dialog.
QLabel* hint(const QString& text, const char* colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    l->setWordWrap(true);
    return l;
}

QPlainTextEdit* readOnlyText(const QString& text, const QString& style, QWidget* parent)
{
    auto* t = new QPlainTextEdit(text, parent);
    t->setReadOnly(true);
    t->setStyleSheet(style);
    return t;
}

// A value that no item carries gives index -1 and leaves the box without a choice. With send modes
// 0 to 2 on offer, a stored 3 ends up like that.
void selectValue(QComboBox* box, int value)
{
    box->setCurrentIndex(box->findData(value));
}

} // namespace

TForm_SM_Config::TForm_SM_Config(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Form_SM_Config"));
    setWindowTitle(QStringLiteral("短信参数设置(使用此功能需要向软件供应商购买短信账号并充值)"));
    setModal(true);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* settings = new QWidget(PageControl1);
    PageControl1->addTab(settings, QStringLiteral("参数设置"));

    auto* account = new QGroupBox(QStringLiteral("短信自动发送方式及短信账号和密码"), settings);
    auto* accountForm = new QFormLayout(account);
    BoxSendType = new QComboBox(account);
    BoxSendType->setObjectName(QStringLiteral("BoxSendType"));
    BoxSendType->setMaxVisibleItems(20);
    // Created without entries; FormShow adds the formats.
    BoxDefaulttemplet = messaging::templetBox(account);
    Edit3 = new QLineEdit(account);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setMaxLength(50);
    MaskEdit2 = new QLineEdit(account);
    MaskEdit2->setObjectName(QStringLiteral("MaskEdit2"));
    MaskEdit2->setMaxLength(50);
    MaskEdit2->setEchoMode(QLineEdit::Password);
    accountForm->addRow(QStringLiteral("发送方式："), BoxSendType);
    accountForm->addRow(QStringLiteral("默认格式："), BoxDefaulttemplet);
    accountForm->addRow(QStringLiteral("账号："), Edit3);
    accountForm->addRow(QStringLiteral("密码："), MaskEdit2);

    auto* templates = new QGroupBox(QStringLiteral("短信模板"), settings);
    auto* templatesLayout = new QVBoxLayout(templates);
    templatesLayout->addWidget(new QLabel(QStringLiteral("短信格式："), templates));
    PageControl2 = new QTabWidget(templates);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    // Both arrays and the object names run in step: index 0 is 格式1, Memo1 and later the column
    // templet1. A change of order here must be repeated in memo().
    const char* memoTabs[] = {"格式1", "格式2", "格式3", "生日提醒", "交费提醒", "退房提醒"};
    QPlainTextEdit** memos[] = {&Memo1, &Memo2, &Memo3, &Memo4, &Memo5, &Memo6};
    for (int i = 0; i < 6; ++i) {
        auto* m = new QPlainTextEdit(PageControl2);
        m->setObjectName(QStringLiteral("Memo%1").arg(i + 1));
        *memos[i] = m;
        PageControl2->addTab(m, QString::fromUtf8(memoTabs[i]));
    }
    // Sample text that stands only until FormShow has read the settings; a successful read
    // replaces it, with blank text if nothing is stored.
    Memo1->setPlainText(
        QStringLiteral("<联系人>您好，您预订的货已于<送货日期>发货，单号：<单据编号>。【公司简称】"));
    const QString variableStyle = QStringLiteral("color: olive; font-weight: bold;");
    PageControl2->addTab(readOnlyText(QString::fromUtf8(kBillVariables), variableStyle, PageControl2),
                         QStringLiteral("单据变量列表"));
    PageControl2->addTab(readOnlyText(QString::fromUtf8(kReminderVariables), variableStyle, PageControl2),
                         QStringLiteral("提醒变量列表"));
    templatesLayout->addWidget(PageControl2, 1);
    templatesLayout->addWidget(hint(
        QStringLiteral("<>中的内容是系统变量，调用相关的格式后将自动替换单据中的内容。"), "grey", templates));
    auto* names = new QFormLayout;
    Edit1 = new QLineEdit(templates);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(50);
    Edit2 = new QLineEdit(templates);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setMaxLength(50);
    names->addRow(QStringLiteral("公司简称："), Edit1);
    names->addRow(QString(), hint(QStringLiteral("对应短信格式中【公司简称】变量。"), "grey", templates));
    names->addRow(QStringLiteral("短信签名："), Edit2);
    names->addRow(QString(), hint(QStringLiteral("发送短信时自动在短信末尾加上签名。如【栗舒软件】"), "grey",
                                  templates));
    templatesLayout->addLayout(names);
    templatesLayout->addWidget(
        hint(QStringLiteral("提示：超过70个字符系统将按67个字符/条计费。发送时间为早8点-晚20点！"), "red",
             templates));

    auto* settingsLayout = new QVBoxLayout(settings);
    settingsLayout->addWidget(account);
    settingsLayout->addWidget(templates, 1);

    PageControl1->addTab(readOnlyText(QString::fromUtf8(kDisclaimer),
                                      QStringLiteral("color: red; font-weight: bold; font-size: 16pt;"),
                                      PageControl1),
                         QStringLiteral("免责声明"));

    // Fills BitBtn4 and BitBtn1 through the pointers, so it has to come before the Enter order and
    // the click connection that use BitBtn4.
    QHBoxLayout* buttons = messaging::commandRow(this, QStringLiteral("保存(&S)"), &BitBtn4, &BitBtn1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
    resize(640, 600);

    // Enter walks from the send mode to the company name; the company name
    // keeps it, and the signature hands over to 保存.
    widgets::EnterMovesOn({BoxSendType, BoxDefaulttemplet, Edit3, MaskEdit2, Edit1}, Qt::TabFocusReason);
    widgets::OnEnter(Edit1, {});
    widgets::EnterMovesOn({Edit2, BitBtn4}, Qt::TabFocusReason);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm_SM_Config::BitBtn4Click);
    // Reading waits for the first show, so building the dialog alone sends no query.
    widgets::OnFirstShow(this, [this] { FormShow(); });
}

QPlainTextEdit* TForm_SM_Config::memo(int index) const
{
    // The index must be 0 to 5 and is not checked. Position i belongs to the column templet(i+1),
    // on reading as on saving.
    const std::array<QPlainTextEdit*, 6> memos{Memo1, Memo2, Memo3, Memo4, Memo5, Memo6};
    return memos[index];
}

// Runs on the first show and again after a save was refused because the row had changed, so it
// must be able to start over on a filled dialog.
void TForm_SM_Config::FormShow()
{
    // Without clearing, a second run would list each choice twice.
    BoxSendType->clear();
    BoxSendType->addItem(QStringLiteral("不发送"), 0);
    BoxSendType->addItem(QStringLiteral("单据保存后自动发送短信通知"), 1);
    BoxSendType->addItem(QStringLiteral("单据打印后自动发送短信通知"), 2);
    // Qt selects the first item added to an empty box. Taking the choice away again keeps a failed
    // read from looking like a stored 不发送.
    BoxSendType->setCurrentIndex(-1);
    BoxDefaulttemplet->clear();
    messaging::addTempletFormats(BoxDefaulttemplet);
    BoxDefaulttemplet->setCurrentIndex(-1);

    bool read = false;
    // Kept outside the try block because m_read needs the stored numbers even when a box cannot
    // show them.
    int storedSendType = 0, storedTemplet = 0;
    // Ordered by smsconfigid, so the row with the lowest key supplies the settings.
    if (RunDataSetQuery(0, QStringLiteral("oa_smsconfig a"), QStringLiteral("*"),
                        QStringLiteral("smsconfigid asc"), 1, QString()) &&
        ReplyDataSet) {
        DataSetPtr row = ReplyDataSet;
        try {
            // An empty table is still a successful read: texts are blank and numbers are 0, which
            // selects 不发送 and 格式1.
            const bool none = row->IsEmpty();
            auto integer = [&](const QString& name) { return none ? 0 : row->FieldByName(name).AsInteger(); };
            auto text = [&](const QString& name) {
                return none ? QString() : row->FieldByName(name).AsString();
            };
            storedSendType = integer(QStringLiteral("sendtype"));
            storedTemplet = integer(QStringLiteral("defaulttemplet"));
            selectValue(BoxSendType, storedSendType);
            selectValue(BoxDefaulttemplet, storedTemplet);
            Edit3->setText(text(QStringLiteral("webname")));
            MaskEdit2->setText(text(QStringLiteral("webpwd")));
            for (int i = 0; i < 6; ++i)
                memo(i)->setPlainText(text(QStringLiteral("templet%1").arg(i + 1)));
            Edit1->setText(text(QStringLiteral("companyname")));
            Edit2->setText(text(QStringLiteral("signature")));
            SmsConfigId = integer(QStringLiteral("smsconfigid"));
            // Set last, so an error at any column leaves it false even though some boxes are
            // already filled.
            read = true;
        } catch (...) {
        }
        row->Close();
    }
    // Settings that were not read are never offered for 保存: it would
    // write the blank fields over the stored ones.
    BitBtn4->setEnabled(read);
    if (!read)
        ui::ShowInfo(QStringLiteral("查询失败！"), ui::kCaptionHint, this);
    // A stored choice no item carries leaves its box empty; it is still
    // what was read.
    m_read = shownValues();
    // shownValues gives 0 for a box without a choice. A stored send type of 3 would then be
    // remembered as 0, and the comparison on saving would be made with a value that was never
    // stored.
    m_read.sendType = storedSendType;
    m_read.defaultTemplet = storedTemplet;
    Edit3->setFocus();
    // Puts the cursor behind the account text without selecting it.
    Edit3->end(false);
}

messaging::SmsConfigValues TForm_SM_Config::shownValues() const
{
    messaging::SmsConfigValues v;
    // A box without a choice yields 0, the same as its first item, so BitBtn4Click checks for a
    // missing choice before it relies on this.
    v.sendType = BoxSendType->currentData().toInt();
    v.defaultTemplet = BoxDefaulttemplet->currentData().toInt();
    v.webName = Edit3->text();
    v.webPwd = MaskEdit2->text();
    for (int i = 0; i < 6; ++i)
        v.templets[i] = memo(i)->toPlainText();
    v.companyName = Edit1->text();
    v.signature = Edit2->text();
    return v;
}

void TForm_SM_Config::BitBtn4Click()
{
    // Shows the reason and returns the cursor to the account box; the dialog stays open.
    auto failed = [this](const QString& message) {
        ui::ShowInfo(message, ui::kCaptionHint, this);
        Edit3->setFocus();
    };
    // A stored value outside a box's items leaves it without a choice: the
    // operator is sent to the box to choose one.
    for (const auto& [box, caption] :
         {std::pair{BoxSendType, "发送方式"}, std::pair{BoxDefaulttemplet, "默认格式"}}) {
        if (box->currentIndex() < 0) {
            ui::ShowInfo(QStringLiteral("请选择%1！").arg(QString::fromUtf8(caption)), ui::kCaptionHint,
                         this);
            // The tab with the boxes may not be the one in front, and the focus would then go to a
            // box the operator cannot see.
            PageControl1->setCurrentIndex(0);
            box->setFocus();
            return;
        }
    }
    const messaging::SmsConfigValues v = shownValues();

    // The key is the one FormShow read, or 0 if the table was empty.
    const QString key = QStringLiteral("smsconfigid=%1").arg(SmsConfigId);
    QString message;
    try {
        // The set text is built twice by the same function, from the new values and from those
        // read, so both describe the same columns in the same form.
        RequestArray = connection::JsonArray{QStringLiteral("oa_smsconfig"), messaging::SmsConfigSetText(v),
                                             key, QStringLiteral("smsconfigid<0"), key,
                                             messaging::SmsConfigSetText(m_read)};
        ReplyArray = RequireServerProxy().AA_Update1(RequestArray);
        // An empty first text means success and any other text is the reason for a refusal. A
        // reply without elements therefore needs a text of its own, or it would pass for a
        // success.
        if (ReplyArray.count() < 1)
            message = kSaveFailed;
        else
            message = ReplyArray.text(0);
    } catch (...) {
        message = connection::WriteFailureText(std::current_exception(), kSaveFailed);
    }
    // The request and reply buffers are shared, so they are emptied after success and failure
    // alike. The message has already been copied out of the reply.
    ResetRequestBuffers();
    if (!message.isEmpty()) {
        // The reason is shown before FormShow replaces the entries. That reload also renews
        // m_read, so the next save is compared with the row as it is now.
        failed(message);
        // Changed by another administrator since: shown as stored.
        if (protocol::isChangedSinceRefusal(message))
            FormShow();
        return;
    }
    // The gateway password stays on the server: nothing in the client needs it.
    SmsSendType = v.sendType;
    SmsDefaultTemplet = v.defaultTemplet;
    SmsWebName = v.webName;
    SmsTemplets = v.templets;
    SmsCompanyName = v.companyName;
    SmsSignature = v.signature;
    // Set before accept() closes the dialog, so whoever opened it can tell a save from a plain
    // exit.
    Saved = 1;
    accept();
}
