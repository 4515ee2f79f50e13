// The 刷新 entry of a window's popup menu: the menu shows it by its name,
// and F5 runs it exactly where the window says — in the window and every
// box inside it, or only while the list itself has the focus — and never
// from a box outside.
#include "client/widgets/window_commands.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

// Each data row builds its own small window, puts the focus on one of three widgets, presses F5
// and counts how often the action fires.
class TestWindowCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refreshKey_data()
    {
        QTest::addColumn<int>("context");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("runs");
        // Qt matches the first context when the focus is on the widget or on a descendant of it,
        // the second only when the widget itself has the focus.
        const int withChildren = Qt::WidgetWithChildrenShortcut;
        const int alone = Qt::WidgetShortcut;
        QTest::newRow("window and its boxes: the window") << withChildren << "scope" << true;
        QTest::newRow("window and its boxes: a box inside") << withChildren << "inside" << true;
        QTest::newRow("window and its boxes: a box outside") << withChildren << "outside" << false;
        QTest::newRow("list alone: the list") << alone << "scope" << true;
        QTest::newRow("list alone: a box inside") << alone << "inside" << false;
        QTest::newRow("list alone: a box outside") << alone << "outside" << false;
    }

    void refreshKey()
    {
        QFETCH(int, context);
        QFETCH(QString, focus);
        QFETCH(bool, runs);

        QWidget top;
        auto* scope = new QWidget(&top);
        // A plain QWidget takes no focus by default, so without this the "scope" rows could never
        // focus it.
        scope->setFocusPolicy(Qt::StrongFocus);
        auto* inside = new QLineEdit(scope);
        (new QHBoxLayout(scope))->addWidget(inside);
        // A sibling of scope in the same window, so only the shortcut's context can keep F5 from
        // running here.
        auto* outside = new QLineEdit(&top);
        auto* layout = new QHBoxLayout(&top);
        layout->addWidget(scope);
        layout->addWidget(outside);
        // Declared after top, its parent, so it is destroyed first and top does not delete a stack
        // object.
        QMenu menu(&top);

        QAction* refresh =
            widgets::AddRefreshAction(&menu, scope, "N6", static_cast<Qt::ShortcutContext>(context));
        QCOMPARE(menu.actions(), QList<QAction*>{refresh});
        QCOMPARE(refresh->text(), QStringLiteral("刷新"));
        QCOMPARE(refresh->objectName(), QStringLiteral("N6"));
        int ran = 0;
        connect(refresh, &QAction::triggered, this, [&ran] { ++ran; });

        top.show();
        top.activateWindow();
        // Until the window is active, focusWidget() does not report its widgets and the shortcut
        // does not match.
        QVERIFY(QTest::qWaitForWindowActive(&top));
        QWidget* target = focus == QLatin1String("scope")    ? scope
                          : focus == QLatin1String("inside") ? inside
                                                             : outside;
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_F5);
        // An exact count: a key press that ran the action twice would fail too.
        QCOMPARE(ran, runs ? 1 : 0);
    }
};

QTEST_MAIN(TestWindowCommands)
#include "tst_window_commands.moc"
