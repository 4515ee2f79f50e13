// The service-category windows against a real server: building a tree of
// three levels through the node editor "分类资料" (codes numbered by the
// server from the parent's code, path codes that nest), renaming, the
// refusals (an empty name, a taken code, a node with children, a node with
// items), the choose mode with its root "全部", the item editor's picker
// frame, and "全部删除", which leaves the items without a category. With
// two operators: a rename from an old reading keeps the other's new code,
// and a rename of a name he changed since is refused.

#include "client/basedata/goods/category_editor.h"
#include "client/basedata/goods/category_record.h"
#include "client/basedata/goods/category_tree.h"
#include "client/common/globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/server_methods_client.h"
#include "client_support/session_test.h"
#include "client_support/window_steps.h"
#include "support/rpc_client.h"
#include "support/when_shown.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using testsupport::whenModal;

// QtTest runs the slots in the order they are declared, and these share one database, so the order
// is part of the test. buildsThreeLevels() makes the nodes that the later cases look up by name,
// renameSendsNameAndCode() turns 维修 into the 家电维修 that saveNewInEditModeSavesTheChange() edits,
// and deleteRefusals() stores the item that the last case reads. A new case has to leave these
// names and codes as it found them.
class TestCategoryTree : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void buildsThreeLevels();
    void editorRefusals();
    void renameSendsNameAndCode();
    void unchangedEditSendsNothing();
    void saveNewInEditModeSavesTheChange();
    void questionFollowsTheKindOfWork_data();
    void questionFollowsTheKindOfWork();
    void staleEditKeepsTheOthersChange();
    void deleteRefusals();
    void deleteLeafRemovesOnlyThatNode();
    void chooseMode();
    void pickerFrameLoadsWithTheRoot();
    void deleteAllLeavesItemsWithoutCategory(); // last: it empties the tree

private:
    // Opens a category window of its own; mode 1 is the choose mode, any other value leaves the
    // window in manage mode.
    std::unique_ptr<TForm_AA_Tree> openTree(int mode);
    // Runs the editor that `opener` opens: types name and code, presses the
    // button; returns what the editor was handed.
    struct Handed
    {
        // What the tree window passed to the editor. The modes seen in these tests are 0 for a
        // sibling, 1 for a child and 2 for an edit. The default of -1 is none of them, so an
        // editor that never opened cannot pass for one that did. As a parent, -1 stands for the
        // top level.
        int mode = -1, parent = 0, node = 0;
        QString name, code;
    };
    Handed addVia(QToolButton* opener, const QString& name, const QString& code, bool exitAfter = true);
    QString stored(const QString& field, const QString& name);

    // Opened anew by init() for each case and data row, so every one starts from a tree just read
    // from the server.
    std::unique_ptr<TForm_AA_Tree> m_tree;
};

void TestCategoryTree::init()
{
    // The base class goes first, because opening the tree already reads from the server through
    // the session.
    SessionTest::init();
    m_tree = openTree(0);
}

void TestCategoryTree::cleanup()
{
    // The window goes before the base class cleans up, in the reverse of the order in init().
    m_tree.reset();
    SessionTest::cleanup();
}

std::unique_ptr<TForm_AA_Tree> TestCategoryTree::openTree(int mode)
{
    auto tree = std::make_unique<TForm_AA_Tree>();
    // Table and key column are filled in before show(), and the choose mode is set before it too,
    // because the callers expect the nodes, and in choose mode the root, as soon as this function
    // returns.
    tree->TreeTable = QStringLiteral("aa_goodstype");
    tree->TreeKeyField = QStringLiteral("goodstypeid");
    tree->setWindowTitle(QStringLiteral("服务分类"));
    if (mode == 1)
        tree->setChooseMode();
    tree->show();
    return tree;
}

// Reads one column of the category with this name straight from the table, past the windows. The
// tests take a null result as "no such node", so names have to stay unique over the whole run.
QString TestCategoryTree::stored(const QString& field, const QString& name)
{
    return m_session->value(QStringLiteral("aa_goodstype"), field, QStringLiteral("name='%1'").arg(name));
}

