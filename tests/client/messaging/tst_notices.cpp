// The internal notices against a real server: written, changed and deleted
// from the notice list through its editor (the list following without a
// reload), the editor's checks, the reminder that lists only the notices
// valid now and counts a view at every arrival on a row, and the notices
// valid at login counted on the toolbar, the reminder left for the operator
// to open. Two operators on one notice: a field the other changed since
// the editor read it is refused and shown as stored; different fields of
// the notice are both kept.

#include "client/common/globals.h"
#include "client/connection/application_exit.h"
#include "client/connection/server_methods_client.h"
#include "client/mainwindow/main_form.h"
#include "client/messaging/callboard.h"
#include "client/messaging/callboard_editor.h"
#include "client/messaging/messaging_windows.h"
#include "client/widgets/drop_down_box.h"
#include "client/widgets/paged_list.h"
#include "client_support/session_test.h"
#include "support/message_recorder.h"
#include "support/rpc_client.h"
#include "support/when_shown.h"

#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <memory>

using widgets::TPagedListView;

namespace {

QString timeText(int secondsFromNow)
{
    return QDateTime::currentDateTime()
        .addSecs(secondsFromNow)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void fill(TForm_OA_Callboard_Edit1* e, const QString& title, const QString& start, const QString& end,
          const QString& content)
{
    e->Edit1->setText(title);
    e->StartOrder->setEditText(start);
    e->EndOrder->setEditText(end);
    e->Memo1->setPlainText(content);
}

// The notice list shown with its editor open on a new notice.
struct NewNoticeOnList
{
    TForm_OA_Callboard list;
    TForm_OA_Callboard_Edit1 editor{&list};
    NewNoticeOnList()
    {
        list.setAttribute(Qt::WA_DeleteOnClose, false);
        list.show();
        editor.OwnerListView = list.ListView1;
        editor.show();
    }
};

QStringList titles(const TPagedListView* list)
{
    QStringList out;
    for (int i = 0; i < list->rowCount(); ++i)
        out << list->row(i)->text(0);
    return out;
}

} // namespace

class TestNotices : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void addEditDelete();
    void saveChecks_data();
    void saveChecks();
    void halfTypedTimeIsKeptAndNamed_data();
    void halfTypedTimeIsKeptAndNamed();
    void editorWalksTheList();
    void addedInEditModeLeavesTheLoadedNotice_data();
    void addedInEditModeLeavesTheLoadedNotice();
    void savedNoticeAsksNothing();
    void changedByAnotherOperator_data();
    void changedByAnotherOperator();
    void reminderCountsViews();
    void reminderAfterLogin_data();
    void reminderAfterLogin();

private:
    // A notice stored through the editor's own request; its id.
    int addNotice(const QString& title, const QString& start, const QString& end, const QString& content);
};

void TestNotices::initTestCase()
{
    if (!startSession())
        return;
    RegisterMessagingWindows();
}

void TestNotices::init()
{
    SessionTest::init();
    for (const QStringList& r : m_session->rows("oa_callboard", "callboardid", "callboardid>0"))
        ServerProxy->AA_Delete1(connection::JsonArray{"oa_callboard", "callboardid=" + r.value(0)});
}

int TestNotices::addNotice(const QString& title, const QString& start, const QString& end,
                           const QString& content)
{
    const QString now = timeText(0);
    const connection::JsonArray reply = ServerProxy->AA_BigFld(connection::JsonArray{
        "0", "2", "title,content,opdate,opname,startdate,enddate,updatetime,updateopname",
        messaging::NoticeValueList({title, start, end, content}, now, OperatorName), "0"});
    if (!reply.text(0).isEmpty())
        qWarning() << "notice not stored:" << reply.text(0);
    return reply.toInt(1);
}

