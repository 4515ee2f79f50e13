// Tree tables into a tree widget: parents found wherever they stand in the
// code order, the root "全部", cycles and duplicate ids, rows that cannot
// be read, a read of the server's table, the category trees of the windows
// told when their table cannot be read, and the shared node images.

#include "../receipts/account_set_db.h"
#include "client/basedata/goods/category_tree.h"
#include "client/basedata/goods/goods_catalogue.h"
#include "client/basedata/goods/goods_editor.h"
#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/printing/tree_view.h"
#include "client/widgets/catalogue_window.h"
#include "client/widgets/share_control.h"
#include "client_support/error_log_text.h"
#include "client_support/session_test.h"
#include "platform/dataset/dataset.h"
#include "support/message_recorder.h"

#include <QFile>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace printing;

namespace {

struct Row
{
    int id;
    int parentid;
    const char* name;
};

// The rows of a tree table as the server answers them, in tablecode order.
dataset::DataSet treeRows(const QList<Row>& rows, bool withLevelCode = true)
{
    protocol::DataSetPayload payload;
    using protocol::FieldType;
    payload.fields = {{QStringLiteral("goodstypeid"), FieldType::Integer},
                      {QStringLiteral("parentid"), FieldType::Integer},
                      {QStringLiteral("name"), FieldType::Text},
                      {QStringLiteral("tablecode"), FieldType::Text}};
    if (withLevelCode)
        payload.fields.append({QStringLiteral("levelcode"), FieldType::Text});
    int n = 0;
    for (const Row& r : rows) {
        ++n;
        QVector<QVariant> values{qlonglong(r.id), qlonglong(r.parentid), QString::fromUtf8(r.name),
                                 QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'))};
        if (withLevelCode)
            values.append(QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')));
        payload.rows.append(values);
    }
    return dataset::DataSet(std::move(payload));
}

// The tree as text: "name(child,child(grandchild))", top-level nodes joined by blanks.
QString shape(const QTreeWidgetItem* item)
{
    QString text = item->text(0);
    if (item->childCount() > 0) {
        QStringList children;
        for (int i = 0; i < item->childCount(); ++i)
            children << shape(item->child(i));
        text += QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return text;
}

QString shape(const QTreeWidget& tree)
{
    QStringList top;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        top << shape(tree.topLevelItem(i));
    return top.join(QLatin1Char(' '));
}

int nodeCount(const QTreeWidgetItem* item)
{
    int n = 1;
    for (int i = 0; i < item->childCount(); ++i)
        n += nodeCount(item->child(i));
    return n;
}

} // namespace

Q_DECLARE_METATYPE(QList<Row>)

class TestTreeView : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:

    void shapes_data()
    {
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<int>("withRoot");
        QTest::addColumn<QString>("tree");
        const QList<Row> abc{{1, -1, "A"}, {2, 1, "B"}, {3, 1, "C"}};
        QTest::newRow("with the root") << abc << 1 << QStringLiteral("全部(A(B,C))");
        QTest::newRow("without the root") << abc << 0 << QStringLiteral("A(B,C)");
        QTest::newRow("parent id that names no row stays on top")
            << QList<Row>{{1, -1, "A"}, {2, 0, "孤"}} << 1 << QStringLiteral("全部(A) 孤");
        QTest::newRow("child before its parent")
            << QList<Row>{{2, 1, "子"}, {1, -1, "父"}, {3, 2, "孙"}} << 0 << QStringLiteral("父(子(孙))");
        QTest::newRow("own parent") << QList<Row>{{1, 1, "自"}, {2, -1, "他"}} << 1
                                    << QStringLiteral("全部(他) 自");
        QTest::newRow("two rows naming each other")
            << QList<Row>{{1, 2, "甲"}, {2, 1, "乙"}} << 0 << QStringLiteral("乙(甲)");
        QTest::newRow("duplicate id: children under the first")
            << QList<Row>{{5, -1, "一"}, {5, -1, "二"}, {6, 5, "子"}} << 0 << QStringLiteral("一(子) 二");
        QTest::newRow("empty table with the root") << QList<Row>{} << 1 << QStringLiteral("全部");
    }

    void shapes()
    {
        QFETCH(QList<Row>, rows);
        QFETCH(int, withRoot);
        QFETCH(QString, tree);
        QTreeWidget view;
        dataset::DataSet data = treeRows(rows);
        FillTreeView(withRoot, &view, data, QStringLiteral("goodstypeid"));
        QCOMPARE(shape(view), tree);
        int nodes = 0;
        for (int i = 0; i < view.topLevelItemCount(); ++i)
            nodes += nodeCount(view.topLevelItem(i));
        QCOMPARE(nodes, int(rows.size()) + (withRoot ? 1 : 0)); // no node is lost
        QVERIFY(!view.currentItem());
    }

    void expansionAndNodeData()
    {
        QTreeWidget view;
        dataset::DataSet data = treeRows({{1, -1, "A"}, {2, 1, "B"}, {3, 2, "C"}});
        FillTreeView(1, &view, data, QStringLiteral("goodstypeid"));
        QTreeWidgetItem* root = view.topLevelItem(0);
        QVERIFY(root->isExpanded());
        QTreeWidgetItem* a = root->child(0);
        QVERIFY(!a->isExpanded());
        const TreeNodeData rootData = NodeData(root);
        QCOMPARE(rootData.id, -1);
        QCOMPARE(rootData.levelcode, QStringLiteral("-1"));
        QCOMPARE(rootData.tablecode, QStringLiteral("-1"));
        const TreeNodeData c = NodeData(a->child(0)->child(0));
        QCOMPARE(c.id, 3);
        QCOMPARE(c.parentid, 2);
        QCOMPARE(c.name, QStringLiteral("C"));
        QCOMPARE(c.levelcode, QStringLiteral("003"));
        QCOMPARE(c.tablecode, QStringLiteral("03"));

        // Without the root the whole tree is collapsed.
        FillTreeView(0, &view, data, QStringLiteral("goodstypeid"));
        QVERIFY(!view.topLevelItem(0)->isExpanded());
    }

    // The shared tree images: every node a page; the nodes built from a
    // category table, "全部" included, and the flag trees' "全部" show the
    // open folder while selected, the flag trees' other nodes keep the page.
    void treeImages()
    {
        QTreeWidget view;
        dataset::DataSet data = treeRows({{1, -1, "A"}, {2, 1, "B"}});
        FillTreeView(1, &view, data, QStringLiteral("goodstypeid"));
        QCOMPARE(view.iconSize(), QSize(16, 16));
        QTreeWidgetItem* root = view.topLevelItem(0);
        for (QTreeWidgetItem* node : {root, root->child(0), root->child(0)->child(0)}) {
            QVERIFY(shows(node, 0, QIcon::Normal));
            QVERIFY(shows(node, 1, QIcon::Selected));
        }

        QWidget window;
        QTreeWidget* flags = nullptr;
        widgets::NewFlagTreeTab(&window, {QStringLiteral("未出租"), QStringLiteral("已出租")}, &flags);
        QCOMPARE(flags->iconSize(), QSize(16, 16));
        QTreeWidgetItem* all = flags->topLevelItem(0);
        QVERIFY(shows(all, 0, QIcon::Normal));
        QVERIFY(shows(all, 1, QIcon::Selected));
        for (int i = 0; i < all->childCount(); ++i) {
            QVERIFY(shows(all->child(i), 0, QIcon::Normal));
            QVERIFY(!shows(all->child(i), 1, QIcon::Selected));
        }
    }

    void rowsThatCannotBeRead()
    {
        testsupport::MessageRecorder messages;
        QTreeWidget view;
        dataset::DataSet data = treeRows({{1, -1, "A"}, {2, 1, "B"}}, false);
        const QString before = testsupport::TodaysErrorLog();
        FillTreeView(1, &view, data, QStringLiteral("goodstypeid"));
        QCOMPARE(shape(view), QStringLiteral("全部"));
        const QString added = testsupport::TodaysErrorLog().mid(before.size());
        QCOMPARE(added.count(QStringLiteral("错误代码：Tree_00001")), 1);
        QCOMPARE(messages.count(), 0);
    }

    void readsTheServerTable()
    {
        QTreeWidget view;
        new QTreeWidgetItem(&view, {QStringLiteral("旧")});
        LoadTreeView(1, &view, QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"));
        QCOMPARE(shape(view), QStringLiteral("全部"));
        QCOMPARE(m_messages->count(), 0);

        // A read the server refuses leaves the tree as it was, and says so
        // once: the second failure in a row is the same outage.
        new QTreeWidgetItem(&view, {QStringLiteral("旧")});
        LoadTreeView(1, &view, QStringLiteral("no_such_table"), QStringLiteral("id"));
        QCOMPARE(shape(view), QStringLiteral("全部 旧"));
        QCOMPARE(m_messages->count(), 1);
        LoadTreeView(1, &view, QStringLiteral("no_such_table"), QStringLiteral("id"));
        QCOMPARE(m_messages->count(), 1);
        // After a read that succeeds, the next failure is told again.
        LoadTreeView(1, &view, QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"));
        LoadTreeView(1, &view, QStringLiteral("no_such_table"), QStringLiteral("id"));
        QCOMPARE(m_messages->count(), 2);

        // A tree read again for a write settled meanwhile keeps its nodes
        // and says nothing when the read fails.
        ReloadTreeView(1, &view, QStringLiteral("no_such_table"), QStringLiteral("id"));
        QCOMPARE(shape(view), QStringLiteral("全部"));
        QCOMPARE(m_messages->count(), 2);
    }

    void unreadCategoriesAreTold_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("服务分类") << QStringLiteral("服务分类");
        QTest::newRow("服务项目") << QStringLiteral("服务项目");
        QTest::newRow("项目资料's category picker") << QStringLiteral("项目资料");
    }

    // The category table cannot be read: the window's tree stands empty,
    // and the operator is told so, not left to take it for an office
    // without categories and add them again.
    void unreadCategoriesAreTold()
    {
        QFETCH(QString, window);
        std::unique_ptr<TForm_AA_Goods> items;
        if (window == QStringLiteral("项目资料"))
            items = std::make_unique<TForm_AA_Goods>(); // the editor's list, read before
        std::unique_ptr<QWidget> shown;
        QTreeWidget* tree = nullptr;
        {
            testsupport::TableAside aside(*m_session, QStringLiteral("aa_goodstype"));
            QVERIFY2(aside.isAside(), qPrintable(aside.error()));
            m_messages->clear();
            if (window == QStringLiteral("服务分类")) {
                auto categories = std::make_unique<TForm_AA_Tree>();
                categories->TreeTable = QStringLiteral("aa_goodstype");
                categories->TreeKeyField = QStringLiteral("goodstypeid");
                categories->show();
                tree = categories->TreeView1;
                shown = std::move(categories);
            } else if (window == QStringLiteral("服务项目")) {
                auto catalogue = std::make_unique<TForm_AA_Goods>();
                catalogue->setAttribute(Qt::WA_DeleteOnClose, false);
                tree = catalogue->TreeView1;
                shown = std::move(catalogue);
            } else {
                auto editor = std::make_unique<TForm_AA_Goods_Edit1>(items.get());
                editor->EditMode = 0;
                editor->OwnerListView = items->ListView1;
                editor->show();
                tree = editor->Form_AA_Tree_Select11->TreeView1;
                shown = std::move(editor);
            }
        }
        QVERIFY(tree);
        const QString nodes = shape(*tree); // what the window made before its read, if anything
        QVERIFY2(nodes.isEmpty() || nodes == kTreeRootCaption, qPrintable(nodes));
        QVERIFY2(m_messages->texts().value(0) == QStringLiteral("数据库操作失败，请稍后重试！"),
                 qPrintable(m_messages->texts().join(QStringLiteral(" | "))));
        if (auto* editor = qobject_cast<widgets::TRecordEditor*>(shown.get()))
            editor->CancelRequested = 1;
        shown->close();
    }

private:
    // Whether `node` shows ImgTree's image `index` in `mode`.
    static bool shows(const QTreeWidgetItem* node, int index, QIcon::Mode mode)
    {
        const QSize size = ShareControl()->ImgTreeSize;
        const QIcon icon = node->icon(0);
        auto image = [](const QPixmap& p) { return p.toImage().convertToFormat(QImage::Format_ARGB32); };
        return !icon.isNull() &&
               image(icon.pixmap(size, mode)) == image(ShareControl()->treeImage(index).pixmap(size));
    }
};

QTEST_MAIN(TestTreeView)
#include "tst_tree_view.moc"
