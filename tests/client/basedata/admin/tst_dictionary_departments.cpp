// The dictionary window "系统字典" and the departments window "部门目录" with
// their editors against a real server, driven as an operator would: an
// entry added, changed and deleted in each of the four dictionaries, with
// the editor's checks and the server's refusal of a duplicate; a failed
// reload that leaves no rows under another dictionary's name, and one of
// the dictionary shown that keeps its rows and says so; departments
// added twice with 保存新增, changed in one column, and a delete all that
// the server refuses while a staff member names a department; and what an
// operator without the rights is refused.

#include "client/basedata/admin/admin_list.h"
#include "client/basedata/admin/department_window.h"
#include "client/basedata/admin/dictionary_window.h"
#include "client/basedata/admin/simple_editor.h"
#include "client/basedata/admin/staff_editor.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/write_notice.h"
#include "client/widgets/paged_list.h"
#include "client_support/session_test.h"
#include "client_support/window_steps.h"
#include "support/typing.h"
#include "support/when_shown.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using admin::TSimpleRecordEditor;

// The slots run in the order declared, on one session and its database, and records stay from one
// to the next: departmentInUseIsKept names 财务部, which departments adds, and refusedWithoutRights
// logs in as the clerk made in initTestCase. That clerk must also outlast the server stops of the
// two failed reload tests. Keep this in mind when moving a slot or running one alone.
class TestDictionaryDepartments : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void dictionaryEntries_data();
    void dictionaryEntries();
    void failedReloadLeavesNoRows();
    void failedReloadKeepsTheRows_data();
    void failedReloadKeepsTheRows();
    void departments();
    void departmentInUseIsKept();
    void saveNewFromAChangeGoesOnAdding_data();
    void saveNewFromAChangeGoesOnAdding();
    void refusedWithoutRights_data();
    void refusedWithoutRights();

private:
    // Runs `steps` on the editor the window opens modally, then waits for it to go.
    void inEditor(const std::function<void()>& open, const std::function<void(TSimpleRecordEditor*)>& steps);

    // The clerk's staff id, 0 until initTestCase has stored him; refusedWithoutRights logs in with
    // it and an empty password.
    int m_clerk = 0;
};

void TestDictionaryDepartments::initTestCase()
{
    // Without a session there is no server to send the clerk to, so nothing more is set up.
    if (!startSession())
        return;
    // A clerk who may only browse both windows.
    const auto a = admin::NewStaffArrays({QStringLiteral("C01"), QStringLiteral("文员"), QString(), QString(),
                                          QStringLiteral("收款人"), true, true},
                                         {QStringLiteral("0100102"), QStringLiteral("0100402")}, OperatorId);
    // Item 0 of the reply is the refusal, empty when the save went through, and item 1 the id of
    // the new staff member. The check between the two reads returns on a refusal, so m_clerk is
    // set only from a save that succeeded.
    const connection::JsonArray r =
        ServerProxy->AA_MutliTB(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]);
    QCOMPARE(r.text(0), QString());
    m_clerk = r.toInt(1);
}

// Runs after each data row as well as after each plain test. A row of refusedWithoutRights ends
// with the clerk logged in, and the next row may have to add a record first, which needs the
// administrator back.
void TestDictionaryDepartments::cleanup()
{
    SessionTest::cleanup();
    if (OperatorId != int(m_session->server().adminStaffId()))
        QVERIFY(m_session->loginAsAdministrator());
}

// A failed QCOMPARE or QVERIFY inside `steps` returns from that lambda only: the test is marked as
// failed, but the lines after inEditor still run.
void TestDictionaryDepartments::inEditor(const std::function<void()>& open,
                                         const std::function<void(TSimpleRecordEditor*)>& steps)
{
    testsupport::InEditor<TSimpleRecordEditor>(open, steps);
}

// Each row gives the tree node to click, the table the window must then show and the title its
// editor must carry. The units row clicks the node of the table the window opens on; the other
// three make it change tables.
void TestDictionaryDepartments::dictionaryEntries_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("caption");
    QTest::newRow("units") << "项目单位"
                           << "aa_unit"
                           << "单位";
    QTest::newRow("payment ways") << "收款方式"
                                  << "aa_chargetype"
                                  << "方式";
    QTest::newRow("bill remarks") << "单据备注"
                                  << "aa_remark"
                                  << "备注";
    QTest::newRow("message phrases") << "常用短信"
                                     << "aa_phrase"
                                     << "短信";
}

