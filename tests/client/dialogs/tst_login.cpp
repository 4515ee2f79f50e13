// The login dialog "系统登陆" and the login exchange against a real server:
// the lists, a login with the right and a wrong password, the blank
// operator, the remembered operator and password (sealed, a plain legacy
// value still read), a remember that cannot be written, the unlock mode,
// the closing rules, the default account set, a change of account set, the
// cancels that end the program, and the request and reply forms.
#include "../receipts/account_set_db.h"
#include "client/common/error_log.h"
#include "client/connection/application_exit.h"
#include "client/connection/provider_settings.h"
#include "client/connection/request_buffers.h"
#include "client/connection/tst_login_support.h"
#include "client/dialogs/conncfg_dialog.h"
#include "client/dialogs/login_dialog.h"
#include "client/widgets/desktop_open.h"
#include "client_support/case_messages.h"
#include "platform/localdb/config_ini.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSysInfo>
#include <QToolButton>

using namespace logintest;
using connection::JsonArray;

class TestLogin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loginRequest_data();
    void loginRequest();
    void loginReply_data();
    void loginReply();
    void logoutRequest();

    void showListsAccountSetsAndOperators();
    void unreadOperatorListIsToldOnceAndTheLoginGoesOn();
    void loginWithTheRightPasswordRemembers();
    void wrongPasswordKeepsTheDialog();
    void blankOperatorIsRefused();
    void rememberedOperatorAndPasswordArePreselected();
    void loginWithoutRememberForgets();
    void plainLegacyPasswordIsRead();
    void rememberThatCannotBeWrittenStillLogsIn_data();
    void rememberThatCannotBeWrittenStillLogsIn();
    void unlockMode();
    void closesOnlyThroughItsButtons();
    void serverSettingsFromTheLoginDialog();
    void defaultAccountSet_data();
    void defaultAccountSet();
    void changingTheAccountSet();
    void cancelThatEndsTheProgram_data();
    void cancelThatEndsTheProgram();
    void operatorChangeKeepsTheAccountSetInUse();
    void droppedSessionReadsAgain_data();
    void droppedSessionReadsAgain();
    void siteLink_data();
    void siteLink();

private:
    std::unique_ptr<TForm_XT_UserLogin> openDialog(int mode);
    void pickAdmin(TForm_XT_UserLogin& dialog);

    std::unique_ptr<testsupport::TestServer> m_server;
    std::unique_ptr<ClientFolder> m_folder;
    testsupport::CaseMessages m_messages;
};

void TestLogin::initTestCase()
{
    m_server = std::make_unique<testsupport::TestServer>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    m_folder = std::make_unique<ClientFolder>();
    LoadProviderSettings();
}

void TestLogin::cleanupTestCase()
{
    m_server.reset();
}

void TestLogin::init()
{
    m_messages.start();
    QFile::remove(localdb::configIniPath(AppDir));
    m_folder->execLocal(QStringLiteral("update RemberPWD set PWD=''"));
    SessionId = newSessionId();
    pointAt(*m_server);
    QVERIFY(openSession());
    LoggedIn = false;
    OperatorId = 0;
    OperatorName.clear();
    OperatorRole.clear();
    AccountSetId = 0;
    RememberedPwd.clear();
    LoginParentIsMain = false;
}

void TestLogin::cleanup()
{
    m_messages.finish();
}

std::unique_ptr<TForm_XT_UserLogin> TestLogin::openDialog(int mode)
{
    auto dialog = std::make_unique<TForm_XT_UserLogin>();
    dialog->LoginMode = mode;
    dialog->show();
    return dialog;
}

void TestLogin::pickAdmin(TForm_XT_UserLogin& dialog)
{
    dialog.BoxOp->setCurrentIndex(dialog.BoxOp->findData(int(m_server->adminStaffId())));
}

void TestLogin::loginRequest_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("start-up") << 1 << QStringList{"1", "7", "7", "pw'\\", "3", "SID"};
    QTest::newRow("after a server change sends mode 1")
        << 4 << QStringList{"1", "7", "7", "pw'\\", "3", "SID"};
    QTest::newRow("change of operator names the previous one")
        << 2 << QStringList{"2", "5", "7", "pw'\\", "3", "SID"};
    QTest::newRow("unlock") << 3 << QStringList{"3", "7", "7", "pw'\\", "3", "SID"};
}

