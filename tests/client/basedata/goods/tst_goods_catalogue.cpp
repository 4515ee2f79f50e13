// The service-item catalogue "服务项目" against a real server with a small
// category tree (清洁 with the child 地毯, and 维修) and generated items: the
// first page, the category tree and the keyword search, the batch change of
// category over ticked rows of different pages, deletion with a failing row,
// a new item in the selected category, and the export.

#include "client/basedata/goods/category_record.h"
#include "client/basedata/goods/category_tree.h"
#include "client/basedata/goods/goods_catalogue.h"
#include "client/basedata/goods/goods_editor.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/server_methods_client.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/show_bill_info.h"
#include "client_support/failure_box.h"
#include "client_support/session_test.h"
#include "client_support/window_steps.h"
#include "shared/pinyin.h"
#include "support/save_file_recorder.h"
#include "support/when_shown.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using testsupport::whenModal;
using widgets::TPagedListView;

namespace {

// Five rows a page spread the eleven seeded items over three pages (5 + 5 + 1). The expected first
// pages, the page count and the need to load every row before reaching G07 or G10 all follow from
// this number.
const int kPageSize = 5;

} // namespace

// The slots run in the order declared here, over one database seeded once in initTestCase, while
// each slot gets its own window from init. Several checks count the eleven items G01 to G11 and
// their categories, so a test that changes or adds rows puts them back or deletes them at its end.
// A new test must do the same.
class TestGoodsCatalogue : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void opensOnEveryItem();
    void categoryTreeFilters();
    void search_data();
    void search();
    void showAllListsTheCategory();
    void batchCategoryChangeAcrossPages();
    void batchCategoryChangeClosedWithoutChoice();
    void batchCategoryChangeWhoseRowCannotBeReadBack();
    void deleteListsTheRowThatFailed();
    void newItemStartsInTheSelectedCategory();
    void refreshReadsTheCategoriesAgain();
    void exportWritesAWorkbook();
    void layoutCommandIsForAdministrators();

private:
    int addCategory(const QString& name, int parentId);
    int addItem(const QString& code, const QString& name, int category, const QString& unit = QString(),
                const QString& model = QString());
    QStringList codes() const;
    QTreeWidgetItem* rowOf(const QString& code) const;
    void selectNode(const QString& name);
    // Text of one part of the status bar. The tests use 0 for the number of records, 1 for the
    // pages, 3 for the current row and 4 for the ticked rows.
    QString panel(int i) const { return m_window->PagedList->StatusBar1->panelText(i); }
    QString categoryOf(const QString& code);

    std::unique_ptr<TForm_AA_Goods> m_window;
    // Item code to goodsid, filled by addItem. A code that was never added reads as 0, which QHash
    // gives for a missing key.
    QHash<QString, int> m_ids;
    // Keys of 清洁, 地毯 and 维修, 0 until initTestCase has added them.
    int m_clean = 0, m_carpet = 0, m_repair = 0;
};

// Inserts through the server's tree command, then looks the new key up by name, so a name must be
// unique. It goes into the condition as it stands and must hold no quote. A refusal is only
// logged: callers see it as a key that is not above 0.
int TestGoodsCatalogue::addCategory(const QString& name, int parentId)
{
    const connection::JsonArray reply =
        ServerProxy->AA_Tree1(goods::kTreeInsert, goods::TreeInsertRequest(QStringLiteral("aa_goodstype"),
                                                                           QStringLiteral("goodstypeid"),
                                                                           name, QString(), parentId));
    if (!reply.text(0).isEmpty())
        qWarning() << reply.text(0);
    return m_session
        ->value(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"),
                QStringLiteral("name='%1'").arg(name))
        .toInt();
}