// Takes one entry through its whole life, checking after each step both the list row and, by the
// entry's id, the column stored on the server. The entry is deleted at the end, so the dictionary
// is left with as many rows as it had.
void TestDictionaryDepartments::dictionaryEntries()
{
    QFETCH(QString, node);
    QFETCH(QString, table);
    QFETCH(QString, caption);
    TForm_AA_BaseInfo window;
    window.show();
    QCOMPARE(window.TableName, QStringLiteral("aa_unit"));
    // Only top-level nodes are searched, and value(0) gives null when none has this text, which
    // the next check catches before the item is used.
    QTreeWidgetItem* item = window.TreeView1->findItems(node, Qt::MatchExactly).value(0);
    QVERIFY(item);
    // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the
    // tree itself.
    QTest::mouseClick(window.TreeView1->viewport(), Qt::LeftButton, {},
                      window.TreeView1->visualItemRect(item).center());
    QCOMPARE(window.TableName, table);
    // Also the index of the row added next: with 3 rows before, the new one is row(3) and the
    // count becomes 4.
    const int before = window.ListView1->rowCount();

    // A blank name is refused; a name with a quote is stored, its 助记码
    // from the name, marked as default; a second with the same name is the
    // server's to refuse.
    inEditor([&] { window.Panel1->SpBtAdd->click(); },
             [&](TSimpleRecordEditor* editor) {
                 QCOMPARE(editor->windowTitle(), caption);
                 QLineEdit* name = editor->field("name");
                 testsupport::typeText(name, QStringLiteral("   "));
                 editor->BitBtn1->click();
                 QCOMPARE(m_messages->lastText(), caption + QStringLiteral("不能为空，请重新输入！"));
                 // The save took the name box as left: a name of blanks is
                 // no empty name, and its initials are the blanks.
                 QCOMPARE(editor->field("namecode")->text(), QStringLiteral("   "));
                 // The blanks are taken out of the code too, so that the initials checked below
                 // can only come from the new name.
                 editor->field("namecode")->clear();
                 name->clear();
                 // Each Chinese character gives its initial and the other characters stay as they
                 // are: 现金's becomes XJ's. The quote would also end an SQL text early if it
                 // reached a statement unescaped.
                 testsupport::typeText(name, QStringLiteral("现金's"));
                 QTest::keyClick(name, Qt::Key_Return);
                 QCOMPARE(editor->field("namecode")->text(), QStringLiteral("XJ's"));
                 editor->CheckBox1->setChecked(true);
                 // BitBtn1 saves and leaves the editor open for another entry, where BitBtn2 saves
                 // and closes it. The emptied name box is the sign that the save was accepted.
                 editor->BitBtn1->click();
                 QCOMPARE(name->text(), QString());
                 name->setText(QStringLiteral("现金's"));
                 // Cleared so that the count of 1 below is the refusal of the duplicate alone,
                 // without the blank-name message from before.
                 m_messages->clear();
                 editor->BitBtn1->click();
                 QCOMPARE(m_messages->count(), 1);
                 QVERIFY(editor->isVisible());
                 // Leaving the refused entry asks; No drops it.
                 m_messages->answerNext(ui::Answer::No);
                 editor->close();
             });
    // One row more, although the name was sent twice: the refused duplicate reached neither the
    // list nor the selection.
    QCOMPARE(window.ListView1->rowCount(), before + 1);
    QTreeWidgetItem* row = window.ListView1->row(before);
    QCOMPARE(window.ListView1->selectedRow(), row);
    QCOMPARE(row->text(0), QStringLiteral("现金's"));
    QCOMPARE(row->text(2), QStringLiteral("√"));
    // From here on the entry is looked up by its id. The condition is put together as plain text,
    // where the quote in the name would break it, and the name changes below while the id does
    // not.
    const QString id = widgets::TPagedListView::hiddenValue(row, window.KeyField);
    QCOMPARE(m_session->value(table, "defaultflag", window.KeyField + "=" + id).toInt() != 0, true);

    // A change sends the changed columns; the row shows it at once.
    inEditor([&] { window.Panel1->SpBtEdit->click(); },
             [&](TSimpleRecordEditor* editor) {
                 QCOMPARE(editor->field("name")->text(), QStringLiteral("现金's"));
                 QVERIFY(editor->CheckBox1->isChecked());
                 // setText sends no Return and does not leave the box, so the initials are not
                 // drawn again: the stored code must still be XJ's after the name has become 支票.
                 editor->field("name")->setText(QStringLiteral("支票"));
                 editor->CheckBox1->setChecked(false);
                 editor->BitBtn2->click();
                 QVERIFY(!editor->isVisible());
             });
    // `row` is the item fetched before the change, so the save must update the list in place; a
    // list rebuilt by the save would leave this pointer dangling.
    QCOMPARE(row->text(0), QStringLiteral("支票"));
    QCOMPARE(row->text(2), QString());
    QCOMPARE(m_session->value(table, "name", window.KeyField + "=" + id), QStringLiteral("支票"));
    QCOMPARE(m_session->value(table, "namecode", window.KeyField + "=" + id), QStringLiteral("XJ's"));

    // Delete: No keeps it, Yes removes it on both sides.
    window.ListView1->selectRow(row);
    // The answer is set before the click, because the question is asked and answered while click()
    // runs.
    m_messages->answerNext(ui::Answer::No);
    window.Panel1->SpBtDelete->click();
    QCOMPARE(window.ListView1->rowCount(), before + 1);
    m_messages->answerNext(ui::Answer::Yes);
    window.Panel1->SpBtDelete->click();
    QCOMPARE(m_messages->lastText(), QStringLiteral("是否确定删除数据？"));
    QCOMPARE(window.ListView1->rowCount(), before);
    // No record has this id any more, and the lookup gives an empty text.
    QCOMPARE(m_session->value(table, "name", window.KeyField + "=" + id), QString());
}