void TestLogin::loginRequest()
{
    QFETCH(int, mode);
    QFETCH(QStringList, expected);
    QCOMPARE(LoginRequest(mode, 5, 7, QStringLiteral("pw'\\"), 3, QStringLiteral("SID")).values(), expected);
}

void TestLogin::loginReply_data()
{
    QTest::addColumn<QStringList>("reply");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("status 0") << QStringList{"0", "", "管理员", "0100102", "5", "办公室"} << true << true;
    QTest::newRow("status -1 is like 0") << QStringList{"-1", "", "", "", "0", ""} << true << true;
    QTest::newRow("status 1 with a message") << QStringList{"1", "提醒", "", "", "0", ""} << true << true;
    QTest::newRow("status 2 refused") << QStringList{"2", "密码错误"} << true << false;
    QTest::newRow("two elements with status 0") << QStringList{"0", ""} << false << false;
    QTest::newRow("idle minutes empty") << QStringList{"0", "", "管理员", "", "", ""} << false << false;
    QTest::newRow("status no number") << QStringList{"x", ""} << false << false;
}

void TestLogin::loginReply()
{
    QFETCH(QStringList, reply);
    QFETCH(bool, readable);
    QFETCH(bool, accepted);
    try {
        const LoginReply r = ReadLoginReply(JsonArray(reply));
        QVERIFY(readable);
        QCOMPARE(r.accepted(), accepted);
        if (r.accepted()) {
            QCOMPARE(r.role, reply[2]);
            QCOMPARE(r.idleLockMinutes, reply[4].toInt());
            QCOMPARE(r.department, reply[5]);
        } else {
            QCOMPARE(r.message, reply[1]);
        }
    } catch (const connection::ConvertError&) {
        QVERIFY(!readable);
    }
}

void TestLogin::logoutRequest()
{
    OperatorId = 12;
    AccountSetId = 3;
    SessionId = QStringLiteral("SID");
    QCOMPARE(LogoutRequest().values(), (QStringList{"-1", "12", "12", "", "3", "SID"}));
}

void TestLogin::showListsAccountSetsAndOperators()
{
    auto dialog = openDialog(1);
    QVERIFY(dialog->SpeedButton3->isVisible());
    QCOMPARE(dialog->LB_Ver->text(),
             QStringLiteral("V16.0(Build2026060901)[Linux%1位]").arg(QSysInfo::WordSize));
    QCOMPARE(dialog->BoxAccount->currentText(), m_server->accountSetName());
    QCOMPARE(dialog->BoxAccount->currentData().toInt(), m_server->accountSetId());
    QCOMPARE(AccountSetId, m_server->accountSetId());
    // A blank first entry, then the staff who may log in.
    QCOMPARE(dialog->BoxOp->itemText(0), QString());
    QVERIFY(dialog->BoxOp->findText(m_server->adminName()) > 0);
    QCOMPARE(dialog->BoxOp->currentIndex(), 0);
    QCOMPARE(dialog->focusWidget(), dialog->BoxOp);
    QVERIFY(m_messages->texts().isEmpty());
}

// An operator list the server cannot read is told once, however often it
// is read again meanwhile, and the dialog stays open: once the list reads
// again (刷新) the operator logs in.
void TestLogin::unreadOperatorListIsToldOnceAndTheLoginGoesOn()
{
    std::unique_ptr<TForm_XT_UserLogin> dialog;
    {
        testsupport::TableAside aside(*m_server, QStringLiteral("aa_staff"));
        QVERIFY2(aside.isAside(), qPrintable(aside.error()));
        dialog = openDialog(1);
        QCOMPARE(dialog->BoxOp->count(), 1);
        QTest::mouseClick(dialog->SpeedButton2, Qt::LeftButton);
        QCOMPARE(dialog->BoxOp->count(), 1);
    }
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("数据库操作失败，请稍后重试！")});
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->BitBtn1->isEnabled());
    QTest::mouseClick(dialog->SpeedButton2, Qt::LeftButton);
    QVERIFY(dialog->BoxOp->findText(m_server->adminName()) > 0);
    pickAdmin(*dialog);
    dialog->MaskEdit1->setText(m_server->adminPassword());
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    QVERIFY(LoggedIn);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("数据库操作失败，请稍后重试！")});
}