TestCategoryTree::Handed TestCategoryTree::addVia(QToolButton* opener, const QString& name,
                                                  const QString& code, bool exitAfter)
{
    Handed handed;
    // Has to be set up before the click: the editor is modal, so click() comes back only after it
    // has closed. The steps run inside that click, which is why `handed` is filled when it is
    // returned and may be captured by reference.
    whenModal<TForm_AA_Tree_Edit1>([&](TForm_AA_Tree_Edit1* editor) {
        // Taken before anything is typed, so it holds what the tree window handed over and not the
        // test's own texts.
        handed = {editor->EditMode, editor->ParentId, editor->NodeId, editor->Edit1->text(),
                  editor->Edit2->text()};
        editor->Edit1->setText(name);
        editor->Edit2->setText(code);
        if (exitAfter) {
            editor->BitBtn2->click();
        } else {
            editor->BitBtn1->click();
            editor->BitBtn3->click();
        }
    });
    opener->click();
    return handed;
}

void TestCategoryTree::buildsThreeLevels()
{
    QTreeWidget* view = m_tree->TreeView1;
    // The run starts with no categories at all; the codes 01 and 02 expected below depend on that.
    QCOMPARE(view->topLevelItemCount(), 0);
    // The button that takes the chosen node belongs to choose mode, and this window is in manage
    // mode.
    QVERIFY(m_tree->SpeedButton1->isHidden());

    // Two top nodes through one editor: 保存新增 keeps it open for the next.
    bool secondSaved = false;
    int parentHanded = 0;
    whenModal<TForm_AA_Tree_Edit1>([&](TForm_AA_Tree_Edit1* editor) {
        parentHanded = editor->ParentId;
        editor->Edit1->setText(QStringLiteral("清洁"));
        editor->BitBtn1->click();
        QVERIFY(editor->isVisible());
        // The name box is emptied after the save, so the next name starts from nothing and the
        // first one is not sent again.
        QCOMPARE(editor->Edit1->text(), QString());
        editor->Edit1->setText(QStringLiteral("维修"));
        editor->BitBtn2->click();
        secondSaved = !editor->isVisible();
    });
    m_tree->SpBtAdd1->click();
    // With nothing selected the new node has no parent, which is handed over as -1.
    QCOMPARE(parentHanded, -1);
    QVERIFY(secondSaved);
    QCOMPARE(view->topLevelItemCount(), 2);
    QCOMPARE(stored("tablecode", "清洁"), QStringLiteral("01"));
    QCOMPARE(stored("tablecode", "维修"), QStringLiteral("02"));
    // Nobody typed this code: it holds the initials of the name in pinyin, W for 维 and X for 修.
    QCOMPARE(stored("namecode", "维修"), QStringLiteral("WX"));

    // A child and a grandchild.
    view->setCurrentItem(testsupport::FindNode(view, QStringLiteral("清洁")));
    // 清洁 is selected, so the button for a child hands over mode 1 and the key of 清洁 as the parent.
    // Every save reloads the tree and drops the selection, so each step looks its node up again
    // and keeps no item pointer from before.
    Handed h = addVia(m_tree->SpBtAdd2, QStringLiteral("地毯"), QString());
    QCOMPARE(h.mode, 1);
    QCOMPARE(h.parent, stored("goodstypeid", "清洁").toInt());
    view->setCurrentItem(testsupport::FindNode(view, QStringLiteral("地毯")));
    h = addVia(m_tree->SpBtAdd2, QStringLiteral("羊毛"), QString());
    // A sibling of 羊毛 goes under 地毯 too.
    view->setCurrentItem(testsupport::FindNode(view, QStringLiteral("羊毛")));
    // The selected node is 羊毛, but a sibling belongs under the same parent, so the key handed over
    // is that of 地毯.
    h = addVia(m_tree->SpBtAdd1, QStringLiteral("化纤"), QString());
    QCOMPARE(h.mode, 0);
    QCOMPARE(h.parent, stored("goodstypeid", "地毯").toInt());

    // Each level adds two digits to the code of its parent: 01 for 清洁, 0101 for 地毯, 010101 and
    // 010102 for its two children in the order they were added.
    QCOMPARE(stored("tablecode", "地毯"), QStringLiteral("0101"));
    QCOMPARE(stored("tablecode", "羊毛"), QStringLiteral("010101"));
    QCOMPARE(stored("tablecode", "化纤"), QStringLiteral("010102"));
    const QString top = stored("levelcode", "清洁");
    const QString mid = stored("levelcode", "地毯");
    const QString leaf = stored("levelcode", "羊毛");
    // Only the nesting is checked, not the values: a node's path code starts with its parent's and
    // is longer. Without the comparison of sizes, two equal codes would pass as nested.
    QVERIFY2(mid.startsWith(top) && mid.size() > top.size(), qPrintable(top + " " + mid));
    QVERIFY2(leaf.startsWith(mid) && leaf.size() > mid.size(), qPrintable(mid + " " + leaf));
    // The counter-check: the path code of 维修 must not start with that of 清洁, or it would count as
    // part of that branch.
    QVERIFY(!stored("levelcode", "维修").startsWith(top));

    // The reload leaves the tree collapsed, nothing selected, the nesting as stored.
    QTreeWidgetItem* clean = testsupport::FindNode(view, QStringLiteral("清洁"));
    QVERIFY(!clean->parent());
    QCOMPARE(clean->child(0)->text(0), QStringLiteral("地毯"));
    QCOMPARE(clean->child(0)->childCount(), 2);
    QVERIFY(!clean->isExpanded());
    QVERIFY(view->selectedItems().isEmpty());
}

