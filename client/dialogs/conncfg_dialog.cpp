/*
 * Lets the operator enter how to reach the server, tries the connection on a worker thread and
 * stores the details once the server accepts them. A connect starts in startConnect, which locks
 * the buttons and runs ConnectServer on the worker; each step that touches a widget is sent back
 * to the main thread and waited for. The details travel from the controls into shared globals
 * (ConType, ServerHost, ServerPort, VerifyCode), which the session opening and the saved row then
 * rely on. Success closes the dialog with Connected set, and failure shows a message and unlocks
 * the buttons for another try.
 */
#include "client/dialogs/conncfg_dialog.h"

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/connection/account_lookup.h"
#include "client/connection/application_exit.h"
#include "client/connection/connect_globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/http_text.h"
#include "client/connection/machine_info.h"
#include "client/connection/provider_settings.h"
#include "client/connection/share_dm.h"
#include "client/connection/sync_call.h"
#include "client/connection/version_banner.h"
#include "client/widgets/dialog_frame.h"
#include "client/widgets/form_keys.h"
#include "platform/os/secret_box.h"
#include "platform/ui/busy_overlay.h"
#include "platform/ui/messages.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

namespace {

const QString kConnectingText = QStringLiteral("正在连接服务器，请稍候......");

QLabel* makeLabel(const QString& name, const QString& text, QWidget* parent, bool grey = false)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    if (grey)
        label->setStyleSheet(QStringLiteral("color: grey;"));
    return label;
}

// Runs one wrapper on the main thread and waits for it.
template <class Procedure> void runSynchronized(Procedure&& procedure)
{
    Synchronize(procedure);
}

} // namespace