// Writes the item straight into the table, past the editor, and notes its key in m_ids for later
// checks and cleanup. An open window does not show it until its list is read again.
int TestGoodsCatalogue::addItem(const QString& code, const QString& name, int category, const QString& unit,
                                const QString& model)
{
    // Makes an SQL text literal with inner quotes doubled: O'Brien洗衣 becomes 'O''Brien洗衣'. The
    // copy is needed because replace changes the string it is called on.
    auto q = [](const QString& t) {
        return QLatin1Char('\'') + QString(t).replace("'", "''") + QLatin1Char('\'');
    };
    QString fields = QStringLiteral("tablecode,name,namecode,unit_name,goodsmodal,price");
    // The values stand in the order of the names in fields. namecode holds the pinyin initials of
    // the name, which is what lets the search for DT find the two 地毯 items.
    QString values = QStringList{q(code), q(name),  q(common::GetPinyinInitials(name)),
                                 q(unit), q(model), QStringLiteral("10")}
                         .join(',');
    // Column and value are added together or not at all. With category 0 the column stays out of
    // the insert, and the item belongs to no category.
    if (category > 0) {
        fields += QStringLiteral(",goodstypeid");
        values += QLatin1Char(',') + QString::number(category);
    }
    int id = 0;
    const QString message = m_session->insertNumbered(QStringLiteral("aa_goods"), QStringLiteral("goodsid"),
                                                      QStringLiteral("6"), fields, values, &id);
    if (!message.isEmpty())
        qWarning() << message;
    m_ids.insert(code, id);
    return id;
}

void TestGoodsCatalogue::initTestCase()
{
    // The exported workbook is not handed to a desktop program here.
    qputenv("LISHU_NO_DESKTOP_OPEN", "1");
    // The lines below need the session and ServerProxy, so nothing is seeded without them.
    if (!startSession())
        return;
    // The page size goes into the stored setting and into the client's global, so that both say
    // five.
    QCOMPARE(m_session->setSetting(4, QString::number(kPageSize)), QString());
    PageSize = kPageSize;
    // -1 as parent puts a category directly under the root. 清洁 has to come first, since 地毯 needs
    // its key as parent.
    m_clean = addCategory(QStringLiteral("清洁"), -1);
    m_carpet = addCategory(QStringLiteral("地毯"), m_clean);
    m_repair = addCategory(QStringLiteral("维修"), -1);
    // Checked before any item is added: a key of 0 would make addItem leave the category out
    // without a word, and the filter tests would fail far from the cause.
    QVERIFY(m_clean > 0 && m_carpet > 0 && m_repair > 0);
    // The number is padded to two digits, so 1 gives G01. Without the padding the search for G1
    // would also meet the first item, not just G10 and G11.
    for (int i = 1; i <= 4; ++i)
        addItem(QStringLiteral("G%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("保洁%1").arg(i),
                m_clean, QStringLiteral("小时"));
    addItem(QStringLiteral("G05"), QStringLiteral("地毯清洗"), m_carpet, QStringLiteral("平方"));
    addItem(QStringLiteral("G06"), QStringLiteral("地毯除螨"), m_carpet, QStringLiteral("平方"));
    for (int i = 7; i <= 9; ++i)
        addItem(QStringLiteral("G%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("维修%1").arg(i),
                m_repair, QStringLiteral("次"));
    // No category, and a quote in the name: the item for the search with a quote and for giving a
    // category to a row that had none.
    addItem(QStringLiteral("G10"), QStringLiteral("O'Brien洗衣"), 0, QStringLiteral("件"));
    // The only item with a model, so 特大 tells a search by model from the fuzzy one, which must not
    // find it.
    addItem(QStringLiteral("G11"), QStringLiteral("搬运"), 0, QStringLiteral("趟"), QStringLiteral("特大"));
}

// A new window for every test keeps ticks, searches, the page and changed hidden fields from
// reaching the next one.
void TestGoodsCatalogue::init()
{
    SessionTest::init();
    m_window = std::make_unique<TForm_AA_Goods>();
    m_window->show();
}

// The reverse of init: the window goes before the base class clears up what it may still use.
void TestGoodsCatalogue::cleanup()
{
    m_window.reset();
    SessionTest::cleanup();
}

// Codes of the rows now loaded in the list, in their order. That is one page at most, unless 全部
// has loaded them all.
QStringList TestGoodsCatalogue::codes() const
{
    return testsupport::RowValues(m_window->ListView1);
}

// Looks among the loaded rows only. Tests that need a row of a later page call SpBtAllClick first.
QTreeWidgetItem* TestGoodsCatalogue::rowOf(const QString& code) const
{
    return testsupport::RowWith(m_window->ListView1, code);
}

// Makes the node current, then calls the click handler itself, as setting the current item is not
// a click. A failed QVERIFY2 leaves this helper only; the calling test is marked as failed but
// runs on.
void TestGoodsCatalogue::selectNode(const QString& name)
{
    QTreeWidgetItem* node = testsupport::FindNode(m_window->TreeView1, name);
    QVERIFY2(node, qPrintable(name));
    m_window->TreeView1->setCurrentItem(node);
    m_window->TreeView1Click();
}

// Reads the category from the database and not from the list, so it proves what was stored. An
// item without a category gives an empty text.
QString TestGoodsCatalogue::categoryOf(const QString& code)
{
    return m_session->value(QStringLiteral("aa_goods"), QStringLiteral("goodstypeid"),
                            QStringLiteral("goodsid=%1").arg(m_ids.value(code)));
}

void TestGoodsCatalogue::opensOnEveryItem()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("服务项目"));
    QCOMPARE(m_window->PageControl1->tabText(0), QStringLiteral("类别"));
    QTreeWidget* tree = m_window->TreeView1;
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("全部"));
    // The root is no stored category. Its id is the same -1 that addCategory takes as the parent
    // of a top category.
    QCOMPARE(printing::NodeData(root).id, -1);
    // Two and not three, because 地毯 hangs under 清洁.
    QCOMPARE(root->childCount(), 2);
    QCOMPARE(root->child(0)->text(0), QStringLiteral("清洁"));
    QCOMPARE(root->child(0)->child(0)->text(0), QStringLiteral("地毯"));
    QCOMPARE(codes(), (QStringList{"G01", "G02", "G03", "G04", "G05"}));
    QCOMPARE(panel(0), QStringLiteral("总记录：11"));
    // 11 items at 5 a page make two full pages and one with a single row.
    QCOMPARE(panel(1), QStringLiteral("总页数：3"));
    QCOMPARE(panel(3), QStringLiteral("当前行：1"));
    QCOMPARE(panel(4), QStringLiteral("已勾选：0"));
    QCOMPARE(m_window->ComboBox1->currentText(), QStringLiteral("按编号查询"));
    QCOMPARE(m_window->ListView1->headerItem()->text(0), QStringLiteral("编号"));
    // The hidden fields carry the key, the code and the category.
    QCOMPARE(m_window->ListView1->hiddenValue(rowOf("G05"), QStringLiteral("goodstypeid")),
             QString::number(m_carpet));
    // On the first page one can go forward but not back to the first.
    QVERIFY(m_window->PagedList->SpBtNext->isEnabled());
    QVERIFY(!m_window->PagedList->SpBtFirst->isEnabled());
}