void TestCategoryTree::editorRefusals()
{
    bool stayedOpen = false;
    whenModal<TForm_AA_Tree_Edit1>([&](TForm_AA_Tree_Edit1* editor) {
        // Both refusals are made in one editor, which shows that a refused save leaves it open and
        // usable. The second one needs 清洁 to hold code 01, as buildsThreeLevels() left it.
        editor->Edit1->clear();
        editor->BitBtn2->click(); // empty name
        editor->Edit1->setText(QStringLiteral("重复"));
        editor->Edit2->setText(QStringLiteral("01")); // 清洁's code
        editor->BitBtn2->click();
        // Noted inside the steps and checked after the click, when the editor is already closed.
        // The typed name has to survive the refusal so that the operator need not type it again.
        stayedOpen = editor->isVisible() && editor->Edit1->text() == QStringLiteral("重复");
        editor->BitBtn3->click(); // no question after 取消退出
    });
    m_tree->SpBtAdd1->click();
    QVERIFY(stayedOpen);
    QCOMPARE(m_messages->count(), 2);
    QCOMPARE(m_messages->texts().at(0), QStringLiteral("名称不能为空！"));
    // The text for the taken code is not pinned here; the test asks only that something was said.
    QVERIFY(!m_messages->texts().at(1).isEmpty());
    QVERIFY(stored("goodstypeid", "重复").isNull());

    // Esc after typing asks; Cancel keeps the editor open.
    bool asked = false;
    whenModal<TForm_AA_Tree_Edit1>([&](TForm_AA_Tree_Edit1* editor) {
        editor->Edit1->setText(QStringLiteral("草稿"));
        // The answer has to be waiting before the key is pressed, since the question is put and
        // answered within that key press. Still being visible afterwards is the effect of Cancel;
        // the No that follows lets close() drop the draft.
        m_messages->answerNext(ui::Answer::Cancel);
        QTest::keyClick(editor, Qt::Key_Escape);
        asked = editor->isVisible();
        m_messages->answerNext(ui::Answer::No);
        editor->close();
    });
    m_tree->SpBtAdd1->click();
    QVERIFY(asked);
    QCOMPARE(m_messages->lastText(), QStringLiteral("当前数据已更改，是否保存？"));
    QVERIFY(stored("goodstypeid", "草稿").isNull());
}

void TestCategoryTree::renameSendsNameAndCode()
{
    QTreeWidget* view = m_tree->TreeView1;
    view->setCurrentItem(testsupport::FindNode(view, QStringLiteral("维修")));
    // The code is typed as it already stands, so only the name changes. The values handed over
    // show that the editor opens with the stored name and code, and with parent -1 for a top node.
    const Handed h = addVia(m_tree->SpBtEdit, QStringLiteral("家电维修"), QStringLiteral("02"));
    QCOMPARE(h.mode, 2);
    QCOMPARE(h.name, QStringLiteral("维修"));
    QCOMPARE(h.code, QStringLiteral("02"));
    QCOMPARE(h.parent, -1);
    // The initials follow the new name: WX became JDWX without being typed.
    QCOMPARE(stored("namecode", "家电维修"), QStringLiteral("JDWX"));
    QCOMPARE(stored("tablecode", "家电维修"), QStringLiteral("02"));
    QVERIFY(testsupport::FindNode(view, QStringLiteral("家电维修")));
}