void TestNotices::addEditDelete()
{
    testsupport::MessageRecorder recorder;
    TForm_OA_Callboard list;
    list.setAttribute(Qt::WA_DeleteOnClose, false);
    list.show();
    // Nothing to change or delete: no question, no refusal.
    list.SpBtEdit->click();
    list.SpBtDelete->click();
    QCOMPARE(recorder.count(), 0);

    const QString start = timeText(-3600);
    const QString end = timeText(3600);
    QStringList afterFirst;
    bool closed = false;
    testsupport::whenModal<TForm_OA_Callboard_Edit1>([&](TForm_OA_Callboard_Edit1* e) {
        fill(e, QStringLiteral("停水通知"), start, end, QStringLiteral("周六停水，\n请储水。"));
        e->BitBtn1->click(); // 保存新增: stored, the editor empty for the next one
        afterFirst << e->Edit1->text() << e->StartOrder->currentText() << e->Memo1->toPlainText();
        fill(e, QStringLiteral("O'Neil 的 '通知'"), start, end, QStringLiteral("第二条"));
        e->BitBtn2->click(); // 保存退出
        closed = !e->isVisible();
        if (!closed)
            e->reject();
    });
    list.SpBtAdd->click();
    QCOMPARE(afterFirst, (QStringList{QString(), QString(), QString()}));
    QVERIFY(closed);
    QCOMPARE(recorder.count(), 0);
    const QList<QStringList> stored = m_session->rows(
        "oa_callboard", "title,startdate,enddate,content,viewcnt,opname", "callboardid>0", "callboardid asc");
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored[0], (QStringList{"停水通知", start, end, "周六停水，\n请储水。", "0", OperatorName}));
    QCOMPARE(stored[1].value(0), QStringLiteral("O'Neil 的 '通知'"));
    // The list shows both without a reload.
    QCOMPARE(list.ListView1->rowCount(), 2);

    // Change the first notice's content only; the editor starts on the selected row.
    list.LoadNotices();
    QCOMPARE(titles(list.ListView1), (QStringList{"O'Neil 的 '通知'", "停水通知"}));
    list.ListView1->selectRow(list.ListView1->row(1));
    QCOMPARE(list.DBMemo1->toPlainText(), QStringLiteral("周六停水，\n请储水。"));
    QStringList loaded;
    testsupport::whenModal<TForm_OA_Callboard_Edit1>([&](TForm_OA_Callboard_Edit1* e) {
        loaded << e->Edit1->text() << e->StartOrder->currentText() << e->EndOrder->currentText();
        loaded << (e->LB_UpdateLog->isVisibleTo(e) ? QStringLiteral("log") : QString());
        e->Memo1->setPlainText(QStringLiteral("周日停水"));
        e->BitBtn2->click();
        if (e->isVisible())
            e->reject();
    });
    list.SpBtEdit->click();
    QCOMPARE(loaded, (QStringList{"停水通知", start, end, "log"}));
    QCOMPARE(m_session->value("oa_callboard", "content", "title='停水通知'"), QStringLiteral("周日停水"));
    QCOMPARE(list.ListView1->row(1)->text(0), QStringLiteral("停水通知"));
    QCOMPARE(list.DBMemo1->toPlainText(), QStringLiteral("周日停水"));

    // Delete: No sends nothing; Yes removes the row, and the memo follows.
    list.ListView1->selectRow(list.ListView1->row(0));
    recorder.answerNext(ui::Answer::No);
    list.SpBtDelete->click();
    QCOMPARE(m_session->rows("oa_callboard", "callboardid", "callboardid>0").size(), 2);
    recorder.answerNext(ui::Answer::Yes);
    list.SpBtDelete->click();
    QCOMPARE(titles(list.ListView1), QStringList{"停水通知"});
    QCOMPARE(list.DBMemo1->toPlainText(), QStringLiteral("周日停水"));
    QCOMPARE(m_session->rows("oa_callboard", "title", "callboardid>0"), QList<QStringList>{{"停水通知"}});
    QCOMPARE(recorder.unexpectedQuestions(), 0);
}

void TestNotices::saveChecks_data()
{
    QTest::addColumn<QStringList>("fields"); // title, start, end, content
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    const QString a = timeText(-60), b = timeText(60);
    QTest::newRow("no title") << QStringList{"", a, b, "x"} << "标题不能为空！"
                              << "Edit1";
    QTest::newRow("no start") << QStringList{"t", "", b, "x"} << "起始时间不能为空！"
                              << "StartOrder";
    QTest::newRow("no end") << QStringList{"t", a, "", "x"} << "截止时间不能为空！"
                            << "EndOrder";
    QTest::newRow("no content") << QStringList{"t", a, b, ""} << "内容不能为空！"
                                << "Memo1";
    QTest::newRow("end before start") << QStringList{"t", b, a, "x"} << "截止时间不能早于起始时间！"
                                      << "EndOrder";
    QTest::newRow("end half typed") << QStringList{"t", a, "2027-0", "x"}
                                    << "截止时间格式不正确，请按“年-月-日 时:分:秒”重新输入！"
                                    << "EndOrder";
    QTest::newRow("start no time") << QStringList{"t", "明天", b, "x"}
                                   << "起始时间格式不正确，请按“年-月-日 时:分:秒”重新输入！"
                                   << "StartOrder";
    QTest::newRow("impossible day") << QStringList{"t", a, "2027-02-30 08:00:00", "x"}
                                    << "截止时间格式不正确，请按“年-月-日 时:分:秒”重新输入！"
                                    << "EndOrder";
}