void TestLogin::loginWithTheRightPasswordRemembers()
{
    auto dialog = openDialog(1);
    pickAdmin(*dialog);
    dialog->MaskEdit1->setText(m_server->adminPassword());
    QTest::mouseClick(dialog->Label4, Qt::LeftButton); // "<<记住" ticks the box
    QVERIFY(dialog->CheckBox1->isChecked());
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);

    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join('|')));
    QVERIFY(LoggedIn);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(OperatorId, int(m_server->adminStaffId()));
    QCOMPARE(OperatorName, m_server->adminName());
    QVERIFY(OperatorRole.contains(QStringLiteral("管理员")));
    QCOMPARE(AccountSetName, m_server->accountSetName());
    QCOMPARE(AccountSetId, m_server->accountSetId());

    QCOMPARE(localdb::readConfigInt(AppDir, "Other", "myid", -5), int(m_server->adminStaffId()));
    const QString stored = m_folder->localRow(QStringLiteral("select PWD from RemberPWD")).value(0);
    QVERIFY2(os::isProtectedText(stored), qPrintable(stored));
    QCOMPARE(ReadRememberedPassword(), m_server->adminPassword());
    // The value read at start stays what the dialog offers in this run.
    QCOMPARE(RememberedPwd, QString());

    // A logged-in call works on the session.
    QVERIFY(!RequireServerProxy().XT_GetUserInfo().text(0).isNull());
}

void TestLogin::wrongPasswordKeepsTheDialog()
{
    auto dialog = openDialog(1);
    pickAdmin(*dialog);
    dialog->MaskEdit1->setText(QStringLiteral("不对"));
    QTest::keyClick(dialog->MaskEdit1, Qt::Key_Return); // Enter in the password box logs in
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("密码错误，请重新输入！")});
    QVERIFY(!LoggedIn);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->focusWidget(), dialog->BoxOp);
    QCOMPARE(OperatorId, 0);
    QVERIFY(!QFile::exists(localdb::configIniPath(AppDir)));
}

void TestLogin::blankOperatorIsRefused()
{
    auto dialog = openDialog(1);
    dialog->MaskEdit1->setText(m_server->adminPassword());
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("操作员不能为空，请重新选择！")});
    QCOMPARE(dialog->focusWidget(), dialog->BoxOp);
    QVERIFY(!LoggedIn);
}

void TestLogin::rememberedOperatorAndPasswordArePreselected()
{
    localdb::writeConfigInt(AppDir, "Other", "myid", int(m_server->adminStaffId()));
    RememberedPwd = m_server->adminPassword();
    auto dialog = openDialog(1);
    QCOMPARE(dialog->BoxOp->currentText(), m_server->adminName());
    QCOMPARE(dialog->MaskEdit1->text(), m_server->adminPassword());
    QVERIFY(dialog->CheckBox1->isChecked());
    QCOMPARE(dialog->focusWidget(), dialog->BitBtn1);

    // An operator no longer listed: nobody selected, the password still offered.
    localdb::writeConfigInt(AppDir, "Other", "myid", 999);
    auto other = openDialog(1);
    QCOMPARE(other->BoxOp->currentIndex(), -1);
    QCOMPARE(other->MaskEdit1->text(), m_server->adminPassword());
}

void TestLogin::loginWithoutRememberForgets()
{
    localdb::writeConfigInt(AppDir, "Other", "myid", int(m_server->adminStaffId()));
    m_folder->execLocal(QStringLiteral("update RemberPWD set PWD='x'"));
    RememberedPwd = m_server->adminPassword();
    auto dialog = openDialog(1);
    dialog->CheckBox1->setChecked(false);
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    QVERIFY(LoggedIn);
    QCOMPARE(localdb::readConfigInt(AppDir, "Other", "myid", -5), 0);
    QCOMPARE(m_folder->localRow(QStringLiteral("select PWD from RemberPWD")), QStringList{QString()});
}

