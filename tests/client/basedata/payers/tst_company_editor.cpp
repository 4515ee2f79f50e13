// The paying-unit editor "单位资料" against a real server, driven as an
// operator would: a blank form for a new unit, the input rules when fields
// are left, the birth date from the identity-card number, the save of a new
// unit (numbered by the server) and of a changed one (the changed columns
// only), the checks and the server's refusal, the question before leaving a
// changed unit, and the walk through the catalogue's rows.

#include "../../receipts/account_set_db.h"
#include "client/basedata/payers/blank_date_edit.h"
#include "client/basedata/payers/company_catalogue.h"
#include "client/basedata/payers/company_editor.h"
#include "client/common/globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/server_methods_client.h"
#include "client/widgets/paged_list.h"
#include "client_support/activating_messages.h"
#include "client_support/session_test.h"
#include "client_support/window_steps.h"
#include "shared/pinyin.h"

#include "support/typing.h"
#include "support/when_shown.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

using testsupport::whenModal;

// Runs the editor's real widgets against a live server session and checks each result where it
// shows: in the fields, in the recorded messages, in the catalogue's list and in the database
// rows. The usual path is addUnit to store a unit, SpBtAllClick to bring it into the list,
// openEditor to load it, then keys or clicks, then the comparison. Qt Test runs the private slots
// in the order they are declared and calls init and cleanup around each data row, so every case
// gets a new catalogue window, while stored rows and m_seq carry over from case to case.
class TestCompanyEditor : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void newUnitStartsBlank();
    void loadLeavesTheCaretAfterTheCode();
    void inputRulesWhenFieldsAreLeft();
    // Qt Test pairs a slot with its table by name: the _data slot runs first, then the test slot
    // once for each row it added.
    void identityCardGivesTheBirthDate_data();
    void identityCardGivesTheBirthDate();
    void numberFieldsRefuseNegatives_data();
    void numberFieldsRefuseNegatives();
    void halfTypedDateIsNotSaved_data();
    void halfTypedDateIsNotSaved();
    void typedDateStaysWithItsRecord_data();
    void typedDateStaysWithItsRecord();
    void cancelLeavesAHalfTypedDate();
    void leftDateIsKeptAndNamed_data();
    void leftDateIsKeptAndNamed();
    void newUnitIsNumberedAndAppended();
    void duplicateCodeIsRefusedByTheServer();
    void lostConnectionKeepsTheFields_data();
    void lostConnectionKeepsTheFields();
    void changedUnitSendsTheChangedColumns();
    void saveChecks_data();
    void saveChecks();
    void leavingAChangedUnitAsks();
    void walkThroughTheRows();
    void walkLeavesTheTypedDateBehind();
    void failedReadOnAWalkSavesNothing();
    void longRoomAddressIsKept();
    void movedOutFlagComesFromTheRecord();
    void rightsEnableTheSaveButtons();
    void catalogueOpensTheEditor();
    void unreadRoomNamesAreTold();
    void unreadLayoutCaptionsAreTold();
    void labelsTakeTheLayoutCaptions(); // last: it gives the account set its own layout

private:
    // Stores a unit through the session and returns its id. extraFields and extraValues are comma
    // lists that go into the SQL as they stand, so they must match in number and order, and text
    // values bring their own quotes.
    int addUnit(const QString& code, const QString& extraFields = QString(),
                const QString& extraValues = QString());
    QTreeWidgetItem* rowOf(const QString& code) const;
    // Mode 0 opens a blank form. In another mode the editor loads the list's selected row, which
    // is the row of the given code or, when the code is empty, the row the caller has selected.
    std::unique_ptr<TForm_AA_Company_Edit1> openEditor(int mode, const QString& code = QString());
    static void typeAndEnter(QWidget* field, const QString& text);

    // Editors keep plain pointers to this window's list and rows. They are locals of the tests, so
    // they are gone before cleanup() destroys the catalogue, also when a failed check returns
    // early.
    std::unique_ptr<TForm_AA_Company> m_catalogue;
    // Counts up through the whole run and is not reset in init(), so each code or name built from
    // it is new even among the rows of one data table.
    int m_seq = 0;
};

void TestCompanyEditor::initTestCase()
{
    // Without a session the setup ends here and the page size keeps its former value.
    if (!startSession())
        return;
    PageSize = 20;
}

void TestCompanyEditor::init()
{
    // The base class prepares the session first, because the catalogue made next works with it.
    // cleanup() goes the other way round.
    SessionTest::init();
    m_catalogue = std::make_unique<TForm_AA_Company>();
    m_catalogue->show();
}

void TestCompanyEditor::cleanup()
{
    m_catalogue.reset();
    SessionTest::cleanup();
}

int TestCompanyEditor::addUnit(const QString& code, const QString& extraFields, const QString& extraValues)
{
    int id = 0;
    // The base columns already include adr and remark, so a caller cannot pass these as extra
    // fields; longRoomAddressIsKept updates adr afterwards for that reason.
    QString fields = QStringLiteral("tablecode,name,linkman,phone,adr,remark");
    // arg() replaces every %1, so each text value can be worked out from the code: CH7 gives the
    // name 单位CH7, the phone 139CH7 and the remark 备注CH7. Later checks build their expected values
    // this way.
    QString values = QStringLiteral("'%1','单位%1','联系人%1','139%1','房%1','备注%1'").arg(code);
    if (!extraFields.isEmpty()) {
        fields += QLatin1Char(',') + extraFields;
        values += QLatin1Char(',') + extraValues;
    }
    const QString message = m_session->insertNumbered(
        QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("2"), fields, values, &id);
    // QVERIFY leaves a function with a plain return and so does not fit one that returns a value.
    // A failed insert is therefore only logged, and the test fails at its own comparison.
    if (!message.isEmpty())
        qWarning() << message;
    return id;
}

QTreeWidgetItem* TestCompanyEditor::rowOf(const QString& code) const
{
    return testsupport::RowWith(m_catalogue->ListView1, code);
}

std::unique_ptr<TForm_AA_Company_Edit1> TestCompanyEditor::openEditor(int mode, const QString& code)
{
    // The row must be selected before CurItem is taken from the selection below.
    if (!code.isEmpty())
        m_catalogue->ListView1->selectRow(rowOf(code));
    auto editor = std::make_unique<TForm_AA_Company_Edit1>(m_catalogue.get());
    // The mode, the list and the row are set after construction and before show(), because the
    // form can only fill itself once it knows them. The tests read the loaded fields as soon as
    // this helper returns.
    editor->EditMode = mode;
    editor->OwnerListView = m_catalogue->ListView1;
    if (mode != 0)
        editor->CurItem = m_catalogue->ListView1->selectedRow();
    editor->show();
    editor->activateWindow();
    // QApplication::focusWidget() is null while no window of the program is active, so the focus
    // checks in the tests depend on this wait.
    if (!QTest::qWaitForWindowActive(editor.get()))
        qWarning() << "editor not active";
    return editor;
}

