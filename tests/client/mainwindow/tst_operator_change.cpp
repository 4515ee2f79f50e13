// A change of operator over the program's own windows, against a real
// server: every list he may keep open reads its rows again for him, so
// that none goes on showing what was read under the operator before him
// (bills his rights do not cover, another collector's receipt numbers),
// and reads them again for the next one.

#include "client/app/command_windows.h"
#include "client/basedata/payers/reminder_lists.h"
#include "client/common/globals.h"
#include "client/connection/json_array.h"
#include "client/connection/password_dialog.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"
#include "client/dialogs/conncfg_dialog.h"
#include "client/dialogs/login_dialog.h"
#include "client/mainwindow/main_commands.h"
#include "client/mainwindow/main_form.h"
#include "client/receipts/books/receipt_issue.h"
#include "client/receipts/lists/bill_list_fixture.h"
#include "client/receipts/service/service_frame.h"
#include "client/receipts/service/service_windows.h"
#include "client/widgets/paged_list.h"
#include "client_support/list_window_test.h"
#include "client_support/server_restart.h"
#include "client_support/session_test.h"
#include "support/when_shown.h"

#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using connection::JsonArray;

namespace {

const QString kCollector = QStringLiteral("收款员乙");
const QString kIssuer = QStringLiteral("开单员丙");

// A staff member who may log in on a PC without a password, with `rights`.
int addStaffMember(const QString& code, const QString& name, const QStringList& rights)
{
    QStringList rows;
    for (const QString& r : rights)
        rows << "tablecode" << QStringLiteral("'%1'").arg(r) << "authoritydetailid=0" << QString()
             << "authoritydetailid";
    const JsonArray added = ServerProxy->AA_MutliTB(
        JsonArray{"0", "0", "1", "1"}, JsonArray{"0", "3", FormatInt(OperatorId)},
        JsonArray{"aa_staff", "tablecode,name,type,loginflag",
                  QStringLiteral("'%1','%2','收款人',1").arg(code, name),
                  QStringLiteral("tablecode='%1'").arg(code), "编号", "staffid", "0"},
        JsonArray(), JsonArray{"xt_authoritydetail"}, JsonArray{QString::number(rights.size())},
        JsonArray(rows), JsonArray(), JsonArray(), JsonArray(), JsonArray());
    return added.text(0).isEmpty() ? added.toInt(1) : 0;
}

// A collector who may browse bills and receipt books, and see only his own
// bills there.
int addRestrictedCollector()
{
    return addStaffMember(QStringLiteral("C21"), kCollector, {"0100702", "0101902", "0101202"});
}

// Issues the receipt numbers start..end to `collector`; the server's message.
QString issueNumbers(const QString& start, const QString& end, const QString& collector)
{
    books::IssueEntry entry;
    entry.billDate = QDate::currentDate();
    entry.count = entry.countAgain = QString::number(end.toInt() - start.toInt() + 1);
    entry.start = entry.startAgain = start;
    entry.end = entry.endAgain = end;
    entry.collector = entry.collectorAgain = collector;
    const books::IssueRequest r = books::BuildIssueRequest(entry, OperatorName, OperatorId, 0, QString());
    InsertSqlCount = r.numberCount;
    const JsonArray reply = ServerProxy->AA_EditBill(r.master, r.insertCounts, r.insertRows, r.updateCounts,
                                                     r.updateRows, r.deleteCounts, r.deleteRows);
    ResetRequestBuffers();
    return reply.text(0);
}

} // namespace

class TestOperatorChange : public testsupport::SessionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void keptListsReadForTheNewOperator_data();
    void keptListsReadForTheNewOperator();
    void everyTabWindowStaysWhole_data();
    void everyTabWindowStaysWhole();
    void serviceBillStartsForTheNewOperator();
    void failedReadShowsTheNewOperatorNothing_data();
    void failedReadShowsTheNewOperatorNothing();
    void reminderListReadsForTheNewOperator();
    void reminderListsCloseWithTheAccountSet_data();
    void reminderListsCloseWithTheAccountSet();
    void keptWriteSettledBeforeTheNextOperator();
    void newcomerWithoutPasswordGivenUp_data();
    void newcomerWithoutPasswordGivenUp();
    void cleanup();

