// The room drop-down of receipt entry against a real server with more rooms
// than the list shows: each keystroke reads only a window of the matching
// rooms, yet moving or scrolling to the end reaches every room the whole
// search finds, in the same order, and a pick fills the receipt from the
// whole room.

#include "client/common/globals.h"
#include "client/receipts/entry/room_search.h"
#include "client/receipts/entry/ss_sale_form.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"
#include "client_support/session_test.h"
#include "entry_steps.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QWheelEvent>
#include <QtTest>

class TestRoomSearch : public testsupport::SessionTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void keystrokesListWhatTheWholeSearchFinds_data();
    void keystrokesListWhatTheWholeSearchFinds();
    void scrollingToTheEndReadsOn();
    void clicksElsewhereCloseTheList();
    void fastKeysAreAllTaken_data();
    void fastKeysAreAllTaken();
    void tabKeepsTheListAndAFailedSearchIsTold();
    void unreadPickLeavesTheRoomEmpty();

private:
    ReceiptEntryFrame* newReceipt();
    QStringList listedCodes(ReceiptEntryFrame* frame) const;

    std::unique_ptr<TForm_SS_Sale> m_form;
};

void TestRoomSearch::initTestCase()
{
    if (!startSession())
        return;
    SaleAmountFormula = QStringLiteral("实用*单价");
    AmtPoint = 2;
    DefaultPrint = false;
    const QString fields = QStringLiteral("tablecode,name,namecode,acreage,fz_amt,d_curqty,d_price");
    for (int i = 1; i <= 40; ++i) {
        const QString code = QStringLiteral("K%1").arg(i, 2, 10, QChar(u'0'));
        const QString name = (i % 3 == 0 ? QStringLiteral("东区%1号") : QStringLiteral("西区%1号")).arg(i);
        const QString values =
            QStringLiteral("'%1','%2','%3',%4,%5,%6,0.8")
                .arg(code, name, (i % 3 == 0 ? QStringLiteral("dq%1") : QStringLiteral("xq%1")).arg(i))
                .arg(i)
                .arg(100 + i)
                .arg(1000 + i);
        QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", fields, values), QString());
    }
    // Texts with a quote and with the pattern's wildcard characters.
    QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", fields, "'Q1','3''A室','q''a',7,0,0,0"),
             QString());
    QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", fields, "'Q2','半价50%房','bj_50',8,0,0,0"),
             QString());
    m_form = std::make_unique<TForm_SS_Sale>();
    m_form->resize(1000, 700);
    m_form->show();
}

void TestRoomSearch::cleanupTestCase()
{
    m_form.reset();
    SessionTest::cleanupTestCase();
}

ReceiptEntryFrame* TestRoomSearch::newReceipt()
{
    ReceiptEntryFrame* frame = m_form->ShowDetailFrame;
    frame->BitBtn4Click();
    return frame;
}

QStringList TestRoomSearch::listedCodes(ReceiptEntryFrame* frame) const
{
    QStringList codes;
    for (int r = 0; r < frame->AdrDB->rowCount(); ++r)
        codes << frame->AdrDB->item(r, 0)->text();
    return codes;
}

void TestRoomSearch::keystrokesListWhatTheWholeSearchFinds_data()
{
    // "\b" stands for a Backspace; "" opens the list with the drop-down command.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::newRow("drop-down, no text") << ""
                                        << "";
    QTest::newRow("code prefix") << "K"
                                 << "K";
    QTest::newRow("code") << "K1"
                          << "K1";
    QTest::newRow("back to the prefix") << "K1\b"
                                        << "K";
    QTest::newRow("all deleted") << "K\b"
                                 << "";
    QTest::newRow("address") << "东区"
                             << "东区";
    QTest::newRow("mnemonic code") << "xq2"
                                   << "xq2";
    QTest::newRow("digit anywhere") << "3"
                                    << "3";
    QTest::newRow("single quote") << "3'"
                                  << "3'";
    QTest::newRow("percent is a wildcard") << "%"
                                           << "%";
    QTest::newRow("underscore is a wildcard") << "q_"
                                              << "q_";
    QTest::newRow("no room") << "zz"
                             << "zz";
}

