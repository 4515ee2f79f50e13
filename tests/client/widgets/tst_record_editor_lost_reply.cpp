// The record editors after a save whose answer was lost (the server died
// right after its commit), against a real server: the editor is locked
// until the outcome is known, settles itself once the server answers again
// or when the save is pressed again (the very request it sent), and every
// save the operator made is carried out once: a room's remark put back
// after a change is stored, a service item, a category or a notice is
// stored once, with the number the server gave it.

#include "client/basedata/goods/category_editor.h"
#include "client/basedata/goods/goods_catalogue.h"
#include "client/basedata/goods/goods_editor.h"
#include "client/basedata/rooms/room_editor.h"
#include "client/basedata/rooms/room_list.h"
#include "client/common/globals.h"
#include "client/connection/server_error.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"
#include "client/messaging/callboard.h"
#include "client/messaging/callboard_editor.h"
#include "client/widgets/drop_down_box.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/paged_list_fixture.h"
#include "client_support/session_test.h"
#include "client_support/settled_told.h"

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

enum class Editor
{
    RoomRemark, // 房间资料: the remark of a stored room, 保存退出
    Item,       // 项目资料: a new service item without a code, 保存新增
    Category,   // 分类资料: a new service category without a code, 保存新增
    Notice,     // 公告资料: a new notice, 保存新增 (its request holds the time)
};
enum class Then
{
    SameAgain,   // the operator presses the save again
    Corrected,   // the server answers; the value changed and saved
    ToggledBack, // ... changed, saved, put back to the first and saved
    Later,       // ... the same action made again later
};

QString timeText(int secondsFromNow)
{
    return QDateTime::currentDateTime()
        .addSecs(secondsFromNow)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

Q_DECLARE_METATYPE(Editor)
Q_DECLARE_METATYPE(Then)

class TestRecordEditorLostReply : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void everySaveOnce_data();
    void everySaveOnce();
    void closedEditorLeavesTheSaveToTheClient();

private:
    // The editor of `kind` over its list, shown without a modal loop, on
    // the stored room for a change.
    std::unique_ptr<widgets::TRecordEditor> open(Editor kind);
    // The value the case types: the room's remark, the item's name, the
    // notice's title (with the rest of the notice).
    static void type(widgets::TRecordEditor* e, Editor kind, const QString& value);
    static QWidget* valueBox(widgets::TRecordEditor* e, Editor kind);
    static QPushButton* saveButton(widgets::TRecordEditor* e, Editor kind);
    // What is stored: the room's remark, or the names or titles of the new
    // records in the order stored.
    QStringList stored(Editor kind);

    std::unique_ptr<TForm_AA_Adr> m_rooms;
    std::unique_ptr<TForm_AA_Goods> m_items;
    std::unique_ptr<TForm_OA_Callboard> m_notices;
    int m_room = 0;
    int m_case = 0;
    QString m_prefix; // of the values the case stores
};

void TestRecordEditorLostReply::initTestCase()
{
    if (!startSession())
        return;
    PageSize = 20;
    const QVector<int> rooms = listfixture::addRooms(*m_session, QStringLiteral("L"), 1);
    QCOMPARE(rooms.size(), 1);
    m_room = rooms.first();
    m_rooms = std::make_unique<TForm_AA_Adr>();
    m_rooms->show();
    m_items = std::make_unique<TForm_AA_Goods>();
    m_items->show();
    m_notices = std::make_unique<TForm_OA_Callboard>();
    m_notices->setAttribute(Qt::WA_DeleteOnClose, false);
    m_notices->show();
    // The client gives up on a lost answer sooner than an office's would.
    ShareDM1->ShareConn.setResendWindowMs(1000);
}

void TestRecordEditorLostReply::cleanupTestCase()
{
    m_rooms.reset();
    m_items.reset();
    m_notices.reset();
    SessionTest::cleanupTestCase();
}

std::unique_ptr<widgets::TRecordEditor> TestRecordEditorLostReply::open(Editor kind)
{
    std::unique_ptr<widgets::TRecordEditor> e;
    widgets::TPagedListView* list = nullptr;
    switch (kind) {
    case Editor::RoomRemark:
        list = m_rooms->ListView1;
        list->clearSelection();
        list->selectRow(list->row(0));
        e = std::make_unique<TForm_AA_Adr_Edit1>(m_rooms.get());
        e->EditMode = 1;
        e->CurItem = list->selectedRow();
        break;
    case Editor::Item:
        list = m_items->ListView1;
        e = std::make_unique<TForm_AA_Goods_Edit1>(m_items.get());
        break;
    case Editor::Notice:
        list = m_notices->ListView1;
        e = std::make_unique<TForm_OA_Callboard_Edit1>(m_notices.get());
        break;
    case Editor::Category: {
        auto category = std::make_unique<TForm_AA_Tree_Edit1>();
        category->TreeTable = QStringLiteral("aa_goodstype");
        category->TreeKeyField = QStringLiteral("goodstypeid");
        category->show();
        return category;
    }
    }
    e->OwnerListView = list;
    e->show();
    return e;
}

