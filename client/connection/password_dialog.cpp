/*
 * Lets an operator change a login password or reset it to empty. Both requests have the same six
 * elements and go through one sending function, each under its own WriteAction. While either
 * action is unsettled, the boxes and the other button are disabled, and the request is repeated by
 * its own button or by the serverAnswers signal. A repeat started by that signal is quiet: it
 * shows nothing if the result is still unknown. An accepted change closes the dialog, while a
 * reset leaves it open.
 */
#include "client/connection/password_dialog.h"

#include "client/common/globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "platform/ui/messages.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

using connection::JsonArray;

// The elements are read by position, so their order must stay. Action "2" is a change and "0" a
// reset; a change for operator 7 carries "2", the old and new passwords, 7, 7 and the name.
JsonArray PasswordRequest(const QString& action, const QString& oldPassword, const QString& newPassword,
                          int actingOperatorId, int staffId, const QString& operatorName)
{
    JsonArray request = JsonArray::empty();
    request << action << oldPassword << newPassword << FormatInt(actingOperatorId) << FormatInt(staffId)
            << operatorName;
    return request;
}

namespace {

// Sends one password request; the server's message, empty when it was done.
// A failed call or an empty reply throws.
QString sendPasswordRequest(const JsonArray& request)
{
    // Neither array is local: each call overwrites what the last one left, so the callers get the
    // text returned and don't read the buffers themselves.
    RequestArray = request;
    ReplyArray = RequireServerProxy().XT_LoginPWD(RequestArray);
    // The callers take an empty text as success, so a reply without elements must raise and not
    // pass for one.
    if (ReplyArray.count() < 1)
        throw connection::ConvertError(QStringLiteral("应答为空"));
    return ReplyArray.text(0);
}

} // namespace

