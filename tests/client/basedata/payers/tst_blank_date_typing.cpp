// Dates are typed in the system's format into a blank date field (the
// paying-unit editor's dates): with or without separators, Tab leaves the
// field with the date kept, and a date that cannot be read is refused with
// a message instead of being dropped.

#include "client/basedata/payers/blank_date_edit.h"
#include "support/message_recorder.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

class TestBlankDateTyping : public QObject
{
    Q_OBJECT
private slots:
    void typed_data();
    void typed();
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
    QTest::newRow("year and month, today's day") << "2026-1" << QDate::currentDate().toString("2026-01-dd");
    QTest::newRow("half a year") << "20"
                                 << "";
}

void TestBlankDateTyping::typed()
{
    QFETCH(QString, keys);
    QFETCH(QString, dateText);
    testsupport::MessageRecorder messages;
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* edit = new BlankDateEdit(&form);
    auto* next = new QLineEdit(&form);
    layout->addWidget(edit);
    layout->addWidget(next);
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
    } else {
        QVERIFY2(messages.count() == 0, qPrintable(messages.texts().join('|')));
        QCOMPARE(edit->DateText, dateText);
        QCOMPARE(edit->date().toString("yyyy-MM-dd"), dateText);
    }
}

QTEST_MAIN(TestBlankDateTyping)
#include "tst_blank_date_typing.moc"