void TestGoodsCatalogue::categoryTreeFilters()
{
    selectNode(QStringLiteral("清洁"));
    // A category lists its own items and those of every category below it.
    QCOMPARE(panel(0), QStringLiteral("总记录：6"));
    // Six items match, the four of 清洁 and the two of 地毯, but G06 falls on the second page.
    QCOMPARE(codes(), (QStringList{"G01", "G02", "G03", "G04", "G05"}));
    selectNode(QStringLiteral("地毯"));
    QCOMPARE(codes(), (QStringList{"G05", "G06"}));
    // A tree click drops a search in force.
    m_window->Edit1->setText(QStringLiteral("G05"));
    m_window->SpeedButton3Click();
    QCOMPARE(codes(), (QStringList{"G05"}));
    // If the search for G05 were still in force, this list would be empty, as G05 is not in 维修.
    selectNode(QStringLiteral("维修"));
    QCOMPARE(codes(), (QStringList{"G07", "G08", "G09"}));
    selectNode(QStringLiteral("全部"));
    QCOMPARE(panel(0), QStringLiteral("总记录：11"));
}

// mode is the index of the entry in ComboBox1, node the category selected before the search, and
// listed the codes expected on the first page. Each result has at most five rows, so the page size
// cuts nothing off.
void TestGoodsCatalogue::search_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("code under the root") << 0 << "G1"
                                         << "全部" << QStringList{"G10", "G11"};
    // G0 alone would match G01 to G09; the selected category leaves two of them.
    QTest::newRow("code inside a category") << 0 << "G0"
                                            << "地毯" << QStringList{"G05", "G06"};
    QTest::newRow("name with a quote") << 1 << "O'B"
                                       << "全部" << QStringList{"G10"};
    // The same mode as the name search: it looks at the initials in namecode too, where both 地毯
    // items begin with DT.
    QTest::newRow("助记码") << 1 << "DT"
                            << "全部" << QStringList{"G05", "G06"};
    QTest::newRow("model") << 2 << "特大"
                           << "全部" << QStringList{"G11"};
    QTest::newRow("unit") << 3 << "次"
                          << "全部" << QStringList{"G07", "G08", "G09"};
    // Selected is the parent 清洁 while both hits lie in its child 地毯, so a search reaches down the
    // tree as a plain tree click does.
    QTest::newRow("fuzzy finds the unit") << 5 << "平方"
                                          << "清洁" << QStringList{"G05", "G06"};
    QTest::newRow("fuzzy does not look at the model") << 5 << "特大"
                                                      << "全部" << QStringList{};
    // Without a keyword the search condition falls away, but the category still limits the list.
    QTest::newRow("empty keyword lists the category") << 4 << ""
                                                      << "维修" << QStringList{"G07", "G08", "G09"};
}

