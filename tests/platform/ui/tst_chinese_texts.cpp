// Qt's own texts speak Chinese once the program has asked for it: the
// standard buttons of dialogs and message boxes, the calendar's names, and
// the default locale's dates.

#include "platform/ui/chinese_texts.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QtTest>

class TestChineseTexts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(ui::UseChineseTexts(*qApp), "qtbase_zh_CN is not installed"); }
    void standardButtons_data();
    void standardButtons();
    void calendarNames();
};

void TestChineseTexts::standardButtons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("OK") << int(QDialogButtonBox::Ok) << "确定";
    QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << "取消";
    QTest::newRow("Yes") << int(QDialogButtonBox::Yes) << "是";
    QTest::newRow("No") << int(QDialogButtonBox::No) << "否";
}

void TestChineseTexts::standardButtons()
{
    QFETCH(int, button);
    QFETCH(QString, text);
    QDialogButtonBox box{QDialogButtonBox::StandardButtons(button)};
    QPushButton* b = box.button(QDialogButtonBox::StandardButton(button));
    QVERIFY(b);
    QVERIFY2(b->text().remove(u'&').startsWith(text), qPrintable(b->text()));
}

void TestChineseTexts::calendarNames()
{
    QCOMPARE(QLocale().language(), QLocale::Chinese);
    QCalendarWidget calendar;
    QCOMPARE(calendar.locale().language(), QLocale::Chinese);
    QCOMPARE(calendar.locale().monthName(12), QStringLiteral("十二月"));
}

QTEST_MAIN(TestChineseTexts)
#include "tst_chinese_texts.moc"