// Stops the server between two dictionaries: the units are on show when the payment ways are asked
// for and cannot be read. The window must move to the new table name with an empty list, since
// unit rows left there would be taken for payment ways.
void TestDictionaryDepartments::failedReloadLeavesNoRows()
{
    TForm_AA_BaseInfo window;
    window.show();
    // A unit is added first so that the list surely has rows; a count of 0 after the failed read
    // would otherwise prove nothing.
    inEditor([&] { window.Panel1->SpBtAdd->click(); },
             [&](TSimpleRecordEditor* editor) {
                 editor->field("name")->setText(QStringLiteral("件"));
                 editor->BitBtn2->click();
             });
    QVERIFY(window.ListView1->rowCount() > 0);
    m_session->server().stop();
    // The second node, the payment ways; the TableName check below confirms it. The click handler
    // is called directly once the node is current.
    QTreeWidgetItem* ways = window.TreeView1->topLevelItem(1);
    window.TreeView1->setCurrentItem(ways);
    window.TreeView1Click();
    QCOMPARE(window.TableName, QStringLiteral("aa_chargetype"));
    QCOMPARE(window.ListView1->rowCount(), 0);
    QCOMPARE(m_messages->lastText(), widgets::kQueryFailedText);
    // Nothing is left to change or delete under the payment ways.
    window.Panel1->SpBtEdit->click();
    window.Panel1->SpBtDelete->click();
    m_messages->clear();
    // The tests after this one use the same server and need an administrator's session on it.
    QVERIFY(m_session->server().start());
    QVERIFY(m_session->loginAsAdministrator());
}

void TestDictionaryDepartments::failedReloadKeepsTheRows_data()
{
    QTest::addColumn<bool>("settled"); // the reload follows a write settled later, not 刷新
    QTest::newRow("刷新 (F5)") << false;
    QTest::newRow("a write of the dictionary settled later") << true;
}

