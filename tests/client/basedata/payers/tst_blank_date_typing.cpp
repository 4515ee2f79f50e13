// Dates are typed in the system's format into a blank date field (the
// paying-unit editor's dates): with or without separators, Tab leaves the
// field with the date kept, and a date that cannot be read is kept as typed
// with a message instead of being dropped or completed.

#include "client/basedata/payers/blank_date_edit.h"
#include "support/message_recorder.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The date field and a field after it for Tab to reach.
struct DateForm : QWidget
{
    DateForm()
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(edit);
        layout->addWidget(next);
    }
    BlankDateEdit* edit = new BlankDateEdit(this);
    QLineEdit* next = new QLineEdit(this);
};

} // namespace

class TestBlankDateTyping : public QObject
{
    Q_OBJECT
private slots:
    void typed_data();
    void typed();
    void typedOverAHeldDate_data();
    void typedOverAHeldDate();
};

void TestBlankDateTyping::typed_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("dateText"); // empty: refused
    QTest::newRow("with separators") << "2026-12-20"
                                     << "2026-12-20";
    QTest::newRow("digits only") << "20261220"
                                 << "2026-12-20";
    QTest::newRow("a leap day") << "2028-02-29"
                                << "2028-02-29";
    // The day would be today's, which the operator never typed.
    QTest::newRow("year and a one-digit month") << "2026-1"
                                                << "";
    QTest::newRow("year and month, no day") << "2025-03"
                                            << "";
    QTest::newRow("half a year") << "20"
                                 << "";
}

void TestBlankDateTyping::typed()
{
    QFETCH(QString, keys);
    QFETCH(QString, dateText);
    testsupport::MessageRecorder messages;
    DateForm form;
    BlankDateEdit* edit = form.edit;
    QLineEdit* next = form.next;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    QVERIFY(edit->isBlank());

    QTest::keyClicks(edit, keys);
    QTest::keyClick(edit, Qt::Key_Tab);
    QTRY_VERIFY(next->hasFocus());
    if (dateText.isEmpty()) {
        QCOMPARE(messages.count(), 1);
        QVERIFY(messages.lastText().contains(QStringLiteral("日期")));
        QVERIFY(edit->isBlank());
        QCOMPARE(edit->DateText, QString());
        QCOMPARE(edit->text(), keys);
    } else {
        QVERIFY2(messages.count() == 0, qPrintable(messages.texts().join('|')));
        QCOMPARE(edit->DateText, dateText);
        QCOMPARE(edit->date().toString("yyyy-MM-dd"), dateText);
    }
}

void TestBlankDateTyping::typedOverAHeldDate_data()
{
    QTest::addColumn<int>("section"); // QDateTimeEdit::Section typed into
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("dateText");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the day alone") << int(QDateTimeEdit::DaySection) << "09"
                                   << "2025-05-09" << false;
    QTest::newRow("the month alone") << int(QDateTimeEdit::MonthSection) << "11"
                                     << "2025-11-05" << false;
    QTest::newRow("half a year goes back") << int(QDateTimeEdit::YearSection) << "20"
                                           << "2025-05-05" << true;
}

void TestBlankDateTyping::typedOverAHeldDate()
{
    QFETCH(int, section);
    QFETCH(QString, keys);
    QFETCH(QString, dateText);
    QFETCH(bool, refused);
    testsupport::MessageRecorder messages;
    DateForm form;
    BlankDateEdit* edit = form.edit;
    QLineEdit* next = form.next;
    edit->showDate(QDate(2025, 5, 5));
    edit->DateText = QStringLiteral("2025-05-05");
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    edit->setSelectedSection(QDateTimeEdit::Section(section));

    QTest::keyClicks(edit, keys);
    QTest::keyClick(edit, Qt::Key_Tab);
    QTRY_VERIFY(next->hasFocus());
    QCOMPARE(messages.count(), refused ? 1 : 0);
    QCOMPARE(edit->DateText, dateText);
    QCOMPARE(edit->date().toString("yyyy-MM-dd"), dateText);
}

QTEST_MAIN(TestBlankDateTyping)
#include "tst_blank_date_typing.moc"
