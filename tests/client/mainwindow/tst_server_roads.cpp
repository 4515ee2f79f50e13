// The server gone, hung or back, as the operator meets it in the main window
// with its own timers running: a save whose reply was lost settles by
// itself once the server answers again and is told, after an import's
// window as well; a server that hangs after the operator was told of an
// unknown outcome holds nothing of his (no wait, no hint); and keys typed
// into the room box while its search waits stay in the box.

#include "client/basedata/rooms/room_editor.h"
#include "client/basedata/rooms/room_list.h"
#include "client/common/globals.h"
#include "client/connection/keep_alive.h"
#include "client/connection/server_error.h"
#include "client/connection/server_link.h"
#include "client/connection/share_dm.h"
#include "client/import/data_import_wizard.h"
#include "client/mainwindow/hint_window.h"
#include "client/mainwindow/main_form.h"
#include "client/receipts/entry/receipt_entry_frame.h"
#include "client/receipts/entry/ss_sale_form.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/paged_list_fixture.h"
#include "client_support/server_freeze.h"
#include "client_support/session_test.h"
#include "client_support/settled_told.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

class TestServerRoads : public testsupport::SessionTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void keptWriteSettlesByItself_data();
    void keptWriteSettlesByItself();
    void hungServerHoldsNothing();
    void keysTypedWhileASearchWaitsStay();

private:
    // 房间资料 on the stored room, modal as the program shows it.
    std::unique_ptr<TForm_AA_Adr_Edit1> openRoomEditor();
    // The room's remark saved with 保存退出, its reply lost (the server died
    // right after the commit), the operator told so; the server is gone.
    std::unique_ptr<TForm_AA_Adr_Edit1> loseTheSave(const QString& remark);
    QString storedRemark() const
    {
        return m_session->value("aa_adr", "remark", QStringLiteral("adrid=%1").arg(m_room));
    }

    std::unique_ptr<TForm_AA_Adr> m_rooms;
    int m_room = 0;
    int m_serial = 0;
};

void TestServerRoads::initTestCase()
{
    if (!startSession())
        return;
    PageSize = 20;
    const QVector<int> rooms = listfixture::addRooms(*m_session, QStringLiteral("S"), 1);
    QCOMPARE(rooms.size(), 1);
    m_room = rooms.first();
    QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name,namecode,acreage",
                                       "'A101','甲楼101','jl101',30"),
             QString());
    // The client gives up on a lost answer sooner than an office's would.
    ShareDM1->ShareConn.setResendWindowMs(1000);
    // The main window with its keep-alive and its timers, as after a login.
    if (!showMainWindow())
        return;
    m_rooms = std::make_unique<TForm_AA_Adr>();
    m_rooms->show();
    QVERIFY(m_main->MailTM->isActive());
}

void TestServerRoads::cleanupTestCase()
{
    m_rooms.reset();
    SessionTest::cleanupTestCase();
}

std::unique_ptr<TForm_AA_Adr_Edit1> TestServerRoads::openRoomEditor()
{
    widgets::TPagedListView* list = m_rooms->ListView1;
    list->clearSelection();
    list->selectRow(list->row(0));
    auto e = std::make_unique<TForm_AA_Adr_Edit1>(m_rooms.get());
    e->EditMode = 1;
    e->CurItem = list->selectedRow();
    e->OwnerListView = list;
    e->setWindowModality(Qt::ApplicationModal);
    e->show();
    return e;
}

std::unique_ptr<TForm_AA_Adr_Edit1> TestServerRoads::loseTheSave(const QString& remark)
{
    std::unique_ptr<TForm_AA_Adr_Edit1> e = openRoomEditor();
    e->editByName(QStringLiteral("Edit6"))->setText(remark);
    restartServer("write-after-commit");
    QTest::mouseClick(e->BitBtn2, Qt::LeftButton);
    [&] { QCOMPARE(m_messages->texts(), QStringList{connection::kOutcomeUnknownText}); }();
    m_messages->clear();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!m_session->server().isRunning(), 30000); }();
    return e;
}

void TestServerRoads::keptWriteSettlesByItself_data()
{
    QTest::addColumn<bool>("afterImport");
    QTest::newRow("fresh") << false;
    // The import's window holds the session's timers while it is open.
    QTest::newRow("after an import's window") << true;
}

