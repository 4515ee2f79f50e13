// The room record dialog over the room list, against a real server: the
// defaults of a new room, the rules on leaving a field, Enter, adding with
// and without a code, a duplicate code, changing a room, the save question
// and the walk through the list.
#include "../../receipts/account_set_db.h"
#include "client/basedata/rooms/room_editor.h"
#include "client/basedata/rooms/room_list.h"
#include "client/common/globals.h"
#include "client/widgets/paged_list_fixture.h"
#include "client_support/session_test.h"
#include "support/message_recorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include <memory>

using widgets::TPagedListView;

namespace {
// Rooms made with this prefix get codes such as E0002, and several queries below spell those codes
// out literally, so changing the letter means changing those queries too.
const QString kPrefix = QStringLiteral("E");
}

// The slots share one session, one list window and one database, and Qt Test runs them in the
// order of declaration. Rooms stored by one slot stay in the list for the next, and
// walkAndSaveAsNew expects the address that changeARoom wrote. Slots that count rows therefore
// start from rowCount(), and new slots should leave E0001 to E0005 as later slots expect them.
class TestRoomEditor : public testsupport::SessionTest
{
    Q_OBJECT

private:
    // Opened once in initTestCase. The editors keep pointers to its ListView1 and to one of its
    // rows, so it has to outlive them; each editor is a local of its slot and is gone before the
    // list is reset.
    std::unique_ptr<TForm_AA_Adr> m_list;

    // The editor as the list opens it, shown without a modal loop.
    std::unique_ptr<TForm_AA_Adr_Edit1> openEditor(int editMode, int row = 0)
    {
        // With the default row the first room is selected even for a new room; only mode 0 with a
        // negative row leaves the selection as it was. The old selection is cleared first, so that
        // selectedRow() below can only be the row asked for.
        if (editMode != 0 || row >= 0) {
            m_list->ListView1->clearSelection();
            if (row >= 0)
                m_list->ListView1->selectRow(m_list->ListView1->row(row));
        }
        // The caller owns the editor. close() only hides it, so a slot can still read its boxes,
        // RecordId and isVisible() afterwards.
        auto e = std::make_unique<TForm_AA_Adr_Edit1>(m_list.get());
        e->EditMode = editMode;
        e->OwnerListView = m_list->ListView1;
        // The row is handed over only for a change. Mode, list and row are all set before show(),
        // because the slots read the loaded boxes as soon as this helper returns.
        e->CurItem = editMode != 0 ? m_list->ListView1->selectedRow() : nullptr;
        e->show();
        return e;
    }

    // Dereferenced without a check by the callers, so the name has to be one the editor knows.
    QLineEdit* field(TForm_AA_Adr_Edit1& e, const char* name)
    {
        return e.editByName(QString::fromLatin1(name));
    }