void TestLogin::plainLegacyPasswordIsRead()
{
    m_folder->execLocal(QStringLiteral("update RemberPWD set PWD=?"), {QStringLiteral("旧版'密码\\")});
    QCOMPARE(ReadRememberedPassword(), QStringLiteral("旧版'密码\\"));
    // A sealed value that does not open (another user's key) reads as empty.
    QString sealed;
    QVERIFY(os::protectText(QStringLiteral("秘密"), sealed));
    QByteArray box = QByteArray::fromBase64(sealed.mid(5).toLatin1());
    box[box.size() - 1] = char(box.at(box.size() - 1) ^ 0x01);
    const QString damaged = sealed.left(5) + QString::fromLatin1(box.toBase64());
    m_folder->execLocal(QStringLiteral("update RemberPWD set PWD=?"), {damaged});
    QCOMPARE(ReadRememberedPassword(), QString());
    m_folder->execLocal(QStringLiteral("update RemberPWD set PWD=?"), {sealed});
    QCOMPARE(ReadRememberedPassword(), QStringLiteral("秘密"));
#ifdef Q_OS_UNIX
    const QFileDevice::Permissions mode = QFile::permissions(os::secretKeyPath());
    QVERIFY(mode.testFlag(QFileDevice::ReadOwner) && mode.testFlag(QFileDevice::WriteOwner));
    QVERIFY(!(mode & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                      QFileDevice::WriteOther)));
#endif
}

void TestLogin::rememberThatCannotBeWrittenStillLogsIn_data()
{
    QTest::addColumn<QString>("refused");   // which of the two writes fails
    QTest::addColumn<int>("operatorAfter"); // "myid" read afterwards, -5 when there is none
    QTest::newRow("the password refused") << "RemberPWD" << 999;
    QTest::newRow("config.ini unwritable") << "config.ini" << -5;
}

// A remember that cannot be written costs the login nothing, and the
// operator and the password remembered by an earlier login stay together
// when either write of a new one fails: the next start offers the earlier
// operator with his own password, never the new operator with it.
void TestLogin::rememberThatCannotBeWrittenStillLogsIn()
{
    QFETCH(QString, refused);
    QString sealed;
    QVERIFY(os::protectText(QStringLiteral("前一位的密码"), sealed));
    m_folder->execLocal(QStringLiteral("update RemberPWD set PWD=?"), {sealed});
    const qint64 logBefore = QFileInfo(common::errorLogPath(QDate::currentDate())).size();
    const auto restore = [this] {
        m_folder->execLocal(QStringLiteral("drop trigger if exists refuse_pwd"));
        QDir(AppDir).rmdir(QStringLiteral("config.ini"));
    };
    auto guard = qScopeGuard(restore);
    if (refused == QLatin1String("RemberPWD")) {
        localdb::writeConfigInt(AppDir, "Other", "myid", 999);
        m_folder->execLocal(QStringLiteral("create trigger refuse_pwd before update on RemberPWD "
                                           "begin select raise(fail, 'local.db is locked'); end"));
    } else {
        // config.ini cannot be written when a folder has its name.
        QVERIFY(QDir(AppDir).mkdir(QStringLiteral("config.ini")));
    }

    auto dialog = openDialog(1);
    pickAdmin(*dialog);
    dialog->MaskEdit1->setText(m_server->adminPassword());
    dialog->CheckBox1->setChecked(true);
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    guard.dismiss();
    restore();
    QVERIFY(LoggedIn);
    QVERIFY(m_messages->texts().isEmpty());

    QTEST(localdb::readConfigInt(AppDir, "Other", "myid", -5), "operatorAfter");
    QCOMPARE(ReadRememberedPassword(), QStringLiteral("前一位的密码"));
    QFile log(common::errorLogPath(QDate::currentDate()));
    QVERIFY(log.open(QIODevice::ReadOnly) && log.seek(logBefore));
    const QByteArray bytes = log.readAll();
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    QVERIFY2(text.contains(QStringLiteral("错误代码：Login_00001")), qPrintable(text));
}

