/*
 * Registers two command windows with functions that create each one for the owner passed in.
 */
#include "client/basedata/goods/goods_windows.h"

#include "client/basedata/goods/category_tree.h"
#include "client/basedata/goods/goods_catalogue.h"
#include "client/mainwindow/main_commands.h"

void RegisterGoodsWindows()
{
    using mainwindow::RegisterCommandWindow;
    RegisterCommandWindow(QStringLiteral("N21"), [](QWidget* owner) {
        auto* tree = new TForm_AA_Tree(owner);
        // The category window gets its mode, key field and table through these members, so they
        // are set before it is handed over.
        tree->SelectMode = 0;
        tree->TreeKeyField = QStringLiteral("goodstypeid");
        tree->TreeTable = QStringLiteral("aa_goodstype");
        tree->setWindowTitle(QStringLiteral("服务分类"));
        return tree;
    });
    RegisterCommandWindow(QStringLiteral("N43"), [](QWidget* owner) { return new TForm_AA_Goods(owner); });
}