// With ConCfgParentIsMain set and no parent given, the busy main window becomes the parent;
// otherwise the argument is used as it is, null included.
TFrm_Clt_ConCfg::TFrm_Clt_ConCfg(QWidget* parent)
    : QDialog(ConCfgParentIsMain && !parent ? BusyMainWindow() : parent)
{
    setObjectName(QStringLiteral("Frm_Clt_ConCfg"));
    setWindowTitle(QStringLiteral("服务器配置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);

    // The banner call also hands back LB_Ver, which FormShow writes to, so it has to run before
    // the dialog is first shown.
    Image1 = NewVersionBanner(this, false, QPoint(12, 12), QString(), &LB_Ver);
    Image1->setFixedHeight(65);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Label1 = makeLabel(QStringLiteral("Label1"), QStringLiteral("连接方式："), Panel1, true);
    Label2 = makeLabel(QStringLiteral("Label2"), QStringLiteral("IP/域名/帐号："), Panel1);
    Label3 = makeLabel(QStringLiteral("Label3"), QStringLiteral("端口号："), Panel1);
    Label4 = makeLabel(QStringLiteral("Label4"), QStringLiteral("验证码："), Panel1);
    // Empty here because the hint names the port in use, which FormShow adds at show time.
    Label5 = makeLabel(QStringLiteral("Label5"), QString(), Panel1, true);
    Label6 = makeLabel(QStringLiteral("Label6"), QStringLiteral("*在服务器中设置，默认为空"), Panel1, true);
    Label7 = makeLabel(QStringLiteral("Label7"), QStringLiteral("*选择一种连接到服务器的方式"), Panel1, true);
    Label8 = makeLabel(QStringLiteral("Label8"), QStringLiteral("*服务器IP或域名或解析帐号"), Panel1, true);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The position in this list is the stored value: ConType 0 is IP, 1 is 域名 and 2 is 帐号.
    // Reordering the entries would change the meaning of rows already saved.
    ComboBox1->addItems({QStringLiteral("IP"), QStringLiteral("域名"), QStringLiteral("帐号")});
    ComboBox1->setFixedWidth(121);
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(Panel1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit3 = new QLineEdit(Panel1);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setEchoMode(QLineEdit::Password);
    for (QLineEdit* e : {Edit1, Edit2, Edit3})
        e->setFixedWidth(121);

    auto* grid = new QGridLayout(Panel1);
    // Each row is caption, input, hint, and its position in the list is its grid row.
    const QList<std::array<QWidget*, 3>> rows{{Label1, ComboBox1, Label7},
                                              {Label2, Edit1, Label8},
                                              {Label3, Edit2, Label5},
                                              {Label4, Edit3, Label6}};
    for (int r = 0; r < rows.size(); ++r) {
        grid->addWidget(rows[r][0], r, 0, Qt::AlignRight);
        grid->addWidget(rows[r][1], r, 1);
        grid->addWidget(rows[r][2], r, 2);
    }

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("点击试用"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    // Neither button is the default: Enter moves on through the fields, and
    // presses a button only once the focus is on it.
    widgets::NewOkCancel(this, QSize(85, 30), &BitBtn1, &BitBtn2);
    for (QPushButton* b : {BitBtn1, BitBtn2})
        b->setAutoDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Image1);
    layout->addWidget(Panel1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_ConCfg::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrm_Clt_ConCfg::BitBtn2Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TFrm_Clt_ConCfg::SpeedButton1Click);
    widgets::EnterMovesOn({ComboBox1, Edit1, Edit2, Edit3, BitBtn1});
    // Escape does not close the dialog.
    widgets::HoldEscape(this);
    setTabOrder(ComboBox1, Edit1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
}

TFrm_Clt_ConCfg::~TFrm_Clt_ConCfg()
{
    // The worker's last step is a synchronised call that has already
    // returned by the time the dialog can be destroyed; wait for the thread
    // itself to end so that nothing of it outlives the dialog.
    if (m_worker)
        WaitForWorker(m_worker);
}

void TFrm_Clt_ConCfg::showEvent(QShowEvent* event)
{
    // Restoring a minimised window also sends a show event, a spontaneous one. It must not reach
    // FormShow, which in mode 1 would start a second connect and in the other modes would
    // overwrite what the operator has typed.
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFrm_Clt_ConCfg::FormShow()
{
    LB_Ver->setText(DialogVersionLine());
    LB_Ver->adjustSize();
    // The port in use: at start-up the server's default, later the port of
    // the connection the operator set up last.
    Label5->setText(QStringLiteral("*在服务器中设置，默认") + QString::number(ServerPort));
    // Mode 1 connects at once without waiting for 确定. The fields are not filled here: on the first
    // automatic connect the worker fills them from the saved row, or from the globals when there
    // is none.
    if (ConnectMode == 1) {
        startConnect();
        return;
    }
    ComboBox1->setCurrentIndex(ConType);
    Edit1->setText(ServerHost);
    Edit2->setText(QString::number(ServerPort));
    Edit3->setText(VerifyCode);
    FocusHostEdit(0);
}

void TFrm_Clt_ConCfg::BitBtn1Click()
{
    // The disabled button is not enough of a guard, since SpeedButton1Click calls this method
    // directly.
    if (m_connecting)
        return;
    if (Edit1->text().isEmpty()) {
        ui::ShowInfo(QStringLiteral("请重新输入服务器IP/域名/解析号！"), ui::kCaptionHint, this);
        Edit1->setFocus();
        return;
    }
    bool ok = false;
    // toInt reports failure for an empty text, for "80a" and for a number too large for an int. A
    // text such as "70000" does parse and is stopped by the range check, as is "0".
    const int port = Edit2->text().toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        ui::ShowInfo(QStringLiteral("端口号应为整数！"), ui::kCaptionHint, this);
        Edit2->setFocus();
        return;
    }
    startConnect();
}

void TFrm_Clt_ConCfg::BitBtn2Click()
{
    if (m_connecting)
        return;
    // In mode 2 cancelling means leaving the program, so it asks first, and a No keeps the dialog
    // open. In the other modes it only clears Connected, which tells the opener that no connection
    // was made.
    if (ConnectMode == 2) {
        if (confirmLeaving())
            close();
        return;
    }
    Connected = false;
    close();
}

bool TFrm_Clt_ConCfg::confirmLeaving()
{
    if (!ui::AskYesNo(QStringLiteral("是否确定退出？"), ui::kCaptionAsk, this))
        return false;
    // The request goes out before the caller closes the dialog, so the program is already due to
    // end when the opener resumes.
    RequestApplicationTerminate();
    return true;
}

void TFrm_Clt_ConCfg::SpeedButton1Click()
{
    if (m_connecting)
        return;
    // The demonstration server is reached by IP on the port in use, without
    // a code. A page that cannot be read, or names no address, leaves the
    // address empty, and 确定's own check asks for one.
    ComboBox1->setCurrentIndex(0);
    const QString address = ReadWanIpReply(HttpGetText(DemoServerInfoUrl));
    Edit1->setText(address);
    Edit2->setText(QString::number(ServerPort));
    Edit3->clear();
    // From here the trial takes the same path as typed details, with the same checks and the same
    // saving on success.
    BitBtn1Click();
}

void TFrm_Clt_ConCfg::closeEvent(QCloseEvent* event)
{
    // The worker still calls into this dialog until its last step, so it has to stay open until
    // endConnect has cleared the flag.
    if (m_connecting) {
        event->ignore();
        return;
    }
    // The close box (and Alt+F4) only closes, in every mode: Connected
    // keeps what the last connect left, and the opener goes on from it.
    QDialog::closeEvent(event);
}

void TFrm_Clt_ConCfg::startConnect()
{
    // Set on the main thread before the worker exists, so no click can slip in between and start a
    // second one.
    m_connecting = true;
    // The casts give the list one element type, as QPushButton and QToolButton pointers do not
    // deduce to a common one.
    for (QWidget* w : {static_cast<QWidget*>(BitBtn1), static_cast<QWidget*>(BitBtn2),
                       static_cast<QWidget*>(SpeedButton1)})
        w->setEnabled(false);
    // The pointer is kept because the destructor waits for this thread.
    m_worker = CreateAnonymousThread(TMyAnonymousProcedure(this, &TFrm_Clt_ConCfg::ConnectServer));
}

void TFrm_Clt_ConCfg::endConnect()
{
    m_connecting = false;
    for (QWidget* w : {static_cast<QWidget*>(BitBtn1), static_cast<QWidget*>(BitBtn2),
                       static_cast<QWidget*>(SpeedButton1)})
        w->setEnabled(true);
}

void TFrm_Clt_ConCfg::readConnectControls()
{
    QString portText;
    // Widgets may be read only on the main thread. Capturing the local portText by reference is
    // sound because Synchronize returns only after the lambda has run.
    Synchronize(std::function<void()>([this, &portText] {
        ConType = ComboBox1->currentIndex();
        // A blank copied along with the address is no part of it: the
        // address is resolved and kept without one.
        ServerHost = Edit1->text().trimmed();
        portText = Edit2->text();
        VerifyCode = Edit3->text();
    }));
    bool ok = false;
    // Converted after the synchronised call, so the exception is thrown on the worker, inside
    // ConnectServer's try block, and not in the main thread's event handling.
    ServerPort = portText.toInt(&ok);
    if (!ok)
        throw ConnectFailure(QStringLiteral("端口号应为整数！"));
}

void TFrm_Clt_ConCfg::saveServerRow()
{
    // ConnectServer uses this same query object, so it is closed before it gets its text and is
    // opened afresh.
    localdb::LocalQuery& q = ShareDM1->ConfigQuery2;
    q.Close();
    q.setSQL(QStringLiteral("select * from Server"));
    q.Open();
    // An existing row is edited and a new one is added only to an empty table, so repeated
    // connects do not pile up rows.
    if (q.IsEmpty())
        q.Append();
    else
        q.Edit();
    // The code is kept sealed; when it cannot be sealed it is not kept at all.
    QString sealed = QStringLiteral(""); // empty, not null: the column takes no NULL
    QString why;
    // An empty code skips the sealing and is stored as empty text. A failed sealing is logged and
    // does not stop the rest of the row from being saved.
    if (!VerifyCode.isEmpty() && !os::protectText(VerifyCode, sealed, &why))
        common::WriteErrorLog(common::errorLogEntry(QStringLiteral("ConCfg_00001"), why));
    q.FieldByName(QStringLiteral("ConType")).SetValue(ConType);
    q.FieldByName(QStringLiteral("ServerIP")).SetValue(ServerHost);
    q.FieldByName(QStringLiteral("Port")).SetValue(ServerPort);
    q.FieldByName(QStringLiteral("PWD")).SetValue(sealed);
    q.Post();
}

// Runs on the worker thread. Its own work is the database and the server session; whatever touches
// the dialog goes through a synchronised call.
void TFrm_Clt_ConCfg::ConnectServer()
{
    runSynchronized(TMySyncProcedure1<bool>(this, &TFrm_Clt_ConCfg::SetConnecting, true));
    QString outcome;
    try {
        localdb::LocalQuery& q = ShareDM1->ConfigQuery2;
        q.Close();
        q.setSQL(QStringLiteral("select * from Server"));
        q.Open();
        // Only the first automatic connect loads the saved details. AutoConnectDone is set after
        // that try whatever its result, so a retry uses what the operator has since typed instead
        // of overwriting it with the old row.
        if (ConnectMode == 1 && !AutoConnectDone) {
            if (!q.IsEmpty()) {
                // The fields are read here on the worker and passed as values, so the main thread
                // does not touch the query. The code was sealed by saveServerRow and is opened
                // again before it is shown.
                runSynchronized(TMySyncProcedure4<int, QString, int, QString>(
                    this, &TFrm_Clt_ConCfg::FillConnectControls,
                    q.FieldByName(QStringLiteral("ConType")).AsInteger(),
                    q.FieldByName(QStringLiteral("ServerIP")).AsString(),
                    q.FieldByName(QStringLiteral("Port")).AsInteger(),
                    os::unprotectText(q.FieldByName(QStringLiteral("PWD")).AsString())));
            } else {
                // No row has been saved yet, so the current globals fill the fields.
                runSynchronized(TMySyncProcedure4<int, QString, int, QString>(
                    this, &TFrm_Clt_ConCfg::FillConnectControls, ConType, ServerHost, ServerPort,
                    VerifyCode));
            }
        }
        // Loaded and typed details both pass through the controls, so the globals match what the
        // dialog shows when the session is opened.
        readConnectControls();
        const ServerCheck check = OpenServerSession(QStringLiteral("PC") + GetMachineText(), true);
        // The text also decides the ending: an empty outcome closes the dialog below, and any
        // other is shown with the dialog kept open.
        outcome = ServerCheckMessage(check);
        // Details are saved only once the server has accepted them, so a failed try leaves the
        // stored row alone. Connected is set after the save, and an exception from the save ends
        // in the handlers below, which clear it.
        if (check == ServerCheck::Accepted) {
            saveServerRow();
            Connected = true;
        }
    } catch (const TrustRefused& e) {
        // This refusal brings its own text, so it is caught ahead of the general handler, which
        // knows only the common failure message.
        Connected = false;
        outcome = e.message();
    } catch (...) {
        // No exception may leave the thread's procedure, so whatever else was thrown ends here as
        // a failed connect.
        Connected = false;
        outcome = ConnectFailedText;
    }
    AutoConnectDone = true;
    runSynchronized(TMySyncProcedure1<bool>(this, &TFrm_Clt_ConCfg::SetConnecting, false));

    if (outcome.isEmpty()) {
        // The last call: the dialog may be destroyed as soon as it returns.
        runSynchronized(TMySyncProcedure(this, &TFrm_Clt_ConCfg::CloseAfterConnect));
        return;
    }
    // A failure to show the message is swallowed, because the call below must still run: without
    // endConnect the buttons would stay disabled and closeEvent would refuse to close.
    try {
        runSynchronized(TMySyncProcedure1<QString>(this, &TFrm_Clt_ConCfg::ShowConnectMessage, outcome));
    } catch (...) {
    }
    // endConnect comes last, and only after the message has been dismissed: until then the dialog
    // cannot be closed while the worker still needs it.
    runSynchronized(TMySyncProcedure(std::function<void()>([this] {
        FocusHostEdit(0);
        endConnect();
    })));
}

void TFrm_Clt_ConCfg::SetConnecting(bool busy)
{
    try {
        SetBusyDisplay(this, busy, kConnectingText);
    } catch (...) {
        // The busy display is decoration; the connect goes on without it.
    }
}

void TFrm_Clt_ConCfg::FillConnectControls(int conType, QString host, int port, QString code)
{
    // With three entries, 2 selects 帐号, while 3 or -1 from a saved row gives -1, which leaves
    // nothing selected.
    ComboBox1->setCurrentIndex(conType >= 0 && conType < ComboBox1->count() ? conType : -1);
    Edit1->setText(host);
    Edit2->setText(QString::number(port));
    Edit3->setText(code);
}

void TFrm_Clt_ConCfg::ShowConnectMessage(QString text)
{
    // The worker waits in its synchronised call until the operator has dismissed this box.
    ui::ShowInfo(text, ui::kCaptionHint, this);
}

void TFrm_Clt_ConCfg::FocusHostEdit(int flag)
{
    // Only a flag of 0 moves the focus, and the callers here pass just that.
    if (flag != 0)
        return;
    Edit1->setFocus();
    // Puts the cursor after the last character without selecting, so typing adds to the address
    // instead of replacing it.
    Edit1->end(false);
}

void TFrm_Clt_ConCfg::CloseAfterConnect()
{
    // Must come before close: while m_connecting is set, closeEvent ignores the request and the
    // dialog would stay open.
    endConnect();
    close();
}