// The rows of the dictionary shown are still its rows when a reload of it
// fails: they stay, and the operator is told that the read failed.
void TestDictionaryDepartments::failedReloadKeepsTheRows()
{
    QFETCH(bool, settled);
    TForm_AA_BaseInfo window;
    window.show();
    inEditor([&] { window.Panel1->SpBtAdd->click(); },
             [&](TSimpleRecordEditor* editor) {
                 editor->field("name")->setText(QStringLiteral("箱"));
                 editor->BitBtn2->click();
             });
    const int shown = window.ListView1->rowCount();
    QVERIFY(shown > 0);
    m_messages->clear();
    m_session->server().stop();
    // A failed check returns from the test at once, so the restart sits in a guard that runs on
    // every way out; otherwise each later test would meet a stopped server. Declared after the
    // window, it also runs before the window is destroyed.
    const auto restart = qScopeGuard([&] {
        m_messages->clear();
        QVERIFY(m_session->server().start());
        QVERIFY(m_session->loginAsAdministrator());
    });
    if (settled) {
        // No write takes place: the notice alone, naming the table on show, has to make the window
        // read its list again.
        connection::SettledWrite write;
        write.table = QStringLiteral("aa_unit");
        write.method = QStringLiteral("AA_Insert1");
        connection::WriteNotices::instance().raise(write);
    } else {
        // The key press reaches the list only when its window is active and the list has the
        // focus.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.ListView1->setFocus();
        QTest::keyClick(window.ListView1, Qt::Key_F5);
    }
    // The reload need not be over when the trigger returns, so the message is waited for, up to 20
    // seconds. The whole list of texts is compared: a second message would fail the test as a
    // missing one does.
    QTRY_COMPARE_WITH_TIMEOUT(m_messages->texts(), QStringList{widgets::kQueryFailedText}, 20000);
    QCOMPARE(window.TableName, QStringLiteral("aa_unit"));
    QCOMPARE(window.ListView1->rowCount(), shown);
}

// Adds two departments from one opening of the editor, then changes one column of the second. 财务部
// and 工程部 are left in place, and departmentInUseIsKept builds on the first of them.
void TestDictionaryDepartments::departments()
{
    TForm_AA_Department window;
    window.show();
    const int before = window.ListView1->rowCount();
    inEditor([&] { window.Panel1->SpBtAdd->click(); },
             [&](TSimpleRecordEditor* editor) {
                 QCOMPARE(editor->windowTitle(), QStringLiteral("部门资料"));
                 QCOMPARE(editor->field("billmark")->maxLength(), 10);
                 QCOMPARE(editor->field("remark")->maxLength(), 100);
                 for (const char* name : {"财务部", "工程部"}) {
                     QLineEdit* dept = editor->field("name");
                     testsupport::typeText(dept, QString::fromUtf8(name));
                     // Leaving the name box with Tab fills the initials, as Return does in the
                     // dictionary test: 工程部 gives the GCB checked below.
                     QTest::keyClick(dept, Qt::Key_Tab);
                     editor->field("controller")->setText(QStringLiteral("张三"));
                     // Both departments get the same billmark, and both saves must go through:
                     // unlike a dictionary name, it may repeat.
                     editor->field("billmark")->setText(QStringLiteral("CW"));
                     editor->field("remark")->setText(QStringLiteral("一楼"));
                     editor->BitBtn1->click();
                     QCOMPARE(dept->text(), QString());
                 }
             });
    QCOMPARE(window.ListView1->rowCount(), before + 2);
    QTreeWidgetItem* second = window.ListView1->row(before + 1);
    QCOMPARE(window.ListView1->selectedRow(), second);
    QCOMPARE(second->text(0), QStringLiteral("工程部"));
    QCOMPARE(second->text(1), QStringLiteral("GCB"));
    QCOMPARE(second->text(3), QStringLiteral("CW"));
    QCOMPARE(m_session->value("aa_department", "remark", "name='财务部'"), QStringLiteral("一楼"));

    // Only 备注 changed: the other columns are not written (changed behind
    // the window's back, they stay as the server has them).
    const QString id = widgets::TPagedListView::hiddenValue(second, QStringLiteral("departmentid"));
    // Written straight to the table, past the window, which knows only the 张三 typed above. A save
    // that sent every column would put 张三 back, and the last check of this test would find him
    // instead of 李四.
    QCOMPARE(m_session->update("aa_department", "controller='李四'", "departmentid", id.toInt()), QString());
    window.ListView1->selectRow(second);
    inEditor([&] { window.Panel1->SpBtEdit->click(); },
             [&](TSimpleRecordEditor* editor) {
                 editor->field("remark")->setText(QStringLiteral("二楼"));
                 editor->BitBtn2->click();
             });
    QCOMPARE(second->text(4), QStringLiteral("二楼"));
    QCOMPARE(m_session->value("aa_department", "remark", "departmentid=" + id), QStringLiteral("二楼"));
    QCOMPARE(m_session->value("aa_department", "controller", "departmentid=" + id), QStringLiteral("李四"));
}

