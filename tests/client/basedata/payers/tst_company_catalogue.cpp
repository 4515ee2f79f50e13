// The paying-unit catalogue "交款单位" against a real server with generated
// units: the first page of the units not moved out, paging, the move-out
// tree and the keyword search, and the batch commands "标记已退房" and 删除
// over the ticked rows or the selected one, with the failures listed.

#include "client/basedata/payers/company_catalogue.h"
#include "client/common/globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/server_methods_client.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/show_bill_info.h"
#include "client_support/session_test.h"
#include "client_support/window_steps.h"

#include "support/when_shown.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

using testsupport::whenModal;

// Small enough that the nine units not moved out fill one page of five and a short second page of
// four. Several expected lists and page numbers depend on it.
const int kPageSize = 5;
// Cases that add units or mark these as moved out must undo it, because the footer totals are
// checked against this count.
const int kNotMovedOut = 9; // C01..C09
const int kMovedOut = 3;    // M01..M03

} // namespace

// Runs the catalogue window against rows that initTestCase creates once for all cases. Each case
// gets a new window, so ticks, page and tree choice do not carry over, but changes on the server
// do; cases that alter the generated units therefore restore them. Expected results are read both
// from the list and footer and, for marking and deleting, from the server itself. The tree nodes
// used are 0 for all units, 1 for those not moved out and 2 for those moved out.
class TestCompanyCatalogue : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void opensOnTheUnitsNotMovedOut();
    void paging();
    void treeFilter();
    void search_data();
    void search();
    void markMovedOut();
    void markWithNothingToDoIsSilent();
    void markListsTheRowsThatFailed();
    void deleteTickedRows();
    void deleteAsksFirst();

private:
    int addUnit(const QString& code, const QString& name, const QString& linkman, const QString& phone,
                const QString& adr, bool movedOut);
    QStringList codes() const;
    QTreeWidgetItem* rowOf(const QString& code) const;
    // Footer texts by index: 0 total records, 1 total pages, 2 current page, 3 current row, 4
    // ticked rows.
    QString panel(int i) const { return m_window->PagedList->StatusBar1->panelText(i); }

    std::unique_ptr<TForm_AA_Company> m_window;
    // Maps a unit's code to its companyid, which the server-side updates and checks need. Entries
    // stay after a unit is deleted.
    QHash<QString, int> m_ids;
};

