/*
 * Edits one number, the operator's idle minutes, and saves it to his aa_staff row. Each show fills
 * the box from IdleLockMinutes; leaving the box or saving normalises the text, and sendSave builds
 * the request, sends it and reads the answer. IdleLockMinutes changes only after an empty answer,
 * so a refused or failed save leaves the session's value alone. While m_saveAction is unsettled,
 * the number in m_sentMinutes counts and not the box, both for a press of the button and for the
 * automatic resend.
 */
#include "client/system/my_config.h"

#include "client/common/globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/system/settings_rules.h"
#include "platform/ui/messages.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm_XT_MyConfig::TForm_XT_MyConfig(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_XT_MyConfig"));
    setWindowTitle(QStringLiteral("我的设置"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(347, 243);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);

    auto* Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setGeometry(8, 8, 234, 227);
    auto* Label4 = new QLabel(QStringLiteral("离开锁定时间："), Panel1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->move(12, 90);
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(12, 110, 210, 21);
    Edit1->installEventFilter(this);

    BitBtn1 = new QPushButton(QStringLiteral("保存(&S)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(252, 150, 85, 30);
    BitBtn2 = new QPushButton(QStringLiteral("退出(&C)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(252, 190, 85, 30);
    // Enter in the box already saves through returnPressed. As auto-default buttons, one of these
    // would also be clicked by the dialog on the same key press.
    BitBtn1->setAutoDefault(false);
    BitBtn2->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm_XT_MyConfig::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::close);
    connect(Edit1, &QLineEdit::returnPressed, this, &TForm_XT_MyConfig::BitBtn1Click);
    connect(&m_saveAction, &connection::WriteAction::unsettledChanged, this,
            &TForm_XT_MyConfig::showUnsettled);
    // The server answers again: the lost save is settled without a press.
    connect(&m_saveAction, &connection::WriteAction::serverAnswers, this,
            [this] { sendSave(m_sentMinutes, true); });
}

// Only the box is locked. The save button stays enabled because pressing it is how the operator
// asks for the outcome.
void TForm_XT_MyConfig::showUnsettled(bool unsettled)
{
    Edit1->setEnabled(!unsettled);
    BitBtn1->setToolTip(unsettled ? QStringLiteral("上一次保存的结果尚未确定，按此向服务器核对。")
                                  : QString());
}

// Runs at each show, so text typed earlier and never saved is replaced by the value in force.
void TForm_XT_MyConfig::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Edit1->setText(QString::number(IdleLockMinutes));
    Edit1->setFocus();
}

// The base class result is returned, so the box still handles its own focus loss. The event also
// comes when another window is activated, and the text is normalised then too.
bool TForm_XT_MyConfig::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit1 && event->type() == QEvent::FocusOut)
        Edit1Exit();
    return QDialog::eventFilter(watched, event);
}

// "15" comes back as typed, while "abc", an empty box and "-5" give "0".
QString TForm_XT_MyConfig::NormalisedIdleText(const QString& text)
{
    int n = 0;
    if (!StrictToInt(text, &n) || n < 0)
        return QStringLiteral("0");
    return text;
}

void TForm_XT_MyConfig::Edit1Exit()
{
    const QString text = NormalisedIdleText(Edit1->text());
    // setText moves the cursor and clears the undo history, so it is called only when the text
    // really changes.
    if (text != Edit1->text())
        Edit1->setText(text);
}

void TForm_XT_MyConfig::BitBtn1Click()
{
    // An unsettled save is sent again as it was, whatever the box says.
    if (m_saveAction.unsettled()) {
        sendSave(m_sentMinutes);
        return;
    }
    // Every save normalises as leaving the box does.
    Edit1Exit();
    int minutes = 0;
    StrictToInt(Edit1->text(), &minutes);
    // A save of an earlier window still without its answer goes first:
    // sent later, it would undo this one.
    SettleHandedOverWrites();
    sendSave(minutes);
}

void TForm_XT_MyConfig::sendSave(int minutes, bool quiet)
{
    QString message;
    try {
        const connection::WriteScope scope(m_saveAction);
        // Settled after the window closed, the save still reaches the
        // session: the main window reads the operator's idle minutes again.
        if (!m_saveAction.unsettled())
            m_saveAction.setRecord(QStringLiteral("aa_staff"), FormatInt(OperatorId));
        // Stored before the call, because a call that fails halfway must leave the number behind
        // for the resend.
        m_sentMinutes = minutes;
        RequestBuffersReset reset;
        RequestArray = connection::JsonArray::empty();
        const QString row = QStringLiteral("staffid=") + FormatInt(OperatorId);
        // The server call takes these strings by position, so their order must stay as it is.
        for (const QString& element :
             {QStringLiteral("aa_staff"), QStringLiteral("idlemin=") + FormatInt(minutes), row,
              QStringLiteral("staffid=0"), row})
            AddRequestString(RequestArray, element);
        if (!ServerProxy)
            throw connection::ServerCallError(connection::ServerCallError::Kind::LostConnection,
                                              QStringLiteral("未连接服务器"));
        ReplyArray = ServerProxy->AA_Update1(RequestArray);
        // An empty first element means the save was accepted; other text is shown to the operator
        // and the dialog stays open for another try.
        message = ReplyArray.text(0);
    } catch (...) {
        // The scope object was destroyed as the exception left the try block, so unsettled() is
        // asked here after the write attempt has ended.
        if (quiet && m_saveAction.unsettled())
            return;
        message = connection::WriteFailureText(std::current_exception(), QStringLiteral("保存失败！"));
    }
    if (!message.isEmpty()) {
        ui::ShowInfo(message, ui::kCaptionHint, this);
        return;
    }
    Edit1->setText(QString::number(minutes));
    IdleLockMinutes = minutes;
    close();
}
