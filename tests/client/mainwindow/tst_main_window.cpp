// The main window against a real server: an administrator logs in (as the
// login dialog does), the window opens with the settings and counters of the
// seeded account set, commands pass or refuse their gates, tabs follow the
// caption rule, the idle lock and the keep-alive act, the operator, the
// account set and the server change, and the exit logs out and empties Tmp.
//
// The business windows of later areas are stood in for by plain windows
// registered for their commands, as those areas register theirs.
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/connection/application_exit.h"
#include "client/connection/connect_globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/password_dialog.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/dialogs/conncfg_dialog.h"
#include "client/dialogs/login_dialog.h"
#include "client/dialogs/reconnect_dialog.h"
#include "client/mainwindow/hint_window.h"
#include "client/mainwindow/idle_input.h"
#include "client/mainwindow/main_form.h"
#include "client/mainwindow/page_control.h"
#include "client/mainwindow/session_settings.h"
#include "client/system/knows.h"
#include "../receipts/account_set_db.h"
#include "client_support/keep_alive_tick.h"
#include "client_support/session_test.h"
#include "platform/net/sntp.h"
#include "platform/ui/busy_overlay.h"
#include "sntp_responder.h"
#include "support/closed_port.h"
#include "support/message_recorder.h"
#include "support/test_server.h"
#include "support/when_shown.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <csignal>
#include <functional>
#include <memory>

using connection::JsonArray;
using mainwindowtest::SntpResponder;

using testsupport::whenShown;

namespace {

const QString kBlanks = QStringLiteral("      ");

QWidget* captioned(const QString& caption)
{
    auto* w = new QWidget;
    w->setWindowTitle(caption);
    return w;
}

// The receipt-entry window's context menu, as ClickBillEntryMenuItem finds it,
// and the operators it was handed to after a change of operator.
QStringList g_entryClicks;
QStringList g_entryOperators;

class BillEntryStub : public QWidget
{
    Q_OBJECT
public:
    Q_INVOKABLE void OperatorChanged() { g_entryOperators << OperatorName; }
};

QWidget* billEntry()
{
    QWidget* w = new BillEntryStub;
    w->setWindowTitle("单据录入");
    auto* menu = new QMenu(w);
    menu->setObjectName("PopupMenu1");
    for (const char* text : {"复制单据", "转入开单"}) {
        const QString t = QString::fromUtf8(text);
        QObject::connect(menu->addAction(t), &QAction::triggered, [t] { g_entryClicks << t; });
    }
    return w;
}

// A settings dialog that closes at once, reporting a save or not.
QDialog* settingsDialog(int saved)
{
    auto* d = new QDialog;
    d->setProperty("Saved", saved);
    QTimer::singleShot(0, d, &QDialog::accept);
    return d;
}

} // namespace

class TestMainWindow : public testsupport::SessionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void opensWithSettingsAndCounters();
    void opensMaximizedOverTheScreen();
    void commandsWithoutWindowAreDisabled();
    void gates_data();
    void gates();
    void settingsDialogReloadsOnlyAfterSave_data();
    void settingsDialogReloadsOnlyAfterSave();
    void unreadSettingsToldOnceAndReadAgain_data();
    void unreadSettingsToldOnceAndReadAgain();
    void tabsFollowTheCaptionRule();
    void closeButtonAndDoubleClick();
    void dragMovesTheSelectedTab();
    void counterRefresh();
    void maintenanceCommands_data();
    void maintenanceCommands();
    void busyHintLooks();
    void clockSync_data();
    void clockSync();
    void idleLockAfterConfiguredMinutes();
    void operatorChangeKeepsWindows();
    void operatorChangeToAnotherOperator();
    void cancelledOperatorChangeKeepsWorking();
    void billEntryMenuItems();
    void accountSetChangeLeavesOnlyReceiptEntry();
    void serverChangeCloseBoxOnlyCloses();
    void accountSetChangeWithUnreadSettings();
    void accountSetChangeWithTheServerEnded();
    void keepAliveFindsStoppedServer();
    void exitLogsOutAndEmptiesTmp();

private:
    void seedSettings();
    void update(const QString& table, const QString& set, const QString& key, int id);
    int openTabs() const { return m_main->PageControlEx->count(); }
    QStringList tabTexts() const;
    QString activeCaption() const;
    QString caption() const;
    void loginInDialog(TForm_XT_UserLogin* dialog);

    // The session's server and shared data module.
    testsupport::TestServer* m_server = nullptr;
    TShareDM1* m_dm = nullptr;
    qint64 m_now = 0; // the idle clock, in milliseconds
};

void TestMainWindow::update(const QString& table, const QString& set, const QString& key, int id)
{
    const QString where = QStringLiteral("%1=%2").arg(key).arg(id);
    const JsonArray reply = ServerProxy->AA_Update1({table, set, where, key + "<0", where});
    QVERIFY2(reply[0].isEmpty(), qPrintable(reply[0]));
}

void TestMainWindow::seedSettings()
{
    update("xt_accountset", "cfgvalues='  栗舒物业'", "accountsetid", 1); // softname
    update("xt_accountset", "cfgvalues='50'", "accountsetid", 4);         // pagesize
    update("xt_accountset", "cfgvalues='3'", "accountsetid", 3);          // amtpoint
    update("xt_accountset", "cfgvalues='1'", "accountsetid", 5);          // editminus
    update("xt_accountset", "cfgvalues='5'", "accountsetid", 23);         // rowcnt
    update("oa_smsconfig",
           "sendtype=2,defaulttemplet=1,templet1='您好{name}',templet6='退房提醒',companyname='栗舒物业',"
           "signature='【栗舒】'",
           "smsconfigid", 1);
}

void TestMainWindow::initTestCase()
{
    if (!startSession())
        return;
    m_server = &m_session->server();
    m_dm = ShareDM1;
    seedSettings();

    mainwindow::RegisterCommandWindow("N19", [](QWidget*) { return billEntry(); });
    mainwindow::RegisterCommandWindow("N25", [](QWidget*) { return captioned("房间目录"); });
    mainwindow::RegisterCommandWindow("N31", [](QWidget*) { return captioned("交款单位"); });
    mainwindow::RegisterCommandWindow("N32", [](QWidget*) { return captioned("员工目录"); });
    mainwindow::RegisterCommandWindow("N20", [](QWidget*) { return captioned("单据查询"); });
    mainwindow::RegisterCommandWindow("N8", [](QWidget*) { return captioned("系统日志"); });
    mainwindow::RegisterCommandWindow("N24", [](QWidget*) { return new QDialog; });
    mainwindow::RegisterCommandWindow("N70", [](QWidget*) { return new TForm_XT_Knows; });

    showMainWindow([this](TForm_main& main) { main.idleInput()->setClock([this] { return m_now; }); });
}