void TestNotices::saveChecks()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    testsupport::MessageRecorder recorder;
    NewNoticeOnList open;
    TForm_OA_Callboard_Edit1& editor = open.editor;
    fill(&editor, fields[0], fields[1], fields[2], fields[3]);
    editor.BitBtn2->click();
    QVERIFY(editor.isVisible());
    QCOMPARE(recorder.texts(), QStringList{message});
    QWidget* focused = editor.focusWidget();
    QVERIFY(focused);
    if (qobject_cast<QComboBox*>(focused->parentWidget()))
        focused = focused->parentWidget(); // a time box's line edit
    QCOMPARE(focused->objectName(), focus);
    QCOMPARE(m_session->rows("oa_callboard", "callboardid", "callboardid>0").size(), 0);
    QCOMPARE(editor.StartOrder->currentText(), fields[1]); // nothing typed is taken away
    QCOMPARE(editor.EndOrder->currentText(), fields[2]);
    editor.BitBtn3->click();
    QVERIFY(!editor.isVisible());
}

// A time half typed by hand and left with Tab stays as typed, and the save
// started from the keyboard while the focus is still in the box (Alt+S)
// names the box instead of sending it.
void TestNotices::halfTypedTimeIsKeptAndNamed_data()
{
    QTest::addColumn<bool>("leaveWithTab");
    QTest::newRow("left with Tab") << true;
    QTest::newRow("saved from the box") << false;
}

