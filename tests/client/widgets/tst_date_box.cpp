// The program's date box, typed into as an operator types: a part typed
// over is written afresh wherever the cursor stands in it, a whole date is
// taken as typed, and typing that makes no whole date (a date the calendar
// does not have, or one left without its day) is kept as typed and named,
// instead of being bent into another.

#include "client/widgets/date_box.h"
#include "support/message_recorder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The date box with the label that names it, a field after it to move to,
// and a save that sends nothing while a date is unfinished.
struct DateForm : QWidget
{
    DateForm()
    {
        auto* layout = new QVBoxLayout(this);
        label->setBuddy(box);
        layout->addWidget(label);
        layout->addWidget(box);
        layout->addWidget(next);
        layout->addWidget(save);
        QObject::connect(save, &QPushButton::clicked, this, [this] {
            if (widgets::TakeTypedDates(this))
                saved << box->date();
        });
    }
    QLabel* label = new QLabel(QStringLiteral("开单日期："), this);
    widgets::DateBox* box = new widgets::DateBox(this);
    QLineEdit* next = new QLineEdit(this);
    QPushButton* save = new QPushButton(QStringLiteral("保存"), this);
    QList<QDate> saved;
};

const QString kNamedBadDate = QStringLiteral("开单日期：") + widgets::kBadDateText;

} // namespace

class TestDateBox : public QObject
{
    Q_OBJECT
private slots:
    void typed_data();
    void typed();
    void unfinishedIsKept_data();
    void unfinishedIsKept();
    void keptTextIsTypedAnew();
};

void TestDateBox::typed_data()
{
    QTest::addColumn<QDate>("held");
    QTest::addColumn<QString>("start"); // where the typing starts: "end", "year", "month", "day"
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("enter"); // leave with Enter, else by moving the focus
    QTest::addColumn<QDate>("result");
    QTest::addColumn<bool>("refused"); // the text typed is kept in the box, named
    QTest::addColumn<QString>("shown");
    const QDate held(2026, 12, 18);
    QTest::newRow("a day typed at the end of the date")
        << held << "end" << "25" << false << QDate(2026, 12, 25) << false << "2026-12-25";
    QTest::newRow("a day typed with the cursor in it")
        << held << "day" << "07" << true << QDate(2026, 12, 7) << false << "2026-12-07";
    QTest::newRow("a whole date with separators")
        << held << "year" << "2027-03-04" << false << QDate(2027, 3, 4) << false << "2027-03-04";
    QTest::newRow("a whole date in digits")
        << held << "year" << "20280229" << true << QDate(2028, 2, 29) << false << "2028-02-29";
    QTest::newRow("a one-digit month and day")
        << held << "year" << "2026-2-5" << false << QDate(2026, 2, 5) << false << "2026-02-05";
    QTest::newRow("the month alone") << held << "month" << "03" << false << QDate(2026, 3, 18) << false
                                     << "2026-03-18";
    QTest::newRow("the 30th of February")
        << QDate(2026, 2, 10) << "day" << "30" << false << QDate(2026, 2, 10) << true << "2026-02-30";
    QTest::newRow("the 30th of February typed whole")
        << held << "year" << "2026-02-30" << true << held << true << "2026-02-30";
    QTest::newRow("a month without the held day")
        << QDate(2026, 1, 31) << "month" << "02" << false << QDate(2026, 1, 31) << true << "2026-02-31";
    QTest::newRow("month 13") << held << "month" << "13" << true << held << true << "2026-13-18";
    // Typed on from the year into the month: the day would be the one shown
    // before, which the operator never typed.
    QTest::newRow("a year and half a month") << QDate(2026, 12, 28) << "year" << "2026-1" << false
                                             << QDate(2026, 12, 28) << true << "2026-1";
    QTest::newRow("a year and half a month, Enter") << QDate(2026, 12, 28) << "year" << "2026-1" << true
                                                    << QDate(2026, 12, 28) << true << "2026-1";
    QTest::newRow("a year and a month") << QDate(2026, 12, 28) << "year" << "2026-03-" << false
                                        << QDate(2026, 12, 28) << true << "2026-03";
}

