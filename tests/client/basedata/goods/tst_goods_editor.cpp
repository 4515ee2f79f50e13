// The service-item editor "项目资料" against a real server, driven as an
// operator would: a new item numbered by the server and appended to the
// catalogue, its 助记码 from the name, the category chosen in the drop-down
// tree, a change that sends the changed columns only, the checks and the
// server's refusal, 保存新增 on an opened item (a copy), the question before
// leaving changes, the walk through the rows, and an item that cannot be
// read any more.

#include "../../receipts/account_set_db.h"
#include "client/basedata/goods/category_record.h"
#include "client/basedata/goods/category_tree.h"
#include "client/basedata/goods/goods_catalogue.h"
#include "client/basedata/goods/goods_editor.h"
#include "client/common/globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/server_methods_client.h"
#include "client/widgets/paged_list.h"
#include "client_support/session_test.h"
#include "client_support/window_steps.h"
#include "support/typing.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

// Every test opens the editor over a fresh catalogue, by way of openEditor, and checks the result
// in three places: the editor's fields, the row in the catalogue and the database through stored.
// The items E01 to E03 are seeded once and changes to them stay, so a test relies only on values
// that the slots before it leave alone.
class TestGoodsEditor : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void newItemIsNumberedAndAppended();
    void categoryFromTheDropDownTree();
    void typedCategoryTextIsNoCategory();
    void changedItemSendsTheChangedColumns();
    void priceThatIsNoNumberBecomesZero_data();
    void priceThatIsNoNumberBecomesZero();
    void saveChecks_data();
    void saveChecks();
    void duplicateCodeIsRefusedByTheServer();
    void saveNewOnAnOpenedItemAddsACopy();
    void leavingChangesAsks();
    void walkThroughTheRows();
    void itemGoneFromTheServerIsNotShown();
    void unreadUnitNamesAreTold();

private:
    int addItem(const QString& code, int category = 0);
    QTreeWidgetItem* rowOf(const QString& code) const;
    std::unique_ptr<TForm_AA_Goods_Edit1> openEditor(int mode, const QString& code = QString());
    QString stored(const QString& field, const QString& code);

    std::unique_ptr<TForm_AA_Goods> m_catalogue;
    // Key of the seeded category 洗涤, the one that E01 to E03 belong to.
    int m_category = 0;
};

void TestGoodsEditor::initTestCase()
{
    if (!startSession())
        return;
    // Fifty rows a page keep all items of these tests on one page, so rowOf finds them without
    // paging.
    PageSize = 50;
    QCOMPARE(m_session->setSetting(4, QStringLiteral("50")), QString());
    // An empty first text in the reply means that the server took the request.
    QCOMPARE(
        ServerProxy
            ->AA_Tree1(goods::kTreeInsert,
                       goods::TreeInsertRequest(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"),
                                                QStringLiteral("洗涤"), QString(), -1))
            .text(0),
        QString());
    m_category = m_session->value("aa_goodstype", "goodstypeid", "name='洗涤'").toInt();
    QVERIFY(m_category > 0);
    for (const char* code : {"E01", "E02", "E03"})
        addItem(QString::fromLatin1(code), m_category);
}

void TestGoodsEditor::init()
{
    SessionTest::init();
    m_catalogue = std::make_unique<TForm_AA_Goods>();
    m_catalogue->show();
}

// The editors are locals of the tests and gone by now. They point to the catalogue's list and its
// row, so the catalogue must be the one to go last.
void TestGoodsEditor::cleanup()
{
    m_catalogue.reset();
    SessionTest::cleanup();
}