void TestMainWindow::cleanupTestCase()
{
    m_main.reset();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("TForm_XT_Knows"))
            delete w;
    SessionTest::cleanupTestCase();
}

QStringList TestMainWindow::tabTexts() const
{
    QStringList out;
    for (int i = 0; i < m_main->PageControlEx->count(); ++i)
        out << m_main->PageControlEx->tabText(i);
    return out;
}

// The window's own caption: a maximised child's caption follows it in the
// title bar as " - [child]", as in every MDI frame.
QString TestMainWindow::caption() const
{
    QString title = m_main->windowTitle();
    const int at = title.lastIndexOf(" - [");
    return at >= 0 && title.endsWith(']') ? title.left(at) : title;
}

QString TestMainWindow::activeCaption() const
{
    return TForm_main::childCaption(m_main->MdiClient->currentSubWindow());
}

void TestMainWindow::loginInDialog(TForm_XT_UserLogin* dialog)
{
    dialog->BoxOp->setCurrentIndex(dialog->BoxOp->findData(int(m_server->adminStaffId())));
    dialog->MaskEdit1->setText(m_server->adminPassword());
    dialog->BitBtn1Click();
}

// Shown plainly, with nothing to maximize it, the window still covers the
// screen's work area: at its restored size the lower rows of receipt entry
// would lie under the status bar.
void TestMainWindow::opensMaximizedOverTheScreen()
{
    QVERIFY(m_main->isMaximized());
    QTRY_COMPARE(m_main->frameGeometry(), m_main->screen()->availableGeometry());
}

void TestMainWindow::opensWithSettingsAndCounters()
{
    QCOMPARE(m_main->objectName(), QString("Form_main"));
    QCOMPARE(caption(), QString("  栗舒物业"));
    QCOMPARE(PageSize, 50);
    QCOMPARE(AmtPoint, 3);
    QVERIFY(EditMinus);
    QCOMPARE(RowCnt, 6);
    QVERIFY(PrintPreview); // seeded 1 by the server
    QCOMPARE(SaleAmountFormula, QString("实用*单价"));
    QCOMPARE(ServiceAmountFormula, QString("数量*单价"));
    QCOMPARE(UserInfoName, m_server->accountSetName()); // the account set's name when no user name is set
    QCOMPARE(SmsSendType, 2);
    QCOMPARE(SmsDefaultTemplet, 1);
    QCOMPARE(SmsTemplets[0], QString("您好{name}"));
    QCOMPARE(SmsTemplets[5], QString("退房提醒"));
    QCOMPARE(SmsCompanyName, QString("栗舒物业"));
    QCOMPARE(SmsSignature, QString("【栗舒】"));

    // The counters of an account set without receipts, payers or notices.
    QCOMPARE(m_main->toolButton("ToolButton14")->text(), QString("交费提醒(0)"));
    QCOMPARE(m_main->toolButton("ToolButton15")->text(), QString("退房提醒(0)"));
    QCOMPARE(m_main->toolButton("ToolButton16")->text(), QString("押金(0)"));
    QCOMPARE(m_main->toolButton("ToolButton6")->text(), QString("生日提醒(0)"));
    QCOMPARE(m_main->toolButton("ToolButton4")->text(), QString("公告提醒(0)"));

    QCOMPARE(m_main->panelText(0), QString("就绪"));
    QVERIFY(m_main->panelText(1).isEmpty());
    QVERIFY2(
        m_main->panelText(2).startsWith("今天是：" + QDate::currentDate().toString("yyyy-MM-dd") + " 星期"),
        qPrintable(m_main->panelText(2)));
    QVERIFY(m_main->panelText(2).contains("年("));
    QCOMPARE(m_main->panelText(3), m_server->accountSetName());
    QCOMPARE(m_main->panelText(4), m_server->adminName() + "(" + OperatorRole + ")");

    // The start sequence ran to its end.
    QCOMPARE(tabTexts(), QStringList{"单据录入"});
    QVERIFY(m_main->BillEntryForm);
    QVERIFY(m_main->MailTM->isActive());
    QVERIFY(m_main->LockTM->isActive());
    QCOMPARE(m_main->MailTM->interval(), 30000);
    QCOMPARE(m_main->LockTM->interval(), 10000);
    QVERIFY(LoginParentIsMain);
    QVERIFY(ConCfgParentIsMain);
    QVERIFY(!Form_XT_MyHint->isVisible());

    // The tip of the day opened (no "KnowsFlag" yet); 每日一贴 opens no second one.
    auto tips = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->inherits("TForm_XT_Knows") ? 1 : 0;
        return n;
    };
    QCOMPARE(tips(), 1);
    m_main->menuItem("N70")->trigger();
    QCOMPARE(tips(), 1);
}

void TestMainWindow::commandsWithoutWindowAreDisabled()
{
    QVERIFY(!m_main->menuItem("N43")->isEnabled());            // 服务项目 comes with its area
    QVERIFY(!m_main->toolButton("ToolButton13")->isEnabled()); // leads to 打印配置
    QVERIFY(m_main->menuItem("N25")->isEnabled());
    QVERIFY(m_main->toolButton("ToolButton16")->isEnabled()); // 押金 opens 单据查询
    QVERIFY(m_main->menuItem("N48")->isEnabled());
    QCOMPARE(m_main->menuItem("N15")->shortcut(), QKeySequence(Qt::Key_F12));
    QCOMPARE(m_main->menuItem("N15")->text(), QString("离开锁定"));

    mainwindow::RegisterCommandWindow("N43", [](QWidget*) { return captioned("服务项目"); });
    QVERIFY(m_main->menuItem("N43")->isEnabled());
    mainwindow::UnregisterCommandWindow("N43");
    QVERIFY(!m_main->menuItem("N43")->isEnabled());
}

void TestMainWindow::gates_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("refusal");
    const QString prefix =
        "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->";
    QTest::newRow("right missing: 系统字典") << "N24"
                                             << "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员"
                                                "在基础数据->员工资料->系统字典中添加【浏览】权限！";
    QTest::newRow("right missing: 员工目录") << "N32" << prefix + "员工目录中添加【浏览】权限！";
    QTest::newRow("押金 is refused as 单据查询") << "ToolButton16" << prefix + "单据查询中添加【浏览】权限！";
    QTest::newRow("administrator only: 系统日志") << "N8" << AdminRefusedText;
    QTest::newRow("right granted: 房间目录") << "N25"
                                             << "";
    QTest::newRow("right granted among others: 交款单位") << "N31"
                                                          << "";
}