void TestNotices::halfTypedTimeIsKeptAndNamed()
{
    QFETCH(bool, leaveWithTab);
    testsupport::MessageRecorder recorder;
    NewNoticeOnList open;
    TForm_OA_Callboard_Edit1& editor = open.editor;
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    fill(&editor, QStringLiteral("t"), timeText(-60), QString(), QStringLiteral("x"));
    editor.EndOrder->setFocus();
    QTest::keyClicks(editor.EndOrder, QStringLiteral("2027-0"));
    if (leaveWithTab) {
        QTest::keyClick(editor.EndOrder, Qt::Key_Tab);
        QVERIFY(!editor.EndOrder->hasFocus());
        QCOMPARE(editor.EndOrder->currentText(), QStringLiteral("2027-0"));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(
        recorder.texts(), QStringList{QStringLiteral("截止时间格式不正确，请按“年-月-日 时:分:秒”重新输入！")},
        20000);
    QVERIFY(editor.isVisible());
    QCOMPARE(editor.EndOrder->currentText(), QStringLiteral("2027-0"));
    QVERIFY(editor.EndOrder->hasFocus());
    QCOMPARE(m_session->rows("oa_callboard", "callboardid", "callboardid>0").size(), 0);
    editor.BitBtn3->click();
}

void TestNotices::addedInEditModeLeavesTheLoadedNotice_data()
{
    QTest::addColumn<bool>("readBack"); // the new notice's row comes back into the list
    QTest::newRow("new row read back") << true;
    QTest::newRow("new row not read back") << false;
}

// 保存新增 in an editor opened on a notice stores a new one; the 保存退出 that
// follows stores the next new one, and neither touches the notice loaded.
void TestNotices::addedInEditModeLeavesTheLoadedNotice()
{
    QFETCH(bool, readBack);
    testsupport::MessageRecorder recorder;
    const QString start = timeText(-3600);
    const QString end = timeText(3600);
    addNotice(QStringLiteral("甲"), start, end, QStringLiteral("甲的内容"));
    TForm_OA_Callboard list;
    list.setAttribute(Qt::WA_DeleteOnClose, false);
    list.show();
    QCOMPARE(list.ListView1->rowCount(), 1);
    list.ListView1->selectRow(list.ListView1->row(0));
    TForm_OA_Callboard_Edit1 editor(&list);
    editor.EditMode = 1;
    editor.OwnerListView = list.ListView1;
    editor.CurItem = list.ListView1->selectedRow();
    editor.show();
    QCOMPARE(editor.Edit1->text(), QStringLiteral("甲"));
    if (!readBack)
        editor.OwnerListView = nullptr; // no row comes back for the new notice
    fill(&editor, QStringLiteral("乙"), start, end, QStringLiteral("乙的内容"));
    editor.BitBtn1->click();
    fill(&editor, QStringLiteral("丙"), start, end, QStringLiteral("丙的内容"));
    editor.BitBtn2->click();
    QCOMPARE(recorder.count(), 0);
    QVERIFY(!editor.isVisible());
    QCOMPARE(m_session->rows("oa_callboard", "title,content", "callboardid>0", "callboardid asc"),
             (QList<QStringList>{{"甲", "甲的内容"}, {"乙", "乙的内容"}, {"丙", "丙的内容"}}));
}

// 前一记录 and 后一记录 step through the list's notices, the list's selection
// following; at either end the same notice is loaded again; a changed notice
// asks first: Cancel stays, No drops the change, Yes saves it before the step.
void TestNotices::editorWalksTheList()
{
    const QString start = timeText(-3600), end = timeText(3600);
    const int a = addNotice("甲", start, end, "甲文");
    const int b = addNotice("乙", start, end, "乙文");
    const int c = addNotice("丙", start, end, "丙文");
    testsupport::MessageRecorder recorder;
    TForm_OA_Callboard list;
    list.setAttribute(Qt::WA_DeleteOnClose, false);
    list.show();
    QCOMPARE(titles(list.ListView1), (QStringList{"丙", "乙", "甲"}));
    list.ListView1->selectRow(list.ListView1->row(1));
    QStringList seen;
    auto note = [&](TForm_OA_Callboard_Edit1* e) {
        seen << QStringLiteral("%1:%2:%3")
                    .arg(e->Edit1->text())
                    .arg(e->CallboardId == a   ? "a"
                         : e->CallboardId == b ? "b"
                         : e->CallboardId == c ? "c"
                                               : "?")
                    .arg(list.ListView1->rowIndex(list.ListView1->selectedRow()));
    };
    QList<bool> atTitle;
    testsupport::whenModal<TForm_OA_Callboard_Edit1>([&](TForm_OA_Callboard_Edit1* e) {
        note(e); // 乙, where the list stood
        e->Memo1->setFocus();
        e->SpeedButton2->click(); // on to 甲, the last
        note(e);
        atTitle << (e->focusWidget() == e->Edit1);
        e->EndOrder->setFocus();
        e->SpeedButton1->click(); // back on 乙
        atTitle << (e->focusWidget() == e->Edit1);
        e->SpeedButton2->click();
        e->SpeedButton2->click(); // nothing after the last
        note(e);
        e->Edit1->setText(QStringLiteral("甲改"));
        recorder.answerNext(ui::Answer::No);
        e->SpeedButton2->click(); // still the last: the change dropped, 甲 again
        note(e);
        e->Edit1->setText(QStringLiteral("甲改"));
        recorder.answerNext(ui::Answer::Cancel);
        e->SpeedButton1->click(); // stays, the change kept
        note(e);
        recorder.answerNext(ui::Answer::No);
        e->SpeedButton1->click(); // the change dropped, back on 乙
        note(e);
        e->Memo1->setPlainText(QStringLiteral("乙新文"));
        recorder.answerNext(ui::Answer::Yes);
        e->SpeedButton1->click(); // saved, then on to 丙
        note(e);
        e->SpeedButton1->click(); // nothing before the first
        note(e);
        e->BitBtn3->click();
    });
    list.SpBtEdit->click();
    QCOMPARE(seen,
             (QStringList{"乙:b:1", "甲:a:2", "甲:a:2", "甲:a:2", "甲改:a:2", "乙:b:1", "丙:c:0", "丙:c:0"}));
    // Every step leaves the focus on the title.
    QCOMPARE(atTitle, (QList<bool>{true, true}));
    QCOMPARE(recorder.texts(), QStringList(4, QStringLiteral("当前数据已更改，是否保存？")));
    QCOMPARE(m_session->value("oa_callboard", "title", QStringLiteral("callboardid=%1").arg(a)),
             QStringLiteral("甲"));
    QCOMPARE(m_session->value("oa_callboard", "content", QStringLiteral("callboardid=%1").arg(b)),
             QStringLiteral("乙新文"));
    QCOMPARE(list.ListView1->row(1)->text(0), QStringLiteral("乙"));
    list.ListView1->setCurrentItem(list.ListView1->row(1));
    QCOMPARE(list.DBMemo1->toPlainText(), QStringLiteral("乙新文"));

    // From a new notice a step edits the list's notice after the selected one.
    list.ListView1->selectRow(list.ListView1->row(0));
    seen.clear();
    testsupport::whenModal<TForm_OA_Callboard_Edit1>([&](TForm_OA_Callboard_Edit1* e) {
        note(e);
        e->SpeedButton2->click();
        note(e);
        e->BitBtn3->click();
    });
    list.SpBtAdd->click();
    QCOMPARE(seen, (QStringList{":?:0", "乙:b:1"}));
}

// 保存退出 of times typed short closes the editor without a question (the
// fields are what is stored).
void TestNotices::savedNoticeAsksNothing()
{
    const int id = addNotice("丁", timeText(-3600), timeText(3600), "丁文");
    testsupport::MessageRecorder recorder;
    TForm_OA_Callboard list;
    list.setAttribute(Qt::WA_DeleteOnClose, false);
    list.show();
    list.ListView1->selectRow(list.ListView1->row(0));
    bool closed = false;
    testsupport::whenModal<TForm_OA_Callboard_Edit1>([&](TForm_OA_Callboard_Edit1* e) {
        e->StartOrder->setEditText(QStringLiteral("2024-3-1 9:00"));
        e->EndOrder->setEditText(QStringLiteral("2024-3-2 9:00"));
        e->BitBtn2->click();
        closed = !e->isVisible();
        if (!closed) {
            e->CancelRequested = 1;
            e->reject();
        }
    });
    list.SpBtEdit->click();
    QCOMPARE(recorder.texts(), QStringList());
    QVERIFY(closed);
    QCOMPARE(m_session->rows("oa_callboard", "startdate,enddate", QStringLiteral("callboardid=%1").arg(id)),
             (QList<QStringList>{{"2024-03-01 09:00:00", "2024-03-02 09:00:00"}}));
}

void TestNotices::changedByAnotherOperator_data()
{
    QTest::addColumn<QString>("others"); // the other operator's change, from his own workstation
    QTest::addColumn<QString>("box");    // the field this operator changes
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");    // told at the save; empty: saved
    QTest::addColumn<QStringList>("stored"); // title and content afterwards
    const QString changed = QStringLiteral("公告已被其他操作员修改，请重新读取后再改！");
    QTest::newRow("both change the content") << "content='他的内容'"
                                             << "Memo1"
                                             << "my content" << changed << QStringList{"旧标题", "他的内容"};
    QTest::newRow("both change the title") << "title='他的标题'"
                                           << "Edit1"
                                           << "my title" << changed << QStringList{"他的标题", "旧内容"};
    QTest::newRow("he the title, this one the content")
        << "title='他的标题'"
        << "Memo1"
        << "my content" << QString() << QStringList{"他的标题", "my content"};
    QTest::newRow("he the content, this one the title")
        << "content='他的内容'"
        << "Edit1"
        << "my title" << QString() << QStringList{"my title", "他的内容"};
}

// Both operators opened the notice; the other saves first. A field he
// changed is refused to this one, who then sees the notice as stored and
// may leave it without a question; a field he left alone is saved beside his.
void TestNotices::changedByAnotherOperator()
{
    QFETCH(QString, others);
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QStringList, stored);
    testsupport::TestServer& server = m_session->server();
    testsupport::RpcClient other(server);
    QCOMPARE(other.login(server.accountSetId(), server.adminStaffId(), server.adminPassword()), QString());
    const int id = addNotice("旧标题", timeText(-3600), timeText(3600), "旧内容");
    testsupport::MessageRecorder recorder;
    TForm_OA_Callboard list;
    list.setAttribute(Qt::WA_DeleteOnClose, false);
    list.show();
    list.ListView1->selectRow(list.ListView1->row(0));
    QStringList shown;
    QStringList told;
    QString othersReply = QStringLiteral("not sent");
    bool closed = false;
    testsupport::whenModal<TForm_OA_Callboard_Edit1>([&](TForm_OA_Callboard_Edit1* e) {
        othersReply =
            other
                .callArray("AA_BigFld",
                           {"1", "2", "", others + ",updatetime='" + timeText(0) + "',updateopname='别人'",
                            QString::number(id)})
                .at(0);
        QWidget* field = e->findChild<QWidget*>(box);
        if (!field) {
            e->reject();
            return;
        }
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, typed);
        QTest::mouseClick(e->BitBtn2, Qt::LeftButton);
        told = recorder.texts();
        if (e->isVisible()) {
            shown << e->Edit1->text() << e->Memo1->toPlainText() << list.ListView1->row(0)->text(0);
            // Shown as stored: nothing is left to ask about.
            QTest::mouseClick(e->BitBtn2, Qt::LeftButton);
        }
        closed = !e->isVisible();
        if (!closed)
            e->reject();
    });
    list.SpBtEdit->click();
    QCOMPARE(othersReply, QString());
    QCOMPARE(told, message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty())
        QCOMPARE(shown, (QStringList{stored[0], stored[1], stored[0]}));
    QVERIFY(closed);
    QCOMPARE(recorder.count(), told.size());
    QCOMPARE(m_session->rows("oa_callboard", "title,content", QStringLiteral("callboardid=%1").arg(id)),
             QList<QStringList>{stored});
    QCOMPARE(list.ListView1->row(0)->text(0), stored[0]);
    QCOMPARE(list.DBMemo1->toPlainText(), stored[1]);
}