// Every %1 takes the code: E02 gets the name 项目E02 and the remark 备注E02, with the price 12.5 for
// all. The code goes into the SQL as it stands and must hold no quote. Returns the new goodsid,
// which a test needs to delete the item behind the catalogue's back.
int TestGoodsEditor::addItem(const QString& code, int category)
{
    int id = 0;
    QString fields = QStringLiteral("tablecode,name,namecode,unit_name,price,remark");
    QString values = QStringLiteral("'%1','项目%1','XM','次',12.5,'备注%1'").arg(code);
    if (category > 0) {
        fields += QStringLiteral(",goodstypeid");
        values += QLatin1Char(',') + QString::number(category);
    }
    const QString message = m_session->insertNumbered(QStringLiteral("aa_goods"), QStringLiteral("goodsid"),
                                                      QStringLiteral("6"), fields, values, &id);
    if (!message.isEmpty())
        qWarning() << message;
    return id;
}

QTreeWidgetItem* TestGoodsEditor::rowOf(const QString& code) const
{
    return testsupport::RowWith(m_catalogue->ListView1, code);
}

// Reads one column of the stored item by its code. The result is null when there is no such item,
// and empty when the item has no category.
QString TestGoodsEditor::stored(const QString& field, const QString& code)
{
    return m_session->value(QStringLiteral("aa_goods"), field, QStringLiteral("tablecode='%1'").arg(code));
}

// Mode 0 opens a blank editor for a new item, mode 1 the item with the given code. Mode, list and
// row are set before show, so the window has them when it opens. The caller owns the editor.
std::unique_ptr<TForm_AA_Goods_Edit1> TestGoodsEditor::openEditor(int mode, const QString& code)
{
    // Has to come before CurItem is set below, which is taken from the selected row.
    if (!code.isEmpty())
        m_catalogue->ListView1->selectRow(rowOf(code));
    auto editor = std::make_unique<TForm_AA_Goods_Edit1>(m_catalogue.get());
    editor->EditMode = mode;
    editor->OwnerListView = m_catalogue->ListView1;
    if (mode != 0)
        editor->CurItem = m_catalogue->ListView1->selectedRow();
    editor->show();
    editor->activateWindow();
    // Many checks ask which field has the focus, and that holds only in an active window. A
    // failure is just logged here; those checks then fail on their own.
    if (!QTest::qWaitForWindowActive(editor.get()))
        qWarning() << "editor not active";
    return editor;
}

void TestGoodsEditor::newItemIsNumberedAndAppended()
{
    auto editor = openEditor(0);
    QCOMPARE(editor->windowTitle(), QStringLiteral("项目资料"));
    QCOMPARE(editor->Edit3->text(), QStringLiteral("0"));
    QCOMPARE(editor->Edit1->toolTip(), QStringLiteral("编号为空，系统默认编号"));
    // Also the index of the row to come, since a new item is appended at the end.
    const int rowsBefore = m_catalogue->ListView1->rowCount();
    editor->Edit1->setFocus();
    QTest::keyClick(editor->Edit1, Qt::Key_Return);
    testsupport::typeText(editor->Edit5, QStringLiteral("洗衣"));
    QTest::keyClick(editor->Edit5, Qt::Key_Return);
    // Leaving the name filled the 助记码.
    QCOMPARE(editor->Edit2->text(), QStringLiteral("XY"));
    // Enter into 单价 selects its 0: what is typed replaces it.
    editor->ComboBox1->setFocus();
    QTest::keyClick(editor->ComboBox1, Qt::Key_Return);
    // The focus is waited for, so that the digits typed next do not go to another field.
    QTRY_VERIFY(editor->Edit3->hasFocus());
    QTest::keyClicks(editor->Edit3, QStringLiteral("15"));
    QCOMPARE(editor->Edit3->text(), QStringLiteral("15"));
    // BitBtn1 saves and keeps the editor open for the next item; BitBtn2, used in the other tests,
    // saves and closes it.
    editor->BitBtn1->click();
    QCOMPARE(m_messages->count(), 0);
    // Saved, appended, selected; the editor is blank again in add mode.
    QCOMPARE(m_catalogue->ListView1->rowCount(), rowsBefore + 1);
    QTreeWidgetItem* row = m_catalogue->ListView1->row(rowsBefore);
    QCOMPARE(m_catalogue->ListView1->selectedRow(), row);
    // The code field was left empty, so the number given by the server is known only from the new
    // row.
    const QString code = m_catalogue->ListView1->hiddenValue(row, QStringLiteral("tablecode"));
    QVERIFY(!code.isEmpty());
    QCOMPARE(stored(QStringLiteral("name"), code), QStringLiteral("洗衣"));
    QCOMPARE(stored(QStringLiteral("namecode"), code), QStringLiteral("XY"));
    // Compared as a number, so the decimals with which the database writes the price do not
    // matter.
    QCOMPARE(stored(QStringLiteral("price"), code).toDouble(), 15.0);
    QVERIFY(stored(QStringLiteral("goodstypeid"), code).isEmpty());
    QCOMPARE(editor->EditMode, 0);
    QCOMPARE(editor->Edit5->text(), QString());
    QCOMPARE(editor->Edit3->text(), QStringLiteral("0"));
    // Nothing typed since: closing asks nothing.
    editor->close();
    QVERIFY(!editor->isVisible());
}