void TestMainWindow::gates()
{
    QFETCH(QString, item);
    QFETCH(QString, refusal);
    // A cashier's rights as the login reply gives them (the server cannot
    // make a second operator yet): the gates read only these globals.
    const QString role = OperatorRole, rights = OperatorRights;
    OperatorRole = "收款人";
    OperatorRights = "0100202,0100302";
    const int before = m_main->childWindows().size();
    testsupport::MessageRecorder recorder;
    m_main->runCommand(item);
    OperatorRole = role;
    OperatorRights = rights;
    if (refusal.isEmpty()) {
        QCOMPARE(recorder.count(), 0);
        QCOMPARE(m_main->childWindows().size(), before + 1);
        m_main->CloseActiveChild();
        QTRY_COMPARE(openTabs(), before);
    } else {
        QCOMPARE(recorder.count(), 1);
        QCOMPARE(recorder.messages().first().text, refusal);
        QCOMPARE(recorder.messages().first().caption, QString("提示"));
        QCOMPARE(m_main->childWindows().size(), before);
    }
}

void TestMainWindow::settingsDialogReloadsOnlyAfterSave_data()
{
    QTest::addColumn<int>("saved");
    QTest::addColumn<QString>("caption");
    QTest::newRow("closed without a save") << 0 << "  栗舒物业";
    QTest::newRow("saved: the settings load again") << 1 << "栗舒物业三";
}

void TestMainWindow::settingsDialogReloadsOnlyAfterSave()
{
    QFETCH(int, saved);
    QFETCH(QString, caption);
    update("xt_accountset", "cfgvalues='栗舒物业三'", "accountsetid", 1);
    mainwindow::RegisterCommandWindow("N3", [saved](QWidget*) { return settingsDialog(saved); });
    m_main->menuItem("N3")->trigger();
    mainwindow::UnregisterCommandWindow("N3");
    QCOMPARE(this->caption(), caption);
    update("xt_accountset", "cfgvalues='  栗舒物业'", "accountsetid", 1);
    m_main->LoadSessionSettings();
}

void TestMainWindow::unreadSettingsToldOnceAndReadAgain_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("更换操作员") << "N14";
    QTest::newRow("系统设置 saved") << "N3";
    QTest::newRow("短信参数设置 saved") << "N4";
}

// The settings unread after a change of operator or a settings dialog's
// save: told once however often the read fails, the session goes on with
// those read before, and reads them as soon as the server answers again.
void TestMainWindow::unreadSettingsToldOnceAndReadAgain()
{
    QFETCH(QString, item);
    const bool login = item == QLatin1String("N14");
    const int before = PageSize;
    update("xt_accountset", QStringLiteral("cfgvalues='%1'").arg(before + 10), "accountsetid", 4); // pagesize
    if (!login)
        mainwindow::RegisterCommandWindow(item, [](QWidget*) { return settingsDialog(1); });
    const auto restore = qScopeGuard([&] {
        if (!login)
            mainwindow::UnregisterCommandWindow(item);
        update("xt_accountset", QStringLiteral("cfgvalues='%1'").arg(before), "accountsetid", 4);
        m_main->LoadSessionSettings();
    });
    const auto run = [&] {
        QObject watching;
        if (login)
            whenShown<TForm_XT_UserLogin>([&](TForm_XT_UserLogin* dialog) { loginInDialog(dialog); }, &watching);
        m_main->menuItem(item)->trigger();
    };
    testsupport::MessageRecorder recorder;
    {
        testsupport::TableAside aside(*m_session, QStringLiteral("xt_accountset"));
        QVERIFY2(aside.isAside(), qPrintable(aside.error()));
        run();
        run();
        QCOMPARE(recorder.texts(), QStringList{mainwindow::SettingsUnreadAgainText});
        QCOMPARE(PageSize, before);
        QVERIFY(!m_main->readUnreadSettingsAgain());
    }
    QVERIFY(m_main->readUnreadSettingsAgain());
    QCOMPARE(PageSize, before + 10);
    QCOMPARE(recorder.count(), 1);
    QVERIFY(LoggedIn);
}

void TestMainWindow::tabsFollowTheCaptionRule()
{
    testsupport::MessageRecorder recorder;
    m_main->runCommand("N25");
    QCOMPARE(tabTexts(), (QStringList{"单据录入", "房间目录" + kBlanks}));
    QCOMPARE(activeCaption(), QString("房间目录"));

    m_main->runCommand("N20");
    QCOMPARE(tabTexts(), (QStringList{"单据录入", "房间目录" + kBlanks, "单据查询" + kBlanks}));
    QCOMPARE(m_main->PageControlEx->currentIndex(), 2);

    // Opening again brings the open window forward: no second window or tab.
    m_main->runCommand("N25");
    QCOMPARE(m_main->childWindows().size(), 3);
    QCOMPARE(m_main->PageControlEx->currentIndex(), 1);
    QCOMPARE(activeCaption(), QString("房间目录"));
    m_main->toolButton("ToolButton2")->click(); // 单据录入: no second entry window
    QCOMPARE(m_main->childWindows().size(), 3);
    QCOMPARE(m_main->PageControlEx->currentIndex(), 0);
    QCOMPARE(activeCaption(), QString("单据录入"));

    // A click on a tab brings its window forward; a minimised one comes back maximised.
    m_main->childWindows().at(1)->showMinimized();
    QTabBar* bar = m_main->PageControlEx->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QCOMPARE(activeCaption(), QString("房间目录"));
    QVERIFY(m_main->childWindows().at(1)->isMaximized());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    QCOMPARE(activeCaption(), QString("单据查询"));

    // Activating a window selects its tab.
    m_main->MdiClient->setActiveSubWindow(m_main->childWindows().at(0));
    QCOMPARE(m_main->PageControlEx->currentIndex(), 0);

    QVERIFY(m_main->ActivateChildForm("单据查询"));
    QVERIFY(!m_main->ActivateChildForm("服务项目"));
    QCOMPARE(recorder.count(), 0);
}

void TestMainWindow::closeButtonAndDoubleClick()
{
    QTabBar* bar = m_main->PageControlEx->tabBar();
    QVERIFY(m_main->ActivateChildForm("单据录入"));
    QVERIFY(!m_main->SpdClose->isVisible());
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QCOMPARE(tabTexts().first(), QString("单据录入")); // the entry window never closes here

    QVERIFY(m_main->ActivateChildForm("单据查询"));
    QVERIFY(m_main->SpdClose->isVisible());
    QVERIFY(
        bar->tabRect(m_main->PageControlEx->currentIndex()).contains(m_main->SpdClose->geometry().center()));
    QCOMPARE(m_main->SpdClose->text(), QString("X"));
    QTest::mouseClick(m_main->SpdClose, Qt::LeftButton);
    QTRY_COMPARE(tabTexts(), (QStringList{"单据录入", "房间目录" + kBlanks}));

    QVERIFY(m_main->ActivateChildForm("房间目录"));
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QTRY_COMPARE(tabTexts(), QStringList{"单据录入"});
    QTRY_COMPARE(m_main->childWindows().size(), 1);
}