void TestRoomSearch::keystrokesListWhatTheWholeSearchFinds()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);
    ReceiptEntryFrame* frame = newReceipt();
    frame->BoxAdr->setFocus();
    if (keys.isEmpty())
        frame->BoxAdrDropDown();
    for (const QChar ch : keys) {
        if (ch == u'\b')
            QTest::keyClick(frame->BoxAdr, Qt::Key_Backspace);
        else // a key of the text's character, Chinese ones too
            QTest::sendKeyEvent(QTest::Click, frame->BoxAdr, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    QCOMPARE(frame->BoxAdr->currentText(), text);
    QVERIFY(frame->AdrDB->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!frame->roomSearchDue(), 20000); // searched once the keys are taken

    const QList<QStringList> whole =
        m_session->rows(QStringLiteral("aa_adr"), QStringLiteral("tablecode,name"),
                        receipts::RoomSearchCondition(text), QStringLiteral("tablecode asc"));
    QStringList expected;
    for (const QStringList& row : whole)
        expected << row.at(0);
    // A keystroke reads no more rooms than the list shows, and one more.
    QVERIFY2(frame->AdrDB->rowCount() <= qMin<int>(expected.size(), 10),
             qPrintable(QString::number(frame->AdrDB->rowCount())));

    // Down through the list to its end reads on until every room is listed.
    int last = -1;
    for (int step = 0; step < 200 && frame->AdrQuery.RecNo() != last; ++step) {
        last = frame->AdrQuery.RecNo();
        QTest::keyClick(frame->BoxAdr, Qt::Key_Down);
    }
    QCOMPARE(listedCodes(frame), expected);
    if (expected.isEmpty())
        return;
    QCOMPARE(frame->AdrDB->currentRow(), expected.size() - 1);

    // The pick takes the current room whole.
    QTest::keyClick(frame->BoxAdr, Qt::Key_Return);
    QVERIFY(!frame->AdrDB->isVisible());
    QCOMPARE(frame->BoxAdr->currentText(), whole.last().at(1));
    const QString acreage = m_session->value(QStringLiteral("aa_adr"), QStringLiteral("acreage"),
                                             QStringLiteral("tablecode='%1'").arg(expected.last()));
    QCOMPARE(frame->Edit17->text(), acreage);
    const QString rent = m_session->value(QStringLiteral("aa_adr"), QStringLiteral("fz_amt"),
                                          QStringLiteral("tablecode='%1'").arg(expected.last()));
    QCOMPARE(frame->Edit4->text(), rent);
}

void TestRoomSearch::scrollingToTheEndReadsOn()
{
    ReceiptEntryFrame* frame = newReceipt();
    frame->BoxAdr->setFocus();
    QTest::keyClicks(frame->BoxAdr, QStringLiteral("K"));
    QTRY_VERIFY_WITH_TIMEOUT(!frame->roomSearchDue(), 20000);
    QVERIFY(frame->AdrDB->rowCount() < 40);
    QScrollBar* bar = frame->AdrDB->verticalScrollBar();
    // Each scroll to the end asks for a longer window; the wait is for the
    // queued read after the list's own scroll handling.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            bar->setValue(bar->maximum());
            return frame->AdrDB->rowCount() == 40;
        }(),
        20000);
    QCOMPARE(listedCodes(frame).first(), QStringLiteral("K01"));
    QCOMPARE(listedCodes(frame).last(), QStringLiteral("K40"));
    // The row the operator stands on stays current.
    QCOMPARE(frame->AdrDB->currentRow(), 0);
    QCOMPARE(frame->AdrQuery.RecNo(), 1);
}