// Puts the text in at once and then leaves the field with Enter. setText() does not filter the way
// typing does, so even "abc" reaches a number field and meets the rule applied on leaving. For a
// widget that is not a line edit only the Enter is sent.
void TestCompanyEditor::typeAndEnter(QWidget* field, const QString& text)
{
    field->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(field))
        e->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
}

void TestCompanyEditor::newUnitStartsBlank()
{
    auto editor = openEditor(0);
    QCOMPARE(editor->windowTitle(), QStringLiteral("单位资料"));
    // The object name is the failure text, since the loop would otherwise not tell which field was
    // filled.
    for (QLineEdit* e : {editor->Edit6, editor->Edit1, editor->Edit2, editor->Edit3, editor->Edit7,
                         editor->Edit4, editor->Edit9})
        QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
    QCOMPARE(editor->Edit8->text(), QStringLiteral("0"));
    QCOMPARE(editor->Edit10->text(), QStringLiteral("0"));
    QCOMPARE(editor->BoxChargetype->count(), 16);
    QCOMPARE(editor->BoxChargetype->currentText(), QStringLiteral("固定天数"));
    // A blank date has to agree in three places: the blank flag, the empty DateText, and a box
    // that shows only the separators of the mask.
    for (BlankDateEdit* d : {editor->D_Date1, editor->D_Date2, editor->D_Date3, editor->D_Date4}) {
        QVERIFY(d->isBlank());
        QVERIFY(d->DateText.isEmpty());
        QCOMPARE(d->text(), QStringLiteral("    -  -"));
    }
    QVERIFY(!editor->CheckBox1->isChecked());
    // fieldLabel() is asked with the caption without its colon, while the label's own text carries
    // the colon.
    QCOMPARE(editor->fieldLabel(QStringLiteral("名称"))->text(), QStringLiteral("名称："));
    QCOMPARE(editor->fieldLabel(QStringLiteral("天数/日期"))->text(), QStringLiteral("天数/日期："));
    QCOMPARE(QApplication::focusWidget(), editor->Edit6);
    editor->BitBtn3->click();
    QVERIFY(!editor->isVisible());
}

void TestCompanyEditor::inputRulesWhenFieldsAreLeft()
{
    auto editor = openEditor(0);
    // The expected initials come from the shared helper, so this test fixes when the 助记码 is filled
    // and not how the initials are made.
    const QString zs = common::GetPinyinInitials(QStringLiteral("张三"));
    QTest::keyClick(editor->Edit6, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), editor->Edit1);
    typeAndEnter(editor->Edit1, QStringLiteral("张三"));
    // Both the contact and the 助记码 were empty, so leaving the name fills both. The focus still
    // goes to the next field, although that one has just been filled.
    QCOMPARE(editor->Edit3->text(), QStringLiteral("张三"));
    QCOMPARE(editor->Edit2->text(), zs);
    QCOMPARE(QApplication::focusWidget(), editor->Edit2);

    // A typed 助记码 stays when the name changes.
    editor->Edit2->setText(QStringLiteral("ZZ"));
    typeAndEnter(editor->Edit1, QStringLiteral("王五"));
    QCOMPARE(editor->Edit2->text(), QStringLiteral("ZZ"));

    // The contact fills an empty name but leaves the 助记码 to the name.
    editor->Edit1->clear();
    // Name and 助记码 are both emptied, so that a 助记码 filled from the contact would show up in the
    // check below.
    editor->Edit2->clear();
    typeAndEnter(editor->Edit3, QStringLiteral("李四"));
    QCOMPARE(editor->Edit1->text(), QStringLiteral("李四"));
    QVERIFY(editor->Edit2->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), editor->Edit7);
    // Leaving an empty 助记码 fills it from the name, which is 李四 by now and itself came from the
    // contact.
    typeAndEnter(editor->Edit2, QString());
    QCOMPARE(editor->Edit2->text(), common::GetPinyinInitials(QStringLiteral("李四")));

    // Enter walks the fields in tab order and ends on the first enabled save button.
    typeAndEnter(editor->Edit8, QStringLiteral("1"));
    QCOMPARE(QApplication::focusWidget(), editor->Edit9);
    QTest::keyClick(editor->Edit9, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), editor->BitBtn1);
    editor->BitBtn3->click();
}

// In 18 characters the date is the eight digits after the first six: 110101 19850703 0012 gives
// 1985-07-03. In 15 characters it has six digits and the century 19 is put before it: 110101
// 850703 001 gives the same day. With 17 characters the stored date has to stay.
void TestCompanyEditor::identityCardGivesTheBirthDate_data()
{
    QTest::addColumn<QString>("idcard");
    QTest::addColumn<QString>("birthday");
    QTest::newRow("18 characters replace a loaded date") << "110101198507030012"
                                                         << "1985-07-03";
    QTest::newRow("15 characters") << "110101850703001"
                                   << "1985-07-03";
    QTest::newRow("17 characters change nothing") << "11010119850703001"
                                                  << "1970-01-02";
}

void TestCompanyEditor::loadLeavesTheCaretAfterTheCode()
{
    // The first key typed after a load adds to the code, never replaces it,
    // also after a walk to the next unit.
    const QString first = QStringLiteral("CA%1").arg(++m_seq);
    const QString second = QStringLiteral("CA%1").arg(++m_seq);
    addUnit(first);
    addUnit(second);
    m_catalogue->PagedList->SpBtAllClick();
    auto editor = openEditor(1, first);
    // This asks the editor window itself for its focus widget, which has an answer even when the
    // window is not the active one.
    QCOMPARE(editor->focusWidget(), editor->Edit6);
    QVERIFY(!editor->Edit6->hasSelectedText());
    QCOMPARE(editor->Edit6->cursorPosition(), first.size());
    editor->Edit6->setText(first); // no change left to ask about
    // The following row is looked up in the list, so the test does not depend on the second unit
    // standing directly below the first.
    const QTreeWidgetItem* next =
        m_catalogue->ListView1->row(m_catalogue->ListView1->rowIndex(rowOf(first)) + 1);
    editor->SpeedButton2->click();
    const QString nextCode = widgets::TPagedListView::hiddenValue(next, QStringLiteral("tablecode"));
    QCOMPARE(editor->Edit6->text(), nextCode);
    // The key goes through the normal typing path: if the load had left the code selected, the
    // text would now be a lone 9.
    QTest::keyClick(editor->Edit6, Qt::Key_9);
    QCOMPARE(editor->Edit6->text(), nextCode + u'9');
    editor->CancelRequested = 1;
    editor->close();
}

