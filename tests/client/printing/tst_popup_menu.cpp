// The "其它操作" drop-down: the menu opens with its top-left corner at the
// left end of the button's lower edge, wherever the window stands.

#include "client/printing/popup_menu.h"

#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QtTest>

using namespace printing;

// Pops the menu up under a tool button with the window at two different places, and compares where
// the menu stood with the button's lower left corner on the screen. The wanted point is worked out
// from the shown button, so it still holds if the window manager put the window elsewhere.
class TestPopupMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensBelowTheButton_data()
    {
        QTest::addColumn<QPoint>("windowPos");
        QTest::newRow("window near the corner") << QPoint(40, 30);
        QTest::newRow("window moved") << QPoint(300, 200);
    }

    void opensBelowTheButton()
    {
        QFETCH(QPoint, windowPos);
        QWidget panel;
        panel.resize(600, 400);
        panel.move(windowPos);
        auto* button = new QToolButton(&panel);
        button->setObjectName(QStringLiteral("SpdOperator"));
        button->setGeometry(131, 13, 75, 24);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        QMenu menu;
        menu.setObjectName(QStringLiteral("AutoResfreshPop1"));
        menu.addAction(QStringLiteral("刷新"));
        menu.addAction(QStringLiteral("导出Excel"));
        QPoint shownAt(-1, -1);
        // Queued before the menu opens: it fires in the menu's event loop, and the close lets
        // ShowPopupBelow return with shownAt filled.
        QTimer::singleShot(0, &menu, [&] {
            shownAt = menu.pos();
            menu.close();
        });
        ShowPopupBelow(button, &menu);

        const QPoint buttonTopLeft = button->mapToGlobal(QPoint(0, 0));
        // 24 is the button's height: a top-left at (171, 43) wants the menu at (171, 67).
        QCOMPARE(PopupPointBelow(button), buttonTopLeft + QPoint(0, 24));
        QCOMPARE(shownAt, buttonTopLeft + QPoint(0, 24));
    }
};

QTEST_MAIN(TestPopupMenu)
#include "tst_popup_menu.moc"
