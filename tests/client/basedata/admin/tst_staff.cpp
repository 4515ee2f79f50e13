// The staff list "员工目录" and the staff editor "员工资料" with its rights
// grid against a real server, driven as an administrator would: a member
// added with rights ticked in the grid, his rights and login flags
// changed, 保存新增 from a loaded member (all ticked rights go with the new
// one), the last administrator kept, a password reset after which the
// member logs in with an empty password, the delete that takes the rights
// with it; and a non-administrator: refused the windows and the reset,
// refused by the server, and served with a right given to him while he is
// logged in at his very next call.

#include "../../receipts/account_set_db.h"
#include "client/basedata/admin/admin_list.h"
#include "client/basedata/admin/staff_editor.h"
#include "client/basedata/admin/staff_window.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/password_dialog.h"
#include "client/connection/server_methods_client.h"
#include "client/mainwindow/main_commands.h"
#include "client/widgets/paged_list.h"
#include "client_support/session_test.h"
#include "client_support/window_steps.h"
#include "support/rpc_client.h"
#include "support/typing.h"
#include "support/when_shown.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

using testsupport::RpcClient;
using testsupport::RpcReply;
using testsupport::TestServer;

const QString kLastAdministrator =
    QStringLiteral("操作被阻止！\r\n原因：员工目录中至少要有一个类型为“管理员”的员工！\r\n");

connection::JsonArray call(const admin::StaffSaveArrays& a)
{
    return ServerProxy->AA_MutliTB(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]);
}

QJsonArray wire(const admin::StaffSaveArrays& a)
{
    QJsonArray args;
    for (const connection::JsonArray& part : a)
        args << part.toJson();
    return args;
}

} // namespace

class TestStaff : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void addMemberWithRights();
    void changeRightsAndFlags();
    void saveNewFromALoadedMember();
    void saveNewFromAChangeGoesOnAdding();
    void rightsCaptionsStayWhileTheRowsScroll();
    void rightsCaptionsShowWhole();
    void lastAdministratorIsKept_data();
    void lastAdministratorIsKept();
    void unreadStaffIsNoLastAdministrator_data();
    void unreadStaffIsNoLastAdministrator();
    void resetPasswordToEmpty();
    void nonAdministratorIsRefused();
    void rightGivenReachesAnOpenSession();
    void deleteTakesTheRights();
    void typeNoteFollowsTheType();
    void unreadDepartmentsAreTold();
    void unreadRightsLeaveTheGridUnusable();

private:
    void inEditor(const std::function<void()>& open, const std::function<void(TForm_AA_Staff_Edit1*)>& steps);
    QTreeWidgetItem* rowOf(const QString& code) const;
    int idOf(const QString& code)
    {
        return m_session->value("aa_staff", "staffid", "tablecode='" + code + "'").toInt();
    }
    QStringList rightsOf(int staffId);
    void clickCell(admin::TRightsGrid* grid, int row, int column);

    std::unique_ptr<TForm_AA_Staff> m_window;
};

void TestStaff::init()
{
    SessionTest::init();
    m_window = std::make_unique<TForm_AA_Staff>();
    m_window->show();
}

void TestStaff::cleanup()
{
    m_window.reset();
    SessionTest::cleanup();
    if (OperatorId != int(m_session->server().adminStaffId()))
        QVERIFY(m_session->loginAsAdministrator());
}

void TestStaff::inEditor(const std::function<void()>& open,
                         const std::function<void(TForm_AA_Staff_Edit1*)>& steps)
{
    testsupport::InEditor<TForm_AA_Staff_Edit1>(open, [&](TForm_AA_Staff_Edit1* editor) {
        // Focus moves (and the 助记码 filled on leaving 姓名) need the editor active.
        editor->activateWindow();
        if (!QTest::qWaitForWindowActive(editor))
            qWarning("the staff editor did not become active");
        steps(editor);
    });
}

QTreeWidgetItem* TestStaff::rowOf(const QString& code) const
{
    return testsupport::RowShowing(m_window->ListView1, code);
}

QStringList TestStaff::rightsOf(int staffId)
{
    QStringList codes;
    for (const QStringList& row : m_session->rows("xt_authoritydetail", "tablecode",
                                                  "staffid=" + QString::number(staffId), "tablecode asc"))
        codes << row.value(0);
    return codes;
}