void TestMainWindow::dragMovesTheSelectedTab()
{
    for (const char* item : {"N25", "N31", "N32", "N20"})
        m_main->runCommand(item);
    const QString a = "房间目录" + kBlanks, b = "交款单位" + kBlanks, c = "员工目录" + kBlanks,
                  d = "单据查询" + kBlanks;
    QCOMPARE(tabTexts(), (QStringList{"单据录入", a, b, c, d}));
    QTabBar* bar = m_main->PageControlEx->tabBar();

    QVERIFY(m_main->ActivateChildForm("员工目录"));
    const QPoint from = bar->tabRect(3).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    QTest::mouseMove(bar, from - QPoint(QApplication::startDragDistance() + 4, 0));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QCOMPARE(tabTexts(), (QStringList{"单据录入", c, a, b, d}));

    // A drop on the selected tab itself, or beyond the last, changes nothing.
    m_main->PageControlExDragDrop(bar->tabRect(bar->currentIndex()).center());
    m_main->PageControlExDragDrop(QPoint(bar->width() - 1, 2));
    QCOMPARE(tabTexts(), (QStringList{"单据录入", c, a, b, d}));

    // Every tab still brings its own window forward.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    QCOMPARE(activeCaption(), QString("房间目录"));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QCOMPARE(activeCaption(), QString("员工目录"));
}

void TestMainWindow::counterRefresh()
{
    testsupport::MessageRecorder recorder;
    m_main->toolButton("ToolButton6")->setText("生日提醒(7)");
    m_main->menuItem("N38")->trigger();
    // No notices, and the payment, move-out and deposit counters as the
    // server gives them (zero in an empty account set, or unchanged while
    // the server does not offer them); the birthday counter is not refreshed.
    QCOMPARE(m_main->toolButton("ToolButton14")->text(), QString("交费提醒(0)"));
    QCOMPARE(m_main->toolButton("ToolButton16")->text(), QString("押金(0)"));
    QCOMPARE(m_main->toolButton("ToolButton4")->text(), QString("公告提醒(0)"));
    QCOMPARE(m_main->toolButton("ToolButton6")->text(), QString("生日提醒(7)"));
    QCOMPARE(recorder.count(), 0);
    QVERIFY(!Form_XT_MyHint->isVisible());
    QCOMPARE(Form_XT_MyHint->StaticText1->text(), QString("正在加载数据，请稍候......"));
    QVERIFY(m_main->PopupMenu1->actions().contains(m_main->menuItem("N38")));
}

void TestMainWindow::maintenanceCommands_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("outcome"); // a pattern of the whole text
    QTest::newRow("刷新视图") << "N64"
                              << "刷新成功！";
    QTest::newRow("刷新主键值") << "N300"
                                << "刷新成功！";
    QTest::newRow("刷新首拼码") << "N69"
                                << "刷新成功！";
    // The server says where on its computer the backup went.
    QTest::newRow("备份数据") << "N48"
                              << "备份成功！已备份到服务器电脑上：数据文件夹/backups/([^/]+)";
    // Within a minute of it: no new copy, and the operator is told which
    // copy is the latest and when it was made.
    QTest::newRow("备份数据 again") << "N48"
                                    << "一分钟内已备份过，本次未再备份。\r\n最新的备份做于"
                                       "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d，在服务器电脑上："
                                       "数据文件夹/backups/([^/]+)\r\n此后的更改不在其中，请一分钟后再备份。";
}

void TestMainWindow::maintenanceCommands()
{
    QFETCH(QString, item);
    QFETCH(QString, outcome);
    testsupport::MessageRecorder recorder;
    m_main->menuItem(item)->trigger();
    QCOMPARE(recorder.count(), 1);
    const QString text = recorder.lastText();
    const QRegularExpressionMatch match =
        QRegularExpression(QRegularExpression::anchoredPattern(outcome)).match(text);
    QVERIFY2(match.hasMatch(), qPrintable(text));
    if (match.lastCapturedIndex() == 1) {
        // The file named is there, in the server's backup folder.
        QDirIterator files(m_server->dataDir(), {match.captured(1)}, QDir::Files,
                           QDirIterator::Subdirectories);
        QVERIFY2(files.hasNext(), qPrintable(match.captured(1)));
        QVERIFY(files.next().contains("/backups/"));
    }
    QCOMPARE(recorder.messages().first().caption, QString("提示"));
    QVERIFY(!Form_XT_MyHint->isVisible());
    QCOMPARE(Form_XT_MyHint->StaticText1->text(), QString("正在加载数据，请稍候......"));
}

void TestMainWindow::busyHintLooks()
{
    TForm_XT_MyHint* hint = Form_XT_MyHint;
    QVERIFY(hint);
    QCOMPARE(hint->size(), QSize(350, 150));
    QVERIFY(qAbs(hint->windowOpacity() - 234.0 / 255.0) < 0.002);
    const QImage image = hint->grab().toImage();
    // Blue behind the text, whatever the theme; the corners rounded off.
    QCOMPARE(QColor(image.pixel(image.width() / 2, 4)), QColor(78, 124, 181));
    QCOMPARE(QColor(image.pixel(4, image.height() / 2)), QColor(78, 124, 181));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(hint->StaticText1->palette().color(QPalette::WindowText), QColor(Qt::white));
    QVERIFY(hint->StaticText1->font().bold());
    QCOMPARE(hint->StaticText1->font().pointSize(), 14);
}

void TestMainWindow::clockSync_data()
{
    QTest::addColumn<bool>("answers");
    QTest::addColumn<bool>("mayChangeClock");
    QTest::addColumn<QString>("message");
    QTest::newRow("time server answers, clock set") << true << true << "同步成功！";
    QTest::newRow("no right to change the clock") << true << false << "同步失败！";
    QTest::newRow("no time server") << false << true << "同步失败！";
}