void TestGoodsEditor::categoryFromTheDropDownTree()
{
    auto editor = openEditor(0);
    QTreeWidget* tree = editor->Form_AA_Tree_Select11->TreeView1;
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("全部"));
    QCOMPARE(printing::NodeData(tree->topLevelItem(0)).id, -1);
    QVERIFY(!editor->Form_AA_Tree_Select11->isVisible());
    editor->BoxType->setFocus();
    // The combo box shows the category tree in place of a list of its own.
    editor->BoxType->showPopup();
    QVERIFY(editor->Form_AA_Tree_Select11->isVisible());
    // Searches below the root as well. value(0) gives null instead of failing when nothing is
    // found, and the next line checks that.
    QTreeWidgetItem* node =
        tree->findItems(QStringLiteral("洗涤"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    QVERIFY(node);
    tree->setCurrentItem(node);
    // The tree is laid out once the shown picker has had its events.
    QTRY_VERIFY(!tree->visualItemRect(node).isEmpty());
    const QRect place = tree->visualItemRect(node);
    // A double click as the system delivers it: press and release, then the double click.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, place.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, place.center());
    QVERIFY(!editor->Form_AA_Tree_Select11->isVisible());
    QCOMPARE(editor->BoxType->currentText(), QStringLiteral("洗涤"));
    QCOMPARE(editor->CategoryId, m_category);
    // Taking a category closes the tree and moves on to the next field.
    QVERIFY(editor->Edit4->hasFocus());
    // The drop-down button toggles the tree; a click elsewhere closes it.
    editor->BoxType->setFocus();
    editor->BoxType->showPopup();
    QVERIFY(editor->Form_AA_Tree_Select11->isVisible());
    QTest::mouseClick(editor->Edit11, Qt::LeftButton);
    QVERIFY(!editor->Form_AA_Tree_Select11->isVisible());

    editor->Edit5->setText(QStringLiteral("烘干"));
    editor->Edit1->setText(QStringLiteral("E90"));
    editor->BitBtn2->click();
    QVERIFY(!editor->isVisible());
    QCOMPARE(stored(QStringLiteral("goodstypeid"), QStringLiteral("E90")), QString::number(m_category));

    // 全部 means no category.
    auto again = openEditor(1, QStringLiteral("E90"));
    QCOMPARE(again->BoxType->currentText(), QStringLiteral("洗涤"));
    QTreeWidget* tree2 = again->Form_AA_Tree_Select11->TreeView1;
    tree2->setCurrentItem(tree2->topLevelItem(0));
    // Called directly, since the double click has been tried above and the tree is not open now.
    again->TakeSelectedCategory();
    QCOMPARE(again->BoxType->currentText(), QString());
    // The root's id is -1, but the editor keeps 0 for no category; the database then holds no
    // value, and the catalogue's hidden field shows 0.
    QCOMPARE(again->CategoryId, 0);
    again->BitBtn2->click();
    QVERIFY(!again->isVisible());
    QVERIFY(stored(QStringLiteral("goodstypeid"), QStringLiteral("E90")).isEmpty());
    QCOMPARE(m_catalogue->ListView1->hiddenValue(rowOf("E90"), QStringLiteral("goodstypeid")),
             QStringLiteral("0"));
}

void TestGoodsEditor::typedCategoryTextIsNoCategory()
{
    auto editor = openEditor(1, QStringLiteral("E01"));
    QCOMPARE(editor->CategoryId, m_category);
    editor->BoxType->setFocus();
    QTest::keyClicks(editor->BoxType->lineEdit(), QStringLiteral("x"));
    QVERIFY(editor->Form_AA_Tree_Select11->isVisible());
    // The first typed letter already drops the category, as the text no longer names the one
    // chosen.
    QCOMPARE(editor->CategoryId, 0);
    editor->Edit4->setFocus();
    // A text not chosen from the tree is emptied on leaving the field, so it cannot pass for a
    // category.
    QCOMPARE(editor->BoxType->currentText(), QString());
    editor->BitBtn3->click(); // 取消退出: no question
    QVERIFY(!editor->isVisible());
    QCOMPARE(stored(QStringLiteral("goodstypeid"), QStringLiteral("E01")), QString::number(m_category));
}

void TestGoodsEditor::changedItemSendsTheChangedColumns()
{
    auto editor = openEditor(1, QStringLiteral("E02"));
    QCOMPARE(editor->Edit5->text(), QStringLiteral("项目E02"));
    QCOMPARE(editor->Edit3->text(), QStringLiteral("12.5"));
    QCOMPARE(editor->BoxType->currentText(), QStringLiteral("洗涤"));
    // 12.50 over 12.5 is no change: closing asks nothing.
    editor->Edit3->setText(QStringLiteral("12.50"));
    editor->close();
    QVERIFY(!editor->isVisible());
    QCOMPARE(m_messages->count(), 0);

    editor = openEditor(1, QStringLiteral("E02"));
    // Another operator changes 备注 meanwhile: the save sends its own
    // changes only, shows the item as stored and asks nothing more, where a
    // Yes would send the stale 备注 back over the other operator's.
    QCOMPARE(m_session->update(QStringLiteral("aa_goods"), QStringLiteral("remark='另一人的备注'"),
                               QStringLiteral("goodsid"),
                               stored(QStringLiteral("goodsid"), QStringLiteral("E02")).toInt()),
             QString());
    editor->Edit4->setText(QStringLiteral("大号"));
    editor->Edit3->setText(QStringLiteral("20"));
    // No question is expected. Should one come, this answer lets it through and the message count
    // below shows it.
    m_messages->answerNext(ui::Answer::Yes);
    editor->BitBtn2->click();
    QVERIFY(!editor->isVisible());
    QCOMPARE(m_messages->count(), 0);
    // The editor was never told of this text: it has read the item again after saving.
    QCOMPARE(editor->Edit11->text(), QStringLiteral("另一人的备注"));
    QCOMPARE(stored(QStringLiteral("goodsmodal"), QStringLiteral("E02")), QStringLiteral("大号"));
    QCOMPARE(stored(QStringLiteral("price"), QStringLiteral("E02")).toDouble(), 20.0);
    QCOMPARE(stored(QStringLiteral("remark"), QStringLiteral("E02")), QStringLiteral("另一人的备注"));
    // The row shows the stored values.
    QTreeWidgetItem* row = rowOf("E02");
    // Column 4 of the catalogue holds the model, column 6 the price.
    QCOMPARE(row->text(4), QStringLiteral("大号"));
    QCOMPARE(row->text(6).toDouble(), 20.0);
}

void TestGoodsEditor::priceThatIsNoNumberBecomesZero_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letters") << "abc"
                             << "0";
    // A number, but no price: a negative one is treated like letters.
    QTest::newRow("negative") << "-3"
                              << "0";
    // A valid price keeps the text as typed; it is not shortened to 8.8.
    QTest::newRow("as typed") << "8.80"
                              << "8.80";
}