private:
    // 更换操作员 to `staffId`; the login dialog is answered as he would.
    void changeOperator(int staffId, const QString& password);
    void changeToAdministrator();
    QMdiSubWindow* childOf(const QString& caption) const;
    // The reminder lists open in windows of their own.
    QList<TCompanyReminderList*> reminderLists() const;

    QString m_admin;
    int m_unit = 0;
    int m_collector = 0;
    int m_issuer = 0;
    int m_newcomer = 0; // a staff member who never sets his password
    // The passwords the staff members set at their first login (they are
    // made without one, and the login asks for one first).
    QHash<int, QString> m_passwords;
    // What to type for `staffId`; for his first login the dialog that asks
    // for a password is answered (while `context` lives) and the password kept.
    QString passwordOf(int staffId, QObject* context);
};

void TestOperatorChange::initTestCase()
{
    if (!startSession())
        return;
    RegisterCommandWindows();
    if (!showMainWindow())
        return;
    m_admin = OperatorName;
    m_collector = addRestrictedCollector();
    QVERIFY(m_collector > 0);
    m_issuer = addStaffMember(QStringLiteral("C22"), kIssuer, {"0102202"});
    QVERIFY(m_issuer > 0);

    // Today's bills of two collectors, both entered by the administrator.
    listtest::Bill other;
    other.code = QStringLiteral("OC-0001");
    other.collector = QStringLiteral("李四");
    QVERIFY(listtest::saveReceipt(other) > 0);
    listtest::Bill his;
    his.code = QStringLiteral("OC-0002");
    his.collector = kCollector;
    QVERIFY(listtest::saveReceipt(his) > 0);
    // Receipt numbers of the administrator's and of the collector's.
    QCOMPARE(issueNumbers("0001", "0002", m_admin), QString());
    QCOMPARE(issueNumbers("0101", "0103", kCollector), QString());
    // A unit due to pay, to move out and with a birthday today.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(m_session->insertNumbered(
                 "aa_company", "companyid", "2",
                 "tablecode,name,namecode,adr,birthday,nextdate,outdate,useflag",
                 QStringLiteral("'U01','住户甲','ZHJ','A101','1990-%1','%2','%2',0").arg(today.mid(5), today),
                 &m_unit),
             QString());
}

QList<TCompanyReminderList*> TestOperatorChange::reminderLists() const
{
    QList<TCompanyReminderList*> lists;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* list = qobject_cast<TCompanyReminderList*>(w); list && list->isVisible())
            lists << list;
    return lists;
}

QMdiSubWindow* TestOperatorChange::childOf(const QString& caption) const
{
    for (QMdiSubWindow* child : m_main->childWindows())
        if (TForm_main::childCaption(child) == caption)
            return child;
    return nullptr;
}

QString TestOperatorChange::passwordOf(int staffId, QObject* context)
{
    if (m_passwords.contains(staffId))
        return m_passwords.value(staffId);
    const QString chosen = QStringLiteral("首次密码%1").arg(staffId);
    testsupport::whenShown<TForm_XT_UserChangePWD>(
        [this, staffId, chosen](TForm_XT_UserChangePWD* dialog) {
            dialog->MaskEdit2->setText(chosen);
            dialog->MaskEdit3->setText(chosen);
            dialog->BitBtn1Click();
            if (!dialog->isVisible())
                m_passwords.insert(staffId, chosen);
            else
                dialog->reject();
        },
        context);
    return QString();
}