void TestMainWindow::clockSync()
{
    QFETCH(bool, answers);
    QFETCH(bool, mayChangeClock);
    QFETCH(QString, message);
    // The machine's clock is never touched: the setter stands for the system.
    int sets = 0;
    const net::ClockSetter previous = net::SetClockSetter([&](const QDateTime&) {
        ++sets;
        return mayChangeClock;
    });
    std::unique_ptr<SntpResponder> server;
    if (answers)
        server = std::make_unique<SntpResponder>(SntpResponder::Kind::Valid);
    m_main->SntpHost = "127.0.0.1";
    m_main->SntpPort = answers ? server->port() : mainwindowtest::closedUdpPort();
    m_main->SntpTimeoutMs = 2000;
    testsupport::MessageRecorder recorder;
    m_main->menuItem("N124")->trigger();
    net::SetClockSetter(previous);
    QCOMPARE(recorder.texts(), QStringList{message});
    QCOMPARE(sets, answers ? 1 : 0);
    QVERIFY(!Form_XT_MyHint->isVisible());
    QCOMPARE(Form_XT_MyHint->StaticText1->text(), QString("正在加载数据，请稍候......"));
    QCOMPARE(m_main->menuItem("N124")->toolTip(), QString("此功能需连接上互联网"));
}

void TestMainWindow::idleLockAfterConfiguredMinutes()
{
    const int windows = m_main->childWindows().size();
    const QStringList tabs = tabTexts();
    m_now = 1000000;
    m_main->idleInput()->setClock([this] { return m_now; });

    IdleLockMinutes = 0; // no idle lock
    m_now += 24 * 3600 * 1000;
    bool locked = false;
    whenShown<TForm_XT_UserLogin>([&](TForm_XT_UserLogin* dialog) {
        locked = true;
        QCOMPARE(dialog->LoginMode, 3);
        QCOMPARE(dialog->windowTitle(), QString("离开锁定"));
        QVERIFY(!dialog->BoxOp->isEnabled());
        QVERIFY(!m_main->LockTM->isActive());
        // The keep-alive goes on under the dialog: it asks off the main thread.
        QVERIFY(m_main->MailTM->isActive());
        m_now += 5000; // typing the password
        loginInDialog(dialog);
    });
    m_main->LockTMTimer();
    QVERIFY(!locked);

    IdleLockMinutes = 5;
    m_main->idleInput()->restart();
    // Working in another program: this one has had no input for ten
    // minutes, the display a minute ago.
    std::optional<qint64> displayIdle = 60 * 1000;
    m_main->idleInput()->setDisplayIdle([&displayIdle] { return displayIdle; });
    m_now += 10 * 60 * 1000;
    m_main->LockTMTimer();
    QVERIFY(!locked);
    QCOMPARE(m_main->idleInput()->idleSeconds(), 60);

    // Where the display does not tell, only this program's input counts.
    displayIdle.reset();
    m_main->idleInput()->restart();
    m_now += 5 * 60 * 1000 - 1000; // a second short of the limit
    m_main->LockTMTimer();
    QVERIFY(!locked);
    m_now += 1000; // exactly the limit
    m_main->LockTMTimer();
    QVERIFY(locked);

    // Unlocked: the same operator, the same windows, the timers again, and
    // the idle time counting from the unlock.
    QVERIFY(LoggedIn);
    QCOMPARE(IdleLockMinutes, 0); // the admin's own setting from the login reply
    QVERIFY(m_main->LockTM->isActive());
    QVERIFY(m_main->MailTM->isActive());
    QCOMPARE(m_main->childWindows().size(), windows);
    QCOMPARE(tabTexts(), tabs);
    QCOMPARE(m_main->idleInput()->idleSeconds(), 0);
    m_main->idleInput()->setDisplayIdle({});
    // This run has no X server: the display's own idle time is not known.
    QVERIFY(!XScreenSaverIdleMs());
}

void TestMainWindow::operatorChangeKeepsWindows()
{
    const int windows = m_main->childWindows().size();
    QVERIFY(windows > 1);
    const QStringList tabs = tabTexts();
    update("xt_accountset", "cfgvalues='栗舒物业二'", "accountsetid", 1);
    int mode = 0;
    whenShown<TForm_XT_UserLogin>([&](TForm_XT_UserLogin* dialog) {
        mode = dialog->LoginMode;
        QVERIFY(!dialog->BoxAccount->isEnabled()); // the account set stays
        loginInDialog(dialog);
    });
    testsupport::MessageRecorder recorder;
    m_main->menuItem("N14")->trigger();
    QCOMPARE(mode, 2);
    QVERIFY(LoggedIn);
    QCOMPARE(m_main->childWindows().size(), windows);
    QCOMPARE(tabTexts(), tabs);
    QCOMPARE(caption(), QString("栗舒物业二")); // settings loaded again
    QVERIFY(m_main->LockTM->isActive());
    QVERIFY(m_main->MailTM->isActive());
    QCOMPARE(recorder.count(), 0);
    // The server still knows the operator.
    QVERIFY(ServerProxy->XT_GetUserInfo().count() > 0);
}

