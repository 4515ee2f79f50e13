// The program's progress window: its look (a borderless, see-through blue
// window with rounded corners and white bold text, centred on the desktop)
// and the protocol every caller drives, from the very first use on, when the
// bar has never held a value.
#include "client/common/export_list.h"
#include "client/widgets/batch_runner.h"
#include "client/widgets/progress_probe.h"
#include "client/widgets/progress_window.h"

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QScreen>
#include <QtTest>
#include <memory>

using widgets::TForm_Importprocess;

class TestProgressWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void look()
    {
        QMainWindow main;
        main.resize(800, 600);
        main.show();
        std::unique_ptr<common::ExportProgress> shared(widgets::NewProgressWindow(&main));
        auto* w = dynamic_cast<TForm_Importprocess*>(shared.get());
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("Form_Importprocess"));
        QCOMPARE(w->windowTitle(), QStringLiteral("处理中......请耐心等待"));
        QVERIFY(w->isWindow());
        QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!w->isVisible());
        QCOMPARE(w->size(), QSize(350, 150));
        QCOMPARE(qRound(w->windowOpacity() * 255), 234);
        QVERIFY(w->autoFillBackground());
        QCOMPARE(w->palette().color(QPalette::Window), QColor(78, 124, 181));
        QCOMPARE(w->palette().color(QPalette::Window).rgb() & 0xFFFFFF, QRgb(0x4E7CB5));
        // Rounded corners: the very corners are cut away, the edges between them stay.
        const QRegion shape = w->mask();
        for (const QPoint& corner : {QPoint(0, 0), QPoint(349, 0), QPoint(0, 149), QPoint(349, 149)})
            QVERIFY2(!shape.contains(corner),
                     qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
        for (const QPoint& inside : {QPoint(175, 1), QPoint(1, 75), QPoint(175, 75), QPoint(348, 75)})
            QVERIFY(shape.contains(inside));
        QVERIFY(!shape.contains(QPoint(1, 1)));
        // White bold text over a bar that runs across the window.
        QCOMPARE(w->StaticText1->text(), QStringLiteral("正在处理数据，请稍候......"));
        QVERIFY(w->StaticText1->font().bold());
        QCOMPARE(w->StaticText1->palette().color(QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(w->ProgressBar1->orientation(), Qt::Horizontal);

        w->showProgress();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(w->ProgressBar1->geometry().top() >= w->StaticText1->geometry().bottom());
        QVERIFY(w->ProgressBar1->width() >= w->width() / 2);
        const QPoint middle = main.screen()->availableGeometry().center();
        QVERIFY2((w->frameGeometry().center() - middle).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("centre %1,%2")
                                .arg(w->frameGeometry().center().x())
                                .arg(w->frameGeometry().center().y())));
        w->hideProgress();
        QVERIFY(!w->isVisible());
    }

    // One use after another, each from an empty bar; a single row fills it.
    void usesInTurn_data()
    {
        QTest::addColumn<QList<int>>("rows"); // rows of each use, in turn
        QTest::newRow("one row first") << QList<int>{1, 3};
        QTest::newRow("three rows first") << QList<int>{3, 1, 2};
    }
    void usesInTurn()
    {
        QFETCH(QList<int>, rows);
        QWidget owner;
        TForm_Importprocess w(&owner);
        progresstest::ProgressProbe probe(&w);
        for (int n : rows) {
            w.showProgress();
            QVERIFY(w.isVisible());
            w.setProgressRange(0, n);
            QStringList expected{QStringLiteral("show")};
            for (int i = 1; i <= n; ++i) {
                w.stepProgress(1);
                expected << QStringLiteral("%1/%2").arg(i).arg(n);
            }
            QCOMPARE(w.ProgressBar1->value(), w.ProgressBar1->maximum()); // a full bar
            w.hideProgress();
            w.setProgressPosition(0);
            expected << QStringLiteral("hide") << QStringLiteral("0/%1").arg(n);
            QCOMPARE(probe.take(), expected);
            QVERIFY(!w.isVisible());
            QCOMPARE(w.ProgressBar1->value(), 0);
            QCOMPARE(w.StaticText1->text(), common::kProgressLabelData);
        }
    }

    // A bar left below its range (a caller that set a range above 0) still
    // counts whole steps from its minimum.
    void rangeAboveZero()
    {
        TForm_Importprocess w;
        w.setProgressRange(5, 7);
        w.stepProgress(1);
        QCOMPARE(w.ProgressBar1->value(), 6);
        w.stepProgress(1);
        QCOMPARE(w.ProgressBar1->value(), 7);
    }
};

QTEST_MAIN(TestProgressWindow)
#include "tst_progress_window.moc"