void TestCompanyEditor::identityCardGivesTheBirthDate()
{
    QFETCH(QString, idcard);
    QFETCH(QString, birthday);
    const QString code = QStringLiteral("ID%1").arg(++m_seq);
    // The unit starts with a birth date of its own, so "unchanged" can be told from both
    // "replaced" and "emptied".
    addUnit(code, QStringLiteral("birthday"), QStringLiteral("'1970-01-02'"));
    m_catalogue->PagedList->SpBtAllClick();
    auto editor = openEditor(1, code);
    QCOMPARE(editor->D_Date4->DateText, QStringLiteral("1970-01-02"));
    typeAndEnter(editor->Edit7, idcard);
    QCOMPARE(editor->D_Date4->DateText, birthday);
    // The text kept for the save and the date the widget shows are checked separately, because
    // they have to stay in step.
    QCOMPARE(editor->D_Date4->date(), QDate::fromString(birthday, Qt::ISODate));
    editor->BitBtn3->click();
}

void TestCompanyEditor::numberFieldsRefuseNegatives_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("left");
    QTest::newRow("-5") << "-5"
                        << "0";
    QTest::newRow("abc") << "abc"
                         << "0";
    QTest::newRow("empty") << ""
                           << "0";
    // A fraction passes the rule on leaving in both number fields. For the days it is the save
    // that refuses it, as the 5.5 and 30.5 rows of saveChecks show.
    QTest::newRow("12.5") << "12.5"
                          << "12.5";
}

void TestCompanyEditor::numberFieldsRefuseNegatives()
{
    QFETCH(QString, typed);
    QFETCH(QString, left);
    auto editor = openEditor(0);
    typeAndEnter(editor->Edit8, typed);
    QCOMPARE(editor->Edit8->text(), left);
    // The days field follows the same rule as the deposit, so one table serves both.
    typeAndEnter(editor->Edit10, typed);
    QCOMPARE(editor->Edit10->text(), left);
    editor->BitBtn3->click();
}

void TestCompanyEditor::halfTypedDateIsNotSaved_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("stored");  // empty: refused, naming 租房日期
    QTest::addColumn<QString>("shown");   // what the box still shows of the typing
    QTest::addColumn<QString>("typeOn");  // typed on after the message
    QTest::addColumn<QString>("typedOn"); // the date then
    // The box adds the separators itself: 198503 shows as 1985-03-, and typing 07 at that place
    // completes 1985-03-07.
    QTest::newRow("year and month") << "198503"
                                    << ""
                                    << "1985-03-"
                                    << "07"
                                    << "1985-03-07";
    QTest::newRow("year and month with a separator") << "1985-03"
                                                     << ""
                                                     << "1985-03-"
                                                     << "07"
                                                     << "1985-03-07";
    // The 07 typed on becomes the month, giving 1985-07 without a day. That is still no date, so
    // DateText stays empty.
    QTest::newRow("the year alone") << "1985"
                                    << ""
                                    << "1985-"
                                    << "07"
                                    << "";
    // A month no calendar has yet: the box cannot show it as a date, and
    // still holds it as typed.
    QTest::newRow("half a month") << "1985-0"
                                  << ""
                                  << "1985-0"
                                  << "3-07"
                                  << "1985-03-07";
    // A stored date takes the other branch of the test, which does not read the last two columns.
    QTest::newRow("a whole date") << "19850307"
                                  << "1985-03-07"
                                  << "1985-03-07"
                                  << ""
                                  << "";
}

// Alt+S with the focus still in a blank date being typed. The message box
// takes the window's activation, as a real one does: that is not the
// operator leaving the box, so there is one message, and the typing stays.
void TestCompanyEditor::halfTypedDateIsNotSaved()
{
    QFETCH(QString, keys);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, typeOn);
    QFETCH(QString, typedOn);
    // Has to live until the end of the test, since the box it stands for appears during the save
    // further down.
    const testsupport::ActivatingMessages boxes;
    const QString name = QStringLiteral("HALFDATE%1").arg(++m_seq);
    auto editor = openEditor(0);
    // A name is needed because a missing one is refused with a message of its own. It also serves
    // to find the stored row.
    editor->Edit1->setText(name);
    editor->D_Date1->setFocus();
    QVERIFY(editor->D_Date1->isBlank());
    QTest::keyClicks(editor->D_Date1, keys);
    // The shortcut presses its button as a click does, a moment later.
    QSignalSpy pressed(editor->BitBtn1, &QPushButton::clicked);
    QTest::keyClick(editor->D_Date1, Qt::Key_S, Qt::AltModifier);
    // The wait runs the event loop in which the delayed click arrives, so the save has been
    // through before the database is read. Reading straight after the key would find no row in
    // every case.
    QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 1, 20000);
    // value(0) turns "no such row" into an empty list, while a row with an empty date gives a list
    // holding one empty text. The two outcomes cannot be confused.
    const QStringList row = m_session
                                ->rows(QStringLiteral("v_aa_company a"), QStringLiteral("indate"),
                                       QStringLiteral("name='%1'").arg(name))
                                .value(0);
    if (stored.isEmpty()) {
        QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("租房日期：") + widgets::kBadDateText});
        QVERIFY2(row.isEmpty(), qPrintable(row.join(QLatin1Char('|'))));
        QCOMPARE(QApplication::focusWidget(), editor->D_Date1);
        // Only the beginning is compared, because the box may still show the rest of its mask
        // behind the typed part.
        QVERIFY2(editor->D_Date1->text().startsWith(shown), qPrintable(editor->D_Date1->text()));
        QVERIFY(editor->D_Date1->holdsUnfinished());
        // The operator types on where he stopped.
        QTest::keyClicks(editor->D_Date1, typeOn);
        // The caret must stand where the typing stopped. If the message had moved it or selected
        // the text, these keys would give another date or none.
        QCOMPARE(editor->D_Date1->DateText, typedOn);
    } else {
        QCOMPARE(m_messages->count(), 0);
        QCOMPARE(row, QStringList{stored});
    }
    editor->BitBtn3->click();
}

void TestCompanyEditor::typedDateStaysWithItsRecord_data()
{
    // The key is held as a plain int, which QFETCH can read without further registration, and is
    // turned back into a Qt::Key when it is pressed.
    QTest::addColumn<int>("key"); // the save's shortcut, with Alt
    QTest::addColumn<bool>("closes");
    QTest::newRow("保存新增") << int(Qt::Key_S) << false;
    QTest::newRow("保存退出") << int(Qt::Key_A) << true;
}

// A whole date typed and saved with the focus still in its box: the date
// belongs to the record saved. The blank fields of the next record, and
// the close after 保存退出, must not get it back when the focus leaves
// the box.
void TestCompanyEditor::typedDateStaysWithItsRecord()
{
    QFETCH(int, key);
    QFETCH(bool, closes);
    const QString name = QStringLiteral("TYPEDDATE%1").arg(++m_seq);
    auto editor = openEditor(0);
    editor->Edit1->setText(name);
    editor->D_Date1->setFocus();
    QTest::keyClicks(editor->D_Date1, QStringLiteral("19850307"));
    // The spy watches the button the shortcut belongs to and must exist before the key is sent, or
    // the click could go by uncounted.
    QSignalSpy pressed(closes ? editor->BitBtn2 : editor->BitBtn1, &QPushButton::clicked);
    QTest::keyClick(editor->D_Date1, Qt::Key(key), Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 1, 20000);
    const QStringList row = m_session
                                ->rows(QStringLiteral("v_aa_company a"), QStringLiteral("indate"),
                                       QStringLiteral("name='%1'").arg(name))
                                .value(0);
    QCOMPARE(row, QStringList{QStringLiteral("1985-03-07")});
    // An empty list shows that neither the save nor the focus leaving the date box said anything.
    QCOMPARE(m_messages->texts(), QStringList());
    if (closes) {
        QTRY_VERIFY_WITH_TIMEOUT(!editor->isVisible(), 20000);
        // After 保存退出 there is no next record to look at. The checks below are about the form that
        // stays open.
        return;
    }
    QVERIFY(editor->isVisible());
    QVERIFY2(editor->D_Date1->isBlank(), qPrintable(editor->D_Date1->text()));
    QCOMPARE(editor->D_Date1->DateText, QString());
    editor->BitBtn3->click();
}

