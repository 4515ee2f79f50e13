#include "client/dialogs/login_dialog.h"

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/connection/application_exit.h"
#include "client/connection/connect_globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/kept_writes.h"
#include "client/connection/login_request.h"
#include "client/connection/password_dialog.h"
#include "client/connection/provider_settings.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/session_relogin.h"
#include "client/connection/share_dm.h"
#include "client/connection/version_banner.h"
#include "client/dialogs/conncfg_dialog.h"
#include "client/widgets/catalogue_window.h"
#include "client/widgets/desktop_open.h"
#include "client/widgets/dialog_frame.h"
#include "client/widgets/form_keys.h"
#include "client/widgets/name_lists.h"
#include "platform/localdb/config_ini.h"
#include "platform/ui/busy_overlay.h"
#include "platform/ui/messages.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* makeFlatButton(const char* name, const QString& text, const QString& hint, const QString& color,
                            QWidget* parent)
{
    QToolButton* b = widgets::FlatButton(parent, name, text);
    b->setToolTip(hint);
    b->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return b;
}

QLabel* makeLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

} // namespace

TForm_XT_UserLogin::TForm_XT_UserLogin(QWidget* parent)
    : QDialog(LoginParentIsMain && !parent ? BusyMainWindow() : parent)
{
    setObjectName(QStringLiteral("Form_XT_UserLogin"));
    setWindowTitle(QStringLiteral("系统登陆"));
    // No border icons: the dialog closes only through its own buttons.
    widgets::TitleBarOnly(this, QStringLiteral("Tahoma"), 12);

    Image1 = NewVersionBanner(this, true, QPoint(8, 8), QStringLiteral("V16.0"), &LB_Ver);
    Image1->setFixedSize(534, 190);

    SpeedButton3 = makeFlatButton("SpeedButton3", QStringLiteral("修改服务器配置"),
                                  QStringLiteral("点击修改服务器配置"), QStringLiteral("red"), this);
    SpeedButton3->hide();
    Label3 = makeLabel(QStringLiteral("Label3"), QStringLiteral("帐   套："), this);
    BoxAccount = new QComboBox(this);
    BoxAccount->setObjectName(QStringLiteral("BoxAccount"));
    SpeedButton1 = makeFlatButton("SpeedButton1", QStringLiteral("  <<默认"),
                                  QStringLiteral("设置为默认帐套"), QStringLiteral("grey"), this);
    Label1 = makeLabel(QStringLiteral("Label1"), QStringLiteral("操作员："), this);
    BoxOp = new QComboBox(this);
    BoxOp->setObjectName(QStringLiteral("BoxOp"));
    SpeedButton2 = makeFlatButton("SpeedButton2", QStringLiteral("  <<刷新"), QStringLiteral("刷新操作员"),
                                  QStringLiteral("grey"), this);
    for (QComboBox* box : {BoxAccount, BoxOp}) {
        box->setFixedWidth(200);
        box->setMaxVisibleItems(20);
    }
    Label2 = makeLabel(QStringLiteral("Label2"), QStringLiteral("密   码："), this);
    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setEchoMode(QLineEdit::Password);
    MaskEdit1->setFixedWidth(200);
    QFont bold = MaskEdit1->font();
    bold.setBold(true);
    MaskEdit1->setFont(bold);
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Label4 = makeLabel(QStringLiteral("Label4"), QStringLiteral("<<记住"), this);
    Label4->setToolTip(QStringLiteral("记住登陆密码"));
    Label4->setStyleSheet(QStringLiteral("color: grey;"));
    Label5 = makeLabel(QStringLiteral("Label5"), QStringLiteral("官方网站：") + OfficialUrl, this);
    Label5->setToolTip(QStringLiteral("点击打开官方网站"));
    Label5->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    Label5->setCursor(Qt::PointingHandCursor);
    widgets::NewOkCancel(this, QSize(100, 30), &BitBtn1, &BitBtn2);

    auto* grid = new QGridLayout;
    grid->addWidget(Label3, 0, 0, Qt::AlignRight);
    grid->addWidget(BoxAccount, 0, 1);
    grid->addWidget(SpeedButton1, 0, 2);
    grid->addWidget(Label1, 1, 0, Qt::AlignRight);
    grid->addWidget(BoxOp, 1, 1);
    grid->addWidget(SpeedButton2, 1, 2);
    grid->addWidget(Label2, 2, 0, Qt::AlignRight);
    grid->addWidget(MaskEdit1, 2, 1);
    auto* remember = new QHBoxLayout;
    remember->addWidget(CheckBox1);
    remember->addWidget(Label4);
    remember->addStretch();
    grid->addLayout(remember, 2, 2);
    auto* middle = new QHBoxLayout;
    middle->addWidget(SpeedButton3, 0, Qt::AlignTop);
    middle->addStretch();
    middle->addLayout(grid);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label5);
    bottom->addStretch();
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 8);
    layout->addWidget(Image1);
    layout->addLayout(middle);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm_XT_UserLogin::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm_XT_UserLogin::BitBtn2Click);
    // Only the operator's own pick is a change of the list, not a preselection.
    connect(BoxAccount, &QComboBox::activated, this, &TForm_XT_UserLogin::BoxAccountChange);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm_XT_UserLogin::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm_XT_UserLogin::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm_XT_UserLogin::SpeedButton3Click);
    widgets::EnterMovesOn({BoxAccount, BoxOp, MaskEdit1});
    widgets::OnEnter(MaskEdit1, [this] { BitBtn1Click(); });
    widgets::OnClick(Label4, [this] { Label4Click(); });
    widgets::OnClick(Label5, [this] { Label5Click(); });
    widgets::HoldEscape(this);
    setTabOrder(BoxAccount, BoxOp);
    setTabOrder(BoxOp, MaskEdit1);
    setTabOrder(MaskEdit1, CheckBox1);
    setTabOrder(CheckBox1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
}