void TestRoomSearch::clicksElsewhereCloseTheList()
{
    ReceiptEntryFrame* frame = newReceipt();
    auto open = [&] {
        frame->BoxAdr->setEditText(QString());
        frame->BoxAdr->setFocus();
        QTest::keyClicks(frame->BoxAdr, QStringLiteral("K"));
        QVERIFY(frame->AdrDB->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!frame->roomSearchDue(), 20000);
    };
    // Inside the list, and the wheel, keep it open.
    open();
    QScrollBar* bar = frame->AdrDB->verticalScrollBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3));
    QVERIFY(frame->AdrDB->isVisible());
    QWheelEvent wheel(QPointF(5, 5), frame->AdrDB->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(frame->AdrDB->viewport(), &wheel);
    QVERIFY(frame->AdrDB->isVisible());
    // A click into the room box's own text closes it, the text staying.
    QTest::mouseClick(frame->BoxAdr->lineEdit(), Qt::LeftButton);
    QVERIFY(!frame->AdrDB->isVisible());
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("K"));
    // So does a click on a fee cell, which still takes effect.
    open();
    const int amount = frame->layout().column(receipts::col::Amount);
    const QRect cell = frame->StringGrid1->visualRect(frame->StringGrid1->model()->index(2, amount));
    QTest::mouseClick(frame->StringGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(!frame->AdrDB->isVisible());
    QCOMPARE(frame->StringGrid1->currentRow(), 2);
    QCOMPARE(frame->StringGrid1->currentColumn(), amount);
}

void TestRoomSearch::fastKeysAreAllTaken_data()
{
    // `queued`: the keys and Enter wait for the program all at once, as the
    // window system holds the keys typed while a search runs.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("queued");
    QTest::addColumn<QString>("picked");
    QTest::newRow("a code at 12 ms a key") << "K01" << false << "西区1号";
    QTest::newRow("a mnemonic code at 12 ms a key") << "dq36" << false << "东区36号";
    QTest::newRow("a quote at 12 ms a key") << "q'a" << false << "3'A室";
    QTest::newRow("a code queued") << "K01" << true << "西区1号";
    QTest::newRow("a mnemonic code queued") << "dq36" << true << "东区36号";
}

// Keys typed faster than the server answers (a quick typist, a scanner, a
// paste) all reach the box, and Enter picks from the rooms of the whole
// text typed; keys that wait together cost one search, of their text.
void TestRoomSearch::fastKeysAreAllTaken()
{
    QFETCH(QString, keys);
    QFETCH(bool, queued);
    QFETCH(QString, picked);
    ReceiptEntryFrame* frame = newReceipt();
    frame->BoxAdr->setFocus();
    QTRY_VERIFY(frame->BoxAdr->hasFocus());
    QSignalSpy searches(frame->AdrDB->model(), &QAbstractItemModel::rowsInserted);
    if (queued) {
        for (const QChar ch : keys + QChar(u'\r')) {
            const int key = ch == u'\r' ? int(Qt::Key_Return) : int(ch.toUpper().unicode());
            const QString text = ch == u'\r' ? QString() : QString(ch);
            QCoreApplication::postEvent(frame->BoxAdr, new QKeyEvent(QEvent::KeyPress, key, {}, text));
            QCoreApplication::postEvent(frame->BoxAdr, new QKeyEvent(QEvent::KeyRelease, key, {}, text));
        }
        QTRY_COMPARE_WITH_TIMEOUT(frame->BoxAdr->currentText(), picked, 20000);
        QCOMPARE(searches.count(), 1);
    } else {
        QTest::keyClicks(frame->BoxAdr, keys, Qt::NoModifier, 12);
        QCOMPARE(frame->BoxAdr->currentText(), keys);
        QTest::keyClick(frame->BoxAdr, Qt::Key_Return, Qt::NoModifier, 12);
    }
    QCOMPARE(frame->BoxAdr->currentText(), picked);
    QVERIFY(!frame->AdrDB->isVisible());
    QVERIFY(frame->Edit15->hasFocus());
}