void TestDateBox::typed()
{
    QFETCH(QDate, held);
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(bool, enter);
    QFETCH(QDate, result);
    QFETCH(bool, refused);
    QFETCH(QString, shown);
    testsupport::MessageRecorder messages;
    DateForm form;
    widgets::DateBox* box = form.box;
    box->setDate(held);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    box->setFocus();
    if (start == QLatin1String("end"))
        QTest::keyClick(box, Qt::Key_End);
    else if (start == QLatin1String("day"))
        box->setCurrentSection(QDateTimeEdit::DaySection);
    else if (start == QLatin1String("month"))
        box->setCurrentSection(QDateTimeEdit::MonthSection);
    else
        box->setSelectedSection(QDateTimeEdit::YearSection);

    QTest::keyClicks(box, keys);
    if (enter)
        QTest::keyClick(box, Qt::Key_Return);
    else
        form.next->setFocus(Qt::TabFocusReason);
    QCOMPARE(messages.texts(), refused ? QStringList{kNamedBadDate} : QStringList());
    if (!refused)
        QCOMPARE(box->date(), result);
    // Leaving afterwards changes nothing more, and says nothing more; what
    // is no date leaves the date from before the typing.
    form.next->setFocus(Qt::TabFocusReason);
    QCOMPARE(box->date(), result);
    QCOMPARE(box->text(), shown);
    QCOMPARE(box->holdsUnfinished(), refused);
    QCOMPARE(messages.count(), refused ? 1 : 0);
    // A save sends what is whole, and names what is not.
    QTest::mouseClick(form.save, Qt::LeftButton);
    QCOMPARE(form.saved, refused ? QList<QDate>() : QList<QDate>{result});
    QCOMPARE(messages.count(), refused ? 2 : 0);
    if (refused) {
        QCOMPARE(messages.lastText(), kNamedBadDate);
        QVERIFY(box->hasFocus());
        QCOMPARE(box->text(), shown);
    }
}

// Typing left without its day, by each way out of the box: the box keeps
// the text, names itself once (a click told after it is done), keeps its
// date, and a save started meanwhile sends nothing.
void TestDateBox::unfinishedIsKept_data()
{
    QTest::addColumn<QString>("leave"); // "tab", "click" (into the next field), "save" (its button), "shortcut"
    QTest::newRow("Tab") << "tab";
    QTest::newRow("a click on another field") << "click";
    QTest::newRow("a click on the save") << "save";
    QTest::newRow("the save from the keyboard") << "shortcut";
}

void TestDateBox::unfinishedIsKept()
{
    QFETCH(QString, leave);
    testsupport::MessageRecorder messages;
    DateForm form;
    form.save->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    widgets::DateBox* box = form.box;
    const QDate held(2026, 12, 28);
    box->setDate(held);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(box, QStringLiteral("2026-1"));
    if (leave == QLatin1String("tab"))
        QTest::keyClick(box, Qt::Key_Tab);
    else if (leave == QLatin1String("click"))
        QTest::mouseClick(form.next, Qt::LeftButton);
    else if (leave == QLatin1String("save"))
        QTest::mouseClick(form.save, Qt::LeftButton);
    else
        QTest::keyClick(box, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(messages.texts(), QStringList{kNamedBadDate}, 10000);
    QCOMPARE(form.saved, QList<QDate>());
    QCOMPARE(box->date(), held);
    QVERIFY(box->holdsUnfinished());
    if (leave == QLatin1String("shortcut")) {
        // Still in the box: the operator types on where he stopped.
        QVERIFY(box->hasFocus());
        QTest::keyClicks(box, QStringLiteral("2-05"));
        QCOMPARE(box->date(), QDate(2026, 12, 5));
        return;
    }
    QCOMPARE(box->text(), QStringLiteral("2026-1"));
    QCOMPARE(box->hasFocus(), leave == QLatin1String("save"));
    // No second word after the click, and none on coming back and leaving.
    QTest::qWait(50);
    QCOMPARE(messages.count(), 1);
    box->setFocus(Qt::TabFocusReason);
    QCOMPARE(box->text(), QStringLiteral("2026-1"));
    form.next->setFocus(Qt::TabFocusReason);
    QCOMPARE(messages.count(), 1);
    // The save names it every time it is pressed.
    QTest::mouseClick(form.save, Qt::LeftButton);
    QCOMPARE(messages.count(), 2);
    QCOMPARE(form.saved, QList<QDate>());
}

// A kept text goes when a whole date is typed in its place or the program
// sets one (a new bill), and stays while the box is hidden and shown again.
void TestDateBox::keptTextIsTypedAnew()
{
    testsupport::MessageRecorder messages;
    DateForm form;
    widgets::DateBox* box = form.box;
    box->setDate(QDate(2026, 12, 28));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(box, QStringLiteral("2026-1"));
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(box->text(), QStringLiteral("2026-1"));

    box->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(box, QStringLiteral("2026-11-03"));
    QCOMPARE(box->date(), QDate(2026, 11, 3));
    QVERIFY(!box->holdsUnfinished());
    QTest::mouseClick(form.save, Qt::LeftButton);
    QCOMPARE(form.saved, QList<QDate>{QDate(2026, 11, 3)});

    form.next->setFocus(Qt::TabFocusReason);
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(box, QStringLiteral("2027-0"));
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(box->text(), QStringLiteral("2027-0"));
    form.hide();
    form.show();
    QCOMPARE(box->text(), QStringLiteral("2027-0"));
    box->setDate(QDate(2026, 11, 3)); // the date it holds, set by the program
    QCOMPARE(box->text(), QStringLiteral("2026-11-03"));
    QVERIFY(!box->holdsUnfinished());
    QCOMPARE(messages.count(), 2);
}

QTEST_MAIN(TestDateBox)
#include "tst_date_box.moc"