void TestLogin::unlockMode()
{
    QCOMPARE(loginAsAdmin(*m_server, m_server->adminPassword()), QString());
    auto dialog = openDialog(3);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("离开锁定"));
    QCOMPARE(dialog->BoxAccount->currentText(), m_server->accountSetName());
    QCOMPARE(dialog->BoxOp->currentText(), m_server->adminName());
    QVERIFY(!dialog->BoxAccount->isEnabled());
    QVERIFY(!dialog->BoxOp->isEnabled());
    QVERIFY(!dialog->SpeedButton2->isEnabled());
    QVERIFY(dialog->CheckBox1->isHidden());
    QCOMPARE(dialog->focusWidget(), dialog->MaskEdit1);

    // A refusal in this mode puts the focus back into the password box.
    dialog->MaskEdit1->setText(QStringLiteral("不对"));
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("密码错误，请重新输入！")});
    QCOMPARE(dialog->focusWidget(), dialog->MaskEdit1);

    LoggedIn = false;
    dialog->MaskEdit1->setText(m_server->adminPassword());
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    QVERIFY(LoggedIn);
    // The unlock remembers nothing.
    QVERIFY(!QFile::exists(localdb::configIniPath(AppDir)));
}

void TestLogin::closesOnlyThroughItsButtons()
{
    auto dialog = openDialog(1);
    dialog->close();
    QVERIFY(dialog->isVisible());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
    LoggedIn = true;
    QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QVERIFY(!LoggedIn);
}

void TestLogin::serverSettingsFromTheLoginDialog()
{
    // "修改服务器配置": the connection dialog in its mode 3 comes up in place
    // of the login dialog, which then shows again with fresh lists.
    TForm_XT_UserLogin dialog;
    dialog.LoginMode = 1;
    int shownConfig = 0;
    QObject watch;
    whenShown<TFrm_Clt_ConCfg>(&watch, [&](TFrm_Clt_ConCfg* config) {
        ++shownConfig;
        QCOMPARE(config->ConnectMode, 3);
        config->Edit2->setText(QString::number(m_server->port()));
        QTest::mouseClick(config->BitBtn1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!config->isConnecting(), 20000);
        if (config->isVisible())
            config->done(0); // failed: go on instead of waiting
    });
    QTimer::singleShot(0, &dialog, [&] {
        QTest::mouseClick(dialog.SpeedButton3, Qt::LeftButton);
        whenShown<TForm_XT_UserLogin>(&watch, [&](TForm_XT_UserLogin* again) {
            QCOMPARE(again, &dialog);
            pickAdmin(dialog);
            dialog.MaskEdit1->setText(m_server->adminPassword());
            QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
            if (dialog.isVisible())
                dialog.done(0);
        });
    });
    dialog.exec();
    QCOMPARE(shownConfig, 1);
    QVERIFY(Connected);
    QVERIFY2(LoggedIn, qPrintable(m_messages->texts().join('|')));
}

void TestLogin::defaultAccountSet_data()
{
    QTest::addColumn<bool>("blankEntry"); // the account list's text is empty
    QTest::addColumn<int>("written");
    QTest::newRow("the chosen account set") << false << 1;
    QTest::newRow("an empty account text writes 0") << true << 0;
}

void TestLogin::defaultAccountSet()
{
    QFETCH(bool, blankEntry);
    QFETCH(int, written);
    auto dialog = openDialog(1);
    if (blankEntry) {
        dialog->BoxAccount->addItem(QString(), 77);
        dialog->BoxAccount->setCurrentIndex(dialog->BoxAccount->count() - 1);
    }
    QTest::mouseClick(dialog->SpeedButton1, Qt::LeftButton); // "<<默认"
    QCOMPARE(localdb::readConfigInt(AppDir, "Other", "dbid", -5), written);
    QVERIFY(m_messages->texts().isEmpty());
    QVERIFY(dialog->isVisible());

    // The next showing preselects the default, or the first account set
    // when the default is none the server lists.
    for (int dbid : {written, 999}) {
        localdb::writeConfigInt(AppDir, "Other", "dbid", dbid);
        auto next = openDialog(1);
        QCOMPARE(next->BoxAccount->currentIndex(), 0);
        QCOMPARE(next->BoxAccount->currentData().toInt(), m_server->accountSetId());
        QCOMPARE(AccountSetId, m_server->accountSetId());
    }
    QVERIFY(m_messages->texts().isEmpty());
}