int TForm_XT_UserLogin::exec()
{
    const connection::LoginDialogScope scope;
    for (;;) {
        m_closing = false;
        const int result = QDialog::exec();
        if (!m_serverConfigRequested)
            return result;
        m_serverConfigRequested = false;
        {
            TFrm_Clt_ConCfg config(nullptr);
            config.ConnectMode = 3;
            config.exec();
        }
        if (Connected)
            QTimer::singleShot(0, this, [this] {
                raise();
                activateWindow();
            });
    }
}

void TForm_XT_UserLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm_XT_UserLogin::selectById(QComboBox* box, int id)
{
    box->setCurrentIndex(box->findData(id));
}

void TForm_XT_UserLogin::FormShow()
{
    // A new login after a change of account set is the first login again:
    // with a server that stops answering meanwhile, the operator can still
    // turn to another.
    if (LoginMode == 1 || LoginMode == 4)
        SpeedButton3->show();
    LB_Ver->setText(DialogVersionLine());
    LB_Ver->adjustSize();
    if (LoginMode == 2) {
        BoxAccount->setEnabled(false);
        SpeedButton1->setEnabled(false);
    }
    if (LoginMode == 1 || LoginMode == 2 || LoginMode == 4) {
        readAccountSets();
        const int myid = localdb::readConfigInt(AppDir, QStringLiteral("Other"), QStringLiteral("myid"), 0);
        if (!LoadOperators())
            return;
        if (myid < 1) {
            BoxOp->setFocus();
        } else {
            selectById(BoxOp, myid);
            MaskEdit1->setText(RememberedPwd);
            CheckBox1->setChecked(true);
            BitBtn1->setFocus();
        }
        return;
    }
    setWindowTitle(LoginMode == 5 ? QStringLiteral("重新登录") : QStringLiteral("离开锁定"));
    BoxAccount->clear();
    BoxAccount->addItem(AccountSetName, AccountSetId);
    BoxAccount->setCurrentIndex(0);
    BoxAccount->setEnabled(false);
    SpeedButton1->setEnabled(false);
    BoxOp->clear();
    BoxOp->addItem(OperatorName, OperatorId);
    BoxOp->setCurrentIndex(0);
    BoxOp->setEnabled(false);
    SpeedButton2->setEnabled(false);
    CheckBox1->hide();
    Label4->hide();
    MaskEdit1->setFocus();
}