// 取消退出 clicked while a date is half typed: the operator throws the
// record away, so nothing is said about the date and the editor closes at
// the first click.
void TestCompanyEditor::cancelLeavesAHalfTypedDate()
{
    auto editor = openEditor(0);
    editor->Edit1->setText(QStringLiteral("CANCELDATE%1").arg(++m_seq));
    editor->D_Date1->setFocus();
    QTest::keyClicks(editor->D_Date1, QStringLiteral("1985-0"));
    // A mouse press takes the focus from the date box before the button acts, and that is the
    // moment a complaint about the date could appear. Calling click() would leave the focus where
    // it is and miss the case.
    QTest::mouseClick(editor->BitBtn3, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList());
    QVERIFY(!editor->isVisible());
}

// After the field is left, the shown text has no open separators at its end: 1990 stays 1990, and
// 20260 becomes 2026-0. The last row is complete in form but names 30 February, so it counts as
// unfinished too.
void TestCompanyEditor::leftDateIsKeptAndNamed_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    QTest::newRow("出生日期, a year alone") << "D_Date4" << "出生日期" << "1990" << "1990";
    QTest::newRow("租房日期, half a month") << "D_Date1" << "租房日期" << "20260" << "2026-0";
    QTest::newRow("下次交费, no such day") << "D_Date3" << "下次交费" << "2026-02-30" << "2026-02-30";
}

// A date typed into a blank field and left with Tab without being a whole
// date: the field keeps what was typed and names itself, and the save then
// names it again and stores nothing, instead of a date the operator never
// typed or an emptied field.
void TestCompanyEditor::leftDateIsKeptAndNamed()
{
    QFETCH(QString, box);
    QFETCH(QString, caption);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    // Leaving the field and saving must give the same sentence, led by the field's caption.
    const QString told = caption + QStringLiteral("：") + widgets::kBadDateText;
    const QString name = QStringLiteral("KEPTDATE%1").arg(++m_seq);
    auto editor = openEditor(0);
    editor->Edit1->setText(name);
    // The box is found by its object name, so a data row can choose which date field is tried.
    auto* date = editor->findChild<BlankDateEdit*>(box);
    QVERIFY(date);
    date->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(date, keys);
    QTest::keyClick(date, Qt::Key_Tab);
    QVERIFY(!date->hasFocus());
    QCOMPARE(m_messages->texts(), QStringList{told});
    QCOMPARE(date->text(), shown);
    QCOMPARE(date->DateText, QString());
    // The shortcut goes to the widget that has the focus after Tab, not to the date box, so this
    // save starts with the date already left behind.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    // One message comes from leaving the field and the second from the save.
    QTRY_COMPARE_WITH_TIMEOUT(m_messages->count(), 2, 20000);
    QCOMPARE(m_messages->lastText(), told);
    // The refused save brings the focus back to the field it names, with the typed text still in
    // it.
    QVERIFY(date->hasFocus());
    QCOMPARE(date->text(), shown);
    QCOMPARE(m_session->rows(QStringLiteral("aa_company"), QStringLiteral("companyid"),
                             QStringLiteral("name='%1'").arg(name)),
             QList<QStringList>());
    editor->BitBtn3->click();
}

void TestCompanyEditor::newUnitIsNumberedAndAppended()
{
    auto editor = openEditor(0);
    // Serves twice: as the old row count, and as the index at which the appended row must stand.
    const int rowsBefore = m_catalogue->ListView1->rowCount();
    // The apostrophe would end a quoted SQL text early, so this name also checks that the value
    // arrives whole.
    editor->Edit1->setText(QStringLiteral("O'Neil"));
    editor->Edit3->setText(QStringLiteral("奥尼尔"));
    // The index of the chosen entry is what gets stored: entry 1 reads back as chargetype 1.
    editor->BoxChargetype->setCurrentIndex(1);
    editor->Edit10->setText(QStringLiteral("5"));
    editor->Edit8->setText(QStringLiteral("300"));
    // The shown date and DateText are set together, as they would be after typing. DateText is the
    // text form that the tests compare with the stored value.
    editor->D_Date3->showDate(QDate(2027, 1, 5));
    editor->D_Date3->DateText = QStringLiteral("2027-01-05");
    editor->CheckBox1->setChecked(true);
    editor->BitBtn1->click();
    QCOMPARE(m_messages->count(), 0);

    // Stored with a server code, shown as the last row and selected.
    QCOMPARE(m_catalogue->ListView1->rowCount(), rowsBefore + 1);
    QTreeWidgetItem* row = m_catalogue->ListView1->row(rowsBefore);
    QCOMPARE(m_catalogue->ListView1->selectedRow(), row);
    const QString id = m_catalogue->ListView1->hiddenValue(row, QStringLiteral("companyid"));
    const QStringList stored =
        m_session
            ->rows(QStringLiteral("v_aa_company a"),
                   QStringLiteral(
                       "tablecode,name,linkman,chargetype,cycledays,nextdate,birthday,useflag,yj_amt"),
                   QStringLiteral("companyid=") + id)
            .value(0);
    // The size is checked before the single values are read, because an index beyond the list
    // would end the program instead of failing the test.
    QCOMPARE(stored.size(), 9);
    QVERIFY2(!stored[0].isEmpty(), "the server gave a code");
    QCOMPARE(m_catalogue->ListView1->hiddenValue(row, QStringLiteral("tablecode")), stored[0]);
    QCOMPARE(stored.mid(1, 5), (QStringList{"O'Neil", "奥尼尔", "1", "5", "2027-01-05"}));
    // The birth date was left blank and has to come back empty, not as some default day.
    QVERIFY(stored[6].isEmpty());
    // The ticked box is stored as -1, and the list's hidden value must hold the same.
    QCOMPARE(stored[7], QStringLiteral("-1"));
    QCOMPARE(m_catalogue->ListView1->hiddenValue(row, QStringLiteral("useflag")), QStringLiteral("-1"));

    // The form is blank again for the next unit, still in add mode.
    QCOMPARE(editor->EditMode, 0);
    QVERIFY(editor->Edit1->text().isEmpty());
    QVERIFY(editor->D_Date3->isBlank());
    // The form is empty, but CurItem points to the unit just added, the same row the list has
    // selected.
    QCOMPARE(editor->CurItem, row);
    editor->BitBtn3->click();
}