void TestNotices::reminderCountsViews()
{
    const int first = addNotice("甲", timeText(-7200), timeText(7200), "甲的内容");
    addNotice("已过期", timeText(-7200), timeText(-2), "过期");
    addNotice("未开始", timeText(3600), timeText(7200), "未开始");
    const int last = addNotice("乙", timeText(-60), timeText(3600), "乙的内容");
    auto views = [&](int id) {
        return m_session->value("oa_callboard", "viewcnt", QStringLiteral("callboardid=%1").arg(id)).toInt();
    };
    TForm_OA_Callboard_Edit2 w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    // Only the valid ones, newest first; the first counts a view at once.
    QCOMPARE(titles(w.ListView1), (QStringList{"乙", "甲"}));
    QCOMPARE(w.DBMemo1->toPlainText(), QStringLiteral("乙的内容"));
    QCOMPARE(views(last), 1);
    QCOMPARE(views(first), 0);
    // Every arrival on a row is one view, also back on a row seen before.
    w.ListView1->setCurrentItem(w.ListView1->row(1));
    w.ListView1->setCurrentItem(w.ListView1->row(0));
    QCOMPARE(views(first), 1);
    QCOMPARE(views(last), 2);
    QCOMPARE(w.ListView1->row(0)->text(5), QStringLiteral("2"));
    w.SpeedButton2->click(); // 刷新 counts the first row again
    QCOMPARE(views(last), 3);
    QCOMPARE(w.ListView1->row(0)->text(5), QStringLiteral("3"));

    // A title click neither sorts nor counts: nobody chose another notice.
    QHeaderView* header = w.ListView1->header();
    for (int column : {0, 5, 0}) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }
    QCOMPARE(titles(w.ListView1), (QStringList{"乙", "甲"}));
    QCOMPARE(w.ListView1->currentItem(), w.ListView1->row(0));
    QCOMPARE(views(last), 3);
    QCOMPARE(views(first), 1);
    // The arrow key is the operator's choice: one view.
    QTest::keyClick(w.ListView1, Qt::Key_Down);
    QCOMPARE(views(first), 2);
    QCOMPARE(w.DBMemo1->toPlainText(), QStringLiteral("甲的内容"));
}

void TestNotices::reminderAfterLogin_data()
{
    QTest::addColumn<bool>("valid");
    QTest::newRow("a notice valid now") << true;
    QTest::newRow("only a notice that has ended") << false;
}

void TestNotices::reminderAfterLogin()
{
    QFETCH(bool, valid);
    addNotice("通知", timeText(-3600), valid ? timeText(3600) : timeText(-5), "内容");
    testsupport::MessageRecorder recorder;
    ResetApplicationTerminate();
    SetTerminateHandler([] {});
    {
        TForm_main main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        bool open = false;
        for (QMdiSubWindow* child : main.childWindows())
            open = open || TForm_main::childCaption(child) == QStringLiteral("公告提醒");
        QVERIFY(!open);
        QCOMPARE(main.toolButton("ToolButton4")->text(),
                 valid ? QStringLiteral("公告提醒(1)") : QStringLiteral("公告提醒(0)"));
    }
    SetTerminateHandler({});
}

QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