void TestGoodsEditor::priceThatIsNoNumberBecomesZero()
{
    QFETCH(QString, typed);
    auto editor = openEditor(0);
    editor->Edit3->setFocus();
    // setText alone does not run the check. The Return key after it leaves the field, and that
    // does.
    editor->Edit3->setText(typed);
    QTest::keyClick(editor->Edit3, Qt::Key_Return);
    QTEST(editor->Edit3->text(), "shown");
    editor->BitBtn3->click();
}

// Each row breaks one rule. focus is the object name of the field where the cursor must stand
// after the message.
void TestGoodsEditor::saveChecks_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // Two blanks count as empty. The rule is for an opened item only: a new one may go without a
    // code, and the server numbers it.
    QTest::newRow("a changed item needs a code") << 1 << "  "
                                                 << "n"
                                                 << "0"
                                                 << "编号不能为空！"
                                                 << "Edit1";
    QTest::newRow("a name is needed") << 0 << "N1"
                                      << ""
                                      << "0"
                                      << "名称不能为空！"
                                      << "Edit5";
    // 1e20 is read as a number, so it is not turned into 0 but meets the upper limit. The name is
    // changed too, which lets the last check of the test show that nothing was saved.
    QTest::newRow("a price beyond what the column holds") << 1 << "E03"
                                                          << "项目E03改"
                                                          << "1e20"
                                                          << "单价超出范围，不能大于9999999999999.99！"
                                                          << "Edit3";
}