void TestCategoryTree::unchangedEditSendsNothing()
{
    QTreeWidget* view = m_tree->TreeView1;
    QTreeWidgetItem* node = testsupport::FindNode(view, QStringLiteral("清洁"));
    view->setCurrentItem(node);
    // Expanded on purpose: a reload would leave the tree collapsed, so the expansion is a mark of
    // whether one took place.
    node->setExpanded(true);
    addVia(m_tree->SpBtEdit, QStringLiteral("清洁"), QStringLiteral("01"));
    // Nothing saved: no reload, the tree keeps its expansion.
    QCOMPARE(testsupport::FindNode(view, QStringLiteral("清洁")), node);
    QVERIFY(node->isExpanded());
    QCOMPARE(m_messages->count(), 0);
}

void TestCategoryTree::saveNewInEditModeSavesTheChange()
{
    QTreeWidget* view = m_tree->TreeView1;
    view->setCurrentItem(testsupport::FindNode(view, QStringLiteral("家电维修")));
    QString storedWhileOpen;
    bool stayedWithItsTexts = false;
    whenModal<TForm_AA_Tree_Edit1>([&](TForm_AA_Tree_Edit1* editor) {
        editor->Edit1->setText(QStringLiteral("家电维护"));
        editor->BitBtn1->click(); // 保存新增 changes the node; it adds nothing
        // Read while the editor is still open: code 02 under the new name shows that the button
        // has already stored the change, and on the same node.
        storedWhileOpen = stored("tablecode", "家电维护");
        stayedWithItsTexts = editor->isVisible() && editor->Edit1->text() == QStringLiteral("家电维护");
        // Puts the old name back through the second button, so the node leaves this case as it
        // came. Had the first button added a node, one of the two names would be left over, and
        // the check on 家电维护 would find it.
        editor->Edit1->setText(QStringLiteral("家电维修"));
        editor->BitBtn2->click();
    });
    m_tree->SpBtEdit->click();
    QCOMPARE(storedWhileOpen, QStringLiteral("02"));
    QVERIFY(stayedWithItsTexts);
    QVERIFY(stored("goodstypeid", "家电维护").isNull());
    QCOMPARE(stored("tablecode", "家电维修"), QStringLiteral("02"));
    QCOMPARE(m_messages->count(), 0);
}

void TestCategoryTree::questionFollowsTheKindOfWork_data()
{
    // `mode` is the editor's EditMode, with the numbers the tree window hands over; `rights` holds
    // the single right the operator has in that row.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("asked");
    // The question hangs on 保存新增 in both new modes and on 保存退出 in
    // edit mode; without that button's right the change is dropped.
    QTest::newRow("new child, may add: asks") << 1 << "0102003" << true;
    QTest::newRow("new child, may only change: drops") << 1 << "0102004" << false;
    QTest::newRow("new sibling, may only change: drops") << 0 << "0102004" << false;
    QTest::newRow("edit, may change: asks") << 2 << "0102004" << true;
    QTest::newRow("edit, may only add: drops") << 2 << "0102003" << false;
}