void TestCompanyCatalogue::initTestCase()
{
    if (!startSession())
        return;
    // The page size goes both into the server's setting 4 and into the client's global PageSize,
    // so that the two agree before a window is built. An empty text means the setting was stored.
    QCOMPARE(m_session->setSetting(4, QString::number(kPageSize)), QString());
    PageSize = kPageSize;
    // The generated values serve the search rows: codes are zero-padded so that "C0" matches all
    // nine, the fourth contact holds a quote, and unit 2 gets the phone 1380000 followed by 0002,
    // which is 13800000002.
    for (int i = 1; i <= kNotMovedOut; ++i)
        addUnit(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("单位%1").arg(i),
                i == 4 ? QStringLiteral("O'Neil") : QStringLiteral("联系人%1").arg(i),
                QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("A栋10%1").arg(i),
                false);
    for (int i = 1; i <= kMovedOut; ++i)
        addUnit(QStringLiteral("M%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("旧户%1").arg(i),
                QStringLiteral("旧联系人%1").arg(i), QStringLiteral("1390000%1").arg(i),
                QStringLiteral("B栋%1").arg(i), true);
}

// The base class is set up before the window is built, and cleanup goes the other way round: the
// window is destroyed first, then the base class cleans up.
void TestCompanyCatalogue::init()
{
    SessionTest::init();
    m_window = std::make_unique<TForm_AA_Company>();
    m_window->show();
}

void TestCompanyCatalogue::cleanup()
{
    m_window.reset();
    SessionTest::cleanup();
}

// Inserts one unit and returns its companyid, also kept in m_ids. A refused insert is only logged,
// so a case relying on the unit fails later, where it looks for the row.
int TestCompanyCatalogue::addUnit(const QString& code, const QString& name, const QString& linkman,
                                  const QString& phone, const QString& adr, bool movedOut)
{
    // Quotes a text for the value list. It works on a copy because replace() changes the string in
    // place; O'Neil becomes 'O''Neil'.
    auto q = [](const QString& t) {
        return QLatin1Char('\'') + QString(t).replace("'", "''") + QLatin1Char('\'');
    };
    int id = 0;
    // The values must follow the order of the column names. useflag goes in unquoted, 1 for moved
    // out and 0 otherwise.
    const QString message = m_session->insertNumbered(
        QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("2"),
        QStringLiteral("tablecode,name,linkman,phone,adr,useflag"),
        QStringList{q(code), q(name), q(linkman), q(phone), q(adr), movedOut ? "1" : "0"}.join(','), &id);
    if (!message.isEmpty())
        qWarning() << message;
    m_ids.insert(code, id);
    return id;
}

QStringList TestCompanyCatalogue::codes() const
{
    return testsupport::RowValues(m_window->ListView1);
}

QTreeWidgetItem* TestCompanyCatalogue::rowOf(const QString& code) const
{
    return testsupport::RowWith(m_window->ListView1, code);
}

void TestCompanyCatalogue::opensOnTheUnitsNotMovedOut()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("交款单位"));
    QCOMPARE(codes(), (QStringList{"C01", "C02", "C03", "C04", "C05"}));
    QCOMPARE(panel(0), QStringLiteral("总记录：%1").arg(kNotMovedOut));
    // Nine units at five to a page need two pages, the second one partly filled.
    QCOMPARE(panel(1), QStringLiteral("总页数：2"));
    QCOMPARE(panel(2), QStringLiteral("当前页：1"));
    QCOMPARE(panel(3), QStringLiteral("当前行：1"));
    QCOMPARE(panel(4), QStringLiteral("已勾选：0"));
    QCOMPARE(m_window->selectedNode(), 1);
    QCOMPARE(m_window->ComboBox1->currentText(), QStringLiteral("按编号查询"));
    QCOMPARE(m_window->ListView1->headerItem()->text(0), QStringLiteral("编号"));
    QVERIFY(m_window->PagedList->SpBtNext->isEnabled());
    QVERIFY(!m_window->PagedList->SpBtPrior->isEnabled());
}

void TestCompanyCatalogue::paging()
{
    m_window->PagedList->SpBtNext->click();
    QCOMPARE(codes(), (QStringList{"C06", "C07", "C08", "C09"}));
    QCOMPARE(panel(2), QStringLiteral("当前页：2"));
    QVERIFY(!m_window->PagedList->SpBtNext->isEnabled());
    QVERIFY(m_window->PagedList->SpBtFirst->isEnabled());
    m_window->ListView1->selectRow(m_window->ListView1->row(2));
    // The row number counts through the pages: the third row of page two is 5 + 3 = 8.
    QCOMPARE(panel(3), QStringLiteral("当前行：%1").arg(kPageSize + 3));
    // Once everything is on one page there is nowhere left to go, so all five paging buttons are
    // disabled, including this one.
    m_window->PagedList->SpBtAll->click();
    QCOMPARE(codes().size(), kNotMovedOut);
    for (QToolButton* b :
         {m_window->PagedList->SpBtFirst, m_window->PagedList->SpBtPrior, m_window->PagedList->SpBtNext,
          m_window->PagedList->SpBtLast, m_window->PagedList->SpBtAll})
        QVERIFY(!b->isEnabled());
}

void TestCompanyCatalogue::treeFilter()
{
    QTreeWidget* tree = m_window->TreeView1;
    tree->setCurrentItem(m_window->node(2));
    // Setting the current item from code is not a click, so the handler has to be called to make
    // the list follow the tree.
    m_window->TreeView1Click();
    QCOMPARE(codes(), (QStringList{"M01", "M02", "M03"}));
    // Moved-out units are drawn in red.
    QCOMPARE(m_window->ListView1->rowTextColour(0), QColor(Qt::red));
    tree->setCurrentItem(m_window->node(0));
    m_window->TreeView1Click();
    QCOMPARE(panel(0), QStringLiteral("总记录：%1").arg(kNotMovedOut + kMovedOut));
    // An invalid colour means that the row has no colour of its own, which is as good as any
    // colour but red.
    QVERIFY(!m_window->ListView1->rowTextColour(0).isValid() ||
            m_window->ListView1->rowTextColour(0) != QColor(Qt::red));
}