void TestGoodsEditor::saveChecks()
{
    QFETCH(int, mode);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, price);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    // A new item has no row to open, so no code is passed in mode 0.
    auto editor = openEditor(mode, mode != 0 ? QStringLiteral("E03") : QString());
    editor->Edit1->setText(code);
    editor->Edit5->setText(name);
    editor->Edit3->setText(price);
    editor->BitBtn2->click();
    QVERIFY(editor->isVisible());
    QCOMPARE(m_messages->texts(), QStringList{message});
    // Checked first, because the next line would otherwise use a null pointer when no widget has
    // the focus.
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    editor->BitBtn3->click();
    // After any of the rows E03 has its old name: a failed check saves nothing, and BitBtn3 leaves
    // without saving.
    QCOMPARE(stored(QStringLiteral("name"), QStringLiteral("E03")), QStringLiteral("项目E03"));
}

void TestGoodsEditor::duplicateCodeIsRefusedByTheServer()
{
    auto editor = openEditor(0);
    editor->Edit1->setText(QStringLiteral("E01"));
    editor->Edit5->setText(QStringLiteral("重复"));
    editor->BitBtn2->click();
    // The editor stays with what was typed, and the cursor goes to the code, the one thing to be
    // changed.
    QVERIFY(editor->isVisible());
    QCOMPARE(m_messages->texts(), QStringList{"编号已存在，请重新输入！"});
    QVERIFY(editor->Edit1->hasFocus());
    editor->BitBtn3->click();
}

void TestGoodsEditor::saveNewOnAnOpenedItemAddsACopy()
{
    auto editor = openEditor(1, QStringLiteral("E03"));
    // The copy needs a code of its own, since the server refuses one that exists.
    editor->Edit1->setText(QStringLiteral("E03C"));
    editor->BitBtn1->click();
    QCOMPARE(m_messages->count(), 0);
    // After the copy the editor no longer stands on E03 but is blank for a new item, so further
    // typing cannot change E03.
    QCOMPARE(editor->EditMode, 0);
    QCOMPARE(editor->Edit1->text(), QString());
    QCOMPARE(stored(QStringLiteral("name"), QStringLiteral("E03C")), QStringLiteral("项目E03"));
    // The category goes into the copy although it was not touched: a new item is sent whole, not
    // just the changed columns.
    QCOMPARE(stored(QStringLiteral("goodstypeid"), QStringLiteral("E03C")), QString::number(m_category));
    QCOMPARE(stored(QStringLiteral("name"), QStringLiteral("E03")), QStringLiteral("项目E03"));
    editor->BitBtn3->click();
}

