// Every registered window that lives in a tab closes by every way an
// operator has, and its tab goes with it: its own 退出 button, Escape, and
// the close box of the tab area; then the command opens it again, whole.
// The receipt-entry window is the exception the design makes: it stays and
// a click on its tab brings it back.

#include "client/app/command_windows.h"
#include "client/mainwindow/main_commands.h"
#include "client/mainwindow/main_form.h"
#include "client/mainwindow/page_control.h"
#include "client_support/session_test.h"

#include <QAbstractButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

class TestTabWindows : public testsupport::SessionTest
{
    Q_OBJECT
private slots:
    void initTestCase();

    void closeAndReopen_data();
    void closeAndReopen();
    void receiptEntryComesBackFromItsTab();

private:
    QMdiSubWindow* childOf(const QString& caption) const;
    QAbstractButton* quitButton(QWidget* window) const;
};

void TestTabWindows::initTestCase()
{
    if (!startSession())
        return;
    RegisterCommandWindows();
    if (!showMainWindow())
        return;
}

QMdiSubWindow* TestTabWindows::childOf(const QString& caption) const
{
    for (QMdiSubWindow* child : m_main->childWindows())
        if (TForm_main::childCaption(child) == caption)
            return child;
    return nullptr;
}

QAbstractButton* TestTabWindows::quitButton(QWidget* window) const
{
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("退出") && b->isVisible())
            return b;
    return nullptr;
}

void TestTabWindows::closeAndReopen_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("way");
    // Registration is what a running program does first; the rows follow it.
    RegisterCommandWindows();
    for (const mainwindow::MainCommand& c : mainwindow::MainCommands()) {
        if (c.kind != mainwindow::CommandKind::TabWindow || c.item == QLatin1String("N19") ||
            !mainwindow::CommandWindowFactory(c.item))
            continue;
        for (const char* way : {"退出", "Esc", "close box"})
            QTest::addRow("%s %s", qPrintable(c.windowCaption), way) << c.item << c.windowCaption << way;
    }
}

void TestTabWindows::closeAndReopen()
{
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QFETCH(QString, way);
    m_messages->clear();
    const int tabsBefore = m_main->PageControlEx->count();
    m_main->runCommand(item);
    QMdiSubWindow* child = childOf(caption);
    QVERIFY(child);
    QWidget* window = child->widget();
    QVERIFY(window && window->isVisible());
    QCOMPARE(m_main->PageControlEx->count(), tabsBefore + 1);
    QPointer<QMdiSubWindow> frame(child);

    if (way == QLatin1String("退出")) {
        QAbstractButton* quit = quitButton(window);
        QVERIFY2(quit, "the window has no 退出 button");
        QTest::mouseClick(quit, Qt::LeftButton);
    } else if (way == QLatin1String("Esc")) {
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(target, Qt::Key_Escape);
    } else {
        QToolButton* box = m_main->SpdClose;
        QVERIFY(box->isVisible());
        QTest::mouseClick(box, Qt::LeftButton);
    }
    QTRY_VERIFY(!frame);
    QCOMPARE(childOf(caption), nullptr);
    QCOMPARE(m_main->PageControlEx->count(), tabsBefore);
    for (int i = 0; i < m_main->PageControlEx->count(); ++i)
        QVERIFY(!m_main->PageControlEx->tabText(i).startsWith(caption));

    // The command opens the window again, whole, in a tab of its own.
    m_main->runCommand(item);
    child = childOf(caption);
    QVERIFY(child);
    QVERIFY(child->widget() && child->widget()->isVisible());
    QCOMPARE(m_main->PageControlEx->count(), tabsBefore + 1);
    QCOMPARE(m_main->MdiClient->currentSubWindow(), child);
    QPointer<QMdiSubWindow> again(child);
    child->close();
    QTRY_VERIFY(!again);
    QCOMPARE(m_main->PageControlEx->count(), tabsBefore);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
}

void TestTabWindows::receiptEntryComesBackFromItsTab()
{
    m_main->N19Click();
    QMdiSubWindow* entry = childOf(QStringLiteral("单据录入"));
    QVERIFY(entry);
    // Its close box keeps the window (minimised): the work area is empty
    // until a click on its tab brings it back.
    entry->close();
    QCOMPARE(childOf(QStringLiteral("单据录入")), entry);
    QTabBar* bar = m_main->PageControlEx->tabBar();
    const int tab = m_main->PageControlEx->currentIndex();
    QCOMPARE(m_main->PageControlEx->tabText(tab), QStringLiteral("单据录入"));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    QTRY_VERIFY(!entry->isMinimized());
    QVERIFY(entry->widget()->isVisible());
    QCOMPARE(m_main->MdiClient->currentSubWindow(), entry);
}

QTEST_MAIN(TestTabWindows)
#include "tst_tab_windows.moc"