void TestCategoryTree::questionFollowsTheKindOfWork()
{
    QFETCH(int, mode);
    QFETCH(QString, rights);
    QFETCH(bool, asked);
    // Back to the session's operator however the case ends.
    struct Operator
    {
        // The defaults copy the two globals when the object is made, so it has to be declared
        // before they are changed. The destructor also runs when a failed check returns early, so
        // a failing row does not pass its rights on to the next.
        QString role = OperatorRole;
        QString rights = OperatorRights;
        ~Operator()
        {
            OperatorRole = role;
            OperatorRights = rights;
        }
    } session;
    OperatorRole = QStringLiteral("操作员");
    OperatorRights = rights;
    {
        // The inner block ends the editor while the row's rights are still in force, and the
        // checks on the table come after it is gone.
        TForm_AA_Tree_Edit1 editor;
        editor.EditMode = mode;
        editor.TreeTable = QStringLiteral("aa_goodstype");
        editor.TreeKeyField = QStringLiteral("goodstypeid");
        // Filled in before show(), as a node being edited would be. NodeId is not set: each way
        // through this test ends in Cancel, No or a dropped change, so no save is reached that
        // would need it.
        if (mode == 2) {
            editor.Edit1->setText(QStringLiteral("清洁"));
            editor.Edit2->setText(QStringLiteral("01"));
        }
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // One typed letter is the change the editor has to notice. It makes the name "x" in the
        // new modes and "清洁x" in edit mode, the two names looked for at the end.
        QTest::keyClicks(editor.Edit1, QStringLiteral("x"));
        if (asked)
            m_messages->answerNext(ui::Answer::Cancel);
        QTest::keyClick(editor.Edit1, Qt::Key_Escape);
        // One comparison covers both outcomes: where the question comes, its Cancel keeps the
        // editor open; where it does not, Esc closes the editor at once.
        QCOMPARE(editor.isVisible(), asked);
        if (asked) {
            QCOMPARE(m_messages->texts(), QStringList{"当前数据已更改，是否保存？"});
            m_messages->answerNext(ui::Answer::No);
            editor.close();
            QVERIFY(!editor.isVisible());
        } else {
            QCOMPARE(m_messages->count(), 0);
        }
    }
    QVERIFY(stored("goodstypeid", "清洁x").isNull());
    QVERIFY(stored("goodstypeid", "x").isNull());
}

void TestCategoryTree::staleEditKeepsTheOthersChange()
{
    // The node is stored past the windows, after init() has read its tree, so the window is opened
    // again below to have 陈旧类 in it. Code C9 and parent -1 make it a top node with a code known
    // beforehand.
    QCOMPARE(
        ServerProxy
            ->AA_Tree1(goods::kTreeInsert,
                       goods::TreeInsertRequest(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"),
                                                QStringLiteral("陈旧类"), QStringLiteral("C9"), -1))
            .text(0),
        QString());
    const QString id = stored("goodstypeid", "陈旧类");
    testsupport::TestServer& server = m_session->server();
    testsupport::RpcClient other(server);
    QCOMPARE(other.login(server.accountSetId(), server.adminStaffId(), server.adminPassword()), QString());
    // Changes the node over the second connection and returns element 0 of the reply, which is
    // empty on success. `set` goes in as a ready list of assignments, so texts need their own
    // quotes.
    auto otherChanges = [&](const QString& set, const QString& codeValue) {
        const QStringList request{"0", "aa_goodstype", set, codeValue, "goodstypeid", id, "-1"};
        return other.call("AA_Tree1", QJsonArray{1, QJsonArray::fromStringList(request)}).at(0);
    };

    // The other operator recodes the node while this one renames it from
    // the tree he read before: both changes stay.
    m_tree = openTree(0);
    QTreeWidget* view = m_tree->TreeView1;
    view->setCurrentItem(testsupport::FindNode(view, QStringLiteral("陈旧类")));
    bool closed = false;
    whenModal<TForm_AA_Tree_Edit1>([&](TForm_AA_Tree_Edit1* editor) {
        // Runs while the editor is open, so Edit2 still holds C9 when the table already has C9X.
        // This operator touches the name alone; if the save sent the old code along, the check
        // after it would find C9 under 新陈类.
        QCOMPARE(otherChanges("tablecode='C9X'", "'C9X'"), QString());
        editor->Edit1->setText(QStringLiteral("新陈类"));
        editor->BitBtn2->click();
        closed = !editor->isVisible();
    });
    m_tree->SpBtEdit->click();
    QVERIFY(closed);
    QCOMPARE(stored("tablecode", "新陈类"), QStringLiteral("C9X"));

    // He renames it again; a rename from the reading before is refused and
    // the editor shows the node as stored.
    view->setCurrentItem(testsupport::FindNode(view, QStringLiteral("新陈类")));
    QString shown;
    whenModal<TForm_AA_Tree_Edit1>([&](TForm_AA_Tree_Edit1* editor) {
        // This time the other operator changes the very field being edited: the editor has read
        // 新陈类, the table now says 他改类, and 我改类 is typed. The save is refused and the boxes turn to
        // 他改类 and C9X.
        QCOMPARE(otherChanges("name='他改类',namecode='TGL'", "'zvk2016'"), QString());
        editor->Edit1->setText(QStringLiteral("我改类"));
        editor->BitBtn2->click();
        QVERIFY(editor->isVisible());
        shown = editor->Edit1->text() + u'/' + editor->Edit2->text();
        editor->BitBtn3->click();
    });
    m_tree->SpBtEdit->click();
    // The single text also shows that the first rename passed without a word, and that leaving the
    // editor after the refusal raised no question about unsaved changes.
    QCOMPARE(m_messages->texts(), QStringList{"分类资料已被其他操作员修改，请重新读取后再改！"});
    QCOMPARE(shown, QStringLiteral("他改类/C9X"));
    QCOMPARE(stored("tablecode", "他改类"), QStringLiteral("C9X"));
    QVERIFY(stored("goodstypeid", "我改类").isNull());
    // Although this operator saved nothing, the tree shows the other one's name after the editor
    // has closed.
    QVERIFY(testsupport::FindNode(view, QStringLiteral("他改类")));
}