bool TForm_XT_UserLogin::readAccountSets()
{
    BoxAccount->clear();
    bool read = false;
    try {
        DataSetPtr sets = RequireServerProxy().XT_GetAccout();
        if (sets) {
            for (sets->First(); !sets->Eof(); sets->Next())
                BoxAccount->addItem(sets->FieldByName(QStringLiteral("accountname")).AsString(),
                                    sets->FieldByName(QStringLiteral("sysinfoid")).AsInteger());
            sets->Close();
        }
        read = true;
    } catch (...) {
        // The list keeps what was read; the operator-list load reports, and
        // reads the list again once the server answers.
    }
    m_accountSetsRead = read;
    // A change of operator stays in the account set in use, whatever
    // the list could be read: without it the dialog could only open
    // the blank entry, which the server refuses.
    if (LoginMode == 2 && AccountSetId > 0 && BoxAccount->findData(AccountSetId) < 0)
        BoxAccount->addItem(AccountSetName, AccountSetId);
    if (BoxAccount->count() == 0)
        BoxAccount->addItem(QString(), 0);

    const int dbid = localdb::readConfigInt(AppDir, QStringLiteral("Other"), QStringLiteral("dbid"), 0);
    const int wanted = LoginMode == 2 ? AccountSetId : dbid;
    const int at = (LoginMode == 2 || dbid >= 1) ? BoxAccount->findData(wanted) : -1;
    BoxAccount->setCurrentIndex(at < 0 ? 0 : at);
    return read;
}

bool TForm_XT_UserLogin::LoadOperators()
{
    BoxOp->clear();
    BoxOp->addItem(QString(), 0);
    // The list read while the server was away holds no account set to open.
    if (!m_accountSetsRead)
        readAccountSets();
    int setId = BoxAccount->currentIndex() >= 0 ? BoxAccount->currentData().toInt() : 0;
    QString message;
    try {
        try {
            ReplyArray = RequireServerProxy().XT_LoginAccout(setId);
        } catch (const connection::ServerCallError& e) {
            // The server dropped the session while the dialog stood open (a
            // session nobody has logged in with lives a few minutes, one
            // logged out no longer than an idle one), or it was away: a new
            // connection, which says so when the server still cannot be
            // reached, and the set is opened again in it.
            if (!e.needsLogin() && !e.isLostConnection())
                throw;
            if (!ReconnectServer()) {
                BoxAccount->setFocus();
                return false;
            }
            if (!m_accountSetsRead && readAccountSets())
                setId = BoxAccount->currentData().toInt();
            ReplyArray = RequireServerProxy().XT_LoginAccout(setId);
        }
        message = ReplyArray.text(0);
    } catch (...) {
        message = QStringLiteral("加载帐套失败！");
    }
    if (!message.isEmpty()) {
        ui::ShowInfo(message, ui::kCaptionHint, this);
        BoxAccount->setFocus();
        return false;
    }
    // An operator list that cannot be read is told, once, and the login
    // goes on: the operator can still type a name.
    QString failure;
    if (widgets::ReadDataSet(QStringLiteral("aa_staff"), QStringLiteral("staffid,name"),
                             QStringLiteral("tablecode asc"), QStringLiteral("loginflag=1"), &failure)) {
        try {
            for (ReplyDataSet->First(); !ReplyDataSet->Eof(); ReplyDataSet->Next())
                BoxOp->addItem(ReplyDataSet->FieldByName(QStringLiteral("name")).AsString(),
                               ReplyDataSet->FieldByName(QStringLiteral("staffid")).AsInteger());
        } catch (const dataset::DataSetError& e) {
            common::WriteErrorLog(common::errorLogEntry(QStringLiteral("Login_00002"), e.message()));
        }
        ReplyDataSet->Close();
        widgets::ReadSucceeded(this);
    } else {
        widgets::TellReadFailureOnce(this, failure);
    }
    AccountSetId = setId;
    return true;
}