void TestCompanyCatalogue::search_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("node");
    QTest::addColumn<QStringList>("listed");
    // All nine units match "C0", but a search shows its first page only, hence five rows.
    QTest::newRow("code under 未退房") << 0 << "C0" << 1 << QStringList{"C01", "C02", "C03", "C04", "C05"};
    QTest::newRow("name") << 1 << "单位7" << 1 << QStringList{"C07"};
    QTest::newRow("contact with a quote") << 2 << "O'N" << 1 << QStringList{"C04"};
    QTest::newRow("phone") << 3 << "13800000002" << 0 << QStringList{"C02"};
    // Each generated address contains 栋, so it is the tree node alone that narrows the result to
    // the moved-out units.
    QTest::newRow("address under 已退房") << 4 << "栋" << 2 << QStringList{"M01", "M02", "M03"};
    QTest::newRow("fuzzy over every unit") << 5 << "旧" << 0 << QStringList{"M01", "M02", "M03"};
    // Together with the row before it, this shows that the search stays within the chosen node:
    // the same keyword finds three units under all and none here.
    QTest::newRow("moved out are not found under 未退房") << 5 << "旧" << 1 << QStringList{};
}

void TestCompanyCatalogue::search()
{
    QFETCH(int, mode);
    QFETCH(QString, keyword);
    QFETCH(int, node);
    QFETCH(QStringList, listed);
    m_window->TreeView1->setCurrentItem(m_window->node(node));
    {
        // Signals are blocked so that changing the search mode cannot set off a handler; the
        // Return key below is then what starts the search.
        const QSignalBlocker block(m_window->ComboBox1);
        m_window->ComboBox1->setCurrentIndex(mode);
    }
    m_window->Edit1->setText(keyword);
    QTest::keyClick(m_window->Edit1, Qt::Key_Return);
    QCOMPARE(codes(), listed);
    QCOMPARE(m_window->PagedList->curPage(), 1);
}

void TestCompanyCatalogue::markMovedOut()
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    widgets::TPagedListView::setChecked(rowOf("C02"), true);
    widgets::TPagedListView::setChecked(rowOf("C03"), true);
    m_window->N5->trigger();
    QCOMPARE(m_messages->texts(), QStringList{"修改成功！"});
    for (const char* code : {"C02", "C03"}) {
        // The row in the list is updated in place and holds -1 after marking, whereas addUnit
        // stores 1. Both are shown as moved out, so a test for exactly 1 would miss the marked
        // rows.
        QCOMPARE(m_window->ListView1->hiddenValue(rowOf(code), QStringLiteral("useflag")),
                 QStringLiteral("-1"));
        QCOMPARE(m_session->value(QStringLiteral("aa_company"), QStringLiteral("outdate"),
                                  QStringLiteral("companyid=%1").arg(m_ids.value(code))),
                 today);
    }
    // The ticks stay, the page is not reloaded, the rows show as moved out.
    QCOMPARE(panel(4), QStringLiteral("已勾选：2"));
    QCOMPARE(codes().size(), kPageSize);
    // C02 has to be in the list still: a new read of the units not moved out would drop it, and
    // indexOf would return -1.
    QCOMPARE(m_window->ListView1->rowTextColour(codes().indexOf("C02")), QColor(Qt::red));
    // Put them back for the other cases.
    for (const char* code : {"C02", "C03"})
        m_session->update(QStringLiteral("aa_company"), QStringLiteral("useflag=0,outdate=NULL"),
                          QStringLiteral("companyid"), m_ids.value(code));
}

void TestCompanyCatalogue::markWithNothingToDoIsSilent()
{
    // The window opens with a row selected, and the commands fall back on the selected row when
    // none is ticked. Both the selection and the current item must go to leave them with nothing
    // to do; then not even the delete question appears.
    m_window->ListView1->clearSelection();
    m_window->ListView1->setCurrentItem(nullptr);
    m_window->N5Click();
    QCOMPARE(m_messages->count(), 0);
    m_window->SpBtDeleteClick();
    QCOMPARE(m_messages->count(), 0);
}

