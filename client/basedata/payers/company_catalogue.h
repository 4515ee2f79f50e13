#pragma once
// TForm_AA_Company: the tab window "交款单位", the paged catalogue of the
// paying units of v_aa_company. A move-out tree (全部, 未退房, 已退房) and a
// keyword search in seven modes narrow the list; 新增, 修改 and a double
// click open the record editor; 删除 and "标记已退房" work on the ticked
// rows, or on the selected one when none is ticked, one server call per row.
//
// The list, its paging, ticks, colours and sort are the shared paged list;
// the conditions are payer_conditions.h.

#include "client/widgets/catalogue_window.h"

class QAction;

class TForm_AA_Company : public widgets::TCatalogueWindow
{
    Q_OBJECT
public:
    explicit TForm_AA_Company(QWidget* owner = nullptr);

    widgets::TPagedList* PagedList = nullptr; // List, by this window's name
    QAction* N5 = nullptr;                    // 标记已退房
    QAction* N8 = nullptr;                    // 导出Excel
    QAction* N2 = nullptr;                    // 表格列配置

    // The position of the selected tree node: 0 全部, 1 未退房, 2 已退房, -1 none.
    int selectedNode() const { return selectedTreeNode(); }
    QTreeWidgetItem* node(int index) const { return treeNode(index); }

    void FormShow() override;
    void TreeView1Click() override;
    void SpeedButton3Click() override;
    void ComboBox1Change();
    void SpBtAddClick() override;
    void SpBtEditClick() override;
    void SpBtDeleteClick() override;
    void N5Click();
    void N8Click();
    void N2Click();
    // Applies a set text to the target rows in aa_company and rewrites each
    // updated row from the view.
    void UpdateCheckedRows(const QString& setText);

private:
    void openEditor(int mode);
};