void TestMainWindow::operatorChangeToAnotherOperator()
{
    // A collector who may log in on a PC, with no password yet, and who may
    // browse the rooms but not the staff, the bills or the system log.
    const JsonArray added = ServerProxy->AA_MutliTB(
        JsonArray{"0", "0", "1", "1"}, JsonArray{"0", "3", FormatInt(OperatorId)},
        JsonArray{"aa_staff", "tablecode,name,type,loginflag", "'C21','收款员乙','收款人',1",
                  "tablecode='C21'", "编号", "staffid", "0"},
        JsonArray(), JsonArray{"xt_authoritydetail"}, JsonArray{"1"},
        JsonArray{"tablecode", "'0100202'", "authoritydetailid=0", "", "authoritydetailid"}, JsonArray(),
        JsonArray(), JsonArray(), JsonArray());
    QVERIFY2(added.text(0).isEmpty(), qPrintable(added.text(0)));
    const int collector = added.toInt(1);
    const int admin = OperatorId;
    for (const char* item : {"N19", "N25", "N32", "N20", "N8"})
        m_main->runCommand(item);
    const QStringList adminTabs = tabTexts();
    for (const QString& tab : QStringList{"单据录入", "房间目录" + kBlanks, "员工目录" + kBlanks,
                                          "单据查询" + kBlanks, "系统日志" + kBlanks})
        QVERIFY2(adminTabs.contains(tab), qPrintable(adminTabs.join('|')));
    // He keeps what he may browse: receipt entry and the rooms.
    QStringList tabs;
    for (const QString& tab : adminTabs)
        if (tab == QString("单据录入") || tab == "房间目录" + kBlanks)
            tabs << tab;
    g_entryOperators.clear();
    update("xt_accountset", "cfgvalues='栗舒物业三'", "accountsetid", 1);

    QString accountShown;
    whenShown<TForm_XT_UserLogin>([&](TForm_XT_UserLogin* dialog) {
        QCOMPARE(dialog->LoginMode, 2);
        accountShown = dialog->BoxAccount->currentText();
        QVERIFY(!dialog->BoxAccount->isEnabled());
        dialog->BoxOp->setCurrentIndex(dialog->BoxOp->findData(collector));
        QCOMPARE(dialog->BoxOp->currentText(), QString("收款员乙"));
        dialog->MaskEdit1->clear();
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    });
    // His first login: the password he must set before he goes on.
    whenShown<TForm_XT_UserChangePWD>([&](TForm_XT_UserChangePWD* dialog) {
        dialog->MaskEdit2->setText(QString("乙的密码"));
        dialog->MaskEdit3->setText(QString("乙的密码"));
        dialog->BitBtn1Click();
    });
    testsupport::MessageRecorder recorder;
    m_main->menuItem("N14")->trigger();
    QCOMPARE(accountShown, m_server->accountSetName());
    QVERIFY(LoggedIn);
    QCOMPARE(OperatorId, collector);
    QCOMPARE(OperatorName, QString("收款员乙"));
    QCOMPARE(OperatorRole, QString("收款人"));
    // The empty password is pointed out, nothing else is said.
    QCOMPARE(recorder.texts(), QStringList{"您的登录密码为空，请尽快修改密码！"});
    // What he may not open himself is closed; receipt entry is his at once.
    QTRY_COMPARE(tabTexts(), tabs);
    QCOMPARE(m_main->childWindows().size(), tabs.size());
    QCOMPARE(g_entryOperators, QStringList{"收款员乙"});
    QCOMPARE(caption(), QString("栗舒物业三")); // settings loaded again
    QVERIFY(m_main->LockTM->isActive());
    QVERIFY(m_main->MailTM->isActive());
    QCOMPARE(ServerProxy->XT_GetUserInfo().count() > 0, true); // the server knows the new operator

    // And back to the administrator, the same way.
    whenShown<TForm_XT_UserLogin>([&](TForm_XT_UserLogin* dialog) { loginInDialog(dialog); });
    m_main->menuItem("N14")->trigger();
    QCOMPARE(OperatorId, admin);
    QVERIFY(OperatorRole.contains("管理员"));
    QCOMPARE(tabTexts(), tabs);
    QCOMPARE(g_entryOperators, (QStringList{"收款员乙", OperatorName}));
}

void TestMainWindow::cancelledOperatorChangeKeepsWorking()
{
    const int operatorId = OperatorId;
    whenShown<TForm_XT_UserLogin>([](TForm_XT_UserLogin* dialog) { dialog->BitBtn2Click(); });
    m_main->menuItem("N14")->trigger();
    QVERIFY(LoggedIn);
    QCOMPARE(OperatorId, operatorId);
    QVERIFY(m_main->LockTM->isActive());
    QVERIFY(m_main->MailTM->isActive());
    QVERIFY(ServerProxy->XT_GetUserInfo().count() > 0);
}

void TestMainWindow::billEntryMenuItems()
{
    g_entryClicks.clear();
    m_main->ClickBillEntryMenuItem(2);
    QVERIFY(g_entryClicks.isEmpty());
    m_main->CloseAllChildren();
    QCOMPARE(openTabs(), 0);
    m_main->ClickBillEntryMenuItem(0); // makes the entry window first
    QCOMPARE(tabTexts(), QStringList{"单据录入"});
    m_main->ClickBillEntryMenuItem(1);
    QCOMPARE(g_entryClicks, (QStringList{"复制单据", "转入开单"}));
    m_main->runCommand("N25");
}

void TestMainWindow::accountSetChangeLeavesOnlyReceiptEntry()
{
    QVERIFY(m_main->childWindows().size() > 1);
    testsupport::MessageRecorder recorder;
    recorder.answerNext(ui::Answer::Yes);
    int tabsWhileChoosing = -1;
    bool timersWhileChoosing = true;
    whenShown<TForm_XT_UserLogin>([&](TForm_XT_UserLogin* dialog) {
        tabsWhileChoosing = openTabs();
        timersWhileChoosing = m_main->LockTM->isActive();
        QCOMPARE(dialog->LoginMode, 4);
        QVERIFY(dialog->BoxAccount->isEnabled());
        loginInDialog(dialog);
    });
    m_main->menuItem("N227")->trigger();
    QCOMPARE(recorder.messages().first().text, QString("是否确定更换帐套？更换前将自动关闭当前帐套！"));
    QCOMPARE(recorder.messages().first().caption, QString("询问"));
    QCOMPARE(tabsWhileChoosing, 0);
    QVERIFY(!timersWhileChoosing);
    QVERIFY(LoggedIn);
    QTRY_COMPARE(m_main->childWindows().size(), 1);
    QCOMPARE(tabTexts(), QStringList{"单据录入"});
    QVERIFY(m_main->BillEntryForm);
    QVERIFY(m_main->MailTM->isActive());

    // No: nothing changes.
    m_main->runCommand("N25");
    recorder.answerNext(ui::Answer::No);
    m_main->menuItem("N227")->trigger();
    QCOMPARE(tabTexts(), (QStringList{"单据录入", "房间目录" + kBlanks}));
}