void TestServerRoads::keptWriteSettlesByItself()
{
    QFETCH(bool, afterImport);
    if (afterImport) {
        importing::TForm_AA_InToData_Excel3 wizard(m_main.get());
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        wizard.close();
    }
    const QString remark = QStringLiteral("自核%1").arg(++m_serial);
    std::unique_ptr<TForm_AA_Adr_Edit1> e = loseTheSave(remark);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(e->BitBtn2->text().left(6), QStringLiteral("核对保存结果"));
    restartServer(QByteArray());
    QCOMPARE(storedRemark(), remark);

    // Nothing pressed: the keep-alive's own timers find the server back,
    // the editor's save settles, is told once, and the editor closes as
    // its save would have.
    QTRY_VERIFY2_WITH_TIMEOUT(testsupport::toldDoneOnce(m_messages->texts()),
                              qPrintable(m_messages->texts().join('|')), 30000);
    QTRY_VERIFY(!e->isVisible());
    QCOMPARE(storedRemark(), remark);
    QCOMPARE(connection::UnsettledWrites::instance().waiting(), 0);
    m_messages->clear();
}

void TestServerRoads::hungServerHoldsNothing()
{
    const QString remark = QStringLiteral("挂起%1").arg(++m_serial);
    std::unique_ptr<TForm_AA_Adr_Edit1> e = loseTheSave(remark);
    if (QTest::currentTestFailed())
        return;
    // Back, and stopped at once: it takes every connection and never answers.
    restartServer(QByteArray());
    const qint64 server = m_session->server().processId();
    QVERIFY(testsupport::freezeServer(server));
    const auto resumed = qScopeGuard([server] { ::kill(pid_t(server), SIGCONT); });

    // The keep-alive asks every few seconds while the save waits, each time
    // for up to its probe's time: the window goes on meanwhile, with no
    // wait shown and nothing held.
    TForm_XT_MyHint* hint = m_main->hintWindow();
    QVERIFY(hint);
    bool waited = false;
    bool hintShown = false;
    qint64 longestGapMs = 0;
    QElapsedTimer since;
    since.start();
    QTimer sample;
    sample.setInterval(20);
    connect(&sample, &QTimer::timeout, this, [&] {
        longestGapMs = std::max(longestGapMs, since.restart());
        waited = waited || connection::ServerLink::instance().mainThreadWaits();
        hintShown = hintShown || (hint->isVisible() && hint->StaticText1->text() == TForm_main::kResendWaitText);
    });
    sample.start();
    QTest::qWait(connection::KeepAlive::kProbeAnswerMs + 6000);
    sample.stop();
    QVERIFY(!waited);
    QVERIFY(!hintShown);
    // A main thread held for a probe's time-out would leave a gap that long.
    QVERIFY2(longestGapMs < connection::KeepAlive::kProbeAnswerMs / 2, qPrintable(QString::number(longestGapMs)));
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));

    // Going on, it answers: the save settles by itself and is told.
    ::kill(pid_t(server), SIGCONT);
    QTRY_VERIFY2_WITH_TIMEOUT(testsupport::toldDoneOnce(m_messages->texts()),
                              qPrintable(m_messages->texts().join('|')), 40000);
    QTRY_VERIFY(!e->isVisible());
    QCOMPARE(storedRemark(), remark);
    m_messages->clear();
}

void TestServerRoads::keysTypedWhileASearchWaitsStay()
{
    TForm_SS_Sale entry;
    entry.resize(1000, 700);
    entry.show();
    ReceiptEntryFrame* frame = entry.ShowDetailFrame;
    frame->BitBtn4Click(); // 新单
    frame->BoxAdr->setFocus();
    QTRY_VERIFY(frame->BoxAdr->hasFocus());

    const qint64 server = m_session->server().processId();
    QVERIFY(testsupport::freezeServer(server));
    auto resume = qScopeGuard([server] { ::kill(pid_t(server), SIGCONT); });
    // While the search of "A" waits for the stopped server, the operator
    // types on; the server goes on a moment later.
    std::atomic<bool> typed = false;
    std::thread typist([&] {
        QElapsedTimer t;
        t.start();
        while (!connection::ServerLink::instance().mainThreadWaits() && t.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (const QChar ch : QStringLiteral("101\r")) {
            const int key = ch == u'\r' ? int(Qt::Key_Return) : int(ch.unicode());
            const QString text = ch == u'\r' ? QString() : QString(ch);
            QCoreApplication::postEvent(frame->BoxAdr, new QKeyEvent(QEvent::KeyPress, key, {}, text));
            QCoreApplication::postEvent(frame->BoxAdr, new QKeyEvent(QEvent::KeyRelease, key, {}, text));
        }
        typed = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ::kill(pid_t(server), SIGCONT);
    });
    const auto joined = qScopeGuard([&] { typist.join(); });
    QTest::keyClicks(frame->BoxAdr, QStringLiteral("A"));
    QTRY_VERIFY_WITH_TIMEOUT(typed, 30000);
    // Every key is in the box, and Enter picked the room of the whole text.
    QTRY_COMPARE_WITH_TIMEOUT(frame->BoxAdr->currentText(), QStringLiteral("甲楼101"), 30000);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
}

QTEST_MAIN(TestServerRoads)
#include "tst_server_roads.moc"