void TestStaff::clickCell(admin::TRightsGrid* grid, int row, int column)
{
    grid->scrollToItem(grid->item(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualItemRect(grid->item(row, column)).center());
}

// A department list the server cannot read is told once, not shown as an
// office without departments; the member's own department stays in the box.
void TestStaff::unreadDepartmentsAreTold()
{
    QVERIFY(m_window->ListView1->rowCount() > 0);
    QTreeWidgetItem* row = m_window->ListView1->row(0);
    m_window->ListView1->selectRow(row);
    const QString department = row->text(3);
    testsupport::TableAside aside(*m_session, QStringLiteral("aa_department"));
    QVERIFY2(aside.isAside(), qPrintable(aside.error()));
    QStringList told;
    QString shown;
    inEditor([&] { m_window->Panel1->SpBtEdit->click(); },
             [&](TForm_AA_Staff_Edit1* editor) {
                 told = m_messages->texts();
                 shown = editor->ComboBox2->currentText();
                 QCOMPARE(editor->ComboBox2->count(), 0);
             });
    QCOMPARE(told, QStringList{QStringLiteral("数据库操作失败，请稍后重试！")});
    QCOMPARE(shown, department);
}

// The rights cannot be read after a save: the operator is told, and the
// grid, which would show every right unticked, takes no tick until a later
// load reads them, so that no save works from it.
void TestStaff::unreadRightsLeaveTheGridUnusable()
{
    inEditor([&] { m_window->Panel1->SpBtAdd->click(); },
             [&](TForm_AA_Staff_Edit1* editor) {
                 admin::TRightsGrid* grid = editor->StringGrid1;
                 QVERIFY(grid->isEnabled());
                 {
                     testsupport::TableAside aside(*m_session, QStringLiteral("xt_authoritydetail"));
                     QVERIFY2(aside.isAside(), qPrintable(aside.error()));
                     editor->Edit1->setText(QStringLiteral("R01"));
                     editor->Edit5->setText(QStringLiteral("权限未读员"));
                     editor->ComboBox1->setCurrentIndex(1);
                     editor->BitBtn1->click();
                     QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("数据库操作失败，请稍后重试！")});
                     QVERIFY(!grid->isEnabled());
                     clickCell(grid, 5, 2);
                     QVERIFY(grid->Model.allGranted().isEmpty());
                 }
                 QVERIFY(idOf("R01") > 0);
                 // A walk to another member reads his rights: the grid is usable again.
                 m_messages->clear();
                 editor->SpeedButton1->click();
                 QCOMPARE(m_messages->texts(), QStringList());
                 QVERIFY(grid->isEnabled());
                 QVERIFY(!editor->Edit1->text().isEmpty());
                 clickCell(grid, 5, 2);
                 QVERIFY(grid->Model.hasChanges());
                 editor->BitBtn3->click();
             });
}

void TestStaff::addMemberWithRights()
{
    QCOMPARE(m_window->StatusBar1->panelText(1), QStringLiteral("当前行：1"));
    const int before = m_window->ListView1->rowCount();
    QCOMPARE(m_window->StatusBar1->panelText(0), QStringLiteral("总记录：%1").arg(before));
    inEditor([&] { m_window->Panel1->SpBtAdd->click(); },
             [&](TForm_AA_Staff_Edit1* editor) {
                 // A new member: 管理员, both logins allowed, no right.
                 QCOMPARE(editor->ComboBox1->currentText(), QStringLiteral("管理员"));
                 QVERIFY(editor->CheckBox1->isChecked() && editor->CheckBox5->isChecked());
                 QVERIFY(editor->StringGrid1->Model.allGranted().isEmpty());
                 editor->Edit1->setText(QStringLiteral("A01"));
                 editor->Edit5->setFocus();
                 testsupport::typeText(editor->Edit5, QStringLiteral("测试员"));
                 QTest::keyClick(editor->Edit5, Qt::Key_Return);
                 QCOMPARE(editor->Edit2->text(), QStringLiteral("CSY"));
                 editor->ComboBox1->setCurrentIndex(1);
                 clickCell(editor->StringGrid1, 5, 2);  // 员工目录 浏览
                 clickCell(editor->StringGrid1, 2, 10); // 房间目录 导出
                 clickCell(editor->StringGrid1, 7, 3);  // 单据查询 新增, and back
                 clickCell(editor->StringGrid1, 7, 3);
                 QCOMPARE(editor->StringGrid1->item(5, 2)->text(), QStringLiteral("√"));
                 editor->BitBtn2->click();
                 QVERIFY(!editor->isVisible());
             });
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join(" | ")));
    QCOMPARE(m_window->ListView1->rowCount(), before + 1);
    QTreeWidgetItem* row = m_window->ListView1->row(before);
    QCOMPARE(m_window->ListView1->selectedRow(), row);
    QCOMPARE(row->text(0), QStringLiteral("A01"));
    QCOMPARE(row->text(4), QStringLiteral("收款人"));
    QCOMPARE(widgets::TPagedListView::hiddenValue(row, "staffid").toInt(), idOf("A01"));
    QCOMPARE(rightsOf(idOf("A01")), (QStringList{"0100210", "0100502"}));
}