void TestCategoryTree::deleteRefusals()
{
    QTreeWidget* view = m_tree->TreeView1;
    // Nothing selected: nothing at all.
    view->clearSelection();
    m_tree->SpBtDelete->click();
    QCOMPARE(m_messages->count(), 0);

    view->setCurrentItem(testsupport::FindNode(view, QStringLiteral("地毯")));
    m_messages->answerNext(ui::Answer::Yes);
    m_tree->SpBtDelete->click();
    // The question comes first even for a node that cannot go: 地毯 still has 羊毛 and 化纤 below it,
    // and the refusal follows the Yes.
    QCOMPARE(m_messages->texts(),
             (QStringList{"是否确定删除数据？", "该类别包含下级分类，请先删除下级分类！"}));
    QVERIFY(!stored("goodstypeid", "地毯").isNull());

    // A category that items name is kept by the server.
    const int category = stored("goodstypeid", "化纤").toInt();
    // Stores item HX1 under 化纤. It stays in the table after this case, because
    // deleteAllLeavesItemsWithoutCategory() reads it again.
    QCOMPARE(m_session->insertNumbered("aa_goods", "goodsid", "6", "tablecode,name,goodstypeid",
                                       QStringLiteral("'HX1','化纤清洗',%1").arg(category)),
             QString());
    // Drops the two texts of the first half, so that the count of 2 below means this question and
    // this refusal.
    m_messages->clear();
    view->setCurrentItem(testsupport::FindNode(view, QStringLiteral("化纤")));
    m_messages->answerNext(ui::Answer::Yes);
    m_tree->SpBtDelete->click();
    QCOMPARE(m_messages->count(), 2);
    QVERIFY(!m_messages->lastText().isEmpty());
    QVERIFY(testsupport::FindNode(view, QStringLiteral("化纤")));
    QVERIFY(!stored("goodstypeid", "化纤").isNull());
}

void TestCategoryTree::deleteLeafRemovesOnlyThatNode()
{
    QTreeWidget* view = m_tree->TreeView1;
    QTreeWidgetItem* clean = testsupport::FindNode(view, QStringLiteral("清洁"));
    // Expanded beforehand, so that a reload, which collapses the tree, would show at the end.
    clean->setExpanded(true);
    view->setCurrentItem(testsupport::FindNode(view, QStringLiteral("羊毛")));
    m_messages->answerNext(ui::Answer::Yes);
    m_tree->SpBtDelete->click();
    QCOMPARE(m_messages->texts(), QStringList{"是否确定删除数据？"});
    QVERIFY(!testsupport::FindNode(view, QStringLiteral("羊毛")));
    QVERIFY(stored("goodstypeid", "羊毛").isNull());
    // Not reloaded: the same nodes, still expanded.
    QCOMPARE(testsupport::FindNode(view, QStringLiteral("清洁")), clean);
    QVERIFY(clean->isExpanded());
}