void TestGoodsCatalogue::search()
{
    QFETCH(int, mode);
    QFETCH(QString, keyword);
    QFETCH(QString, node);
    QFETCH(QStringList, listed);
    selectNode(node);
    {
        // A change of the entry can itself make the window act, as showAllListsTheCategory relies
        // on. With the signal blocked, the Return key below is the one thing that starts the
        // search.
        const QSignalBlocker block(m_window->ComboBox1);
        m_window->ComboBox1->setCurrentIndex(mode);
    }
    m_window->Edit1->setText(keyword);
    QTest::keyClick(m_window->Edit1, Qt::Key_Return);
    QCOMPARE(codes(), listed);
    QCOMPARE(m_window->PagedList->curPage(), 1);
}

void TestGoodsCatalogue::showAllListsTheCategory()
{
    selectNode(QStringLiteral("维修"));
    m_window->Edit1->setText(QStringLiteral("G07"));
    m_window->SpeedButton3Click();
    QCOMPARE(codes(), (QStringList{"G07"}));
    // Not blocked here: choosing the entry must list the whole category by itself, without a press
    // of 查询.
    m_window->ComboBox1->setCurrentIndex(6); // 显示全部
    QCOMPARE(codes(), (QStringList{"G07", "G08", "G09"}));
    // 查询 in 显示全部 with a keyword changes nothing.
    m_window->SpeedButton3Click();
    QCOMPARE(codes(), (QStringList{"G07", "G08", "G09"}));
}

void TestGoodsCatalogue::batchCategoryChangeAcrossPages()
{
    // Two rows of different pages, ticked after 全部 loaded every row.
    m_window->PagedList->SpBtAllClick();
    QCOMPARE(codes().size(), 11);
    // G02 lies on the first page and has a category, G10 lies on the second and has none.
    TPagedListView::setChecked(rowOf("G02"), true);
    TPagedListView::setChecked(rowOf("G10"), true);
    // The looks of the window are noted in the callback and checked after it. A failing check
    // inside would return before the click that closes the window, and the modal call would not
    // come back. The callback is set up before the command, because the command returns only once
    // the window is closed.
    bool chooser = false;
    whenModal<TForm_AA_Tree>([&](TForm_AA_Tree* tree) {
        chooser = tree->windowTitle() == QStringLiteral("服务分类") && tree->SelectMode == 1 &&
                  tree->SpBtAdd1->isHidden() && tree->SpBtDelete->isHidden() &&
                  !tree->SpeedButton1->isHidden() &&
                  tree->TreeView1->topLevelItem(0)->text(0) == QStringLiteral("全部");
        tree->TreeView1->setCurrentItem(testsupport::FindNode(tree->TreeView1, QStringLiteral("维修")));
        tree->SpeedButton1->click();
    });
    m_window->N20->trigger();
    QVERIFY(chooser);
    QCOMPARE(m_messages->texts(), QStringList{"修改成功！"});
    QCOMPARE(categoryOf("G02"), QString::number(m_repair));
    QCOMPARE(categoryOf("G10"), QString::number(m_repair));
    // An unticked row of the same list keeps its category.
    QCOMPARE(categoryOf("G01"), QString::number(m_clean));
    const int column = 3; // 服务分类
    // Makes sure that the index still means 服务分类 before the texts of that column are compared.
    QCOMPARE(m_window->ListView1->headerItem()->text(column), QStringLiteral("服务分类"));
    QCOMPARE(rowOf("G10")->text(column), QStringLiteral("维修"));
    // The visible name and the hidden key of a row must change together, since later commands read
    // the hidden one.
    QCOMPARE(m_window->ListView1->hiddenValue(rowOf("G02"), QStringLiteral("goodstypeid")),
             QString::number(m_repair));
    // The ticks stay; nothing leaves the list.
    QCOMPARE(panel(4), QStringLiteral("已勾选：2"));

    // "全部" takes them out of any category.
    m_messages->clear();
    whenModal<TForm_AA_Tree>([&](TForm_AA_Tree* tree) {
        tree->TreeView1->setCurrentItem(tree->TreeView1->topLevelItem(0));
        tree->TreeView1DblClick();
    });
    m_window->N20Click();
    QCOMPARE(m_messages->texts(), QStringList{"修改成功！"});
    // Stored as no value at all, while the list's hidden integer field shows 0 for it.
    QVERIFY(categoryOf("G10").isEmpty());
    QCOMPARE(m_window->ListView1->hiddenValue(rowOf("G10"), QStringLiteral("goodstypeid")),
             QStringLiteral("0"));
    QCOMPARE(rowOf("G02")->text(column), QString());
    // G02 goes back to 清洁 for the tests that follow. G10 had no category at the start and needs
    // nothing.
    m_session->update(QStringLiteral("aa_goods"), QStringLiteral("goodstypeid=%1").arg(m_clean),
                      QStringLiteral("goodsid"), m_ids.value("G02"));
}