void TestOperatorChange::changeOperator(int staffId, const QString& given)
{
    QObject context;
    const QString password = given.isEmpty() ? passwordOf(staffId, &context) : given;
    testsupport::whenShown<TForm_XT_UserLogin>(
        [&](TForm_XT_UserLogin* dialog) {
            dialog->BoxOp->setCurrentIndex(dialog->BoxOp->findData(staffId));
            dialog->MaskEdit1->setText(password);
            dialog->BitBtn1Click();
        },
        &context);
    m_main->menuItem("N14")->trigger();
    QVERIFY(LoggedIn);
    QCOMPARE(OperatorId, staffId);
}

void TestOperatorChange::changeToAdministrator()
{
    changeOperator(int(m_session->server().adminStaffId()), m_session->server().adminPassword());
}

void TestOperatorChange::cleanup()
{
    // A case that failed half-way leaves the next one the administrator,
    // and no reminder list of its own.
    if (OperatorId != int(m_session->server().adminStaffId()))
        changeToAdministrator();
    for (TCompanyReminderList* list : reminderLists())
        list->close();
    SessionTest::cleanup();
}

void TestOperatorChange::keptListsReadForTheNewOperator_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    // The collectors of the rows shown, each once, for the administrator
    // (opened by him) and for the restricted collector.
    QTest::addColumn<QStringList>("adminSees");
    QTest::addColumn<QStringList>("collectorSees");
    QTest::newRow("单据查询") << "N20"
                              << "单据查询" << QStringList{"李四", kCollector} << QStringList{kCollector};
    QTest::newRow("票据管理") << "N40"
                              << "票据管理" << QStringList{"<admin>", kCollector} << QStringList{kCollector};
    QTest::newRow("我的票据") << "N41"
                              << "我的票据" << QStringList{"<admin>"} << QStringList{kCollector};
}

void TestOperatorChange::keptListsReadForTheNewOperator()
{
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QFETCH(QStringList, adminSees);
    QFETCH(QStringList, collectorSees);
    adminSees.replaceInStrings("<admin>", m_admin);
    adminSees.sort();

    m_main->runCommand(item);
    QPointer<QMdiSubWindow> child = childOf(caption);
    QVERIFY(child);
    auto* list = child->widget()->findChild<widgets::TPagedListView*>(QStringLiteral("ListView1"));
    QVERIFY(list);
    const int column = testsupport::columnOf(list, QStringLiteral("skrname"));
    QVERIFY(column >= 0);
    auto collectorsShown = [&] {
        QStringList names;
        for (int i = 0; i < list->rowCount(); ++i)
            names << list->row(i)->text(column);
        names.removeDuplicates();
        names.sort();
        return names;
    };
    QCOMPARE(collectorsShown(), adminSees);
    // The administrator's own condition, typed under another field.
    auto* field = child->widget()->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    auto* text = child->widget()->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    if (field && text) {
        field->setCurrentIndex(field->count() - 1);
        text->setText(m_admin);
    }

    changeOperator(m_collector, QString());
    if (QTest::currentTestFailed())
        return;
    QVERIFY(child); // he may keep it
    QCOMPARE(collectorsShown(), collectorSees);
    if (field && text) {
        QCOMPARE(field->currentIndex(), 0);
        QCOMPARE(text->text(), QString());
    }

    changeToAdministrator();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(child);
    QCOMPARE(collectorsShown(), adminSees);
    child->close();
    QTRY_VERIFY(!child);
}

// Each tab window that stays open through a change of operator works on
// as before: a list has read its rows again without a word to him, and no
// window has built its parts a second time (an entry window keeps the bill
// being typed).
void TestOperatorChange::everyTabWindowStaysWhole_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    RegisterCommandWindows();
    for (const mainwindow::MainCommand& c : mainwindow::MainCommands()) {
        // Receipt entry starts the new operator's receipt; its own tests say how.
        if (c.kind == mainwindow::CommandKind::TabWindow && c.item != QLatin1String("N19") &&
            mainwindow::CommandWindowFactory(c.item))
            QTest::newRow(qPrintable(c.windowCaption)) << c.item << c.windowCaption;
    }
}