TForm_XT_UserChangePWD::TForm_XT_UserChangePWD(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_XT_UserChangePWD"));
    setWindowTitle(QStringLiteral("更改登陆密码"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("重置密码为空"));
    SpeedButton1->setAutoRaise(true);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    auto label = [this](const QString& name, const QString& text) {
        auto* l = new QLabel(text, Panel1);
        l->setObjectName(name);
        return l;
    };
    Label4 = label(QStringLiteral("Label4"), QStringLiteral("姓名："));
    Label4->setStyleSheet(QStringLiteral("color: grey;"));
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("旧密码："));
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("新密码："));
    Label3 = label(QStringLiteral("Label3"), QStringLiteral("重复新密码："));
    ComboBox1 = new QLineEdit(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setReadOnly(true);
    auto edit = [this](const QString& name) {
        auto* e = new QLineEdit(Panel1);
        e->setObjectName(name);
        e->setEchoMode(QLineEdit::Password);
        e->setFixedWidth(210);
        return e;
    };
    MaskEdit1 = edit(QStringLiteral("MaskEdit1"));
    MaskEdit2 = edit(QStringLiteral("MaskEdit2"));
    MaskEdit3 = edit(QStringLiteral("MaskEdit3"));
    ComboBox1->setFixedWidth(210);
    BitBtn1 = new QPushButton(QStringLiteral("保存(&S)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("退出(&C)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton* b : {BitBtn1, BitBtn2}) {
        // In a QDialog push buttons are auto-default unless told otherwise; with this off, Enter
        // in a password box doesn't press one of them.
        b->setAutoDefault(false);
        b->setFixedSize(85, 30);
    }

    auto* panel = new QVBoxLayout(Panel1);
    for (QWidget* w :
         {static_cast<QWidget*>(Label4), static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(Label1),
          static_cast<QWidget*>(MaskEdit1), static_cast<QWidget*>(Label2), static_cast<QWidget*>(MaskEdit2),
          static_cast<QWidget*>(Label3), static_cast<QWidget*>(MaskEdit3)})
        panel->addWidget(w);
    auto* side = new QVBoxLayout;
    side->addWidget(SpeedButton1);
    side->addStretch();
    side->addWidget(BitBtn1);
    side->addWidget(BitBtn2);
    auto* layout = new QGridLayout(this);
    layout->addWidget(Panel1, 0, 0);
    layout->addLayout(side, 0, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm_XT_UserChangePWD::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm_XT_UserChangePWD::BitBtn2Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm_XT_UserChangePWD::SpeedButton1Click);
    for (connection::WriteAction* action : {&m_changeAction, &m_resetAction})
        connect(action, &connection::WriteAction::unsettledChanged, this,
                &TForm_XT_UserChangePWD::showUnsettled);
    // The server answers again: the lost request is settled without a press.
    connect(&m_changeAction, &connection::WriteAction::serverAnswers, this, [this] { sendChange(true); });
    connect(&m_resetAction, &connection::WriteAction::serverAnswers, this, [this] { sendReset(true); });
    setTabOrder(MaskEdit1, MaskEdit2);
    setTabOrder(MaskEdit2, MaskEdit3);
    setTabOrder(MaskEdit3, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
}

void TForm_XT_UserChangePWD::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show event comes from the window system, such as a restore from minimized; it
    // must not move the focus back to the first box.
    if (!event->spontaneous())
        FormShow();
}

// Call this before the dialog is shown, since FormShow puts the name in its box. A staffId above 0
// makes the change apply to that person and refuses an empty new password. The reset is hidden
// because sendReset uses OperatorId, not m_staffId, and asks for an empty password.
void TForm_XT_UserChangePWD::requireFor(int staffId, const QString& name)
{
    m_staffId = staffId;
    m_staffName = name;
    SpeedButton1->hide();
}

void TForm_XT_UserChangePWD::FormShow()
{
    ComboBox1->setText(m_staffId > 0 ? m_staffName : OperatorName);
    MaskEdit1->setFocus();
}

// The signal's argument is ignored because both actions report here and the state depends on both.
// With only the change unsettled, BitBtn1 stays enabled to repeat it and SpeedButton1 is disabled;
// with only the reset unsettled it is the reverse.
void TForm_XT_UserChangePWD::showUnsettled(bool)
{
    const bool change = m_changeAction.unsettled();
    const bool reset = m_resetAction.unsettled();
    // sendChange reads the boxes again on a repeat, so an edit now would make the repeated request
    // differ from the one still unsettled.
    for (QLineEdit* box : {MaskEdit1, MaskEdit2, MaskEdit3})
        box->setEnabled(!change && !reset);
    BitBtn1->setEnabled(!reset);
    SpeedButton1->setEnabled(!change);
    const QString checking = QStringLiteral("上一次操作的结果尚未确定，按此向服务器核对。");
    BitBtn1->setToolTip(change ? checking : QString());
    SpeedButton1->setToolTip(reset ? checking : QString());
}

void TForm_XT_UserChangePWD::BitBtn1Click()
{
    // An unsettled change is sent again as it was: the boxes are locked.
    if (m_changeAction.unsettled()) {
        sendChange();
        return;
    }
    if (MaskEdit2->text() != MaskEdit3->text()) {
        ui::ShowInfo(QStringLiteral("两次新密码不一致，请重新输入！"), ui::kCaptionHint, this);
        MaskEdit2->setFocus();
        return;
    }
    // Only the mode set by requireFor refuses an empty password; otherwise two empty boxes pass
    // and are sent.
    if (m_staffId > 0 && MaskEdit2->text().isEmpty()) {
        ui::ShowInfo(PasswordRequiredText, ui::kCaptionHint, this);
        MaskEdit2->setFocus();
        return;
    }
    // The size counts UTF-16 units, not bytes: 50 passes and 51 is refused.
    if (MaskEdit2->text().size() > 50) {
        ui::ShowInfo(QStringLiteral("新密码内容太长，请重新输入！"), ui::kCaptionHint, this);
        MaskEdit2->setFocus();
        return;
    }
    sendChange();
}

void TForm_XT_UserChangePWD::sendChange(bool quiet)
{
    QString message;
    try {
        // The scope closes when an exception leaves the try block, before the handler runs, so the
        // handler asks unsettled() after the attempt has ended.
        const connection::WriteScope scope(m_changeAction);
        // One id serves as both the acting operator and the person changed: with m_staffId 12 both
        // are 12, whatever OperatorId holds.
        const int staff = m_staffId > 0 ? m_staffId : OperatorId;
        message =
            sendPasswordRequest(PasswordRequest(QStringLiteral("2"), MaskEdit1->text(), MaskEdit2->text(),
                                                staff, staff, m_staffId > 0 ? m_staffName : OperatorName));
    } catch (...) {
        // A quiet repeat whose result is still unknown changes nothing for the operator. A quiet
        // one that failed for certain is still reported below.
        if (quiet && m_changeAction.unsettled())
            return;
        ui::ShowInfo(connection::WriteFailureText(std::current_exception(), QStringLiteral("修改密码失败！")),
                     ui::kCaptionHint, this);
        MaskEdit1->setFocus();
        return;
    }
    // A text from the server means the change was not done; the dialog stays open with the boxes
    // as typed for another try.
    if (!message.isEmpty()) {
        ui::ShowInfo(message, ui::kCaptionHint, this);
        MaskEdit1->setFocus();
        return;
    }
    // This also runs after a quiet repeat, so the dialog can close with Accepted without a press.
    accept();
}

void TForm_XT_UserChangePWD::SpeedButton1Click()
{
    // An unsettled reset is only checked: the question was answered.
    if (!m_resetAction.unsettled() &&
        !ui::AskYesNo(QStringLiteral("是否确定重置登陆密码为空？"), ui::kCaptionAsk, this))
        return;
    sendReset();
}

void TForm_XT_UserChangePWD::sendReset(bool quiet)
{
    QString message;
    try {
        const connection::WriteScope scope(m_resetAction);
        // The old password is sent empty, so what is typed in the boxes plays no part in a reset.
        message = sendPasswordRequest(
            PasswordRequest(QStringLiteral("0"), QString(), QString(), OperatorId, OperatorId, OperatorName));
    } catch (...) {
        if (quiet && m_resetAction.unsettled())
            return;
        ui::ShowInfo(connection::WriteFailureText(std::current_exception(), QStringLiteral("重置密码失败！")),
                     ui::kCaptionHint, this);
        return;
    }
    // Reached by quiet repeats too, so the operator learns how an earlier reset ended.
    ui::ShowInfo(message.isEmpty() ? QStringLiteral("重置密码成功！") : message, ui::kCaptionHint, this);
}

void TForm_XT_UserChangePWD::BitBtn2Click()
{
    // Closing a visible QDialog rejects it, so a caller can tell leaving from a completed change.
    close();
}