void TestCategoryTree::chooseMode()
{
    // A second window beside the one from init(), so both modes can be compared within one case.
    auto chooser = openTree(1);
    QTreeWidget* view = chooser->TreeView1;
    QCOMPARE(view->topLevelItem(0)->text(0), QStringLiteral("全部"));
    QVERIFY(view->topLevelItem(0)->isExpanded());
    QVERIFY(chooser->SpBtAdd1->isHidden() && chooser->SpBtEdit->isHidden() && !chooser->N4->isVisible());
    QVERIFY(!chooser->SpeedButton1->isHidden());
    // Nothing is selected yet: the double click has to be answered with a message and must neither
    // close the window nor set Confirmed.
    chooser->TreeView1DblClick();
    QCOMPARE(m_messages->texts(), QStringList{"请先选择类别！"});
    QVERIFY(chooser->isVisible());
    QCOMPARE(chooser->Confirmed, 0);
    view->setCurrentItem(testsupport::FindNode(view, QStringLiteral("地毯")));
    chooser->SpeedButton1->click();
    QCOMPARE(chooser->Confirmed, 1);
    QVERIFY(!chooser->isVisible());
    // The caller reads its choice after the window has closed, so the selected node has to outlive
    // the closing.
    QCOMPARE(chooser->SelectedNode().id, stored("goodstypeid", "地毯").toInt());
    // 刷新 reloads without the root.
    chooser->N6->trigger();
    // The first item was 全部 before the refresh and is 清洁 after it, so the categories themselves
    // now stand at the top level.
    QCOMPARE(view->topLevelItem(0)->text(0), QStringLiteral("清洁"));
    // In manage mode a double click picks nothing.
    m_tree->TreeView1->setCurrentItem(m_tree->TreeView1->topLevelItem(0));
    m_tree->TreeView1DblClick();
    QCOMPARE(m_tree->Confirmed, 0);
    QVERIFY(m_tree->isVisible());
}

void TestCategoryTree::pickerFrameLoadsWithTheRoot()
{
    TForm_AA_Tree_Select1 picker;
    picker.LoadCategoryTree(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"));
    QTreeWidget* view = picker.TreeView1;
    const int count = view->topLevelItemCount();
    // All categories hang below the one root, so there is a single top item however many are
    // stored.
    QCOMPARE(count, 1);
    QTreeWidgetItem* root = view->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("全部"));
    // The root is no stored category; it carries -1, the same number that stands for "no parent"
    // in the editor.
    QCOMPARE(printing::NodeData(root).id, -1);
    QVERIFY(root->isExpanded());
    QVERIFY(!testsupport::FindNode(view, QStringLiteral("清洁"))->isExpanded());
    // Counts the nodes of all levels, since the wildcard matches any text and the search goes into
    // the children. A second load that added to the tree and did not replace it would give a
    // larger number.
    const int nodes = view->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive).size();
    picker.LoadCategoryTree(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"));
    QCOMPARE(view->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive).size(), nodes);
    QCOMPARE(view->toolTip(), QStringLiteral("提示：双击选择。选择全部则类别为空。"));
}

void TestCategoryTree::deleteAllLeavesItemsWithoutCategory()
{
    // Tries No first: the question is put, the tree stays filled, and only the second round with
    // Yes empties it. That is why the same question is expected twice.
    m_messages->answerNext(ui::Answer::No);
    m_tree->N4->trigger();
    QVERIFY(m_tree->TreeView1->topLevelItemCount() > 0);
    m_messages->answerNext(ui::Answer::Yes);
    m_tree->N4->trigger();
    QCOMPARE(m_messages->texts(), (QStringList{"是否确定删除所有数据？", "是否确定删除所有数据？"}));
    QCOMPARE(m_tree->TreeView1->topLevelItemCount(), 0);
    QVERIFY(m_session->rows("aa_goodstype", "goodstypeid", "goodstypeid>0").isEmpty());
    // HX1 was stored under 化纤 by deleteRefusals(). There a category in use was refused; here the
    // categories go all the same, and the item's category column is empty afterwards.
    QVERIFY(m_session->value("aa_goods", "goodstypeid", "tablecode='HX1'").isEmpty());
}

QTEST_MAIN(TestCategoryTree)
#include "tst_category_tree.moc"
