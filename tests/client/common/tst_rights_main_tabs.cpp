// The main window's tab row follows its business windows: each selects its
// own tab when activated and removes it when it closes.
#include "client/common/main_tabs.h"

#include <QPointer>
#include <QTabWidget>
#include <QtTest>

namespace {
class Host : public MainTabHost
{
public:
    // The pointers are not owned: init() fills the list and cleanup() deletes the widget behind
    // it.
    QList<QTabWidget*> controls;
    QList<QTabWidget*> pageControls() const override { return controls; }
};

const QString kBlanks = QStringLiteral("      ");
} // namespace

class TestMainTabs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void tabCaption();
    void selectsTabWithBlanks();
    void receiptEntryTabWithoutBlanks();
    void captionMustMatchExactly_data();
    void captionMustMatchExactly();
    void removesTabAndFreesPage();
    void removingTwiceChangesNothing();
    void firstOfTwoEqualTabs();
    void noHostNoChange();

private:
    Host m_host;
    QTabWidget* m_tabs = nullptr;
};

// Builds a fresh row of four tabs for each test function and data row. Indexes 1 and 2 differ only
// in the trailing blanks, which shows whether a lookup respects them.
void TestMainTabs::init()
{
    m_tabs = new QTabWidget;
    m_tabs->setObjectName("PageControlEx");
    m_tabs->addTab(new QWidget, "单据录入");
    m_tabs->addTab(new QWidget, "房间目录" + kBlanks);
    m_tabs->addTab(new QWidget, "房间目录");
    m_tabs->addTab(new QWidget, "单据查询" + kBlanks);
    m_tabs->setCurrentIndex(0);
    m_host.controls = {m_tabs};
    SetMainTabHost(&m_host);
}

// The host is withdrawn before the tab widget is deleted, because m_host.controls keeps the old
// pointer until the next init().
void TestMainTabs::cleanup()
{
    SetMainTabHost(nullptr);
    delete m_tabs;
    m_tabs = nullptr;
}

void TestMainTabs::tabCaption()
{
    QCOMPARE(MainTabCaption("单据录入"), QString("单据录入"));
    QCOMPARE(MainTabCaption("房间目录"), QString("房间目录      "));
}

void TestMainTabs::selectsTabWithBlanks()
{
    // With 1 as first argument the call selects, with 0 it removes. Index 1 must win over index 2,
    // whose text equals the bare caption.
    SelectOrCloseMainTab(1, "房间目录");
    QCOMPARE(m_tabs->currentIndex(), 1);
    SelectOrCloseMainTab(1, "单据查询");
    QCOMPARE(m_tabs->currentIndex(), 3);
}

void TestMainTabs::receiptEntryTabWithoutBlanks()
{
    // Starts away from index 0, otherwise the test would pass even if nothing were selected.
    m_tabs->setCurrentIndex(3);
    SelectOrCloseMainTab(1, "单据录入");
    QCOMPARE(m_tabs->currentIndex(), 0);
}

void TestMainTabs::captionMustMatchExactly_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("other letter case") << "单据查询X";
    // Six more blanks would be added to this caption, making twelve, so it must not match the tab
    // at index 3.
    QTest::newRow("caption already with blanks") << "单据查询" + kBlanks;
    QTest::newRow("no such window") << "服务查询";
}

void TestMainTabs::captionMustMatchExactly()
{
    QFETCH(QString, caption);
    m_tabs->setCurrentIndex(2);
    SelectOrCloseMainTab(1, caption);
    SelectOrCloseMainTab(0, caption);
    QCOMPARE(m_tabs->currentIndex(), 2);
    QCOMPARE(m_tabs->count(), 4);
}

void TestMainTabs::removesTabAndFreesPage()
{
    // QPointer turns null once the page is destroyed, so it can be checked without touching freed
    // memory.
    QPointer<QWidget> page = m_tabs->widget(1);
    SelectOrCloseMainTab(0, "房间目录");
    QCOMPARE(m_tabs->count(), 3);
    QCOMPARE(m_tabs->tabText(1), QString("房间目录")); // the tab without blanks is not touched
    // QTabWidget::removeTab() does not delete the page. This macro keeps running the event loop
    // until a deferred deletion has had time to happen.
    QTRY_VERIFY(page.isNull());
}

void TestMainTabs::removingTwiceChangesNothing()
{
    SelectOrCloseMainTab(0, "单据查询");
    QCOMPARE(m_tabs->count(), 3);
    SelectOrCloseMainTab(0, "单据查询");
    QCOMPARE(m_tabs->count(), 3);
}

void TestMainTabs::firstOfTwoEqualTabs()
{
    // The duplicate lands at index 4, making five tabs. Both selecting and removing must take the
    // one at index 3, which leaves four.
    m_tabs->addTab(new QWidget, "单据查询" + kBlanks);
    SelectOrCloseMainTab(1, "单据查询");
    QCOMPARE(m_tabs->currentIndex(), 3);
    SelectOrCloseMainTab(0, "单据查询");
    QCOMPARE(m_tabs->count(), 4);
    QCOMPARE(m_tabs->tabText(3), "单据查询" + kBlanks); // the later one moved up
}

void TestMainTabs::noHostNoChange()
{
    SetMainTabHost(nullptr);
    SelectOrCloseMainTab(0, "房间目录");
    QCOMPARE(m_tabs->count(), 4);
}

// Widgets need a QApplication, so the guiless variant of this macro would not do here.
QTEST_MAIN(TestMainTabs)
#include "tst_rights_main_tabs.moc"
