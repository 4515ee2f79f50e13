// A window's first load waits for its first showing and runs once, however
// often it is hidden and shown again, and again only when asked to after
// that showing (another operator has logged in); closing it inside the main window's
// tab area closes the tab that holds it, and on its own the window itself.
#include "client/widgets/window_frame.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QtTest>

class TestWindowFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstShowRunsOnce()
    {
        QWidget window;
        int runs = 0;
        bool visibleWhenRun = false;
        widgets::OnFirstShow(&window, [&] {
            ++runs;
            visibleWhenRun = window.isVisible();
        });
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0); // not before it is shown
        QVERIFY(!widgets::RunFirstLoadAgain(&window));
        QCOMPARE(runs, 0); // its first showing will load anyway
        window.show();
        QCOMPARE(runs, 1);
        QVERIFY(visibleWhenRun);
        window.hide();
        window.show();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
        QVERIFY(widgets::RunFirstLoadAgain(&window));
        QCOMPARE(runs, 2);
        window.hide();
        window.show();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 2);
    }

    void closesItsTab()
    {
        QMdiArea area;
        auto* window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<QMdiSubWindow> tab = area.addSubWindow(window);
        tab->setAttribute(Qt::WA_DeleteOnClose);
        area.show();
        tab->show();
        QCOMPARE(area.subWindowList().size(), 1);
        widgets::CloseWindowTab(window);
        QTRY_VERIFY(tab.isNull());
        QCOMPARE(area.subWindowList().size(), 0);
    }

    void closesAWindowOnItsOwn()
    {
        QWidget window;
        window.show();
        QVERIFY(window.isVisible());
        widgets::CloseWindowTab(&window);
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestWindowFrame)
#include "tst_window_frame.moc"