void TestGoodsEditor::leavingChangesAsks()
{
    auto editor = openEditor(1, QStringLiteral("E01"));
    editor->Edit11->setText(QStringLiteral("改过"));
    // Cancel keeps the editor open with its changes, so the same change can be saved by the Yes
    // below.
    m_messages->answerNext(ui::Answer::Cancel);
    QTest::keyClick(editor.get(), Qt::Key_Escape);
    QVERIFY(editor->isVisible());
    QCOMPARE(m_messages->lastText(), QStringLiteral("当前数据已更改，是否保存？"));
    m_messages->answerNext(ui::Answer::Yes);
    editor->close();
    QVERIFY(!editor->isVisible());
    QCOMPARE(stored(QStringLiteral("remark"), QStringLiteral("E01")), QStringLiteral("改过"));
}

void TestGoodsEditor::walkThroughTheRows()
{
    auto editor = openEditor(1, QStringLiteral("E01"));
    // SpeedButton2 goes to the next row and SpeedButton1 to the one before; the selection in the
    // catalogue moves along.
    editor->SpeedButton2->click();
    QCOMPARE(editor->Edit1->text(), QStringLiteral("E02"));
    QCOMPARE(m_catalogue->ListView1->selectedRow(), rowOf("E02"));
    editor->SpeedButton1->click();
    editor->SpeedButton1->click(); // the first row: stays
    QCOMPARE(editor->Edit1->text(), QStringLiteral("E01"));
    QCOMPARE(m_messages->count(), 0);
    editor->BitBtn3->click();
}

void TestGoodsEditor::itemGoneFromTheServerIsNotShown()
{
    const int id = addItem(QStringLiteral("E77"));
    // The item was inserted past the catalogue, so the page is read again to get its row.
    m_catalogue->PagedList->loadPage();
    QVERIFY(rowOf("E77"));
    // Deleted on the server only. The row stays in the catalogue, and that is the stale row the
    // editor is opened on.
    QCOMPARE(ServerProxy->AA_Delete1(connection::JsonArray{"aa_goods", QStringLiteral("goodsid=%1").arg(id)})
                 .text(0),
             QString());
    // Open on the stale row: nothing of it (or of an earlier read) is shown.
    auto editor = openEditor(1, QStringLiteral("E77"));
    QCOMPARE(m_messages->texts(), QStringList{"读取项目资料失败，请刷新列表后重试！"});
    QCOMPARE(editor->Edit1->text(), QString());
    QCOMPARE(editor->Edit5->text(), QString());
    // What is typed now is not saved over it.
    editor->Edit1->setText(QStringLiteral("E77"));
    editor->Edit5->setText(QStringLiteral("复活"));
    editor->BitBtn2->click();
    QVERIFY(editor->isVisible());
    // Null, not just empty: there is no item with this code, so the save has neither changed nor
    // added one.
    QVERIFY(stored(QStringLiteral("name"), QStringLiteral("E77")).isNull());
    editor->BitBtn3->click();
}

// A list of 单位 names the server cannot read is told once, not shown as an
// office without them.
void TestGoodsEditor::unreadUnitNamesAreTold()
{
    // Declared outside the block so that the editor lives on when aside ends with it.
    std::unique_ptr<QWidget> editor;
    {
        testsupport::TableAside aside(*m_session, QStringLiteral("aa_unit"));
        QVERIFY2(aside.isAside(), qPrintable(aside.error()));
        auto opened = openEditor(0);
        // The editor opens even without the names; only the drop-down of units is empty.
        QCOMPARE(opened->ComboBox1->count(), 0);
        editor = std::move(opened);
    }
    // The whole list is compared, so a second message for the same failed read would be noticed.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("数据库操作失败，请稍后重试！")});
}

QTEST_MAIN(TestGoodsEditor)
#include "tst_goods_editor.moc"