void TestLogin::changingTheAccountSet()
{
    auto dialog = openDialog(1);
    // An account set the server no longer has (removed since the list was read).
    dialog->BoxAccount->addItem(QStringLiteral("已删除的帐套"), 999);
    pickAdmin(*dialog);
    dialog->BoxAccount->setFocus();
    QTest::keyClick(dialog->BoxAccount, Qt::Key_Down); // the operator's own pick
    QCOMPARE(dialog->BoxAccount->currentData().toInt(), 999);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("帐套不存在！")});
    QCOMPARE(dialog->BoxOp->count(), 1); // the blank entry alone
    QCOMPARE(dialog->BoxOp->currentText(), QString());
    QCOMPARE(AccountSetId, m_server->accountSetId()); // keeps the set last opened
    QCOMPARE(dialog->focusWidget(), dialog->BoxAccount);

    // "<<刷新" while the set is refused: still the blank entry alone.
    m_messages->clear();
    QTest::mouseClick(dialog->SpeedButton2, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("帐套不存在！")});
    QCOMPARE(dialog->BoxOp->count(), 1);

    // Back to the set the server has: its operators, nobody chosen yet.
    m_messages->clear();
    QTest::keyClick(dialog->BoxAccount, Qt::Key_Up);
    QCOMPARE(dialog->BoxAccount->currentData().toInt(), m_server->accountSetId());
    QVERIFY(m_messages->texts().isEmpty());
    QVERIFY(dialog->BoxOp->findData(int(m_server->adminStaffId())) > 0);
    QCOMPARE(dialog->BoxOp->currentText(), QString());

    // "<<刷新" keeps the operator chosen, and the login goes on in that set.
    pickAdmin(*dialog);
    QTest::mouseClick(dialog->SpeedButton2, Qt::LeftButton);
    QCOMPARE(dialog->BoxOp->currentData().toInt(), int(m_server->adminStaffId()));
    dialog->MaskEdit1->setText(m_server->adminPassword());
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    QVERIFY2(LoggedIn, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(AccountSetId, m_server->accountSetId());
}

// The dialog stood open longer than the server keeps a session nobody is
// logged in with (a new server's first login; the login after 更换帐套,
// which logged out): 刷新 and another 帐套 read again in a new session,
// and the login goes on.
void TestLogin::droppedSessionReadsAgain_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("read"); // refresh | account
    QTest::newRow("first login, 刷新") << 1 << "refresh";
    QTest::newRow("first login, 帐套") << 1 << "account";
    QTest::newRow("更换帐套, 刷新") << 4 << "refresh";
    QTest::newRow("更换帐套, 帐套") << 4 << "account";
}

void TestLogin::droppedSessionReadsAgain()
{
    QFETCH(int, mode);
    QFETCH(QString, read);
    m_server->setServeArgs({QStringLiteral("--login-timeout"), QStringLiteral("2"),
                            QStringLiteral("--session-timeout"), QStringLiteral("2")});
    QVERIFY(m_server->restart());
    pointAt(*m_server);
    QVERIFY(openSession());
    if (mode == 4) {
        QCOMPARE(loginAsAdmin(*m_server, m_server->adminPassword()), QString());
        ServerProxy->XT_LoginUser(LogoutRequest());
    }
    auto dialog = openDialog(mode);
    QVERIFY(dialog->BoxOp->findData(int(m_server->adminStaffId())) > 0);
    // No call meanwhile: the time the server measures the session's idling by.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 3500)
        QTest::qWait(100);

    pickAdmin(*dialog);
    if (read == QLatin1String("refresh")) {
        QTest::mouseClick(dialog->SpeedButton2, Qt::LeftButton);
    } else {
        // One the server does not have, and back: the server's own answer
        // to it, not the failure of a dropped session.
        dialog->BoxAccount->addItem(QStringLiteral("另一帐套"), 999);
        dialog->BoxAccount->setFocus();
        QTest::keyClick(dialog->BoxAccount, Qt::Key_Down);
        QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("帐套不存在！")});
        m_messages->clear();
        QTest::keyClick(dialog->BoxAccount, Qt::Key_Up);
        QCOMPARE(dialog->BoxAccount->currentData().toInt(), m_server->accountSetId());
    }
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join('|')));
    QVERIFY(dialog->BoxOp->findData(int(m_server->adminStaffId())) > 0);
    pickAdmin(*dialog);
    dialog->MaskEdit1->setText(m_server->adminPassword());
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    QVERIFY2(LoggedIn, qPrintable(m_messages->texts().join('|')));
    QVERIFY(ServerProxy->XT_GetUserInfo().count() > 0);

    m_server->setServeArgs({});
    QVERIFY(m_server->restart());
}