QWidget* TestRecordEditorLostReply::valueBox(widgets::TRecordEditor* e, Editor kind)
{
    switch (kind) {
    case Editor::RoomRemark:
        return static_cast<TForm_AA_Adr_Edit1*>(e)->editByName(QStringLiteral("Edit6"));
    case Editor::Item:
        return static_cast<TForm_AA_Goods_Edit1*>(e)->Edit5;
    case Editor::Notice:
        return static_cast<TForm_OA_Callboard_Edit1*>(e)->Edit1;
    case Editor::Category:
        return static_cast<TForm_AA_Tree_Edit1*>(e)->Edit1;
    }
    return nullptr;
}

void TestRecordEditorLostReply::type(widgets::TRecordEditor* e, Editor kind, const QString& value)
{
    static_cast<QLineEdit*>(valueBox(e, kind))->setText(value);
    if (kind == Editor::Notice) {
        auto* n = static_cast<TForm_OA_Callboard_Edit1*>(e);
        n->StartOrder->setEditText(timeText(-3600));
        n->EndOrder->setEditText(timeText(3600));
        n->Memo1->setPlainText(QStringLiteral("周六停水"));
    }
}

QPushButton* TestRecordEditorLostReply::saveButton(widgets::TRecordEditor* e, Editor kind)
{
    return kind == Editor::RoomRemark ? e->BitBtn2 : e->BitBtn1;
}

QStringList TestRecordEditorLostReply::stored(Editor kind)
{
    QList<QStringList> rows;
    switch (kind) {
    case Editor::RoomRemark:
        rows = m_session->rows("aa_adr", "remark", QStringLiteral("adrid=%1").arg(m_room));
        break;
    case Editor::Item:
        rows = m_session->rows("aa_goods", "name", QStringLiteral("name like '%1%'").arg(m_prefix),
                               "goodsid asc");
        break;
    case Editor::Category:
        rows = m_session->rows("aa_goodstype", "name", QStringLiteral("name like '%1%'").arg(m_prefix),
                               "goodstypeid asc");
        break;
    case Editor::Notice:
        rows = m_session->rows("oa_callboard", "title", QStringLiteral("title like '%1%'").arg(m_prefix),
                               "callboardid asc");
        break;
    }
    QStringList out;
    for (const QStringList& r : rows)
        out << r.value(0);
    return out;
}

void TestRecordEditorLostReply::everySaveOnce_data()
{
    QTest::addColumn<Editor>("kind");
    QTest::addColumn<Then>("then");
    QTest::newRow("room remark, the same press again") << Editor::RoomRemark << Then::SameAgain;
    QTest::newRow("room remark, corrected") << Editor::RoomRemark << Then::Corrected;
    QTest::newRow("room remark, toggled back") << Editor::RoomRemark << Then::ToggledBack;
    QTest::newRow("room remark, again later") << Editor::RoomRemark << Then::Later;
    QTest::newRow("item without a code, the same press again") << Editor::Item << Then::SameAgain;
    QTest::newRow("item without a code, again later") << Editor::Item << Then::Later;
    QTest::newRow("category without a code, the same press again") << Editor::Category << Then::SameAgain;
    QTest::newRow("category without a code, again later") << Editor::Category << Then::Later;
    QTest::newRow("notice, the same press again") << Editor::Notice << Then::SameAgain;
    QTest::newRow("notice, again later") << Editor::Notice << Then::Later;
}