// 服务器配置's close box only closes the dialog: before any connect the
// connection of before is still there, and the login follows; after a failed
// connect there is none, and no login follows until a connect succeeds.
void TestMainWindow::serverChangeCloseBoxOnlyCloses()
{
    m_main->runCommand("N25");
    QVERIFY(m_main->childWindows().size() > 1);
    testsupport::MessageRecorder recorder;
    recorder.answerNext(ui::Answer::Yes);
    int configMode = 0;
    int tabsWhileConfiguring = -1;
    bool loggedInWhileConfiguring = true;
    bool timersWhileConfiguring = true;
    bool openAfterCloseBox = true;
    QStringList messagesAfterCloseBox;
    int loginMode = 0;
    QString port;
    // Closing the dialog must end it; should it stay, it is ended so that
    // the test goes on to fail rather than wait.
    auto closeBox = [&](TFrm_Clt_ConCfg* dialog) {
        dialog->close();
        openAfterCloseBox = dialog->isVisible();
        if (openAfterCloseBox)
            dialog->done(0);
    };
    {
        QObject watching;
        whenShown<TFrm_Clt_ConCfg>(
            [&](TFrm_Clt_ConCfg* dialog) {
                configMode = dialog->ConnectMode;
                tabsWhileConfiguring = openTabs();
                loggedInWhileConfiguring = LoggedIn;
                timersWhileConfiguring = m_main->LockTM->isActive();
                port = dialog->Edit2->text();
                closeBox(dialog);
                for (const auto& m : recorder.messages())
                    messagesAfterCloseBox << m.text;
            },
            &watching);
        whenShown<TForm_XT_UserLogin>(
            [&](TForm_XT_UserLogin* dialog) {
                loginMode = dialog->LoginMode;
                loginInDialog(dialog);
            },
            &watching);
        m_main->menuItem("N182")->trigger();
    }
    QCOMPARE(recorder.messages().first().caption, QString("询问"));
    QCOMPARE(configMode, 2);
    QCOMPARE(tabsWhileConfiguring, 0);
    QVERIFY(!loggedInWhileConfiguring);
    QVERIFY(!timersWhileConfiguring);
    QVERIFY(!openAfterCloseBox);
    QCOMPARE(messagesAfterCloseBox, QStringList{"是否确定更改服务器配置？更换前将自动关闭当前帐套！"});
    QCOMPARE(ApplicationTerminateRequested(), false);
    QVERIFY(Connected);
    QCOMPARE(loginMode, 4);
    QVERIFY(LoggedIn);
    QTRY_COMPARE(m_main->childWindows().size(), 1);
    QCOMPARE(tabTexts(), QStringList{"单据录入"});
    QVERIFY(m_main->MailTM->isActive());
    QVERIFY(m_main->LockTM->isActive());
    QCOMPARE(recorder.count(), 1);

    // A failed connect, then the close box: no question, no login.
    recorder.clear();
    recorder.answerNext(ui::Answer::Yes);
    openAfterCloseBox = true;
    bool loginShown = false;
    {
        QObject watching;
        whenShown<TFrm_Clt_ConCfg>(
            [&](TFrm_Clt_ConCfg* dialog) {
                dialog->Edit2->setText(QString::number(testsupport::ClosedLoopbackPort()));
                QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
                QTRY_VERIFY_WITH_TIMEOUT(!dialog->isConnecting(), 20000);
                closeBox(dialog);
            },
            &watching);
        whenShown<TForm_XT_UserLogin>(
            [&](TForm_XT_UserLogin* dialog) {
                loginShown = true;
                loginInDialog(dialog);
            },
            &watching);
        m_main->menuItem("N182")->trigger();
    }
    QVERIFY(!openAfterCloseBox);
    QCOMPARE(recorder.texts(),
             (QStringList{"是否确定更改服务器配置？更换前将自动关闭当前帐套！", ConnectFailedText}));
    QCOMPARE(ApplicationTerminateRequested(), false);
    QVERIFY(!Connected);
    QVERIFY(!loginShown);
    QVERIFY(!LoggedIn);

    // The next 服务器配置 that connects logs in again.
    recorder.clear();
    recorder.answerNext(ui::Answer::Yes);
    whenShown<TFrm_Clt_ConCfg>([&](TFrm_Clt_ConCfg* dialog) {
        dialog->Edit2->setText(port);
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    });
    whenShown<TForm_XT_UserLogin>([&](TForm_XT_UserLogin* dialog) { loginInDialog(dialog); });
    m_main->menuItem("N182")->trigger();
    QVERIFY(Connected);
    QVERIFY(LoggedIn);
    QTRY_COMPARE(m_main->childWindows().size(), 1);
    QCOMPARE(tabTexts(), QStringList{"单据录入"});
    QVERIFY(ServerProxy->XT_GetUserInfo().count() > 0);

    // No: nothing changes.
    recorder.answerNext(ui::Answer::No);
    m_main->menuItem("N182")->trigger();
    QCOMPARE(tabTexts(), QStringList{"单据录入"});
    QVERIFY(LoggedIn);
    m_main->runCommand("N25"); // as the exit below expects the tabs
}

// 更换帐套 whose settings cannot be read: the operator is told, and none of
// the account set left behind goes on (its negative-total rule, its page
// size, its company name and signature in text messages).
void TestMainWindow::accountSetChangeWithUnreadSettings()
{
    // What the account set left behind had set.
    EditMinus = true;
    BillCodeLimit = true;
    PageSize = 77;
    SmsCompanyName = QStringLiteral("别家物业");
    SmsSignature = QStringLiteral("【别家】");

    testsupport::MessageRecorder recorder;
    recorder.answerNext(ui::Answer::Yes);
    whenShown<TForm_XT_UserLogin>([&](TForm_XT_UserLogin* dialog) {
        loginInDialog(dialog);
        m_server->stop(); // the settings' reads that follow find no server
    });
    auto reconnect = [&](TForm_XT_RepeatLinkSrv* dialog) {
        if (!m_server->isRunning())
            QVERIFY(m_server->start());
        ServerPort = m_server->port();
        dialog->Countdown = 0;
        dialog->Timer1Timer();
    };
    QObject whileChanging;
    whenShown<TForm_XT_RepeatLinkSrv>(reconnect, &whileChanging);
    m_main->menuItem("N227")->trigger();
    QVERIFY(LoggedIn);
    QVERIFY2(recorder.texts().contains(mainwindow::SettingsUnreadText), qPrintable(recorder.texts().join("|")));
    QVERIFY(!EditMinus);
    QVERIFY(!BillCodeLimit);
    QCOMPARE(PageSize, 0);
    QCOMPARE(SmsCompanyName, QString());
    QCOMPARE(SmsSignature, QString());

    // Back on a running server: the next change reads the settings, silently.
    if (!m_server->isRunning()) {
        QVERIFY(m_server->start());
        ServerPort = m_server->port();
    }
    {
        QObject whileReconnecting;
        whenShown<TForm_XT_RepeatLinkSrv>(reconnect, &whileReconnecting);
        testsupport::keepAliveTick(*m_main);
    }
    QVERIFY(ServerProxy->XT_GetUserInfo().count() > 0);
    recorder.clear();
    recorder.answerNext(ui::Answer::Yes);
    whenShown<TForm_XT_UserLogin>([&](TForm_XT_UserLogin* dialog) { loginInDialog(dialog); });
    m_main->menuItem("N227")->trigger();
    QVERIFY(LoggedIn);
    QVERIFY(!recorder.texts().contains(mainwindow::SettingsUnreadText));
    QVERIFY(PageSize > 0);
    m_main->runCommand("N25"); // as the exit below expects the tabs
}