    // The field loses the focus, as a Tab or a click elsewhere does.
    void leave(QLineEdit* edit)
    {
        // The event goes straight to the box and is handled before sendEvent returns, so the text
        // can be compared at once. The real focus does not move, and no other box receives a
        // focus-in.
        QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &event);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!startSession())
            return;
        // Set before the list loads. Five rooms and the handful that the slots add stay below 20,
        // so they share one page and a row index keeps meaning the same room.
        PageSize = 20;
        QCOMPARE(listfixture::addRooms(*m_session, kPrefix, 5).size(), 5);
        m_list = std::make_unique<TForm_AA_Adr>();
        m_list->show();
        // show() has loaded the rows by the time it returns; the slots rely on this and never wait
        // for the list.
        QCOMPARE(m_list->ListView1->rowCount(), 5);
    }

    void cleanupTestCase()
    {
        // The window goes while the session is still up, before the base class takes that down.
        m_list.reset();
        SessionTest::cleanupTestCase();
    }

    // Captions whose layout the server cannot read fall back to the
    // factory captions, and the operator is told so once.
    void unreadLayoutCaptionsAreTold()
    {
        std::unique_ptr<TForm_AA_Adr_Edit1> e;
        {
            // The inner block limits the life of this object to the opening of the editor, so only
            // that step meets the table set aside. The editor is declared outside the block in
            // order to outlive it.
            testsupport::TableAside aside(*m_session, QStringLiteral("xt_lvcfg"));
            QVERIFY2(aside.isAside(), qPrintable(aside.error()));
            e = openEditor(0);
        }
        // Comparing with a list of exactly one text also proves that the message came once and not
        // once for each caption.
        QCOMPARE(m_messages->texts(), QStringList{widgets::kLayoutUnreadText});
    }

    void newRoomDefaults()
    {
        testsupport::MessageRecorder recorder;
        auto e = openEditor(0);
        QCOMPARE(e->windowTitle(), QStringLiteral("房间资料"));
        // Runs over the editor's own field table, so a field added there is covered here too: a
        // Number starts at 0, a Rate at 1 because it is a factor, and any other kind starts empty.
        for (const auto& f : TForm_AA_Adr_Edit1::Fields()) {
            const QString expected = f.kind == TForm_AA_Adr_Edit1::FieldDef::Number ? "0"
                                     : f.kind == TForm_AA_Adr_Edit1::FieldDef::Rate ? "1"
                                                                                    : "";
            QCOMPARE(field(*e, f.edit)->text(), expected);
        }
        QVERIFY(!e->CheckBox1->isChecked());
        QCOMPARE(e->labelByName("Label4")->text(), QStringLiteral("房间编号："));
        QCOMPARE(e->labelByName("Label42")->text(), QStringLiteral("电费倍率1："));
        // Asks the editor for its focus child and not the application, so the check holds even
        // when the window is not the active one.
        QCOMPARE(e->focusWidget(), field(*e, "Edit1"));
        e->close(); // nothing changed: no question
        QCOMPARE(recorder.count(), 0);
        QVERIFY(!e->isVisible());
    }

    void loadLeavesTheCaretAfterTheCode()
    {
        // The first key typed after a load adds to the code, never
        // replaces it, also after a walk to the next room.
        testsupport::MessageRecorder recorder;
        auto e = openEditor(1, 0);
        QLineEdit* code = field(*e, "Edit1");
        const QString first = code->text();
        QVERIFY(!first.isEmpty());
        QCOMPARE(e->focusWidget(), code);
        QVERIFY(!code->hasSelectedText());
        QCOMPARE(code->cursorPosition(), first.size());
        // Steps to the next room through the real button, which loads other values into the same
        // boxes; the caret has to end up behind the new code as well.
        e->SpeedButton2->click();
        const QString second = code->text();
        QVERIFY(second != first);
        // The key lands where the caret is. If the load had left the text selected, the box would
        // now hold just 9.
        QTest::keyClick(code, Qt::Key_9);
        QCOMPARE(code->text(), second + u'9');
        // The code now differs from the stored one, yet BitBtn3 leaves without the save question,
        // which the count of 0 confirms.
        e->BitBtn3->click();
        QCOMPARE(recorder.count(), 0);
    }

    void leavingAField_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::newRow("negative fee becomes 0") << "Edit10"
                                                << "-5"
                                                << "0";
        QTest::newRow("letters become 0") << "Edit10"
                                          << "abc"
                                          << "0";
        QTest::newRow("emptied fee becomes 0") << "Edit10"
                                               << ""
                                               << "0";
        // An accepted number keeps its spelling: 12.50 is not rewritten as 12.5.
        QTest::newRow("a fee stays as typed") << "Edit10"
                                              << "12.50"
                                              << "12.50";
        // For a rate, zero counts as invalid along with negatives and letters, and the fallback is
        // 1, where a fee falls back to 0.
        QTest::newRow("rate 0 becomes 1") << "Edit42"
                                          << "0"
                                          << "1";
        QTest::newRow("negative rate becomes 1") << "Edit41"
                                                 << "-2"
                                                 << "1";
        QTest::newRow("letters in a rate become 1") << "Edit42"
                                                    << "x"
                                                    << "1";
        QTest::newRow("a rate stays as typed") << "Edit42"
                                               << "0.5"
                                               << "0.5";
        // Edit6 is the remark, a plain text, so what would be a negative number elsewhere passes
        // untouched.
        QTest::newRow("a text has no rule") << "Edit6"
                                            << "-5"
                                            << "-5";
    }

    void leavingAField()
    {
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        auto e = openEditor(0);
        QLineEdit* f = e->editByName(edit);
        f->setText(typed);
        leave(f);
        QCOMPARE(f->text(), after);
        // The typed text makes this a changed room, and a plain close() would raise the save
        // question. CancelRequested is set first so that the slot ends without one.
        e->CancelRequested = 1;
        e->close();
    }

    // The column stored holds what the database must contain afterwards, not what was typed: a
    // rent of -5 is stored as 0 and a meter rate of 0 or -3 as 1.
    void saveChecksTheFieldBeingTyped_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("saveAndClose");
        QTest::newRow("negative rent, Alt+S") << "Edit10"
                                              << "fz_amt"
                                              << "-5" << 0.0 << false;
        QTest::newRow("negative rent, Alt+A") << "Edit10"
                                              << "fz_amt"
                                              << "-5" << 0.0 << true;
        QTest::newRow("meter rate 0, Alt+S") << "Edit42"
                                             << "d_rate"
                                             << "0" << 1.0 << false;
        QTest::newRow("negative meter rate 2, Alt+A") << "Edit41"
                                                      << "d_rate2"
                                                      << "-3" << 1.0 << true;
    }

    // The focus stays in the field while Alt+S or Alt+A saves.
    void saveChecksTheFieldBeingTyped()
    {
        QFETCH(QString, edit);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(bool, saveAndClose);
        // Counts the data rows, giving them the codes TYPING1 to TYPING4. They go into the same
        // database, where a repeated code would be refused as a duplicate.
        static int n = 0;
        const QString code = QStringLiteral("TYPING%1").arg(++n);
        testsupport::MessageRecorder recorder;
        auto e = openEditor(0);
        // Qt matches shortcuts only in the active window, so the key press below would have no
        // effect before the activation has taken place.
        e->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(e.get()));
        field(*e, "Edit1")->setText(code);
        field(*e, "Edit5")->setText(code);
        QLineEdit* f = e->editByName(edit);
        f->setFocus();
        f->setText(typed);
        // The shortcut presses its button as a click does, a moment later.
        QSignalSpy pressed(saveAndClose ? e->BitBtn2 : e->BitBtn1, &QPushButton::clicked);
        QTest::keyClick(f, saveAndClose ? Qt::Key_A : Qt::Key_S, Qt::AltModifier);
        // The spy was connected after the editor's own slot, and direct slots run in the order of
        // connection, so a count of 1 means that the save has already been through.
        QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 1, 20000);
        QCOMPARE(recorder.count(), 0);
        const QString where = QStringLiteral("tablecode='%1'").arg(code);
        // value() gives a null string when no row matches, which is how these slots tell a stored
        // room from a missing one.
        QVERIFY2(!m_session->value("aa_adr", "adrid", where).isNull(), qPrintable(code));
        QCOMPARE(m_session->value("aa_adr", column, where).toDouble(), stored);
        e->CancelRequested = 1;
        e->close();
    }

    void numberBeyondItsColumn_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: stored
        // Exponent notation is read as a number, so 1e20 fails on its size and is not treated as
        // letters.
        QTest::newRow("a unit price of 1e20") << "Edit13"
                                              << "1e20"
                                              << "电费单价1超出范围，不能大于9999999999999.99！";
        // The limit has thirteen digits before the point, and this number has fifteen.
        QTest::newRow("a rent of fifteen digits") << "Edit10"
                                                  << "100000000000000"
                                                  << "房租费超出范围，不能大于9999999999999.99！";
        QTest::newRow("a meter rate of 1e300") << "Edit42"
                                               << "1e300"
                                               << "电费倍率1超出范围，不能大于9999999999999.99！";
        // The bound is inclusive: a value equal to the limit is stored, and the empty message
        // tells the slot to expect that.
        QTest::newRow("the largest reading") << "Edit12"
                                             << "9999999999999.99"
                                             << "";
    }

    // A number its column cannot hold is refused before anything is sent,
    // naming the field as the window captions it.
    void numberBeyondItsColumn()
    {
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        static int n = 0;
        const QString code = QStringLiteral("BIG%1").arg(++n);
        testsupport::MessageRecorder recorder;
        auto e = openEditor(0);
        field(*e, "Edit1")->setText(code);
        field(*e, "Edit5")->setText(code);
        // setText() fires no focus-out, so the number reaches the save exactly as typed.
        e->editByName(edit)->setText(typed);
        e->BitBtn1Click();
        const QString where = QStringLiteral("tablecode='%1'").arg(code);
        if (message.isEmpty()) {
            QCOMPARE(recorder.count(), 0);
            QVERIFY(!m_session->value("aa_adr", "adrid", where).isNull());
        } else {
            // The message takes the caption without its closing colon: the label 电费倍率1： becomes
            // 电费倍率1超出范围.
            QCOMPARE(recorder.texts(), QStringList{message});
            QVERIFY(m_session->value("aa_adr", "adrid", where).isNull());
            // After the refusal the focus is on the offending box and its text is kept, so the
            // operator can correct it in place.
            QCOMPARE(e->focusWidget(), e->editByName(edit));
            QCOMPARE(e->editByName(edit)->text(), typed);
        }
        e->CancelRequested = 1;
        e->close();
    }

    void mnemonicFollowsTheAddress()
    {
        auto e = openEditor(0);
        field(*e, "Edit5")->setText(QStringLiteral("北京路"));
        // The mnemonic box is still empty, so leaving the address fills it with the initials of
        // the pinyin: 北京路, bei jing lu, gives BJL.
        leave(field(*e, "Edit5"));
        QCOMPARE(field(*e, "Edit2")->text(), QStringLiteral("BJL"));
        field(*e, "Edit2")->setText(QStringLiteral("own"));
        // A mnemonic already there is the operator's own and is not overwritten when the address
        // is left again.
        leave(field(*e, "Edit5"));
        QCOMPARE(field(*e, "Edit2")->text(), QStringLiteral("own"));
        field(*e, "Edit2")->clear();
        // Leaving the emptied mnemonic box itself also derives it from the address, so the box
        // does not stay blank while there is an address.
        leave(field(*e, "Edit2"));
        QCOMPARE(field(*e, "Edit2")->text(), QStringLiteral("BJL"));
        e->BitBtn3Click();
    }

    // The pairs are places where Enter does not follow the numbers in the widget names: Edit9 goes
    // on to Edit12, Edit13 to Edit42, Edit43 back to Edit6, and the last box goes to the button
    // that saves and adds.
    void enterMovesOn_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("其它费用 to 电费计数1") << "Edit9"
                                               << "Edit12";
        QTest::newRow("电费单价1 to 电费倍率1") << "Edit13"
                                                << "Edit42";
        QTest::newRow("wifi信息 to 备注") << "Edit43"
                                          << "Edit6";
        QTest::newRow("备注 to 保存新增") << "Edit6"
                                          << "BitBtn1";
    }

    void enterMovesOn()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        auto e = openEditor(0);
        QLineEdit* f = e->editByName(from);
        f->setFocus();
        QTest::keyClick(f, Qt::Key_Return);
        // Guards the next line, which dereferences the focus child.
        QVERIFY(e->focusWidget());
        QCOMPARE(e->focusWidget()->objectName(), to);
        e->BitBtn3Click();
    }

    void addWithAutomaticCode()
    {
        testsupport::MessageRecorder recorder;
        const int rows = m_list->ListView1->rowCount();
        auto e = openEditor(0);
        // A code of blanks counts as no code when adding, so the room is numbered automatically
        // and not refused.
        field(*e, "Edit1")->setText(QStringLiteral("   "));
        field(*e, "Edit5")->setText(QStringLiteral("自动编号房"));
        field(*e, "Edit10")->setText(QStringLiteral("800.5"));
        e->CheckBox1->setChecked(true);
        e->BitBtn1Click();
        QCOMPARE(recorder.count(), 0);
        QCOMPARE(m_list->ListView1->rowCount(), rows + 1);
        // The new room is appended, so its index equals the row count from before the save.
        QTreeWidgetItem* added = m_list->ListView1->row(rows);
        // The code is not known in advance, so the stored room is looked up by its address, which
        // no other slot uses.
        const QString code = m_session->value("aa_adr", "tablecode", "name='自动编号房'");
        QVERIFY(!code.isEmpty());
        QCOMPARE(added->text(0), code);
        // RecordId still names the room just stored, although the boxes have already been emptied
        // for the next one.
        QCOMPARE(TPagedListView::hiddenValue(added, "adrid"), QString::number(e->RecordId));
        // A ticked CheckBox1 ends up as -1, not 1, in the useflag kept with the row.
        QCOMPARE(TPagedListView::hiddenValue(added, "useflag"), QStringLiteral("-1"));
        QCOMPARE(m_session->value("aa_adr", "fz_amt", "name='自动编号房'").toDouble(), 800.5);
        // The dialog is ready for the next room.
        QCOMPARE(field(*e, "Edit5")->text(), QString());
        QCOMPARE(e->EditMode, 0);
        // The emptied dialog counts as unchanged, so closing it asks nothing.
        e->close();
        QCOMPARE(recorder.count(), 0);
    }

    void addWithCodeAndDuplicate()
    {
        testsupport::MessageRecorder recorder;
        auto e = openEditor(0);
        // The blanks around the code are cut off before storing; the query below finds plain X100.
        // The apostrophe in the address checks that it reaches the database as text and does not
        // end the SQL string.
        field(*e, "Edit1")->setText(QStringLiteral(" X100 "));
        field(*e, "Edit5")->setText(QStringLiteral("O'Neil室"));
        e->BitBtn2Click(); // 保存退出 in 新增 inserts and closes
        QCOMPARE(recorder.count(), 0);
        QVERIFY(!e->isVisible());
        QCOMPARE(m_session->value("aa_adr", "name", "tablecode='X100'"), QStringLiteral("O'Neil室"));

        auto again = openEditor(0);
        field(*again, "Edit1")->setText(QStringLiteral("X100"));
        field(*again, "Edit5")->setText(QStringLiteral("另一间"));
        again->BitBtn1Click();
        QCOMPARE(recorder.texts(), QStringList{"编号已存在，请重新输入！"});
        // A refused save keeps what was typed, so the operator has only the code to change.
        QCOMPARE(field(*again, "Edit5")->text(), QStringLiteral("另一间"));
        QVERIFY(m_session->value("aa_adr", "adrid", "name='另一间'").isNull());
        // The refused room is still unsaved, so close() asks; the answer has to be queued before
        // the call.
        recorder.answerNext(ui::Answer::No);
        again->close();
        QVERIFY(!again->isVisible());
    }

    void validation_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        // A blank code is an error only when changing a room. In the next row the code is empty as
        // well, but the mode is adding, so the check goes on to the address.
        QTest::newRow("blank code when changing") << 1 << "  "
                                                  << "地址"
                                                  << "编号不能为空！";
        QTest::newRow("empty address") << 0 << ""
                                       << ""
                                       << "地址不能为空！";
        // Only a truly empty address is refused; two blanks are not trimmed away first. This row
        // really stores a room, which is why it brings a code of its own.
        QTest::newRow("address of blanks passes") << 0 << "BLANKADR"
                                                  << "  "
                                                  << "";
    }

    void validation()
    {
        QFETCH(int, mode);
        QFETCH(QString, code);
        QFETCH(QString, address);
        QFETCH(QString, message);
        testsupport::MessageRecorder recorder;
        auto e = openEditor(mode);
        field(*e, "Edit1")->setText(code);
        field(*e, "Edit5")->setText(address);
        // Called directly to get at its result: true when the save went through, false after a
        // refusal. The same number serves as the editor's mode and as the argument.
        const bool saved = e->SaveRecord(mode);
        QCOMPARE(saved, message.isEmpty());
        QCOMPARE(recorder.lastText(), message);
        e->CancelRequested = 1;
        e->close();
    }

    void changeARoom()
    {
        testsupport::MessageRecorder recorder;
        // Rows count from 0 and room numbers from 1, so row 1 is room 2.
        auto e = openEditor(1, 1); // E0002
        QCOMPARE(field(*e, "Edit1")->text(), listfixture::roomCode(kPrefix, 2));
        QCOMPARE(field(*e, "Edit5")->text(), listfixture::roomName(kPrefix, 2));
        // Trailing zeros and blanks around the code are no change.
        field(*e, "Edit26")->setText(field(*e, "Edit26")->text() + QStringLiteral(".000"));
        field(*e, "Edit1")->setText(QStringLiteral(" ") + field(*e, "Edit1")->text());
        // Both boxes now differ as text but not in value, and the save reports success without a
        // message.
        QVERIFY(e->SaveRecord(1));
        // Puts the stored texts back, so that the address is the only difference the next save can
        // find.
        field(*e, "Edit1")->setText(listfixture::roomCode(kPrefix, 2));
        field(*e, "Edit26")->setText(m_session->value("aa_adr", "acreage", "tablecode='E0002'"));
        // A new address is written and the list row follows.
        field(*e, "Edit5")->setText(QStringLiteral("新地址'2"));
        e->BitBtn2Click();
        QCOMPARE(recorder.count(), 0);
        QVERIFY(!e->isVisible());
        QCOMPARE(m_session->value("aa_adr", "name", "tablecode='E0002'"), QStringLiteral("新地址'2"));
        // The row in the open list is updated by the save; nothing here reloads the list.
        QCOMPARE(m_list->ListView1->row(1)->text(1), QStringLiteral("新地址'2"));

        // A code another room has is refused.
        auto dup = openEditor(1, 1);
        field(*dup, "Edit1")->setText(listfixture::roomCode(kPrefix, 3));
        dup->BitBtn2Click();
        QCOMPARE(recorder.texts(), QStringList{"编号已存在，请重新输入！"});
        QVERIFY(dup->isVisible());
        QCOMPARE(m_session->value("aa_adr", "name", "tablecode='E0002'"), QStringLiteral("新地址'2"));
        // The editor still holds the refused code, yet BitBtn3 closes it with no answer queued.
        dup->BitBtn3Click();
        QVERIFY(!dup->isVisible());
    }

    // A room whose 房租费 the database holds as NULL: its box shows nothing,
    // leaving the editor asks nothing, and a save of another field leaves
    // the NULL as it is rather than writing 0 there.
    void nullNumberReadIsNoChange()
    {
        const int id = m_session->value("aa_adr", "adrid", "tablecode='E0005'").toInt();
        QCOMPARE(m_session->update("aa_adr", "fz_amt=NULL", "adrid", id), QString());
        // The room exists but its value is NULL, so this asks for an empty string; isNull() is
        // what the other slots use for a room that is not there.
        QVERIFY(m_session->value("aa_adr", "fz_amt", "tablecode='E0005'").isEmpty());
        testsupport::MessageRecorder recorder;
        auto e = openEditor(1, 4);
        QCOMPARE(field(*e, "Edit1")->text(), listfixture::roomCode(kPrefix, 5));
        QCOMPARE(field(*e, "Edit10")->text(), QString());
        // Had the empty box been compared with 0, it would count as a change here and bring up the
        // save question.
        e->close();
        QCOMPARE(recorder.texts(), QStringList());
        QVERIFY(!e->isVisible());

        auto again = openEditor(1, 4);
        // Only the remark changes, so the rent must stay out of the save; the last check finds it
        // still empty in the database.
        field(*again, "Edit6")->setText(QStringLiteral("空房租"));
        again->BitBtn2Click();
        QCOMPARE(recorder.texts(), QStringList());
        QVERIFY(!again->isVisible());
        QCOMPARE(m_session->value("aa_adr", "remark", "tablecode='E0005'"), QStringLiteral("空房租"));
        QVERIFY(m_session->value("aa_adr", "fz_amt", "tablecode='E0005'").isEmpty());
    }

    void saveQuestion_data()
    {
        QTest::addColumn<int>("answer"); // ui::Answer
        QTest::addColumn<bool>("staysOpen");
        QTest::addColumn<QString>("stored");
        QTest::newRow("cancel keeps the dialog") << int(ui::Answer::Cancel) << true << "E0004备注";
        QTest::newRow("no drops the change") << int(ui::Answer::No) << false << "备注4";
        QTest::newRow("yes saves") << int(ui::Answer::Yes) << false << "E0004备注";
    }

    void saveQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, staysOpen);
        QFETCH(QString, stored);
        // Gives each data row the same starting remark, whatever an earlier one left behind.
        m_session->update("aa_adr", "remark='备注4'", "adrid",
                          m_session->value("aa_adr", "adrid", "tablecode='E0004'").toInt());
        testsupport::MessageRecorder recorder;
        recorder.answerNext(ui::Answer(answer));
        auto e = openEditor(1, 3);
        field(*e, "Edit6")->setText(QStringLiteral("E0004备注"));
        e->close();
        QCOMPARE(recorder.texts(), QStringList{"当前数据已更改，是否保存？"});
        QCOMPARE(e->isVisible(), staysOpen);
        // After Cancel nothing has been sent yet, so the database still holds 备注4 and the text
        // typed exists only in the open dialog.
        const QString expected = answer == int(ui::Answer::Cancel) ? QStringLiteral("备注4") : stored;
        QCOMPARE(m_session->value("aa_adr", "remark", "tablecode='E0004'"), expected);
        // After Cancel the editor is still open with its change, and a second plain close() would
        // ask again.
        e->CancelRequested = 1;
        e->close();
    }

    void failedReadOnAWalkSavesNothing()
    {
        testsupport::MessageRecorder recorder;
        const QString rent = QStringLiteral("fz_amt");
        const QString before4 = m_session->value("aa_adr", rent, "tablecode='E0004'");
        // Rents are compared with their values before the failure and not with fixed numbers,
        // since nullNumberReadIsNoChange has left this one NULL. They must be read before the
        // server stops.
        const QString before5 = m_session->value("aa_adr", rent, "tablecode='E0005'");
        auto e = openEditor(1, 3);
        QCOMPARE(field(*e, "Edit1")->text(), listfixture::roomCode(kPrefix, 4));
        // The connection drops as 后一记录 reads E0005: the editor is on its
        // row now and shows nothing of E0004.
        m_session->server().stop();
        e->SpeedButton2Click();
        // The server has to run again, with a new login, before the checks, because these query
        // the database through the same session.
        QVERIFY(m_session->server().start());
        QVERIFY(m_session->loginAsAdministrator());
        QCOMPARE(recorder.texts(), QStringList{"读取房间资料失败，请刷新列表后重试！"});
        QCOMPARE(m_list->ListView1->selectedRow(), m_list->ListView1->row(4));
        QCOMPARE(field(*e, "Edit1")->text(), QString());
        QCOMPARE(field(*e, "Edit5")->text(), QString());
        // A rent typed for E0004 lands nowhere.
        field(*e, "Edit1")->setText(listfixture::roomCode(kPrefix, 4));
        field(*e, "Edit10")->setText(QStringLiteral("777"));
        e->BitBtn2Click();
        QVERIFY(e->isVisible());
        QCOMPARE(recorder.lastText(), QStringLiteral("读取房间资料失败，请刷新列表后重试！"));
        QCOMPARE(m_session->value("aa_adr", rent, "tablecode='E0005'"), before5);
        QCOMPARE(m_session->value("aa_adr", rent, "tablecode='E0004'"), before4);
        QCOMPARE(m_session->value("aa_adr", "name", "tablecode='E0005'"), listfixture::roomName(kPrefix, 5));
        e->CancelRequested = 1;
        e->close();
    }

    void saveShowsTheStoredRoom_data()
    {
        QTest::addColumn<bool>("walk");
        QTest::newRow("保存退出") << false;
        QTest::newRow("Yes to the question of a step past the last row") << true;
    }

    // Another operator changes the room's 备注 while the editor is open on
    // it; the editor's save sends its own change only, shows the room as
    // stored, and asks nothing more: a Yes to a question after the save
    // would send the stale 备注 over the other operator's.
    void saveShowsTheStoredRoom()
    {
        QFETCH(bool, walk);
        testsupport::MessageRecorder recorder;
        const int last = m_list->ListView1->rowCount() - 1;
        // The item is fetched before the save and read again at the end, so the last check also
        // needs the save to update the row in place and not replace it.
        const QTreeWidgetItem* row = m_list->ListView1->row(walk ? last : 2);
        const int id = TPagedListView::hiddenValue(row, "adrid").toInt();
        const QString where = QStringLiteral("adrid=%1").arg(id);
        const QString rent = walk ? QStringLiteral("4321") : QStringLiteral("1234");
        const QString remark = walk ? QStringLiteral("乙改的备注") : QStringLiteral("甲改的备注");
        auto e = openEditor(1, walk ? last : 2);
        // Written behind the editor's back after it has loaded, so its remark box is now out of
        // date.
        QCOMPARE(m_session->update("aa_adr", "remark='" + remark + "'", "adrid", id), QString());
        field(*e, "Edit10")->setText(rent);
        // Two answers are queued although one is expected at most. A surplus question would be
        // answered and not block the slot, and would then show up in the recorded texts.
        recorder.answerNext({ui::Answer::Yes, ui::Answer::Yes});
        if (walk) {
            // There is no row after the last one, but the step still asks about the changed rent.
            // After the Yes the editor stays on the same room and shows it as read back, with the
            // other operator's remark.
            e->SpeedButton2Click();
            QCOMPARE(recorder.texts(), QStringList{"当前数据已更改，是否保存？"});
            QVERIFY(e->isVisible());
            QCOMPARE(field(*e, "Edit6")->text(), remark);
            QCOMPARE(field(*e, "Edit10")->text(), rent);
            // The boxes now match the stored room, so this close must not use the second Yes.
            e->close();
        } else {
            e->BitBtn2Click();
            QCOMPARE(recorder.count(), 0);
        }
        QVERIFY(!e->isVisible());
        // Counted after the close, so a question raised while closing would be noticed in both
        // cases.
        QCOMPARE(recorder.count(), walk ? 1 : 0);
        QCOMPARE(m_session->value("aa_adr", "remark", where), remark);
        QCOMPARE(m_session->value("aa_adr", "fz_amt", where), rent);
        QCOMPARE(row->text(0), m_session->value("aa_adr", "tablecode", where));
    }

    void walkAndSaveAsNew()
    {
        testsupport::MessageRecorder recorder;
        auto e = openEditor(1, 0);
        e->SpeedButton1Click(); // first row: nothing
        QCOMPARE(field(*e, "Edit1")->text(), listfixture::roomCode(kPrefix, 1));
        e->SpeedButton2Click();
        QCOMPARE(field(*e, "Edit1")->text(), listfixture::roomCode(kPrefix, 2));
        QCOMPARE(m_list->ListView1->selectedRow(), m_list->ListView1->row(1));
        // 保存新增 while a room is shown stores a new room and switches to adding.
        field(*e, "Edit1")->setText(QStringLiteral("COPY2"));
        field(*e, "Edit5")->setText(QStringLiteral("复制房"));
        // BitBtn1 inserts even while an existing room is shown, so E0002, whose boxes were
        // overtyped, keeps its own record.
        e->BitBtn1Click();
        QCOMPARE(recorder.count(), 0);
        QCOMPARE(e->EditMode, 0);
        QVERIFY(!m_session->value("aa_adr", "adrid", "tablecode='COPY2'").isNull());
        // This address was written by changeARoom, so the slot fails when it is run on its own.
        QCOMPARE(m_session->value("aa_adr", "name", "tablecode='E0002'"), QStringLiteral("新地址'2"));
        e->close();
        QCOMPARE(recorder.count(), 0);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestRoomEditor)
#include "tst_room_editor.moc"