void TestRecordEditorLostReply::everySaveOnce()
{
    QFETCH(Editor, kind);
    QFETCH(Then, then);
    const bool change = kind == Editor::RoomRemark;
    // Each case has records of its own.
    m_prefix = QStringLiteral("丢失%1-").arg(++m_case);
    if (change)
        QCOMPARE(m_session->update("aa_adr", "remark='原来'", "adrid", m_room), QString());
    const QString first = m_prefix + QStringLiteral("A");
    const QString other = m_prefix + QStringLiteral("B");

    std::unique_ptr<widgets::TRecordEditor> e = open(kind);
    type(e.get(), kind, first);
    restartServer("write-after-commit");
    QTest::mouseClick(saveButton(e.get(), kind), Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{connection::kOutcomeUnknownText});
    m_messages->clear();
    // Locked: the value and the other commands wait; the save checks.
    QVERIFY(e->isVisible());
    QVERIFY(!valueBox(e.get(), kind)->isEnabled());
    QVERIFY(!e->SpeedButton1->isEnabled());
    QVERIFY(saveButton(e.get(), kind)->isEnabled());
    QCOMPARE(saveButton(e.get(), kind)->text().left(6), QStringLiteral("核对保存结果"));
    // The whole caption shows, not cut at the width of the usual one.
    QTRY_VERIFY2(saveButton(e.get(), kind)->width() >= saveButton(e.get(), kind)->sizeHint().width(),
                 qPrintable(QString::number(saveButton(e.get(), kind)->width())));
    QVERIFY(e->BitBtn3->isEnabled());
    QTRY_VERIFY(!m_session->server().isRunning());
    restartServer(QByteArray());
    QCOMPARE(stored(kind), QStringList{first});

    if (then == Then::SameAgain)
        QTest::mouseClick(saveButton(e.get(), kind), Qt::LeftButton);
    else
        QTRY_VERIFY_WITH_TIMEOUT(serverAnswered() && valueBox(e.get(), kind)->isEnabled(), 30000);
    // Settled by itself, it is told; pressed again, the window shows it.
    if (then == Then::SameAgain)
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    else
        QTRY_VERIFY2(testsupport::toldDoneOnce(m_messages->texts()), qPrintable(m_messages->texts().join('|')));
    m_messages->clear();
    QCOMPARE(stored(kind), QStringList{first});
    // 保存退出 closed the room's editor; 保存新增 left the editor blank.
    if (change)
        QVERIFY(!e->isVisible());
    else
        QCOMPARE(static_cast<QLineEdit*>(valueBox(e.get(), kind))->text(), QString());

    QStringList expected{first};
    const auto save = [&](const QString& value) {
        if (change)
            e = open(kind);
        type(e.get(), kind, value);
        QTest::mouseClick(saveButton(e.get(), kind), Qt::LeftButton);
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    };
    switch (then) {
    case Then::SameAgain:
        break;
    case Then::Corrected:
        save(other);
        expected = QStringList{other};
        break;
    case Then::ToggledBack:
        save(other);
        save(first);
        break;
    case Then::Later:
        save(first);
        if (!change)
            expected << first; // a second one alike, an action of its own
        break;
    }
    QCOMPARE(stored(kind), expected);
    if (change) {
        // The editor, opened again, shows what is stored.
        e = open(kind);
        QCOMPARE(static_cast<QLineEdit*>(valueBox(e.get(), kind))->text(), expected.last());
        e->close();
    }
    QCOMPARE(connection::UnsettledWrites::instance().waiting(), 0);
}

// 取消退出 while the save waits: the editor closes without a question,
// saying that the client settles the save; the client does so once the
// server answers and tells the operator its outcome, naming the record.
void TestRecordEditorLostReply::closedEditorLeavesTheSaveToTheClient()
{
    m_prefix = QStringLiteral("丢失%1-").arg(++m_case);
    const QString remark = m_prefix + QStringLiteral("A");
    std::unique_ptr<widgets::TRecordEditor> e = open(Editor::RoomRemark);
    const QString code =
        static_cast<TForm_AA_Adr_Edit1*>(e.get())->editByName(QStringLiteral("Edit1"))->text();
    type(e.get(), Editor::RoomRemark, remark);
    restartServer("write-after-commit");
    QTest::mouseClick(e->BitBtn2, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{connection::kOutcomeUnknownText});
    m_messages->clear();
    QTest::mouseClick(e->BitBtn3, Qt::LeftButton);
    QVERIFY(!e->isVisible());
    QCOMPARE(m_messages->texts(), QStringList{widgets::ClosedUnsettledText(QStringLiteral("房间资料 ") + code)});
    m_messages->clear();
    e.reset();
    QCOMPARE(connection::UnsettledWrites::instance().count(), 1);
    QTRY_VERIFY(!m_session->server().isRunning());
    restartServer(QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(serverAnswered() && m_messages->count() > 0, 30000);
    QCOMPARE(m_messages->texts(), QStringList{connection::SettledOutcomeText(
                                      {QStringLiteral("房间资料 ") + code, true, QString()})});
    QCOMPARE(stored(Editor::RoomRemark), QStringList{remark});
    QCOMPARE(connection::UnsettledWrites::instance().waiting(), 0);
}

QTEST_MAIN(TestRecordEditorLostReply)
#include "tst_record_editor_lost_reply.moc"