// Makes a staff member of 财务部, then asks for all departments to be deleted. One department in use
// is enough to stop the whole command: the list keeps all its rows, those of unused departments
// too.
void TestDictionaryDepartments::departmentInUseIsKept()
{
    const auto a = admin::NewStaffArrays({QStringLiteral("D01"), QStringLiteral("会计甲"), QString(),
                                          QStringLiteral("财务部"), QStringLiteral("会计"), true, true},
                                         {}, OperatorId);
    QCOMPARE(
        ServerProxy->AA_MutliTB(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]).text(0),
        QString());
    TForm_AA_Department window;
    window.show();
    const int rows = window.ListView1->rowCount();
    QVERIFY(rows > 0);
    m_messages->answerNext(ui::Answer::Yes);
    window.N4Click();
    // Both texts in this order: the question, answered with Yes, and then the server's refusal. A
    // refusal without the question, or a further message, fails here.
    QCOMPARE(m_messages->texts(), (QStringList{QStringLiteral("是否确定删除所有数据？"),
                                               QStringLiteral("该部门已被员工使用，不能删除！")}));
    QCOMPARE(window.ListView1->rowCount(), rows);
}

// `dictionary` chooses the window, `table` and `key` say where its records are stored and which
// column identifies them.
void TestDictionaryDepartments::saveNewFromAChangeGoesOnAdding_data()
{
    QTest::addColumn<bool>("dictionary");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::newRow("department") << false << "aa_department"
                                << "departmentid";
    QTest::newRow("dictionary entry") << true << "aa_unit"
                                      << "unitid";
}

// 修改, then 保存新增, then 保存退出: the first save adds a record, and the
// editor goes on adding, so that the second adds another one instead of
// writing over the first.
void TestDictionaryDepartments::saveNewFromAChangeGoesOnAdding()
{
    QFETCH(bool, dictionary);
    QFETCH(QString, table);
    QFETCH(QString, key);
    // The two windows are different classes, and the conditional operator needs one common type,
    // hence the casts to QDialog.
    std::unique_ptr<QDialog> window(dictionary ? static_cast<QDialog*>(new TForm_AA_BaseInfo)
                                               : static_cast<QDialog*>(new TForm_AA_Department));
    window->show();
    // Through a QDialog pointer the window's Panel1 cannot be reached, so the panel is found by
    // its type.
    auto* panel = window->findChild<admin::TAdminListPanel*>();
    // Ends each name used here: 原条, 甲条 and 乙条 in the dictionary, 原组, 甲组 and 乙组 among the
    // departments.
    const QString tag = dictionary ? QStringLiteral("条") : QStringLiteral("组");
    inEditor([&] { panel->SpBtAdd->click(); },
             [&](TSimpleRecordEditor* editor) {
                 editor->field("name")->setText(QStringLiteral("原") + tag);
                 // The codes are set by hand and differ for the three records, Y, J and YI, so
                 // that a code saved with the wrong name is noticed.
                 editor->field("namecode")->setText(QStringLiteral("Y"));
                 editor->BitBtn2->click();
             });
    QTreeWidgetItem* original = testsupport::RowShowing(panel->ListView1, QStringLiteral("原") + tag);
    QVERIFY(original);
    // Taken before the change, to show at the end that this very record still has its old name.
    const QString originalId = widgets::TPagedListView::hiddenValue(original, key);
    panel->ListView1->selectRow(original);
    inEditor([&] { panel->SpBtEdit->click(); },
             [&](TSimpleRecordEditor* editor) {
                 QCOMPARE(editor->field("name")->text(), QStringLiteral("原") + tag);
                 editor->field("name")->setText(QStringLiteral("甲") + tag);
                 editor->field("namecode")->setText(QStringLiteral("J"));
                 editor->BitBtn1->click();
                 QCOMPARE(editor->field("name")->text(), QString());
                 editor->field("name")->setText(QStringLiteral("乙") + tag);
                 editor->field("namecode")->setText(QStringLiteral("YI"));
                 editor->BitBtn2->click();
                 QVERIFY(!editor->isVisible());
             });
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join(" | ")));
    // Three records, each as typed, and the list shows what the server holds.
    const QList<QPair<QString, QString>> typed{{QStringLiteral("原") + tag, "Y"},
                                               {QStringLiteral("甲") + tag, "J"},
                                               {QStringLiteral("乙") + tag, "YI"}};
    // Exactly one record with its own code must be found for each name. Had the second save
    // written over the first, the search for 甲 would give an empty list instead of J; a record
    // stored twice would give two rows.
    for (const auto& [name, code] : typed)
        QCOMPARE(m_session->rows(table, "namecode", "name='" + name + "'"), QList<QStringList>{{code}});
    QCOMPARE(m_session->value(table, "name", key + "=" + originalId), QStringLiteral("原") + tag);
    // Each new row must also carry the key of its own record: the id hidden in the row is looked
    // up on the server and must lead back to the name shown.
    for (const char* name : {"甲", "乙"}) {
        QTreeWidgetItem* row = testsupport::RowShowing(panel->ListView1, QString::fromUtf8(name) + tag);
        QVERIFY2(row, name);
        QCOMPARE(m_session->value(table, "name", key + "=" + widgets::TPagedListView::hiddenValue(row, key)),
                 QString::fromUtf8(name) + tag);
    }
}