void TestLogin::cancelThatEndsTheProgram_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("logsOut");
    QTest::newRow("unlock: logout, connection closed") << 3 << true;
    QTest::newRow("after a change of server or set: the opener logged out") << 4 << false;
}

void TestLogin::cancelThatEndsTheProgram()
{
    QFETCH(int, mode);
    QFETCH(bool, logsOut);
    QCOMPARE(loginAsAdmin(*m_server, m_server->adminPassword()), QString());
    int terminateRequests = 0;
    SetTerminateHandler([&terminateRequests] { ++terminateRequests; });
    auto dialog = openDialog(mode);

    // No: nothing happens.
    m_messages->answerNext(ui::Answer::No);
    QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("是否确定退出？")});
    QCOMPARE(m_messages->messages().first().caption, QStringLiteral("询问"));
    QVERIFY(dialog->isVisible());
    QCOMPARE(terminateRequests, 0);
    QVERIFY(ShareDM1->ShareConn.Connected());

    // Yes: the program ends.
    m_messages->answerNext(ui::Answer::Yes);
    QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
    SetTerminateHandler({});
    ResetApplicationTerminate();
    QCOMPARE(terminateRequests, 1);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(ShareDM1->ShareConn.Connected(), !logsOut);

    // Whether the server still knows the operator.
    ShareDM1->ShareConn.Open();
    try {
        RequireServerProxy().XT_GetUserInfo();
        QVERIFY2(!logsOut, "the session is still logged in");
    } catch (const connection::ServerCallError& e) {
        QVERIFY2(logsOut && e.needsLogin(), qPrintable(e.message()));
    }
}

// 更换操作员 stays in the account set in use even when the server's list of
// account sets cannot be read (here: the server has gone).
void TestLogin::operatorChangeKeepsTheAccountSetInUse()
{
    QCOMPARE(loginAsAdmin(*m_server, m_server->adminPassword()), QString());
    auto listed = openDialog(2);
    QCOMPARE(listed->BoxAccount->count(), 1); // the server's one account set, no second entry
    QCOMPARE(listed->BoxAccount->currentData().toInt(), m_server->accountSetId());
    QVERIFY(!listed->BoxAccount->isEnabled());
    QVERIFY(listed->BoxOp->findData(int(m_server->adminStaffId())) > 0);
    QVERIFY(m_messages->texts().isEmpty());

    m_server->stop();
    auto unlisted = openDialog(2);
    const QString shown = unlisted->BoxAccount->currentText();
    const int id = unlisted->BoxAccount->currentData().toInt();
    const QStringList messages = m_messages->texts();
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    QCOMPARE(shown, m_server->accountSetName());
    QCOMPARE(id, m_server->accountSetId());
    // The operator is told that the server cannot be reached.
    QCOMPARE(messages, QStringList{ConnectFailedText});
    QCOMPARE(AccountSetId, m_server->accountSetId());
}

void TestLogin::siteLink_data()
{
    QTest::addColumn<bool>("browser");
    QTest::newRow("a browser opens it") << true;
    QTest::newRow("no browser: the address is told") << false;
}

// 官方网站 opens the site in the browser, or tells the operator where to go
// when the desktop has none.
void TestLogin::siteLink()
{
    QFETCH(bool, browser);
    QStringList handed;
    const widgets::DesktopOpener desktop = widgets::SetDesktopOpener([&](const QUrl& url) {
        handed << url.toString();
        return browser;
    });
    auto dialog = openDialog(1);
    QTest::mouseClick(dialog->Label5, Qt::LeftButton);
    widgets::SetDesktopOpener(desktop);
    QCOMPARE(handed, QStringList{OfficialUrl});
    QCOMPARE(m_messages->texts(),
             browser ? QStringList() : QStringList{widgets::CannotOpenPageText(OfficialUrl)});
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