// 更换帐套 with the server ended: the session stays as it was (its windows,
// status bar and timers), told that the server cannot be reached; with the
// server back, the change is a full login as the first one, over a window
// that no longer names the session left: both lists filled, and the link
// to another server offered.
void TestMainWindow::accountSetChangeWithTheServerEnded()
{
    const QString question = QStringLiteral("是否确定更换帐套？更换前将自动关闭当前帐套！");
    m_main->runCommand("N25");
    const QStringList tabs = tabTexts();
    const QString accountSet = m_main->panelText(3);
    const QString operatorText = m_main->panelText(4);
    QVERIFY(!accountSet.isEmpty());
    QVERIFY(!operatorText.isEmpty());
    ::kill(pid_t(m_server->processId()), SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->isRunning(), 20000);

    struct LoginSeen
    {
        bool shown = false;
        QString accountSet;
        int operators = 0;
        bool serverLink = false;
        QString panels;
    };
    LoginSeen seen;
    const auto look = [&](TForm_XT_UserLogin* dialog) {
        seen.shown = true;
        seen.accountSet = dialog->BoxAccount->currentText();
        seen.operators = dialog->BoxOp->count();
        seen.serverLink = dialog->SpeedButton3->isVisible();
        seen.panels = m_main->panelText(3) + m_main->panelText(4);
        if (!m_server->isRunning()) {
            QVERIFY(m_server->start());
            ServerPort = m_server->port();
            QTest::mouseClick(dialog->SpeedButton2, Qt::LeftButton); // <<刷新
        }
        loginInDialog(dialog);
    };
    testsupport::MessageRecorder recorder;
    {
        QObject watching;
        whenShown<TForm_XT_UserLogin>(look, &watching);
        recorder.answerNext(ui::Answer::Yes);
        m_main->menuItem("N227")->trigger();
    }
    QVERIFY2(!seen.shown, qPrintable(QStringLiteral("login shown: 帐套“%1”, %2 operators, link %3")
                                         .arg(seen.accountSet)
                                         .arg(seen.operators)
                                         .arg(seen.serverLink)));
    QCOMPARE(recorder.texts(), (QStringList{question, ConnectFailedText}));
    QCOMPARE(tabTexts(), tabs);
    QCOMPARE(m_main->panelText(3), accountSet);
    QCOMPARE(m_main->panelText(4), operatorText);
    QVERIFY(LoggedIn);
    QVERIFY(m_main->MailTM->isActive());
    QVERIFY(m_main->LockTM->isActive());

    // The server back: a full login.
    if (!m_server->isRunning()) {
        QVERIFY(m_server->start());
        ServerPort = m_server->port();
    }
    recorder.clear();
    seen = {};
    {
        QObject watching;
        whenShown<TForm_XT_UserLogin>(look, &watching);
        recorder.answerNext(ui::Answer::Yes);
        m_main->menuItem("N227")->trigger();
    }
    QVERIFY(seen.shown);
    QCOMPARE(seen.accountSet, m_server->accountSetName());
    QVERIFY2(seen.operators > 1, qPrintable(QString::number(seen.operators)));
    QVERIFY(seen.serverLink);
    QCOMPARE(seen.panels, QString());
    QCOMPARE(recorder.texts(), QStringList{question});
    QVERIFY(LoggedIn);
    QCOMPARE(tabTexts(), QStringList{"单据录入"});
    QCOMPARE(m_main->panelText(3), accountSet);
    QCOMPARE(m_main->panelText(4), operatorText);
    QVERIFY(m_main->MailTM->isActive());
    m_main->runCommand("N25"); // as the exit below expects the tabs
}

void TestMainWindow::keepAliveFindsStoppedServer()
{
    testsupport::keepAliveTick(*m_main); // the server answers: nothing happens
    QVERIFY(m_main->MailTM->isActive());

    m_server->stop();
    bool shown = false;
    bool timersWhileShown = true;
    whenShown<TForm_XT_RepeatLinkSrv>([&](TForm_XT_RepeatLinkSrv* dialog) {
        shown = true;
        timersWhileShown = m_main->LockTM->isActive();
        QVERIFY(m_server->start());
        ServerPort = m_server->port();
        dialog->Countdown = 0;
        dialog->Timer1Timer(); // reconnect now rather than in 15 seconds
    });
    testsupport::MessageRecorder recorder;
    testsupport::keepAliveTick(*m_main);
    QVERIFY(shown);
    QVERIFY(!timersWhileShown);
    QVERIFY2(recorder.count() == 0, qPrintable(recorder.texts().join("|")));
    QVERIFY(m_main->MailTM->isActive());
    QVERIFY(m_main->LockTM->isActive());
    // The restarted server still knows the session: the operator carries
    // on without a login.
    QVERIFY(ServerProxy->XT_GetUserInfo().count() > 0);
    QVERIFY(LoggedIn);
}

void TestMainWindow::exitLogsOutAndEmptiesTmp()
{
    testsupport::MessageRecorder recorder;
    // No to the question: the window stays and the timers run again.
    recorder.answerNext(ui::Answer::No);
    QVERIFY(!m_main->close());
    QCOMPARE(recorder.lastText(), QString("是否确定退出系统？"));
    QVERIFY(m_main->MailTM->isActive());
    QVERIFY(m_main->LockTM->isActive());
    QVERIFY(!m_main->exiting());

    const QString tmp = AppDir + "/Tmp";
    QTemporaryDir outside;
    QVERIFY(QDir().mkpath(tmp + "/a/b"));
    QVERIFY(QDir().mkpath(outside.filePath("keep")));
    for (const QString& path :
         {tmp + "/a/b/report.pdf", tmp + "/x.txt", outside.filePath("keep/precious.txt")}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QVERIFY(QFile::link(outside.filePath("keep"), tmp + "/a/link"));
    QVERIFY(QFile::link(outside.filePath("keep/precious.txt"), tmp + "/filelink"));

    QCOMPARE(tabTexts(), (QStringList{"单据录入", "房间目录" + kBlanks}));
    bool terminated = false;
    SetTerminateHandler([&terminated] { terminated = true; });
    recorder.clear();
    recorder.answerNext(ui::Answer::Yes);
    m_main->menuItem("N5")->trigger();
    QVERIFY(m_main->exiting());
    QVERIFY(!m_main->MailTM->isActive());
    m_main->close(); // a second request while the exit runs is not asked again
    QTRY_VERIFY_WITH_TIMEOUT(terminated, 20000);
    SetTerminateHandler([] {});

    QCOMPARE(recorder.texts(), QStringList{"是否确定退出系统？"});
    QCOMPARE(recorder.unexpectedQuestions(), 0);
    QVERIFY(!QFileInfo::exists(tmp));
    QVERIFY(QFile::exists(outside.filePath("keep/precious.txt")));
    QCOMPARE(tabTexts(), QStringList{"单据录入"}); // the receipt entry goes with the program
    QVERIFY(!BusyWindow && !BusyCover);
    QVERIFY(!m_main->MailTM->isActive());

    // Logged out: the session no longer has an operator.
    m_dm->ShareConn.Open();
    try {
        ServerProxy->XT_GetUserInfo();
        QFAIL("the session is still logged in");
    } catch (const connection::ServerCallError& e) {
        QVERIFY2(e.needsLogin(), qPrintable(e.message()));
    }
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