void TForm_XT_UserLogin::BoxAccountChange()
{
    const int keep = BoxOp->currentText().isEmpty() ? -1 : BoxOp->currentData().toInt();
    LoadOperators();
    selectById(BoxOp, keep);
}

void TForm_XT_UserLogin::SpeedButton2Click()
{
    const int keep = BoxOp->currentText().isEmpty() ? -1 : BoxOp->currentData().toInt();
    if (LoadOperators())
        selectById(BoxOp, keep);
}

void TForm_XT_UserLogin::SpeedButton1Click()
{
    const int id = BoxAccount->currentText().isEmpty() ? 0 : BoxAccount->currentData().toInt();
    localdb::writeConfigInt(AppDir, QStringLiteral("Other"), QStringLiteral("dbid"), id);
}

void TForm_XT_UserLogin::SpeedButton3Click()
{
    ConCfgParentIsMain = false;
    Connected = false;
    // exec() runs the connection dialog once this one is out of the way.
    m_serverConfigRequested = true;
    finish(QDialog::Rejected);
}

void TForm_XT_UserLogin::Label4Click()
{
    CheckBox1->setChecked(!CheckBox1->isChecked());
}

void TForm_XT_UserLogin::Label5Click()
{
    widgets::OpenWebPage(OfficialUrl, this);
}

void TForm_XT_UserLogin::focusAfterRefusal()
{
    if (BoxOp->isEnabled())
        BoxOp->setFocus();
    else
        MaskEdit1->setFocus();
}

void TForm_XT_UserLogin::BitBtn1Click()
{
    if (BoxAccount->currentText().isEmpty()) {
        ui::ShowInfo(QStringLiteral("请先选择帐套！"), ui::kCaptionHint, this);
        BoxAccount->setFocus();
        return;
    }
    if (BoxOp->currentText().isEmpty()) {
        ui::ShowInfo(QStringLiteral("操作员不能为空，请重新选择！"), ui::kCaptionHint, this);
        BoxOp->setFocus();
        return;
    }
    // A session the server no longer knows (or no longer holds logged in)
    // takes a fresh login on a verified session: after a relogin request,
    // or when an unlock finds the session expired.
    bool sessionLost = LoginMode == 5;
    const QString sessionBefore = SessionId;
    try {
        RequireServerProxy().EchoString(QString());
    } catch (const connection::ServerCallError& e) {
        if (e.needsLogin())
            sessionLost = true;
        else if (!ReconnectServer())
            return;
    } catch (...) {
        if (!ReconnectServer())
            return;
    }
    if (sessionLost && !ReconnectServer())
        return;
    // A reconnect that had no token left to offer (a session given up)
    // opened a new session, where nobody is logged in yet.
    if (SessionId != sessionBefore)
        sessionLost = true;

    const int operatorId = BoxOp->currentData().toInt();
    const QString password = MaskEdit1->text();
    // A login whose answer was lost may have switched the session to the
    // selected operator already, and a change of operator that names the
    // previous one would then be refused: it is settled with a full login,
    // which the server answers whichever operator the session holds.
    const auto fullLogin = [&] {
        RequestArray = LoginRequest(1, OperatorId, operatorId, password, AccountSetId, SessionId);
        ReplyArray = RequireServerProxy().XT_LoginUser(RequestArray);
    };
    LoginReply reply;
    try {
        try {
            if (sessionLost || m_loginUnsettled || m_previousLeft) {
                fullLogin();
            } else {
                RequestArray =
                    LoginRequest(LoginMode, OperatorId, operatorId, password, AccountSetId, SessionId);
                ReplyArray = RequireServerProxy().XT_LoginUser(RequestArray);
            }
        } catch (const connection::ServerCallError& e) {
            // A login carries no request key: a lost connection cannot tell
            // whether the server took it.
            if (e.isLostConnection()) {
                m_loginUnsettled = true;
                if (!ReconnectServer()) {
                    focusAfterRefusal();
                    return;
                }
            } else if (LoginMode != 3 || !e.needsLogin() || !ReconnectServer()) {
                throw;
            }
            fullLogin();
        }
        reply = ReadLoginReply(ReplyArray);
    } catch (...) {
        ui::ShowInfo(QStringLiteral("登录错误！"), ui::kCaptionHint, this);
        focusAfterRefusal();
        return;
    }
    // The server has answered: the session holds the operator it says.
    m_loginUnsettled = false;
    if (reply.status == 1) {
        ui::ShowInfo(reply.message, ui::kCaptionHint, this);
    } else if (reply.status >= 2) {
        ui::ShowInfo(reply.message, ui::kCaptionHint, this);
        focusAfterRefusal();
        return;
    }
    // An empty password lets anyone in under this name (a new staff member
    // is an administrator unless his type was changed): the operator sets
    // one before he goes on, or the login is undone and does not count.
    QString kept = password;
    if (password.isEmpty() && LoginMode != 3) {
        TForm_XT_UserChangePWD change(this);
        change.requireFor(operatorId, BoxOp->currentText());
        if (change.exec() != QDialog::Accepted) {
            try {
                RequireServerProxy().XT_LoginUser(LogoutRequest());
            } catch (...) {
                // A session left logged in ends when the server finds it idle.
            }
            // The session no longer holds the operator who changed: whether
            // it now holds nobody or, with the logout's answer lost, still
            // the one selected, only a full login settles it.
            if (LoginMode == 2)
                m_previousLeft = true;
            ui::ShowInfo(PasswordRequiredText, ui::kCaptionHint, this);
            MaskEdit1->setFocus();
            return;
        }
        kept = change.MaskEdit2->text();
    }

    OperatorRole = reply.role;
    OperatorRights = reply.rights;
    IdleLockMinutes = reply.idleLockMinutes;
    OperatorDept = reply.department;
    AccountSetName = BoxAccount->currentText();
    AccountSetId = BoxAccount->currentData().toInt();
    OperatorName = BoxOp->currentText();
    OperatorId = operatorId;

    if (LoginMode != 3 && LoginMode != 5) {
        // A password that cannot be remembered costs the operator nothing
        // but retyping it next time: the login goes on.
        QString why;
        if (!RememberLogin(CheckBox1->isChecked(), OperatorId, kept, &why))
            common::WriteErrorLog(common::errorLogEntry(QStringLiteral("Login_00001"), why));
    }
    LoggedIn = true;
    // What this operator left unconfirmed here last time is settled now.
    connection::TakeUpKeptWrites();
    finish(QDialog::Accepted);
}