void TestOperatorChange::everyTabWindowStaysWhole()
{
    QFETCH(QString, item);
    QFETCH(QString, caption);
    m_main->runCommand(item);
    QPointer<QMdiSubWindow> child = childOf(caption);
    QVERIFY(child);
    QWidget* window = child->widget();
    // Its parts: an open cell editor deeper down may close meanwhile.
    const auto partsOf = [window] {
        return window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size();
    };
    const qsizetype parts = partsOf();
    m_messages->clear();

    changeToAdministrator();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(child);
    QCOMPARE(child->widget(), window);
    QCOMPARE(partsOf(), parts);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    child->close();
    QTRY_VERIFY(!child);
}

// A service bill half typed by one operator is not saved under his name by
// the next: the kept 服务开单 starts the new operator's own bill.
void TestOperatorChange::serviceBillStartsForTheNewOperator()
{
    m_main->runCommand(QStringLiteral("N45"));
    QPointer<QMdiSubWindow> child = childOf(QStringLiteral("服务开单"));
    QVERIFY(child);
    auto* form = qobject_cast<TForm_AA_AddBill1*>(child->widget());
    QVERIFY(form && form->Frame);
    TFrame_SS_Service_ShowDetail1* frame = form->Frame;
    QCOMPARE(frame->EditOP->text(), m_admin);
    QCOMPARE(frame->BoxSKR->currentText(), m_admin);
    frame->Edit15->setText(QStringLiteral("半张单位"));

    changeOperator(m_issuer, QString());
    if (QTest::currentTestFailed())
        return;
    QVERIFY(child);
    QCOMPARE(form->Frame, frame);
    QCOMPARE(frame->EditOP->text(), kIssuer);
    QCOMPARE(frame->BoxSKR->currentText(), kIssuer);
    QVERIFY(frame->Edit15->text().isEmpty());
    child->close();
    QTRY_VERIFY(!child);
}

// The read for the new operator fails (the server went away just after
// his login): the list shows nothing rather than the rows read under the
// operator before him, and says why.
void TestOperatorChange::failedReadShowsTheNewOperatorNothing_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::newRow("单据查询") << "N20"
                              << "单据查询";
    QTest::newRow("票据管理") << "N40"
                              << "票据管理";
    QTest::newRow("我的票据") << "N41"
                              << "我的票据";
}

void TestOperatorChange::failedReadShowsTheNewOperatorNothing()
{
    QFETCH(QString, item);
    QFETCH(QString, caption);
    m_main->runCommand(item);
    QPointer<QMdiSubWindow> child = childOf(caption);
    QVERIFY(child);
    const auto lists = child->widget()->findChildren<widgets::TPagedListView*>();
    auto* list = child->widget()->findChild<widgets::TPagedListView*>(QStringLiteral("ListView1"));
    QVERIFY(list);
    QVERIFY(list->rowCount() > 0);

    QObject context;
    testsupport::whenShown<TForm_XT_UserLogin>(
        [&](TForm_XT_UserLogin* dialog) {
            dialog->BoxOp->setCurrentIndex(dialog->BoxOp->findData(m_collector));
            dialog->MaskEdit1->setText(passwordOf(m_collector, &context));
            dialog->BitBtn1Click();
            m_session->server().stop();
        },
        &context);
    m_main->menuItem("N14")->trigger();
    const bool started = m_session->server().start();
    QVERIFY(started);
    QCOMPARE(OperatorId, m_collector);
    QVERIFY(child);
    for (widgets::TPagedListView* view : lists)
        QCOMPARE(view->rowCount(), 0);
    QVERIFY2(m_messages->texts().contains(widgets::kQueryFailedText),
             qPrintable(m_messages->texts().join('|')));
    child->close();
    QTRY_VERIFY(!child);
}

