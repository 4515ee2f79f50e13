// The program's date box, typed into as an operator types: a part typed
// over is written afresh wherever the cursor stands in it, a whole date is
// taken as typed, and a date the calendar does not have is refused with a
// message instead of being bent into another.

#include "client/widgets/date_box.h"
#include "support/message_recorder.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The date box and a field after it to move to.
struct DateForm : QWidget
{
    DateForm()
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(box);
        layout->addWidget(next);
    }
    widgets::DateBox* box = new widgets::DateBox(this);
    QLineEdit* next = new QLineEdit(this);
};

} // namespace

class TestDateBox : public QObject
{
    Q_OBJECT
private slots:
    void typed_data();
    void typed();
};

void TestDateBox::typed_data()
{
    QTest::addColumn<QDate>("held");
    QTest::addColumn<QString>("start"); // where the typing starts: "end", "year", "month", "day"
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("enter"); // leave with Enter, else by moving the focus
    QTest::addColumn<QDate>("result");
    QTest::addColumn<bool>("refused");
    const QDate held(2026, 12, 18);
    QTest::newRow("a day typed at the end of the date") << held << "end"
                                                        << "25" << false << QDate(2026, 12, 25) << false;
    QTest::newRow("a day typed with the cursor in it") << held << "day"
                                                       << "07" << true << QDate(2026, 12, 7) << false;
    QTest::newRow("a whole date with separators") << held << "year"
                                                  << "2027-03-04" << false << QDate(2027, 3, 4) << false;
    QTest::newRow("a whole date in digits") << held << "year"
                                            << "20280229" << true << QDate(2028, 2, 29) << false;
    QTest::newRow("a one-digit month and day") << held << "year"
                                               << "2026-2-5" << false << QDate(2026, 2, 5) << false;
    QTest::newRow("the 30th of February") << QDate(2026, 2, 10) << "day"
                                          << "30" << false << QDate(2026, 2, 10) << true;
    QTest::newRow("the 30th of February typed whole") << held << "year"
                                                      << "2026-02-30" << true << held << true;
    QTest::newRow("a month without the held day") << QDate(2026, 1, 31) << "month"
                                                  << "02" << false << QDate(2026, 1, 31) << true;
    QTest::newRow("month 13") << held << "month"
                              << "13" << true << held << true;
}

void TestDateBox::typed()
{
    QFETCH(QDate, held);
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(bool, enter);
    QFETCH(QDate, result);
    QFETCH(bool, refused);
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
    QCOMPARE(messages.texts(), refused ? QStringList{widgets::kBadDateText} : QStringList());
    QCOMPARE(box->date(), result);
    // Leaving afterwards changes nothing more.
    form.next->setFocus(Qt::TabFocusReason);
    QCOMPARE(box->date(), result);
    QCOMPARE(messages.count(), refused ? 1 : 0);
}

QTEST_MAIN(TestDateBox)
#include "tst_date_box.moc"