void TestStaff::changeRightsAndFlags()
{
    m_window->ListView1->selectRow(rowOf("A01"));
    inEditor([&] { m_window->Panel1->SpBtEdit->click(); },
             [&](TForm_AA_Staff_Edit1* editor) {
                 QCOMPARE(editor->Edit5->text(), QStringLiteral("测试员"));
                 QCOMPARE(editor->StringGrid1->item(2, 10)->text(), QStringLiteral("√"));
                 clickCell(editor->StringGrid1, 2, 10);
                 // The column command ticks 单据查询 浏览 among others; the
                 // row command clears them again but for the one wanted.
                 clickCell(editor->StringGrid1, 7, 2);
                 editor->StringGrid1->N10->trigger(); // the column 浏览 of all modules
                 QCOMPARE(editor->StringGrid1->Model.grantedSinceLoad().size(), 24);
                 editor->StringGrid1->N11->trigger();
                 clickCell(editor->StringGrid1, 5, 2);
                 clickCell(editor->StringGrid1, 7, 2);
                 editor->CheckBox5->setChecked(false);
                 editor->BitBtn2->click();
                 QVERIFY(!editor->isVisible());
             });
    const int id = idOf("A01");
    QCOMPARE(rightsOf(id), (QStringList{"0100502", "0100702"}));
    QCOMPARE(m_session->value("aa_staff", "loginflag_mobile", "staffid=" + QString::number(id)).toInt(), 0);
    QCOMPARE(widgets::TPagedListView::hiddenValue(rowOf("A01"), "loginflag_mobile"), QStringLiteral("0"));
}

void TestStaff::saveNewFromALoadedMember()
{
    m_window->ListView1->selectRow(rowOf("A01"));
    inEditor([&] { m_window->Panel1->SpBtEdit->click(); },
             [&](TForm_AA_Staff_Edit1* editor) {
                 editor->Edit1->setText(QStringLiteral("A02"));
                 editor->Edit5->setText(QStringLiteral("复制员"));
                 editor->BitBtn1->click();
                 QCOMPARE(m_messages->count(), 0);
                 // Cleared for the next one; the new member is the current row.
                 QCOMPARE(editor->Edit1->text(), QString());
                 QCOMPARE(editor->CurItem, rowOf("A02"));
                 QVERIFY(!editor->StringGrid1->Model.hasChanges());
             });
    // Every right ticked in the grid went with the new member.
    QCOMPARE(rightsOf(idOf("A02")), (QStringList{"0100502", "0100702"}));
    QCOMPARE(rightsOf(idOf("A01")), (QStringList{"0100502", "0100702"}));
}