// A reminder list kept open through a change of operator reads its rows
// again, as the tabs do.
void TestOperatorChange::reminderListReadsForTheNewOperator()
{
    m_main->runCommand(QStringLiteral("ToolButton14"));
    QTRY_COMPARE(reminderLists().size(), 1);
    QPointer<TCompanyReminderList> list = reminderLists().first();
    QCOMPARE(list->ListView1->rowCount(), 1);
    const QString paid = QDate::currentDate().addYears(1).toString(QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(m_session->update("aa_company", QStringLiteral("nextdate='%1'").arg(paid), "companyid", m_unit),
             QString());

    changeOperator(m_collector, QString());
    if (QTest::currentTestFailed())
        return;
    QVERIFY(list);
    QCOMPARE(list->ListView1->rowCount(), 0);
    changeToAdministrator();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(
        m_session->update(
            "aa_company",
            QStringLiteral("nextdate='%1'").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))),
            "companyid", m_unit),
        QString());
    QVERIFY(list);
    list->close();
    QTRY_VERIFY(!list);
}

// Leaving the account set or the server closes the reminder lists with the
// tabs: none is left whose 短信提醒 or 转入开单 would act on the same ids
// in the account set logged into next.
void TestOperatorChange::reminderListsCloseWithTheAccountSet_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("更换帐套") << "N227";
    QTest::newRow("服务器配置") << "N182";
}

void TestOperatorChange::reminderListsCloseWithTheAccountSet()
{
    QFETCH(QString, change);
    for (const char* item : {"ToolButton14", "ToolButton15", "ToolButton6"})
        m_main->runCommand(QString::fromLatin1(item));
    QTRY_COMPARE(reminderLists().size(), 3);
    for (TCompanyReminderList* list : reminderLists())
        QCOMPARE(list->ListView1->rowCount(), 1);

    m_messages->answerNext(ui::Answer::Yes);
    QObject context;
    int listsWhileLoggingIn = -1;
    testsupport::whenShown<TFrm_Clt_ConCfg>([](TFrm_Clt_ConCfg* dialog) { dialog->BitBtn1Click(); },
                                            &context); // the same server again
    testsupport::whenShown<TForm_XT_UserLogin>(
        [&](TForm_XT_UserLogin* dialog) {
            listsWhileLoggingIn = int(reminderLists().size());
            dialog->BoxOp->setCurrentIndex(dialog->BoxOp->findData(int(m_session->server().adminStaffId())));
            dialog->MaskEdit1->setText(m_session->server().adminPassword());
            dialog->BitBtn1Click();
        },
        &context);
    m_main->menuItem(change)->trigger();
    QVERIFY(LoggedIn);
    QCOMPARE(listsWhileLoggingIn, 0);
    QVERIFY(reminderLists().isEmpty());
    QCOMPARE(m_main->separateWindows().size(), 0);
}

// 更换操作员 with a write of the administrator's that an open window still
// waits for: it is settled and told while he is still the one logged in,
// never left to the next operator, where no server could check it.
void TestOperatorChange::keptWriteSettledBeforeTheNextOperator()
{
    const QString name = QStringLiteral("换员房");
    const QString what = QStringLiteral("房间 ") + name;
    ShareDM1->ShareConn.setResendWindowMs(1000);
    connection::WriteAction action(what);
    {
        testsupport::restartServer(*m_session, "write-after-commit");
        try {
            const connection::WriteScope scope(action);
            ServerProxy->AA_Insert2(JsonArray{"aa_adr", "name,namecode,acreage,useflag,tablecode",
                                              QStringLiteral("'%1','',20,0").arg(name), "", "编号", "adrid",
                                              "1", "1", FormatInt(OperatorId)});
            QFAIL("answered");
        } catch (const connection::ServerCallError& e) {
            QVERIFY2(e.outcomeUnknown(), qPrintable(e.message()));
        }
        QTRY_VERIFY(!m_session->server().isRunning());
    }
    testsupport::restartServer(*m_session, QByteArray());
    QVERIFY(action.unsettled());
    m_messages->clear();
    changeOperator(m_collector, QString());
    // Told first, before the collector's login said anything.
    QCOMPARE(m_messages->texts().value(0),
             QStringLiteral("服务器已核对此前未能确认结果的操作：%1已经完成。").arg(what));
    QCOMPARE(connection::UnsettledWrites::instance().waiting(), 0);
    QCOMPARE(m_session->rows("aa_adr", "adrid", QStringLiteral("name='%1'").arg(name)).size(), 1);
}