void TestCompanyEditor::duplicateCodeIsRefusedByTheServer()
{
    // The list is not reloaded after this insert, so the refusal below has to come from the server
    // and not from a look at the rows shown.
    addUnit(QStringLiteral("DUP1"));
    auto editor = openEditor(0);
    editor->Edit6->setText(QStringLiteral("DUP1"));
    editor->Edit1->setText(QStringLiteral("另一个"));
    const int rows = m_catalogue->ListView1->rowCount();
    // 保存退出 closes only after a successful save. On a refusal the editor stays open with its
    // fields, and the focus goes to the code that has to change.
    editor->BitBtn2->click();
    QCOMPARE(m_messages->lastText(), QStringLiteral("编号已存在，请重新输入！"));
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->Edit1->text(), QStringLiteral("另一个"));
    QCOMPARE(m_catalogue->ListView1->rowCount(), rows);
    QCOMPARE(QApplication::focusWidget(), editor->Edit6);
    editor->BitBtn3->click();
}

void TestCompanyEditor::lostConnectionKeepsTheFields_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("new unit") << 0;
    QTest::newRow("changed unit") << 1;
}

void TestCompanyEditor::lostConnectionKeepsTheFields()
{
    QFETCH(int, mode);
    const QString code = QStringLiteral("LC%1").arg(++m_seq);
    // The changed-unit case needs a stored unit that is also in the list. The new-unit case types
    // the same code into the blank form instead.
    if (mode == 1) {
        addUnit(code);
        m_catalogue->PagedList->SpBtAllClick();
    }
    auto editor = openEditor(mode, mode == 1 ? code : QString());
    if (mode == 0)
        editor->Edit6->setText(code);
    editor->Edit1->setText(QStringLiteral("断线时的名称"));
    const int rows = m_catalogue->ListView1->rowCount();
    // The copy keeps the connection object alive while the global pointer is empty. No check may
    // stand between the reset and the restore: a failing one would return and leave the following
    // tests without a connection.
    auto proxy = ServerProxy;
    ServerProxy.reset();
    editor->BitBtn2->click();
    ServerProxy = proxy;
    // Nothing left the client: nothing was saved, and the reason is given.
    QCOMPARE(m_messages->lastText(), QStringLiteral("保存失败！\r\n尚未连接服务器！"));
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->Edit1->text(), QStringLiteral("断线时的名称"));
    QCOMPARE(QApplication::focusWidget(), editor->Edit6);
    QCOMPARE(m_catalogue->ListView1->rowCount(), rows);
    // Covers both modes: no unit was added under this name, and the existing one was not renamed
    // to it.
    QVERIFY(m_session
                ->rows(QStringLiteral("aa_company"), QStringLiteral("companyid"),
                       QStringLiteral("name='断线时的名称'"))
                .isEmpty());
    // The same save goes through once the connection is back.
    editor->BitBtn2->click();
    QVERIFY(!editor->isVisible());
    // Exactly one row shows that the failed attempt left nothing behind that the repeated save
    // could have doubled.
    QCOMPARE(m_session
                 ->rows(QStringLiteral("aa_company"), QStringLiteral("companyid"),
                        QStringLiteral("name='断线时的名称'"))
                 .size(),
             1);
    QCOMPARE(m_catalogue->ListView1->rowCount(), mode == 0 ? rows + 1 : rows);
    // Both data rows use this name and the stored units outlast them. Without the renaming, the
    // second case would find the first one's unit where it expects none.
    m_session->update(QStringLiteral("aa_company"), QStringLiteral("name='已改名'"),
                      QStringLiteral("companyid"),
                      m_session
                          ->value(QStringLiteral("aa_company"), QStringLiteral("companyid"),
                                  QStringLiteral("name='断线时的名称'"))
                          .toInt());
}

void TestCompanyEditor::changedUnitSendsTheChangedColumns()
{
    const QString code = QStringLiteral("CH%1").arg(++m_seq);
    const int id = addUnit(code, QStringLiteral("nextdate,yj_amt"), QStringLiteral("'2027-03-01',12.5"));
    m_catalogue->PagedList->SpBtAllClick();
    auto editor = openEditor(1, code);
    // The loaded values are confirmed first, because the edits below only count as changes or
    // non-changes against them.
    QCOMPARE(editor->Edit8->text(), QStringLiteral("12.5"));
    QCOMPARE(editor->D_Date3->DateText, QStringLiteral("2027-03-01"));

    // A concurrent change of other columns must survive: only the changed
    // columns are sent.
    QCOMPARE(m_session->update(QStringLiteral("aa_company"),
                               QStringLiteral("phone='000',outdate='2027-06-30'"),
                               QStringLiteral("companyid"), id),
             QString());
    editor->Edit8->setText(QStringLiteral("12.50")); // the same number
    editor->Edit9->setText(QStringLiteral("新备注"));
    editor->D_Date3->setFocus();
    // A single Delete empties the whole date, not one digit of it.
    QTest::keyClick(editor->D_Date3, Qt::Key_Delete);
    QVERIFY(editor->D_Date3->isBlank());
    QVERIFY(editor->D_Date3->DateText.isEmpty());
    // The save shows the unit as stored, the other operator's phone and
    // date with it, and closing asks nothing more: a Yes to a question
    // would send the stale phone and date back over them.
    m_messages->answerNext(ui::Answer::Yes);
    editor->BitBtn2->click();
    QVERIFY(!editor->isVisible());
    QCOMPARE(m_messages->count(), 0);
    // The editor is hidden but still exists, so its fields can be read. They must show what was
    // stored, including the columns this operator never touched.
    QCOMPARE(editor->Edit4->text(), QStringLiteral("000"));
    QCOMPARE(editor->D_Date2->DateText, QStringLiteral("2027-06-30"));
    QCOMPARE(editor->D_Date2->date(), QDate(2027, 6, 30));
    const QStringList stored =
        m_session
            ->rows(QStringLiteral("aa_company"), QStringLiteral("remark,nextdate,phone,outdate"),
                   QStringLiteral("companyid=%1").arg(id))
            .value(0);
    // The cleared date is stored as empty, the remark is the new one, and phone and 退房 date are
    // those written by the other operator.
    QCOMPARE(stored, (QStringList{"新备注", "", "000", "2027-06-30"}));
    // The list row shows the unit as stored.
    const int remarkColumn = 14;
    // The header is checked first, so that a moved column fails here and not as a wrong remark.
    QCOMPARE(m_catalogue->ListView1->headerItem()->text(remarkColumn), QStringLiteral("备注"));
    QCOMPARE(rowOf(code)->text(remarkColumn), QStringLiteral("新备注"));

    // Nothing changed: 保存退出 closes without a call.
    auto again = openEditor(1, code);
    // The remark is changed in the database after the editor has loaded it. If the save wrote back
    // what it had loaded, 外部 would be gone.
    QCOMPARE(m_session->update(QStringLiteral("aa_company"), QStringLiteral("remark='外部'"),
                               QStringLiteral("companyid"), id),
             QString());
    again->BitBtn2->click();
    QVERIFY(!again->isVisible());
    QCOMPARE(m_session->value(QStringLiteral("aa_company"), QStringLiteral("remark"),
                              QStringLiteral("companyid=%1").arg(id)),
             QStringLiteral("外部"));
}

