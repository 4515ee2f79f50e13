#pragma once
// The service-category tree (aa_goodstype by goodstypeid) in two windows:
//
// TForm_AA_Tree, the modal category window. In manage mode (SelectMode 0,
// the main window's "服务分类") the operator adds a category beside or below
// the selected one, changes or deletes it, or deletes them all; adding and
// changing go through TForm_AA_Tree_Edit1. In choose mode (SelectMode 1, the
// item catalogue's "更新服务类别") the tree starts with the root "全部" (id
// -1, no category) and a double click or "开始更新" picks the selected node
// (Confirmed 1); the opener reads it with SelectedNode().
//
// TForm_AA_Tree_Select1, the drop-down picker of the item editor's category
// box: a bordered tree with the root "全部" that its host shows, hides and
// reads.

#include "client/printing/tree_view.h"

#include <QDialog>
#include <QFrame>

class QAction;
class QMenu;
class QToolButton;
class QTreeWidget;

class TForm_AA_Tree : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_AA_Tree(QWidget* owner = nullptr);

    int SelectMode = 0; // 0 manage, 1 choose
    int Confirmed = 0;  // 1 after a pick in choose mode
    QString TreeTable;
    QString TreeKeyField;

    QToolButton* SpBtAdd1 = nullptr;     // 新增同级
    QToolButton* SpBtAdd2 = nullptr;     // 新增下级
    QToolButton* SpBtEdit = nullptr;     // 修改
    QToolButton* SpBtDelete = nullptr;   // 删除
    QToolButton* SpeedButton1 = nullptr; // 开始更新 (choose mode)
    QToolButton* SpBtClose = nullptr;    // 退出
    QTreeWidget* TreeView1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N6 = nullptr; // 刷新
    QAction* N4 = nullptr; // 全部删除
    QAction* N8 = nullptr; // 展开全部
    QAction* N9 = nullptr; // 只显示第一级

    // Sets the window up for picking a category: choose mode, the editing
    // commands hidden, "开始更新" shown.
    void setChooseMode();
    // The selected node's record; the root-like record {-1, ...} when none.
    printing::TreeNodeData SelectedNode() const;

    void FormShow();
    void SpBtAdd1Click();
    void SpBtAdd2Click();
    void SpBtEditClick();
    void SpBtDeleteClick();
    void N4Click();
    void N6Click();
    void TreeView1DblClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTreeWidgetItem* selectedItem() const;
    void runEditor(int mode, int parentId, const QTreeWidgetItem* node);
    void reload(int withRoot);
};

class TForm_AA_Tree_Select1 : public QFrame
{
    Q_OBJECT
public:
    explicit TForm_AA_Tree_Select1(QWidget* parent = nullptr);

    QTreeWidget* TreeView1 = nullptr;

    // Clears and refills the tree with the root "全部" and the categories
    // below it; a failed read keeps what the tree had.
    void LoadCategoryTree(const QString& table, const QString& keyField);
};
