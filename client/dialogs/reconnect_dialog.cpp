/*
 * Counts down after the connection is lost, then tries to reconnect and reopen the account set in
 * use. Showing the dialog starts a one-second timer; when the count is used up, one automatic
 * attempt runs, and if it fails the operator may choose a manual one or end the program. Both
 * attempts share attemptReconnect, and the ways out of the program share endProgram.
 * ReconnectResult ties them together: while it is 0 the window refuses to close, so it has to be
 * set before close() is called.
 */
#include "client/dialogs/reconnect_dialog.h"

#include "client/common/globals.h"
#include "client/connection/application_exit.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/kept_writes.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/widgets/dialog_frame.h"
#include "client/widgets/form_keys.h"
#include "platform/ui/messages.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* makeLine(const QString& name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setStyleSheet(QStringLiteral("color: green; font-weight: bold; font-size: 13px;"));
    return l;
}

} // namespace

TForm_XT_RepeatLinkSrv::TForm_XT_RepeatLinkSrv(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_XT_RepeatLinkSrv"));
    setWindowTitle(QStringLiteral("重新连接服务器"));
    widgets::TitleBarOnly(this, QStringLiteral("Tahoma"), 11);

    // Label1, Label5, Label6 and Label7 hold one sentence broken in mid-word, so their text and
    // their order in the layout belong together.
    Label1 = makeLine(QStringLiteral("Label1"), QStringLiteral("客户端由于某些意外（如网络中断、服务器意外"),
                      this);
    Label5 = makeLine(QStringLiteral("Label5"),
                      QStringLiteral("停止服务、服务器强制退出）而中断了与服务器的连"), this);
    Label6 = makeLine(QStringLiteral("Label6"),
                      QStringLiteral("接，因此在使用系统功能前，您必须与服务器重新取"), this);
    Label7 = makeLine(QStringLiteral("Label7"), QStringLiteral("得连接。"), this);
    Label2 = new QLabel(QStringLiteral("15"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setStyleSheet(QStringLiteral("color: red; font-weight: bold; font-size: 15px;"));
    Label3 =
        makeLine(QStringLiteral("Label3"), QStringLiteral("秒后系统将重新连接服务器，请耐心等候。"), this);
    BitBtn1 = new QPushButton(QStringLiteral("手动连接"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Stays disabled until the automatic attempt has failed and the operator has asked for a
    // manual one, so the two cannot overlap.
    BitBtn1->setEnabled(false);
    BitBtn3 = new QPushButton(QStringLiteral("退出系统"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    for (QPushButton* b : {BitBtn1, BitBtn3}) {
        // Without auto-default, Enter does not press a button that merely has the focus.
        b->setAutoDefault(false);
        b->setFixedSize(100, 30);
    }
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);

    auto* count = new QHBoxLayout;
    count->addWidget(Label2);
    count->addWidget(Label3);
    count->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn3);
    auto* layout = new QVBoxLayout(this);
    for (QLabel* l : {Label1, Label5, Label6, Label7})
        layout->addWidget(l);
    layout->addLayout(count);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Timer1, &QTimer::timeout, this, &TForm_XT_RepeatLinkSrv::Timer1Timer);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm_XT_RepeatLinkSrv::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm_XT_RepeatLinkSrv::BitBtn3Click);
    // Escape would close the window while the result is still open.
    widgets::HoldEscape(this, [this] { return ReconnectResult == 0; });
}

void TForm_XT_RepeatLinkSrv::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimising, and
    // must not restart the running interval.
    if (!event->spontaneous())
        FormShow();
}

void TForm_XT_RepeatLinkSrv::FormShow()
{
    Timer1->start();
}

void TForm_XT_RepeatLinkSrv::Timer1Timer()
{
    // The old value decides: at 1 the tick shows 0 and returns, and only the next tick, finding 0,
    // goes on to the attempt.
    const int old = Countdown--;
    if (old > 0) {
        Label2->setText(QString::number(old - 1));
        return;
    }
    // Stopped before the attempt, because the message boxes below run an event loop in which
    // further ticks would start another attempt.
    Timer1->stop();
    bool marker = false;
    if (attemptReconnect(marker))
        return;
    // The attempt found a server of another build and has said so: the
    // program is ending, and a manual attempt would meet the same server.
    if (ApplicationTerminateRequested()) {
        ReconnectResult = 2;
        endProgram();
        return;
    }
    if (ui::AskYesNo(QStringLiteral("自动连接服务器失败！是否手动连接服务器？"), ui::kCaptionAsk, this)) {
        BitBtn1->setEnabled(true);
        BitBtn1->setFocus();
        return;
    }
    ReconnectResult = 2;
    endProgram();
}

// The manual attempt is the last one: success closes the dialog inside attemptReconnect, and
// failure ends the program.
void TForm_XT_RepeatLinkSrv::BitBtn1Click()
{
    bool marker = false;
    if (attemptReconnect(marker))
        return;
    // A set marker means the failure was recognised inside attemptReconnect; this message covers
    // the remaining case, an exception that ended the attempt.
    if (!marker)
        ui::ShowInfo(QStringLiteral("手动连接服务器失败，系统将退出！"), ui::kCaptionHint, this);
    ReconnectResult = 2;
    endProgram();
}

void TForm_XT_RepeatLinkSrv::BitBtn3Click()
{
    ReconnectResult = 1;
    endProgram();
}

// Returns true only once the account set is open on the new connection, with the dialog already
// closing. On false, marker tells a recognised failure (true) from an unexpected exception
// (false), and ReconnectResult is left untouched, so the dialog stays open for the caller to
// decide.
bool TForm_XT_RepeatLinkSrv::attemptReconnect(bool& marker)
{
    marker = false;
    try {
        setWindowTitle(QStringLiteral("正在重新连接，请稍候......"));
        if (!ReconnectServer()) {
            marker = true;
            return false;
        }
        QString message;
        try {
            // A new connection alone is not enough: the account set has to be opened in it again.
            // An empty first reply text means it was accepted.
            ReplyArray = RequireServerProxy().XT_LoginAccout(AccountSetId);
            message = ReplyArray.text(0);
        } catch (...) {
            marker = true;
            return false;
        }
        // The account set refused on the new connection: the session cannot
        // go on, so this is a failed attempt, and the operator is told why.
        if (!message.isEmpty()) {
            ui::ShowInfo(message, ui::kCaptionHint, this);
            marker = true;
            return false;
        }
        ReconnectResult = 1;
        close();
        return true;
    } catch (...) {
        return false;
    }
}

// Callers set ReconnectResult first; with 0 the close() at the end would be ignored.
void TForm_XT_RepeatLinkSrv::endProgram()
{
    // The exit button can be pressed during the countdown, and a tick arriving while the kept
    // writes are being named would start an attempt.
    Timer1->stop();
    // The writes without an answer are kept for the next login, and named:
    // the server did not answer, so they are not tried on it again.
    connection::KeepUnsettledWhileAway(this);
    RequestApplicationTerminate();
    close();
}

void TForm_XT_RepeatLinkSrv::closeEvent(QCloseEvent* event)
{
    if (ReconnectResult == 0) {
        event->ignore();
        return;
    }
    // The base class rejects the dialog on close, so exec() returns Rejected even after a
    // successful reconnect; the outcome has to be read from ReconnectResult.
    QDialog::closeEvent(event);
}
