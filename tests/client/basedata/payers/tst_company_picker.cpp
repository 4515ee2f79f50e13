// The payer picker "选择单位" against a real server: it opens maximized on
// the units not moved out, searches seven columns within the tree's filter,
// pages as the catalogue does (ticks do not survive a page change), and
// hands the ticked units' phones and contacts to its opener after "确定".

#include "client/basedata/payers/company_picker.h"
#include "client/common/globals.h"
#include "client/connection/connect_procedure.h"
#include "client/widgets/paged_list.h"
#include "client_support/session_test.h"

#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

// Runs the picker against rows seeded once for the whole class: initTestCase() inserts P1 to P6,
// of which P5 and P6 count as moved out, and sets a page size of four. Each case then builds its
// own picker, narrows the list by tree node, keyword or page, and compares what it shows through
// codes(). The expected codes, row indexes and contacts in the cases all follow from that seed, so
// a change to it means going through them again. cleanup() runs after each case and adds the check
// that no message box appeared.
class TestCompanyPicker : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void opensOnTheUnitsNotMovedOut();
    void searchKeepsTheTreeFilter_data();
    void searchKeepsTheTreeFilter();
    void pagingDropsTheTicks();
    void confirm_data();
    void confirm();

private:
    QStringList codes(const TForm_AA_Company_Select1& picker) const;
};

void TestCompanyPicker::initTestCase()
{
    if (!startSession())
        return;
    QCOMPARE(m_session->setSetting(4, QStringLiteral("4")), QString());
    // Four rows a page lets the four units not moved out fill exactly one page, while all six need
    // a second page holding P5 and P6.
    PageSize = 4;
    for (int i = 1; i <= 6; ++i) {
        const bool movedOut = i > 4;
        const QString code = QStringLiteral("P%1").arg(i);
        // The multi-argument arg() replaces the placeholders in one pass, so %1 may recur and
        // inserted text is not expanded again. P2 gets an empty contact, which confirm() relies
        // on.
        const QString values = QStringLiteral("'%1','单位%1','%2','%3','房%1','备注%1',%4")
                                   .arg(code, i == 2 ? QString() : QStringLiteral("联系人%1").arg(i),
                                        QStringLiteral("1380013800%1").arg(i), movedOut ? "1" : "0");
        // An empty string returned means the insert succeeded; on failure the compare prints the
        // returned text.
        QCOMPARE(m_session->insertNumbered(
                     QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("2"),
                     QStringLiteral("tablecode,name,linkman,phone,adr,remark,useflag"), values),
                 QString());
    }
    QCOMPARE(m_messages->count(), 0);
}

void TestCompanyPicker::cleanup()
{
    // No case shows a message box.
    QCOMPARE(m_messages->count(), 0);
    // This slot hides the one of the base class, and Qt Test calls just the most derived
    // cleanup(), so the base has to be called by hand.
    SessionTest::cleanup();
}

// Reads column 0 of the rows now in the list, top to bottom, so a compare checks order and page as
// well as content.
QStringList TestCompanyPicker::codes(const TForm_AA_Company_Select1& picker) const
{
    QStringList c;
    for (int i = 0; i < picker.ListView1->rowCount(); ++i)
        c << picker.ListView1->row(i)->text(0);
    return c;
}

void TestCompanyPicker::opensOnTheUnitsNotMovedOut()
{
    TForm_AA_Company_Select1 picker;
    picker.show();
    QCOMPARE(picker.windowTitle(), QStringLiteral("选择单位"));
    // Maximized, as the room picker: sixteen columns want the room.
    QVERIFY(picker.isMaximized());
    QCOMPARE(codes(picker), (QStringList{"P1", "P2", "P3", "P4"}));
    QCOMPARE(picker.selectedNode(), 1);
    QCOMPARE(picker.ListView1->columnCount(), 16);
    QCOMPARE(picker.ListView1->headerItem()->text(TForm_AA_Company_Select1::kContactColumn),
             QStringLiteral("联系人"));
    QCOMPARE(picker.ListView1->headerItem()->text(TForm_AA_Company_Select1::kPhoneColumn),
             QStringLiteral("联系电话"));
    QCOMPARE(picker.ListView1->hiddenValue(picker.ListView1->row(0), QStringLiteral("useflag")),
             QStringLiteral("0"));

    // 全部 lists the moved-out units too, in red.
    picker.TreeView1->setCurrentItem(picker.node(0));
    // Setting the current item from code emits no click, so the handler is called directly to
    // reload the list.
    picker.TreeView1Click();
    // The total counts the whole result, not the four rows of the current page.
    QCOMPARE(picker.PagedList->StatusBar1->panelText(0), QStringLiteral("总记录：6"));
    picker.PagedList->SpBtAllClick();
    // Row 5 is P6, which exists in the list only once the pages have been loaded together; under
    // 全部 the first page ends at row 3.
    QCOMPARE(picker.ListView1->rowTextColour(5), QColor(Qt::red));
}