void TestGoodsCatalogue::batchCategoryChangeClosedWithoutChoice()
{
    // Nothing is ticked here: the command works from the selected row.
    m_window->ListView1->selectRow(rowOf("G03"));
    whenModal<TForm_AA_Tree>([&](TForm_AA_Tree* tree) {
        // No node selected: the window asks for one and stays.
        tree->TreeView1->clearSelection();
        tree->SpeedButton1->click();
        // Queued for the event loop, so the close comes after the click and its message have been
        // dealt with. With tree as context the call is dropped should the window be gone by then.
        QTimer::singleShot(0, tree, [tree] { tree->SpBtClose->click(); });
    });
    m_window->N20Click();
    // Exactly one message: no 修改成功！ follows the closed window.
    QCOMPARE(m_messages->texts(), QStringList{"请先选择类别！"});
    QCOMPARE(categoryOf("G03"), QString::number(m_clean));
}

// A change stored whose read-back cannot fill its row (the reply lacks a
// value the row keeps) is told as changed, since it is: naming it as not
// changed would have the operator change it again. The row keeps its old
// texts whole; the other rows are changed and rewritten.
void TestGoodsCatalogue::batchCategoryChangeWhoseRowCannotBeReadBack()
{
    m_window->PagedList->SpBtAllClick();
    for (const char* code : {"G07", "G08"})
        TPagedListView::setChecked(rowOf(code), true);
    const int column = 3; // 服务分类
    const QString before = rowOf("G08")->text(column);
    // The rows keep a value that the list's reads do not bring.
    m_window->ListView1->setHiddenFields({{QStringLiteral("goodsid"), widgets::HiddenField::Integer},
                                          {QStringLiteral("tablecode"), widgets::HiddenField::Text},
                                          {QStringLiteral("goodstypeid"), widgets::HiddenField::Integer},
                                          {QStringLiteral("shelfcode"), widgets::HiddenField::Text}});
    testsupport::FailureBox failures;
    whenModal<TForm_AA_Tree>([&](TForm_AA_Tree* tree) {
        tree->TreeView1->setCurrentItem(testsupport::FindNode(tree->TreeView1, QStringLiteral("地毯")));
        tree->SpeedButton1->click();
    });
    m_window->N20Click();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("修改成功！")});
    QCOMPARE(failures.text, QString());
    // The change is stored all the same; the rows show what they showed.
    QCOMPARE(categoryOf("G08"), QString::number(m_carpet));
    // List and database differ on purpose: 地毯 is stored, the row still has the text and the key of
    // 维修.
    QCOMPARE(rowOf("G08")->text(column), before);
    QCOMPARE(m_window->ListView1->hiddenValue(rowOf("G08"), QStringLiteral("goodstypeid")),
             QString::number(m_repair));
    for (const char* code : {"G07", "G08"})
        m_session->update(QStringLiteral("aa_goods"), QStringLiteral("goodstypeid=%1").arg(m_repair),
                          QStringLiteral("goodsid"), m_ids.value(code));
}