// `command` is matched by its text in the chain of refusedWithoutRights, whose last branch stands
// for 导出Excel. A row with a new command needs its own branch there, or it would trigger the
// export.
void TestDictionaryDepartments::refusedWithoutRights_data()
{
    QTest::addColumn<bool>("dictionary");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("refusal");
    const QString prefix = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在");
    QTest::newRow("dictionary add") << true << "新增"
                                    << prefix + "基础数据->员工资料->系统字典中添加【新增】权限！";
    QTest::newRow("dictionary delete")
        << true << "删除" << prefix + "基础数据->员工资料->系统字典中添加【删除】权限！";
    // Deleting everything has no right of its own: the refusal names 【删除】, as for a single row.
    QTest::newRow("dictionary delete all")
        << true << "全部删除" << prefix + "基础数据->员工资料->系统字典中添加【删除】权限！";
    QTest::newRow("department change")
        << false << "修改" << prefix + "基础数据->员工资料->部门目录中添加【修改】权限！";
    QTest::newRow("department export")
        << false << "导出Excel" << prefix + "权限组->资料->部门目录中添加【导出】权限！";
}

void TestDictionaryDepartments::refusedWithoutRights()
{
    QFETCH(bool, dictionary);
    QFETCH(QString, command);
    QFETCH(QString, refusal);
    // Something to select, then the clerk who may only browse.
    {
        std::unique_ptr<QDialog> w(dictionary ? static_cast<QDialog*>(new TForm_AA_BaseInfo)
                                              : static_cast<QDialog*>(new TForm_AA_Department));
        w->show();
        auto* panel = w->findChild<admin::TAdminListPanel*>();
        // Adding needs a right the clerk does not have, so an empty list is filled while the
        // administrator is still logged in.
        if (panel->ListView1->rowCount() == 0)
            inEditor([&] { panel->SpBtAdd->click(); },
                     [&](TSimpleRecordEditor* editor) {
                         editor->field("name")->setText(QStringLiteral("箱"));
                         editor->BitBtn2->click();
                     });
    }
    QVERIFY(m_session->login(m_clerk, QString()));
    // An administrator has all rights and would be refused nothing, so the clerk must not count as
    // one.
    QVERIFY(!IsAdministrator());
    // The window is made after the login, so that it is opened as the clerk and not taken over
    // from the administrator.
    std::unique_ptr<QDialog> window;
    admin::TAdminListPanel* panel = nullptr;
    if (dictionary) {
        auto* w = new TForm_AA_BaseInfo;
        panel = w->Panel1;
        window.reset(w);
    } else {
        auto* w = new TForm_AA_Department;
        panel = w->Panel1;
        window.reset(w);
    }
    window->show();
    // With an empty list, the count compared at the end could not show that a delete was held
    // back.
    QVERIFY(panel->ListView1->rowCount() > 0);
    const int rows = panel->ListView1->rowCount();
    m_messages->clear();
    if (command == QStringLiteral("新增"))
        panel->SpBtAdd->click();
    else if (command == QStringLiteral("修改"))
        panel->SpBtEdit->click();
    else if (command == QStringLiteral("删除"))
        panel->SpBtDelete->click();
    else if (command == QStringLiteral("全部删除"))
        panel->N4->trigger();
    else
        panel->N8->trigger();
    // The refusal alone: no question, no editor, no change.
    QVERIFY2(m_messages->texts().join(" | ") == refusal, qPrintable(m_messages->texts().join(" | ")));
    QCOMPARE(panel->ListView1->rowCount(), rows);
}

// The class is declared in a .cpp file, so the code moc makes for it has to be included below.
QTEST_MAIN(TestDictionaryDepartments)
#include "tst_dictionary_departments.moc"