void TestCompanyEditor::saveChecks_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("chargetype");
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("deposit");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // Takes plain literals and converts them with fromUtf8, which keeps the table below to one
    // line for most cases.
    const auto row = [](const char* name, int mode, const char* code, const char* unitName, int chargetype,
                        const char* days, const char* deposit, const char* message, const char* focus) {
        QTest::newRow(name) << mode << QString::fromUtf8(code) << QString::fromUtf8(unitName) << chargetype
                            << QString::fromUtf8(days) << QString::fromUtf8(deposit)
                            << QString::fromUtf8(message) << QString::fromUtf8(focus);
    };
    // A code of one space counts as empty. The check applies to a changed unit; a new one may
    // leave the code empty, because the server then numbers it.
    row("changed unit without code", 1, " ", "甲", 0, "0", "0", "编号不能为空！", "Edit6");
    row("no name", 0, "", "", 0, "0", "0", "名称不能为空！", "Edit1");
    // With chargetype 1 the number is a day of the month, so 32 is out of range and 5.5 is not
    // whole. With chargetype 0 it is a count of days, which may exceed 31 but must be whole, so
    // 30.5 is refused with a different message.
    row("day 32 of the month", 0, "", "甲", 1, "32", "0", "天数/日期请填写0至31之间的整数！", "Edit10");
    row("half a day of the month", 0, "", "甲", 1, "5.5", "0", "天数/日期请填写0至31之间的整数！", "Edit10");
    row("half a day between payments", 0, "", "甲", 0, "30.5", "0", "天数/日期请填写整数！", "Edit10");
    // 3e9 is read as the number 3000000000. It is whole, so it passes that check and fails on the
    // limit of 2147483647.
    row("more days than the column holds", 1, "X", "甲", 0, "3e9", "0",
        "天数/日期超出范围，不能大于2147483647！", "Edit10");
    row("a deposit beyond what the column holds", 0, "", "甲", 0, "0", "1e20",
        "押金超出范围，不能大于9999999999999.99！", "Edit8");
}

void TestCompanyEditor::saveChecks()
{
    QFETCH(int, mode);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(int, chargetype);
    QFETCH(QString, days);
    QFETCH(QString, deposit);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    const QString unit = QStringLiteral("SC%1").arg(++m_seq);
    addUnit(unit);
    m_catalogue->PagedList->SpBtAllClick();
    auto editor = openEditor(mode, mode ? unit : QString());
    // The texts are set without leaving the fields, so no rule applied on leaving changes them
    // first and the save meets them exactly as the table gives them.
    editor->Edit6->setText(code);
    editor->Edit1->setText(name);
    editor->BoxChargetype->setCurrentIndex(chargetype);
    editor->Edit10->setText(days);
    editor->Edit8->setText(deposit);
    // SaveRecord is called directly because its result matters here: false means refused. The mode
    // passed must match the editor's own.
    QVERIFY(!editor->SaveRecord(mode));
    // The whole list is compared, so a second complaint after the first would fail the test.
    QCOMPARE(m_messages->texts(), QStringList{message});
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    // Nothing was sent: the unit is as it was, no unit named 甲 was added.
    QCOMPARE(m_session->value(QStringLiteral("aa_company"), QStringLiteral("name"),
                              QStringLiteral("tablecode='%1'").arg(unit)),
             QStringLiteral("单位") + unit);
    // A null value means that no row was found, which differs from a row holding an empty text.
    QVERIFY(
        m_session
            ->value(QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("name='甲'"))
            .isNull());
    editor->BitBtn3->click();
}

void TestCompanyEditor::leavingAChangedUnitAsks()
{
    auto editor = openEditor(0);
    editor->Edit1->setText(QStringLiteral("未保存"));
    // The answer has to be queued before the close, since the question is asked and answered
    // inside that call.
    m_messages->answerNext(ui::Answer::Cancel);
    editor->close();
    QVERIFY(editor->isVisible());
    QCOMPARE(m_messages->lastText(), QStringLiteral("当前数据已更改，是否保存？"));
    m_messages->answerNext(ui::Answer::No);
    // Escape takes the same way out as closing the window, question included. No throws the change
    // away.
    QTest::keyClick(editor.get(), Qt::Key_Escape);
    QVERIFY(!editor->isVisible());

    // 取消退出 closes without a question.
    auto cancelled = openEditor(0);
    cancelled->Edit1->setText(QStringLiteral("未保存"));
    // Earlier questions of this test are already in the record, so the count is compared with its
    // value just before the cancel.
    const int asked = m_messages->count();
    cancelled->BitBtn3->click();
    QVERIFY(!cancelled->isVisible());
    QCOMPARE(m_messages->count(), asked);
}

void TestCompanyEditor::walkThroughTheRows()
{
    addUnit(QStringLiteral("W%1").arg(++m_seq));
    m_catalogue->PagedList->SpBtAllClick();
    widgets::TPagedListView* list = m_catalogue->ListView1;
    const int last = list->rowCount() - 1;
    // openEditor gets no code below and therefore takes this selection as its row.
    list->selectRow(list->row(last));
    auto editor = openEditor(1);
    const QString lastCode = list->hiddenValue(list->row(last), QStringLiteral("tablecode"));
    QCOMPARE(editor->Edit6->text(), lastCode);
    // The walk stops at the end and does not start again from the first row.
    editor->SpeedButton2Click(); // the last row: nothing
    QCOMPARE(editor->Edit6->text(), lastCode);
    editor->SpeedButton1Click();
    QCOMPARE(editor->Edit6->text(), list->hiddenValue(list->row(last - 1), QStringLiteral("tablecode")));
    // The list's selection moves along with the editor, so both always point to the same unit.
    QCOMPARE(list->selectedRow(), list->row(last - 1));

    // A change asks first; Cancel stays on the row.
    editor->Edit9->setText(QStringLiteral("改了"));
    m_messages->answerNext(ui::Answer::Cancel);
    editor->SpeedButton2Click();
    QCOMPARE(editor->Edit6->text(), list->hiddenValue(list->row(last - 1), QStringLiteral("tablecode")));
    editor->BitBtn3->click();
}