void TestGoodsCatalogue::deleteListsTheRowThatFailed()
{
    // Items of its own, so the seeded ones stay whole. They are added after init opened the
    // window, and the list has to be loaded again to have their rows.
    addItem(QStringLiteral("D01"), QStringLiteral("删除1"), 0);
    addItem(QStringLiteral("D02"), QStringLiteral("删除2"), 0);
    addItem(QStringLiteral("D03"), QStringLiteral("删除3"), 0);
    m_window->PagedList->SpBtAllClick();
    for (const char* code : {"D01", "D02", "D03"})
        TPagedListView::setChecked(rowOf(code), true);
    // D02's key is spoiled, so the server refuses its request and says why:
    // the walk goes on with the others.
    TPagedListView::setHiddenValue(rowOf("D02"), QStringLiteral("goodsid"), QStringLiteral("x"));
    QString failures;
    whenModal<TForm_AA_ShowBillInfo>([&](TForm_AA_ShowBillInfo* box) {
        // Copied while the box is open, as it is closed by the next line.
        failures = box->Memo1->toPlainText();
        box->BitBtn3->click();
    });
    // Prepared before the click, because the question is asked within it.
    m_messages->answerNext(ui::Answer::Yes);
    m_window->SpBtDelete->click();
    QCOMPARE(m_messages->texts(), QStringList{"是否确定删除？"});
    QCOMPARE(failures.trimmed(), QStringLiteral("D02：请求参数错误！"));
    QVERIFY(!codes().contains("D01"));
    QVERIFY(codes().contains("D02"));
    QVERIFY(!codes().contains("D03"));
    // The failed row keeps its tick; the two deleted ones take theirs with them: 3 - 2 = 1.
    QCOMPARE(panel(4), QStringLiteral("已勾选：1"));
    QVERIFY(
        m_session
            ->value(QStringLiteral("aa_goods"), QStringLiteral("goodsid"), QStringLiteral("tablecode='D01'"))
            .isNull());
    QVERIFY(
        !m_session
             ->value(QStringLiteral("aa_goods"), QStringLiteral("goodsid"), QStringLiteral("tablecode='D02'"))
             .isNull());
    m_session->update(QStringLiteral("aa_goods"), QStringLiteral("goodstypeid=%1").arg(m_repair),
                      QStringLiteral("goodsid"), m_ids.value("D02"));
    // Goes by the key in m_ids, since the one in the row was spoiled.
    ServerProxy->AA_Delete1(
        connection::JsonArray{"aa_goods", QStringLiteral("goodsid=%1").arg(m_ids.value("D02"))});
}

void TestGoodsCatalogue::newItemStartsInTheSelectedCategory()
{
    selectNode(QStringLiteral("地毯"));
    QString category;
    int categoryId = 0;
    whenModal<TForm_AA_Goods_Edit1>([&](TForm_AA_Goods_Edit1* editor) {
        category = editor->BoxType->currentText();
        categoryId = editor->CategoryId;
        // Only a name is given. The code stays empty, which leaves the numbering to the server.
        editor->Edit5->setText(QStringLiteral("地毯修补"));
        editor->BitBtn2->click();
    });
    m_window->SpBtAdd->click();
    QCOMPARE(category, QStringLiteral("地毯"));
    QCOMPARE(categoryId, m_carpet);
    // The new row is the last and the selected one; its code came from the server.
    QTreeWidgetItem* last = m_window->ListView1->row(m_window->ListView1->rowCount() - 1);
    QCOMPARE(m_window->ListView1->selectedRow(), last);
    QCOMPARE(last->text(1), QStringLiteral("地毯修补"));
    QVERIFY(!m_window->ListView1->hiddenValue(last, QStringLiteral("tablecode")).isEmpty());
    QCOMPARE(m_window->ListView1->hiddenValue(last, QStringLiteral("goodstypeid")),
             QString::number(m_carpet));
    // The item was not made by addItem, so its key comes from the row. Deleting it brings the
    // table back to the seeded items.
    const int id = m_window->ListView1->hiddenValue(last, QStringLiteral("goodsid")).toInt();
    ServerProxy->AA_Delete1(connection::JsonArray{"aa_goods", QStringLiteral("goodsid=%1").arg(id)});
}