void TForm_XT_UserLogin::BitBtn2Click()
{
    if (LoginMode == 3 || LoginMode == 4 || LoginMode == 5) {
        if (!ui::AskYesNo(QStringLiteral("是否确定退出？"), ui::kCaptionAsk, this))
            return;
        connection::KeepUnsettledBeforeLeaving(this);
        if (LoginMode == 3) {
            try {
                RequireServerProxy().XT_LoginUser(LogoutRequest());
            } catch (...) {
            }
            if (ShareDM1)
                ShareDM1->ShareConn.Close();
        }
        RequestApplicationTerminate();
        finish(QDialog::Rejected);
        return;
    }
    LoggedIn = false;
    // A login whose answer never came may have left the session with the
    // operator selected here: that session is given up, so that the next
    // call is answered as a lost session and the previous operator logs in
    // again on a new one, instead of working on under another's name.
    if (m_loginUnsettled && ShareDM1) {
        ShareDM1->ShareConn.setSessionToken(QString());
        m_loginUnsettled = false;
    }
    // A change of operator given up: the writes kept for it are the
    // previous operator's again, once the session is his again (the
    // opener has him log in again when it is not).
    if (LoginMode == 2 && !m_previousLeft)
        connection::TakeUpKeptWrites();
    finish(QDialog::Rejected);
}

void TForm_XT_UserLogin::finish(int result)
{
    m_closing = true;
    done(result);
}

void TForm_XT_UserLogin::closeEvent(QCloseEvent* event)
{
    // Alt+F4 and the window manager's close do nothing.
    if (!m_closing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
