#pragma once
// TForm_AA_Goods: the tab window "服务项目", the paged catalogue of the
// service items of v_aa_goodslist. The category tree on the left (aa_goodstype,
// under the root "全部") and a keyword search in six modes narrow the list;
// 新增, 修改, "复制项目" and a double click open the item editor; 删除 and
// "更新服务类别" work on the ticked rows, or on the selected one when none is
// ticked, one server call per row.
//
// The list, its paging, ticks, colours and sort are the shared paged list;
// the conditions are goods_conditions.h.

#include "client/printing/tree_view.h"
#include "client/widgets/catalogue_window.h"

class QAction;

class TForm_AA_Goods : public widgets::TCatalogueWindow
{
    Q_OBJECT
public:
    explicit TForm_AA_Goods(QWidget* owner = nullptr);

    widgets::TPagedList* PagedList = nullptr; // List, by this window's name
    QAction* N10 = nullptr;                   // 复制项目
    QAction* N20 = nullptr;                   // 更新服务类别
    QAction* N8 = nullptr;                    // 导出Excel
    QAction* N4 = nullptr;                    // 表格列配置

    // The selected category node, null when none; the root "全部" is the
    // first node.
    QTreeWidgetItem* selectedCategory() const;
    bool isRoot(const QTreeWidgetItem* node) const;

    void FormShow() override;
    void TreeView1Click() override;
    void SpeedButton3Click() override;
    void ComboBox1Change();
    void SpBtAddClick() override;
    void SpBtEditClick() override;
    void SpBtDeleteClick() override;
    void N20Click();
    void N8Click();
    void N4Click();
    // Applies a set text to the target rows in aa_goods and rewrites each
    // updated row from the view.
    void UpdateCheckedRows(const QString& setText);

private:
    // The category tree read again, the selected category kept while it is there.
    void reloadCategories();
    void openEditor(int mode);
    // The levelcode of the selected category; empty for the root or none.
    QString selectedLevelcode() const;
};