// 修改, then 保存新增, then 保存退出: two new members, each as typed, and the
// member the editor was opened on as he was.
void TestStaff::saveNewFromAChangeGoesOnAdding()
{
    m_window->ListView1->selectRow(rowOf("A01"));
    inEditor([&] { m_window->Panel1->SpBtEdit->click(); },
             [&](TForm_AA_Staff_Edit1* editor) {
                 editor->Edit1->setText(QStringLiteral("A03"));
                 editor->Edit5->setText(QStringLiteral("甲员"));
                 editor->Edit2->setText(QStringLiteral("J"));
                 editor->BitBtn1->click();
                 QCOMPARE(editor->Edit1->text(), QString());
                 editor->Edit1->setText(QStringLiteral("A04"));
                 editor->Edit5->setText(QStringLiteral("乙员"));
                 editor->Edit2->setText(QStringLiteral("Y"));
                 editor->ComboBox1->setCurrentIndex(1); // 收款人: one 管理员 stays
                 editor->BitBtn2->click();
                 QVERIFY(!editor->isVisible());
             });
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join(" | ")));
    const auto stored = [this](const QString& code) {
        return m_session->rows("aa_staff", "name,namecode", "tablecode='" + code + "'");
    };
    QCOMPARE(stored("A01").value(0).value(0), QStringLiteral("测试员"));
    QCOMPARE(stored("A03"), (QList<QStringList>{{QStringLiteral("甲员"), "J"}}));
    QCOMPARE(stored("A04"), (QList<QStringList>{{QStringLiteral("乙员"), "Y"}}));
    QCOMPARE(rightsOf(idOf("A04")), rightsOf(idOf("A01")));
    QVERIFY(rowOf("A03") && rowOf("A04"));
    QCOMPARE(rowOf("A03")->text(1), QStringLiteral("甲员"));
}

// The lower modules are ticked under the operations' captions: they stay
// above the rows when the rows scroll.
void TestStaff::rightsCaptionsStayWhileTheRowsScroll()
{
    inEditor(
        [&] { m_window->Panel1->SpBtAdd->click(); },
        [&](TForm_AA_Staff_Edit1* editor) {
            admin::TRightsGrid* grid = editor->StringGrid1;
            QTableWidgetItem* last = grid->item(admin::RightsModel::kModules, 2);
            grid->scrollToItem(last);
            QVERIFY(grid->verticalScrollBar()->value() > 0);
            QVERIFY(grid->viewport()->rect().contains(grid->visualItemRect(last)));
            const QHeaderView* captions = grid->horizontalHeader();
            QVERIFY(captions->isVisible());
            QVERIFY(captions->geometry().bottom() <= grid->viewport()->geometry().top());
            for (int c = 2; c <= admin::RightsModel::kOperations + 1; ++c)
                QCOMPARE(grid->model()->headerData(c, Qt::Horizontal).toString(), RightOperationNames[c - 2]);
            QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("模块名称"));
            // The captions once, not again as a row among the modules:
            // at the top the first row is module 1.
            grid->scrollToTop();
            QCOMPARE(grid->item(grid->rowAt(0), 1)->text(), RightModuleNames[0]);
        });
}

void TestStaff::rightsCaptionsShowWhole()
{
    inEditor(
        [&] { m_window->Panel1->SpBtAdd->click(); },
        [&](TForm_AA_Staff_Edit1* editor) {
            admin::TRightsGrid* grid = editor->StringGrid1;
            if (qEnvironmentVariableIsSet("LISHU_GRAB"))
                editor->grab().save(qEnvironmentVariable("LISHU_GRAB"));
            // Every caption fits its column, and every column stands in
            // view beside the rows' scroll bar, the last one too.
            const QHeaderView* captions = grid->horizontalHeader();
            QCOMPARE(grid->horizontalScrollBar()->value(), 0);
            for (int c = 0; c < grid->columnCount(); ++c) {
                const QString text = grid->model()->headerData(c, Qt::Horizontal).toString();
                QVERIFY2(captions->fontMetrics().horizontalAdvance(text) <= captions->sectionSize(c),
                         qPrintable(text));
                QVERIFY2(captions->sectionViewportPosition(c) + captions->sectionSize(c) <=
                             grid->viewport()->width(),
                         qPrintable(QStringLiteral("%1: %2 + %3 > %4")
                                        .arg(text)
                                        .arg(captions->sectionViewportPosition(c))
                                        .arg(captions->sectionSize(c))
                                        .arg(grid->viewport()->width())));
            }
            QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
        });
}