void TestCompanyCatalogue::markListsTheRowsThatFailed()
{
    const int extra = addUnit(QStringLiteral("C10"), "单位10", "联系人10", "138", "A栋110", false);
    // The window read its first page before C10 existed. Loading all units brings in C10 and also
    // C09, which lies on the second page, so that both can be ticked.
    m_window->PagedList->SpBtAllClick();
    for (const char* code : {"C09", "C10", "C01"})
        widgets::TPagedListView::setChecked(rowOf(code), true);
    // C10 goes away on the server behind the list's back.
    QCOMPARE(ServerProxy->AA_Delete1(
                 connection::JsonArray({"aa_company", QStringLiteral("companyid=%1").arg(extra)}))[0],
             QString());
    QString failures;
    // Must be arranged before the command runs: the box is modal and N5Click does not return until
    // it is closed. The text is copied first, for use after closing.
    whenModal<TForm_AA_ShowBillInfo>([&](TForm_AA_ShowBillInfo* box) {
        failures = box->Memo1->toPlainText();
        box->BitBtn3->click();
    });
    m_window->N5Click();
    QCOMPARE(failures.trimmed(), QStringLiteral("C10：修改失败！"));
    // One failure among three rows is enough to suppress the success message, although C01 has
    // been changed, as the next check shows.
    QVERIFY(!m_messages->contains(QStringLiteral("修改成功！")));
    QCOMPARE(m_window->ListView1->hiddenValue(rowOf("C01"), QStringLiteral("useflag")), QStringLiteral("-1"));
    QCOMPARE(m_window->ListView1->hiddenValue(rowOf("C10"), QStringLiteral("useflag")), QStringLiteral("0"));
    // C10 is already gone, so only the two units that were really marked are put back.
    for (const char* code : {"C01", "C09"})
        m_session->update(QStringLiteral("aa_company"), QStringLiteral("useflag=0,outdate=NULL"),
                          QStringLiteral("companyid"), m_ids.value(code));
}

void TestCompanyCatalogue::deleteTickedRows()
{
    addUnit(QStringLiteral("D01"), "删除1", "甲", "1", "X1", false);
    addUnit(QStringLiteral("D02"), "删除2", "乙", "2", "X2", false);
    m_window->PagedList->SpBtAllClick();
    widgets::TPagedListView::setChecked(rowOf("D01"), true);
    widgets::TPagedListView::setChecked(rowOf("D02"), true);
    // The answer is queued in advance because the question is asked during the click. One question
    // covers both ticked rows, and no success message follows.
    m_messages->answerNext(ui::Answer::Yes);
    m_window->SpBtDelete->click();
    QCOMPARE(m_messages->texts(), QStringList{"是否确定删除？"});
    QVERIFY(!codes().contains("D01"));
    QVERIFY(!codes().contains("D02"));
    QCOMPARE(panel(4), QStringLiteral("已勾选：0"));
    QCOMPARE(panel(3), QStringLiteral("当前行：1"));
    // The footer counts what is left, as a new read would.
    QTRY_COMPARE(panel(0), QStringLiteral("总记录：%1").arg(m_window->ListView1->rowCount()));
    QVERIFY(m_session
                ->rows(QStringLiteral("aa_company"), QStringLiteral("companyid"),
                       QStringLiteral("tablecode='D01' or tablecode='D02'"))
                .isEmpty());
}

void TestCompanyCatalogue::deleteAsksFirst()
{
    // Nothing is ticked here, so this takes the path of the selected row. After No, the unit must
    // remain both in the list and on the server.
    m_window->ListView1->selectRow(rowOf("C05"));
    m_messages->answerNext(ui::Answer::No);
    m_window->SpBtDeleteClick();
    QVERIFY(codes().contains("C05"));
    QCOMPARE(m_session
                 ->rows(QStringLiteral("aa_company"), QStringLiteral("companyid"),
                        QStringLiteral("tablecode='C05'"))
                 .size(),
             1);
}

QTEST_MAIN(TestCompanyCatalogue)
#include "tst_company_catalogue.moc"