// A date typed into one unit, declined on 后一记录: the next unit shows
// its own date, and a save of it stores that, not the date typed before.
void TestCompanyEditor::walkLeavesTheTypedDateBehind()
{
    const QString first = QStringLiteral("WD%1").arg(++m_seq);
    const QString second = QStringLiteral("WD%1").arg(++m_seq);
    addUnit(first);
    const int secondId = addUnit(second);
    m_catalogue->PagedList->SpBtAllClick();
    auto editor = openEditor(1, first);
    editor->D_Date3->setFocus();
    // The keys leave the focus inside the date box, and calling the walk directly keeps it there.
    // The editor has to deal with the typed date before it fills the fields for the next unit.
    QTest::keyClicks(editor->D_Date3, QStringLiteral("20270105"));
    m_messages->answerNext(ui::Answer::No);
    editor->SpeedButton2Click();
    QCOMPARE(editor->Edit6->text(), second);
    QCOMPARE(QApplication::focusWidget(), editor->Edit6);
    QVERIFY2(editor->D_Date3->isBlank(), qPrintable(editor->D_Date3->text()));
    QCOMPARE(editor->D_Date3->DateText, QString());
    // Only the remark is changed on the second unit, so a stored nextdate could only come from the
    // date typed before.
    editor->Edit9->setText(QStringLiteral("走过"));
    editor->BitBtn2->click();
    // The one question belongs to the walk. Leaving the date box and the final save must not add a
    // message.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("当前数据已更改，是否保存？")});
    QCOMPARE(m_session
                 ->rows(QStringLiteral("aa_company"), QStringLiteral("nextdate,remark"),
                        QStringLiteral("companyid=%1").arg(secondId))
                 .value(0),
             (QStringList{QString(), QStringLiteral("走过")}));
}

void TestCompanyEditor::failedReadOnAWalkSavesNothing()
{
    const QString first = QStringLiteral("FR%1").arg(++m_seq);
    const QString second = QStringLiteral("FR%1").arg(++m_seq);
    const int firstId = addUnit(first);
    const int secondId = addUnit(second);
    m_catalogue->PagedList->SpBtAllClick();
    widgets::TPagedListView* list = m_catalogue->ListView1;
    // The walk goes by row order, so the test first makes sure that the second unit directly
    // follows the first.
    QCOMPARE(list->rowIndex(rowOf(second)), list->rowIndex(rowOf(first)) + 1);
    auto editor = openEditor(1, first);
    QCOMPARE(editor->Edit6->text(), first);

    // The connection drops as 后一记录 reads the next unit: the editor is on
    // that row now, and shows nothing of the unit before it.
    m_session->server().stop();
    editor->SpeedButton2Click();
    // The server must be running and the session logged in again before the checks below can read
    // the database or the editor can save.
    QVERIFY(m_session->server().start());
    QVERIFY(m_session->loginAsAdministrator());
    QCOMPARE(m_messages->texts(), QStringList{"读取单位资料失败，请刷新列表后重试！"});
    QCOMPARE(list->selectedRow(), rowOf(second));
    // Empty fields show that the first unit's values were cleared when the read failed. Left
    // standing, they would look like the data of the row now selected.
    for (QLineEdit* e : {editor->Edit6, editor->Edit1, editor->Edit3, editor->Edit4, editor->Edit9})
        QCOMPARE(e->text(), QString());
    QCOMPARE(editor->Edit5->currentText(), QString());

    // What is typed now is not saved over the unit the row names.
    editor->Edit6->setText(first);
    editor->Edit1->setText(QStringLiteral("单位") + first);
    editor->Edit9->setText(QStringLiteral("777"));
    // The save is refused although the connection is back, because this unit's stored values were
    // never loaded.
    editor->BitBtn2->click();
    QVERIFY(editor->isVisible());
    QCOMPARE(m_messages->lastText(), QStringLiteral("读取单位资料失败，请刷新列表后重试！"));
    const QString columns = QStringLiteral("tablecode,name,remark");
    // Both units are read back: the second could have been overwritten, and the first is the one
    // whose code and name were typed.
    QCOMPARE(
        m_session->rows(QStringLiteral("aa_company"), columns, QStringLiteral("companyid=%1").arg(secondId))
            .value(0),
        (QStringList{second, QStringLiteral("单位") + second, QStringLiteral("备注") + second}));
    QCOMPARE(
        m_session->rows(QStringLiteral("aa_company"), columns, QStringLiteral("companyid=%1").arg(firstId))
            .value(0),
        (QStringList{first, QStringLiteral("单位") + first, QStringLiteral("备注") + first}));

    // Nor through the question on leaving; a unit read again saves.
    m_messages->answerNext(ui::Answer::Yes);
    // Yes asks for a save, the save is refused, and so the walk is given up and the selection
    // stays. No in the next step drops the typing and lets the walk go on.
    editor->SpeedButton1Click();
    QCOMPARE(list->selectedRow(), rowOf(second));
    m_messages->answerNext(ui::Answer::No);
    editor->SpeedButton1Click();
    QCOMPARE(editor->Edit6->text(), first);
    // Going back has read the first unit anew, so saving works again without the editor being
    // reopened.
    editor->Edit9->setText(QStringLiteral("读到了"));
    editor->BitBtn2->click();
    QVERIFY(!editor->isVisible());
    QCOMPARE(m_session->value(QStringLiteral("aa_company"), QStringLiteral("remark"),
                              QStringLiteral("companyid=%1").arg(firstId)),
             QStringLiteral("读到了"));
}

void TestCompanyEditor::longRoomAddressIsKept()
{
    // A room's address holds up to 200 characters; the unit's is the same.
    const QString code = QStringLiteral("LA%1").arg(++m_seq);
    const QString address = QStringLiteral("幸福路").repeated(60) + QStringLiteral("18号");
    // 60 times three characters plus the three of 18号 make 183, which is long but within the 200.
    QCOMPARE(address.size(), 183);
    const int id = addUnit(code);
    QCOMPARE(m_session->update(QStringLiteral("aa_company"), QStringLiteral("adr='%1'").arg(address),
                               QStringLiteral("companyid"), id),
             QString());
    m_catalogue->PagedList->SpBtAllClick();
    auto editor = openEditor(1, code);
    QCOMPARE(editor->Edit5->currentText(), address);
    // Changing only the remark shows whether the address survives a load and a save. Cut short on
    // loading, it would be stored short or taken for a change.
    editor->Edit9->setText(QStringLiteral("只改备注"));
    editor->BitBtn2->click();
    QVERIFY(!editor->isVisible());
    QCOMPARE(m_session->value(QStringLiteral("aa_company"), QStringLiteral("adr"),
                              QStringLiteral("companyid=%1").arg(id)),
             address);

    // Typed, too.
    auto typed = openEditor(1, code);
    typed->Edit5->setEditText(QString());
    typed->Edit5->setFocus();
    // Typing key by key is held to the field's length limit while it goes on, which the loading
    // above does not show.
    testsupport::typeText(typed->Edit5->lineEdit(), address);
    QCOMPARE(typed->Edit5->currentText(), address);
    typed->BitBtn3->click();
}