void TestStaff::lastAdministratorIsKept_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::newRow("delete") << "delete"
                            << kLastAdministrator +
                                   "建议：先新增或修改一个员工的类型为“管理员”！\r\n如果员工有多个类型可以填"
                                   "写为“管理员/主管/会计/收款人/跟单人/业务员”等！";
    QTest::newRow("another type") << "type"
                                  << kLastAdministrator +
                                         "建议：类型中选择“管理员”！\r\n如果该员工有多个类型可以填写为“管理员"
                                         "/主管/会计/收款人/跟单人/业务员”等！";
    QTest::newRow("no login") << "login"
                              << "至少保留一名管理员！";
}

void TestStaff::lastAdministratorIsKept()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    const QString adminCode = m_session->value(
        "aa_staff", "tablecode", "staffid=" + QString::number(m_session->server().adminStaffId()));
    m_window->ListView1->selectRow(rowOf(adminCode));
    if (how == QLatin1String("delete")) {
        m_window->Panel1->SpBtDelete->click();
    } else {
        inEditor([&] { m_window->Panel1->SpBtEdit->click(); },
                 [&](TForm_AA_Staff_Edit1* editor) {
                     if (how == QLatin1String("type"))
                         editor->ComboBox1->setEditText(QStringLiteral("会计"));
                     else
                         editor->CheckBox1->setChecked(false);
                     editor->BitBtn2->click();
                     QVERIFY(editor->isVisible());
                 });
    }
    // The refusal alone: no question, nothing stored.
    QVERIFY2(m_messages->texts() == QStringList{message}, qPrintable(m_messages->texts().join(" | ")));
    QVERIFY(rowOf(adminCode));
    QCOMPARE(m_session->value("aa_staff", "type", "tablecode='" + adminCode + "'"), QStringLiteral("管理员"));
    QVERIFY(m_session->value("aa_staff", "loginflag", "tablecode='" + adminCode + "'").toInt() != 0);
}

void TestStaff::unreadStaffIsNoLastAdministrator_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("delete") << "delete";
    QTest::newRow("another type") << "type";
}

// The server is away a moment when the check asks for another 管理员: the
// operator is told the staff could not be read, not that this member is
// the last administrator, and nothing changes.
void TestStaff::unreadStaffIsNoLastAdministrator()
{
    QFETCH(QString, how);
    const QString adminCode = m_session->value(
        "aa_staff", "tablecode", "staffid=" + QString::number(m_session->server().adminStaffId()));
    m_window->ListView1->selectRow(rowOf(adminCode));
    auto proxy = ServerProxy;
    if (how == QLatin1String("delete")) {
        ServerProxy.reset();
        m_window->Panel1->SpBtDelete->click();
        ServerProxy = proxy;
    } else {
        inEditor([&] { m_window->Panel1->SpBtEdit->click(); },
                 [&](TForm_AA_Staff_Edit1* editor) {
                     editor->ComboBox1->setEditText(QStringLiteral("会计"));
                     ServerProxy.reset();
                     editor->BitBtn2->click();
                     ServerProxy = proxy;
                     QVERIFY(editor->isVisible());
                 });
    }
    QVERIFY2(m_messages->texts().contains(QStringLiteral("查询失败！")),
             qPrintable(m_messages->texts().join(" | ")));
    QVERIFY2(!m_messages->texts().join("").contains(kLastAdministrator),
             qPrintable(m_messages->texts().join(" | ")));
    QVERIFY(rowOf(adminCode));
    QCOMPARE(m_session->value("aa_staff", "type", "tablecode='" + adminCode + "'"), QStringLiteral("管理员"));
}

void TestStaff::resetPasswordToEmpty()
{
    const int id = idOf("A02");
    QVERIFY(m_session->login(id, QString()));
    QCOMPARE(ServerProxy->XT_LoginPWD(PasswordRequest("2", "", "秘密", id, id, "复制员")).text(0), QString());
    QVERIFY(!m_session->login(id, QString()));
    QVERIFY(m_session->loginAsAdministrator());

    m_window->ListView1->selectRow(rowOf("A02"));
    m_messages->answerNext(ui::Answer::Yes);
    m_window->Panel1->N4->trigger();
    QCOMPARE(m_messages->texts(), (QStringList{"是否确定重置登陆密码为空？", "重置密码成功！"}));
    QVERIFY(!m_session->login(id, QStringLiteral("秘密")));
    QVERIFY(m_session->login(id, QString()));
}

