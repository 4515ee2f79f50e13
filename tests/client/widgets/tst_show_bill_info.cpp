// The box a batch lists its failed and unconfirmed records in: every line
// is read whole in the box as it opens, the long explanation of a record
// whose outcome is unknown included.

#include "client/widgets/batch_runner.h"
#include "client/widgets/show_bill_info.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>

class TestShowBillInfo : public QObject
{
    Q_OBJECT

private slots:
    void linesReadWithoutScrollingSideways_data();
    void linesReadWithoutScrollingSideways();
};

void TestShowBillInfo::linesReadWithoutScrollingSideways_data()
{
    QTest::addColumn<QString>("lines");
    QTest::newRow("a record whose outcome is unknown")
        << QStringLiteral("SK-2026121900001：") + widgets::kBatchRowUnknownText;
    QTest::newRow("a refusal among them")
        << QStringLiteral("SK-2026121900002：单据已审核！\r\nSK-2026121900003：") +
               widgets::kBatchRowUnknownText;
}

void TestShowBillInfo::linesReadWithoutScrollingSideways()
{
    QFETCH(QString, lines);
    TForm_AA_ShowBillInfo box;
    box.addLines(lines);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.Memo1->horizontalScrollBar()->maximum(), 0);
    QString shown = box.Memo1->toPlainText();
    QCOMPARE(shown.replace(QLatin1Char('\n'), QStringLiteral("\r\n")), lines);
}

QTEST_MAIN(TestShowBillInfo)
#include "tst_show_bill_info.moc"