// Categories added and deleted by another window after the tree was read:
// 刷新 (F5 in the list) shows the tree as it stands, and a deleted category
// that was selected gives way to the nearest one left, whose items the
// list shows.
void TestGoodsCatalogue::refreshReadsTheCategoriesAgain()
{
    // Added after init opened the window, so the tree on screen cannot know it yet.
    const int added = addCategory(QStringLiteral("临时类"), m_repair);
    QVERIFY(added > 0);
    QVERIFY(!testsupport::FindNode(m_window->TreeView1, QStringLiteral("临时类")));
    // The key is meant for the list, so the window has to be active and the list focused before F5
    // is sent.
    const auto refresh = [&] {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_window->ListView1->setFocus();
        QTest::keyClick(m_window->ListView1, Qt::Key_F5);
    };
    refresh();
    QVERIFY(testsupport::FindNode(m_window->TreeView1, QStringLiteral("临时类")));
    selectNode(QStringLiteral("临时类"));
    QCOMPARE(codes(), QStringList());

    const connection::JsonArray deleted = ServerProxy->AA_Delete1(
        connection::JsonArray{"aa_goodstype", QStringLiteral("goodstypeid=%1").arg(added)});
    QCOMPARE(deleted.text(0), QString());
    refresh();
    QVERIFY(!testsupport::FindNode(m_window->TreeView1, QStringLiteral("临时类")));
    const QTreeWidgetItem* selected = m_window->selectedCategory();
    QVERIFY(selected);
    // 临时类 was added under 维修, so its parent is the nearest category left.
    QCOMPARE(selected->text(0), QStringLiteral("维修"));
    QCOMPARE(codes(), (QStringList{"G07", "G08", "G09"}));
    QCOMPARE(m_messages->count(), 0);
}

void TestGoodsCatalogue::exportWritesAWorkbook()
{
    testsupport::SaveFileRecorder saveAs;
    const QString target = QDir(saveAs.folder()).filePath(QStringLiteral("服务项目.xlsx"));
    // The answer to the file dialog is set before the export asks for it.
    saveAs.answerNext(target);
    m_window->N8->trigger();
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(saveAs.count(), 1);
    // The size shows that a file was written; its contents are not looked at.
    QVERIFY(QFileInfo(target).size() > 0);
}

void TestGoodsCatalogue::layoutCommandIsForAdministrators()
{
    // An operator whose role lacks 管理员 is refused, whatever his rights.
    const QString role = OperatorRole;
    int calls = 0;
    bool change = false;
    // Stands in for the layout dialog: counts the calls and reports a change only for this page's
    // grid and title, and only once change is set.
    widgets::SetGridConfigRunner([&](QWidget*, const QString& grid, const QString& title) {
        ++calls;
        return change && grid == QStringLiteral("服务项目主表") && title == QStringLiteral("服务项目");
    });
    OperatorRole = QStringLiteral("收款人");
    m_window->N4Click();
    OperatorRole = role;
    // The refusal comes before the dialog is opened.
    QCOMPARE(calls, 0);
    QCOMPARE(m_messages->texts(), QStringList{AdminRefusedText});
    m_messages->clear();

    // A dialog closed without a change leaves the page as it was; a change
    // reads the page again under the new columns.
    OperatorRole = QStringLiteral("会计/管理员");
    // On the second page, a reload that fell back to the first one would show in the codes.
    m_window->PagedList->SpBtNext->click();
    const QStringList second = codes();
    m_window->N4Click();
    QCOMPARE(calls, 1);
    QCOMPARE(codes(), second);
    change = true;
    m_window->N4Click();
    OperatorRole = role;
    // The runner refers to the local variables of this test and must not outlive them.
    widgets::SetGridConfigRunner({});
    QCOMPARE(calls, 2);
    QCOMPARE(codes(), second);
    QCOMPARE(m_messages->count(), 0);
}

QTEST_MAIN(TestGoodsCatalogue)
#include "tst_goods_catalogue.moc"