void TestStaff::nonAdministratorIsRefused()
{
    // A02 may browse the staff list and nothing more of it.
    const int id = idOf("A02");
    QVERIFY(m_session->login(id, QString()));
    QVERIFY(!IsAdministrator());
    QCOMPARE(mainwindow::GateRefusal(*mainwindow::FindCommand("N24")),
             RightRefusedText(QStringLiteral("系统字典"), QStringLiteral("浏览")));
    QCOMPARE(mainwindow::GateRefusal(*mainwindow::FindCommand("N34")),
             RightRefusedText(QStringLiteral("部门目录"), QStringLiteral("浏览")));
    QCOMPARE(mainwindow::GateRefusal(*mainwindow::FindCommand("N32")), QString());

    TForm_AA_Staff window;
    window.show();
    window.ListView1->selectRow(window.ListView1->row(0));
    window.Panel1->SpBtAdd->click();
    window.Panel1->SpBtEdit->click();
    window.Panel1->SpBtDelete->click();
    window.Panel1->N4->trigger();
    QCOMPARE(m_messages->texts(), (QStringList{RightRefusedText("0100503"), RightRefusedText("0100504"),
                                               RightRefusedText("0100505"), AdminRefusedText}));
    // The server says the same to his own save.
    const connection::JsonArray r =
        call(admin::NewStaffArrays({"X01", "某人", "", "", "收款人", true, true}, {}, OperatorId));
    QCOMPARE(r.text(0), RightRefusedText("0100503"));
}

void TestStaff::rightGivenReachesAnOpenSession()
{
    const int id = idOf("A02");
    QVERIFY(m_session->login(id, QString()));
    const admin::StaffSaveArrays add =
        admin::NewStaffArrays({"X02", "某人", "", "", "收款人", true, true}, {}, id);
    QCOMPARE(call(add).text(0), RightRefusedText("0100503"));
    // The administrator, at another workstation, gives him the right.
    TestServer& server = m_session->server();
    auto other = std::make_unique<RpcClient>(server);
    QCOMPARE(other->login(server.accountSetId(), server.adminStaffId(), server.adminPassword()), QString());
    const admin::StaffFields same{"A02", "复制员", "CSY", "", "收款人", true, false};
    const RpcReply r = other->call(
        "AA_MutliTB",
        wire(admin::ChangedStaffArrays(same, same, id, {"0100503"}, {}, int(server.adminStaffId()))));
    QCOMPARE(r.at(0), QString());
    // His next call, without a new login, has it.
    const connection::JsonArray saved = call(add);
    QCOMPARE(saved.text(0), QString());
    QCOMPARE(saved.text(1).toInt(), idOf("X02"));
}

void TestStaff::deleteTakesTheRights()
{
    const int id = idOf("A01");
    QVERIFY(!rightsOf(id).isEmpty());
    m_window->ListView1->selectRow(rowOf("A01"));
    const int rows = m_window->ListView1->rowCount();
    m_messages->answerNext(ui::Answer::Yes);
    m_window->Panel1->SpBtDelete->click();
    QCOMPARE(m_messages->texts(), QStringList{"是否确定删除数据？"});
    QCOMPARE(m_window->ListView1->rowCount(), rows - 1);
    QCOMPARE(idOf("A01"), 0);
    QVERIFY(rightsOf(id).isEmpty());
}

// "(管理员拥有全部权限)" stands beside a type that makes an administrator
// (the preset of a new member among them), and only there.
void TestStaff::typeNoteFollowsTheType()
{
    inEditor([&] { m_window->Panel1->SpBtAdd->click(); },
             [&](TForm_AA_Staff_Edit1* editor) {
                 QCOMPARE(editor->ComboBox1->currentText(), QStringLiteral("管理员"));
                 QVERIFY(!editor->Label1->isHidden());
                 editor->ComboBox1->setCurrentIndex(1);
                 QCOMPARE(editor->ComboBox1->currentText(), QStringLiteral("收款人"));
                 QVERIFY(editor->Label1->isHidden());
                 editor->ComboBox1->setEditText(QStringLiteral("主管/管理员"));
                 QVERIFY(!editor->Label1->isHidden());
                 editor->BitBtn3->click();
                 QVERIFY(!editor->isVisible());
             });
}

QTEST_MAIN(TestStaff)
#include "tst_staff.moc"