// Leaving the room box by keyboard leaves the list as it is; a search that
// fails, typed or from the drop-down, says so and closes the list instead
// of leaving it open and empty, as if no room matched.
void TestRoomSearch::tabKeepsTheListAndAFailedSearchIsTold()
{
    ReceiptEntryFrame* frame = newReceipt();
    frame->BoxAdr->setFocus();
    QTest::keyClicks(frame->BoxAdr, QStringLiteral("K0"));
    QTRY_VERIFY_WITH_TIMEOUT(!frame->roomSearchDue(), 20000);
    QVERIFY(frame->AdrDB->rowCount() > 0);
    QTest::keyClick(frame->BoxAdr, Qt::Key_Tab);
    QVERIFY(frame->Edit15->hasFocus());
    QVERIFY(frame->AdrDB->isVisible());
    QTest::keyClick(frame->Edit15, Qt::Key_Backtab);
    QVERIFY(frame->BoxAdr->hasFocus());
    QVERIFY(frame->AdrDB->isVisible());

    QStringList told;
    testsupport::whileServerDown(
        *m_session, m_messages,
        [frame] {
            QTest::keyClick(frame->BoxAdr, Qt::Key_End); // Backtab selected the text
            QTest::keyClicks(frame->BoxAdr, QStringLiteral("1"));
            QTRY_VERIFY_WITH_TIMEOUT(!frame->roomSearchDue(), 20000);
        },
        &told);
    QCOMPARE(told, QStringList{"查询失败！"});
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("K01"));
    QVERIFY(!frame->AdrDB->isVisible());
    QCOMPARE(frame->AdrDB->rowCount(), 0);
    // The server back, the next key lists again.
    QTest::keyClick(frame->BoxAdr, Qt::Key_Backspace);
    QVERIFY(frame->AdrDB->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!frame->roomSearchDue(), 20000);
    QVERIFY(frame->AdrDB->rowCount() > 0);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));

    // The drop-down opened while the server is down.
    QTest::mouseClick(frame->Edit15, Qt::LeftButton); // a click elsewhere closes the list
    QVERIFY(!frame->AdrDB->isVisible());
    frame->BoxAdr->setFocus();
    testsupport::whileServerDown(
        *m_session, m_messages, [frame] { QTest::keyClick(frame->BoxAdr, Qt::Key_F4); }, &told);
    QCOMPARE(told, QStringList{"查询失败！"});
    QVERIFY(!frame->AdrDB->isVisible());
}

// A pick whose room cannot be read leaves nothing of the room before under
// the name typed: the operator is told, and the room is empty as in a new
// receipt, for him to pick again.
void TestRoomSearch::unreadPickLeavesTheRoomEmpty()
{
    ReceiptEntryFrame* frame = newReceipt();
    const int last = frame->layout().column(receipts::col::Last);
    const int price = frame->layout().column(receipts::col::Price);
    frame->BoxAdr->setFocus();
    QTest::keyClicks(frame->BoxAdr, QStringLiteral("K01"));
    QTest::keyClick(frame->BoxAdr, Qt::Key_Return);
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("西区1号"));
    QCOMPARE(frame->Edit4->text(), QStringLiteral("101"));
    QCOMPARE(frame->grid().cell(last, 1), QStringLiteral("1001"));
    frame->Edit15->setText(QStringLiteral("前一单位"));

    frame->BoxAdr->setEditText(QString());
    frame->BoxAdr->setFocus();
    QTest::keyClicks(frame->BoxAdr, QStringLiteral("K03"));
    QVERIFY(frame->AdrDB->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!frame->roomSearchDue(), 20000);
    QCOMPARE(listedCodes(frame), QStringList{"K03"});
    QStringList told;
    testsupport::whileServerDown(
        *m_session, m_messages, [frame] { QTest::keyClick(frame->BoxAdr, Qt::Key_Return); }, &told);

    QCOMPARE(told, QStringList{"读取房间资料失败，请重新选择房间！"});
    QVERIFY(!frame->AdrDB->isVisible());
    QCOMPARE(frame->BoxAdr->currentText(), QString());
    QCOMPARE(frame->Edit17->text(), QStringLiteral("0"));
    QCOMPARE(frame->Edit4->text(), QStringLiteral("0"));
    QCOMPARE(frame->Edit15->text(), QString());
    QCOMPARE(frame->grid().cell(last, 1), QString());
    QCOMPARE(frame->grid().cell(price, 1), QString());
}

QTEST_MAIN(TestRoomSearch)
#include "tst_room_search.moc"