void TestOperatorChange::newcomerWithoutPasswordGivenUp_data()
{
    QTest::addColumn<bool>("logoutLost");
    QTest::newRow("log-out answered") << false;
    QTest::newRow("log-out lost") << true;
}

// 更换操作员 to a staff member without a password, who closes the dialog
// that asks for one and then gives the change up: his login was undone, or
// its undoing lost with the server gone. The administrator is told he is
// still the one and logs in again at once; the session is his again, and
// his saves go through.
void TestOperatorChange::newcomerWithoutPasswordGivenUp()
{
    QFETCH(bool, logoutLost);
    if (!m_newcomer)
        m_newcomer = addStaffMember(QStringLiteral("C23"), QStringLiteral("新员丁"), {"0100702"});
    QVERIFY(m_newcomer > 0);
    const int admin = int(m_session->server().adminStaffId());
    QCOMPARE(OperatorId, admin);
    m_messages->clear();

    QObject context;
    testsupport::whenShown<TForm_XT_UserChangePWD>(
        [&](TForm_XT_UserChangePWD* dialog) {
            if (logoutLost)
                m_session->server().stop();
            QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
        },
        &context);
    int relogins = 0;
    testsupport::whenShown<TForm_XT_UserLogin>(
        [&](TForm_XT_UserLogin* dialog) {
            dialog->BoxOp->setCurrentIndex(dialog->BoxOp->findData(m_newcomer));
            dialog->MaskEdit1->clear();
            QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
            QVERIFY(dialog->isVisible()); // the login did not count
            if (logoutLost)
                testsupport::restartServer(*m_session, QByteArray());
            QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
            testsupport::whenShown<TForm_XT_UserLogin>(
                [&](TForm_XT_UserLogin* again) {
                    ++relogins;
                    QCOMPARE(again->LoginMode, 5);
                    again->MaskEdit1->setText(m_session->server().adminPassword());
                    QTest::mouseClick(again->BitBtn1, Qt::LeftButton);
                },
                &context);
        },
        &context);
    m_main->menuItem("N14")->trigger();
    QCOMPARE(relogins, 1);
    QVERIFY(LoggedIn);
    QCOMPARE(OperatorId, admin);
    QCOMPARE(OperatorName, m_admin);
    QVERIFY2(m_messages->texts().contains(
                 QStringLiteral("更换操作员已取消，当前操作员仍为%1，请重新登录！").arg(m_admin)),
             qPrintable(m_messages->texts().join(QLatin1Char('|'))));

    // The session is the administrator's: a save in his name goes through.
    const QString name = logoutLost ? QStringLiteral("换员失联房") : QStringLiteral("换员取消房");
    const JsonArray added = ServerProxy->AA_Insert2(JsonArray{
        "aa_adr", "name,namecode,acreage,useflag,tablecode", QStringLiteral("'%1','',20,0").arg(name), "",
        "编号", "adrid", "1", "1", FormatInt(OperatorId)});
    QCOMPARE(added.text(0), QString());
    QCOMPARE(relogins, 1);
}

QTEST_MAIN(TestOperatorChange)
#include "tst_operator_change.moc"