void TestCompanyEditor::movedOutFlagComesFromTheRecord()
{
    const QString code = QStringLiteral("MO%1").arg(++m_seq);
    addUnit(code);
    m_catalogue->PagedList->SpBtAllClick();
    // A stale row says moved out; the server says not.
    widgets::TPagedListView::setHiddenValue(rowOf(code), QStringLiteral("useflag"), QStringLiteral("-1"));
    auto editor = openEditor(1, code);
    QVERIFY(!editor->CheckBox1->isChecked());
    // The value that later changes are compared with must come from the server as well. Taken from
    // the stale row, it would make the untouched box look changed.
    QCOMPARE(editor->LoadedValues.useflag, 0);
    editor->BitBtn3->click();
}

void TestCompanyEditor::rightsEnableTheSaveButtons()
{
    // Role and rights are global to the program, so they are kept here and put back at the end for
    // the tests that follow.
    const QString role = OperatorRole;
    const QString rights = OperatorRights;
    OperatorRole = QStringLiteral("操作员");
    OperatorRights = QStringLiteral("0100302,0100304");
    auto editor = openEditor(0);
    QVERIFY(!editor->BitBtn1->isEnabled());
    QVERIFY(editor->BitBtn2->isEnabled());
    // Enter passes over the disabled first save button and stops at the second.
    QTest::keyClick(editor->Edit9, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), editor->BitBtn2);
    // The save button of add mode is disabled: a change is dropped without a question.
    editor->Edit1->setText(QStringLiteral("丢弃"));
    editor->close();
    QVERIFY(!editor->isVisible());
    QCOMPARE(m_messages->count(), 0);

    // Without the right no dialog opens and the call returns at once, so nothing has to be
    // prepared to close one.
    m_catalogue->SpBtAddClick();
    QCOMPARE(m_messages->lastText(),
             QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础"
                            "数据->员工资料->交款单位中添加【新增】权限！"));
    OperatorRole = role;
    OperatorRights = rights;
}

void TestCompanyEditor::catalogueOpensTheEditor()
{
    // 新增 runs the dialog modally; an operator types a name and saves.
    const int rows = m_catalogue->ListView1->rowCount();
    bool seen = false;
    // Must be set up before the click on 新增, because that call does not return until the dialog is
    // closed. The save in here closes it and so lets the test go on.
    whenModal<TForm_AA_Company_Edit1>([&](TForm_AA_Company_Edit1* editor) {
        seen = editor->EditMode == 0;
        editor->Edit1->setText(QStringLiteral("模态新增"));
        editor->BitBtn2->click();
    });
    m_catalogue->SpBtAddClick();
    // Shows that the dialog really opened in add mode. Without it, the row checks alone would not
    // say how the row came about.
    QVERIFY(seen);
    QCOMPARE(m_catalogue->ListView1->rowCount(), rows + 1);
    QCOMPARE(m_catalogue->ListView1->selectedRow()->text(1), QStringLiteral("模态新增"));

    // 修改 without a selected row does nothing.
    m_catalogue->ListView1->clearSelection();
    // Clearing the selection leaves a Qt tree's current item in place, so that is taken away too.
    m_catalogue->ListView1->setCurrentItem(nullptr);
    m_catalogue->SpBtEditClick();
    QCOMPARE(m_messages->count(), 0);
}

void TestCompanyEditor::labelsTakeTheLayoutCaptions()
{
    // Gives the column a caption that differs from its default one: 租户 instead of 名称. An empty
    // text as the first item of the reply means that the insert succeeded.
    const connection::JsonArray reply = ServerProxy->AA_Insert1(connection::JsonArray(
        {"xt_lvcfg",
         "gridname,colname,colcaption,colwidth,alignment,colno,defaultcaption,defaultwidth,defaultcolno",
         "'交款单位查询主表','name','租户',120,0,1,'名称',120,1", "lvcfgid<0", "", "lvcfgid"}));
    QCOMPARE(reply.text(0), QString());
    QCOMPARE(ServerProxy
                 ->AA_Insert1(connection::JsonArray(
                     {"xt_lvcfg",
                      "gridname,colname,colcaption,colwidth,alignment,colno,defaultcaption,defaultwidth,"
                      "defaultcolno",
                      "'交款单位查询主表','cycledays','间隔天数',80,0,2,'天数/日期',80,2", "lvcfgid<0", "",
                      "lvcfgid"}))
                 .text(0),
             QString());
    // The editor is opened only after both captions are stored, since it takes them over when it
    // opens.
    auto editor = openEditor(0);
    // The label is still looked up by its factory caption, whatever text it shows.
    QCOMPARE(editor->fieldLabel(QStringLiteral("名称"))->text(), QStringLiteral("租户："));
    // A refusal names the field as the window captions it.
    editor->Edit1->setText(QStringLiteral("间隔"));
    // 7.5 is not whole and so is refused. The message starts with 间隔天数, the caption given above,
    // instead of 天数/日期.
    editor->Edit10->setText(QStringLiteral("7.5"));
    QVERIFY(!editor->SaveRecord(0));
    QCOMPARE(m_messages->texts(), QStringList{"间隔天数请填写整数！"});
    // A caption the layout does not carry keeps the factory caption.
    QCOMPARE(editor->fieldLabel(QStringLiteral("押金"))->text(), QStringLiteral("押金："));
    QCOMPARE(editor->CheckBox1->text(), QStringLiteral("已退房"));
    editor->BitBtn3->click();
}

// A list of 房间 names the server cannot read is told once, not shown as an
// office without them.
void TestCompanyEditor::unreadRoomNamesAreTold()
{
    // Declared outside the block, so the editor is still open when the table's guard has gone and
    // the messages are counted.
    std::unique_ptr<QWidget> editor;
    {
        testsupport::TableAside aside(*m_session, QStringLiteral("aa_adr"));
        QVERIFY2(aside.isAside(), qPrintable(aside.error()));
        // The editor's own type is needed to reach its address box. Afterwards ownership moves to
        // the outer pointer.
        auto opened = openEditor(0);
        // The box stays empty, and the message checked below is what tells this apart from an
        // office without rooms.
        QCOMPARE(opened->Edit5->count(), 0);
        editor = std::move(opened);
    }
    // Comparing the whole list proves that it was told once.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("数据库操作失败，请稍后重试！")});
}

// Captions whose layout the server cannot read fall back to the factory
// captions, and the operator is told so once.
void TestCompanyEditor::unreadLayoutCaptionsAreTold()
{
    std::unique_ptr<QWidget> editor;
    {
        testsupport::TableAside aside(*m_session, QStringLiteral("xt_lvcfg"));
        QVERIFY2(aside.isAside(), qPrintable(aside.error()));
        // The editor has to open while the layout table is away. It outlives the block, so a
        // second message after the table's return would be counted as well.
        editor = openEditor(0);
    }
    QCOMPARE(m_messages->texts(), QStringList{widgets::kLayoutUnreadText});
}

// Creates the QApplication the windows need and runs the slots. The class with Q_OBJECT stands in
// this source file itself, so its generated moc code is included after it.
QTEST_MAIN(TestCompanyEditor)
#include "tst_company_editor.moc"