void TestCompanyPicker::searchKeepsTheTreeFilter_data()
{
    QTest::addColumn<int>("node");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("listed");
    // The same keyword runs under two nodes: P5 has useflag 1, so node 1 hides it and node 0 finds
    // it.
    QTest::newRow("remark under 未退房") << 1 << "备注P5" << QStringList{};
    QTest::newRow("remark under 全部") << 0 << "备注P5" << QStringList{"P5"};
    QTest::newRow("address") << 1 << "房P3" << QStringList{"P3"};
    QTest::newRow("phone under 已退房") << 2 << "13800138006" << QStringList{"P6"};
    // A lone quote would end an SQL text literal early if passed on as typed; an empty list and no
    // message box are expected.
    QTest::newRow("a quote matches nothing") << 0 << "O'" << QStringList{};
}

void TestCompanyPicker::searchKeepsTheTreeFilter()
{
    QFETCH(int, node);
    QFETCH(QString, keyword);
    QFETCH(QStringList, listed);
    TForm_AA_Company_Select1 picker;
    picker.show();
    picker.TreeView1->setCurrentItem(picker.node(node));
    picker.Edit3->setText(keyword);
    // No tree click is sent here, so the search started by Return has to take the filter from the
    // tree's current item.
    QTest::keyClick(picker.Edit3, Qt::Key_Return);
    QCOMPARE(codes(picker), listed);
}

void TestCompanyPicker::pagingDropsTheTicks()
{
    TForm_AA_Company_Select1 picker;
    picker.show();
    picker.TreeView1->setCurrentItem(picker.node(0));
    picker.TreeView1Click();
    widgets::TPagedListView::setChecked(picker.ListView1->row(0), true);
    picker.PagedList->SpBtNext->click();
    QCOMPARE(codes(picker), (QStringList{"P5", "P6"}));
    QCOMPARE(picker.ListView1->checkedCount(), 0);
    // Row 1 of the second page is P6. P1, ticked on the first page, must not turn up in the
    // contacts below.
    widgets::TPagedListView::setChecked(picker.ListView1->row(1), true);
    picker.ToolButton1->click();
    QCOMPARE(picker.Confirmed, 1);
    QCOMPARE(picker.TickedContacts(), (QList<QPair<QString, QString>>{{"13800138006", "联系人6"}}));
}

void TestCompanyPicker::confirm_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<int>("confirmed");
    QTest::addColumn<int>("contacts");
    QTest::newRow("empty list: not confirmed") << "没有这个" << QList<int>{} << 0 << 0;
    // Confirmation depends on the list having rows, not on ticks.
    QTest::newRow("rows but none ticked: confirmed, nothing handed over") << "" << QList<int>{} << 1 << 0;
    QTest::newRow("two ticked, one without contact") << "" << QList<int>{0, 1} << 1 << 2;
}

void TestCompanyPicker::confirm()
{
    QFETCH(QString, keyword);
    QFETCH(QList<int>, ticked);
    QFETCH(int, confirmed);
    QFETCH(int, contacts);
    TForm_AA_Company_Select1 picker;
    picker.show();
    picker.Edit3->setText(keyword);
    // With an empty keyword the tree's opening node still applies, so rows 0 and 1 are P1 and P2.
    picker.SpeedButton3Click();
    for (int row : ticked)
        widgets::TPagedListView::setChecked(picker.ListView1->row(row), true);
    const auto handed = picker.TickedContacts();
    picker.ToolButton1->click();
    QCOMPARE(picker.Confirmed, confirmed);
    // The window closes in the unconfirmed case too.
    QVERIFY(!picker.isVisible());
    QCOMPARE(handed.size(), contacts);
    if (contacts == 2) {
        QCOMPARE(handed.at(0), (QPair<QString, QString>{"13800138001", "联系人1"}));
        // A ticked unit without a contact is still handed over, with its phone and an empty name.
        QCOMPARE(handed.at(1), (QPair<QString, QString>{"13800138002", ""}));
    }
}

QTEST_MAIN(TestCompanyPicker)
#include "tst_company_picker.moc"
