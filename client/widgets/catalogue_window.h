#pragma once
// TCatalogueWindow: the frame every catalogue window (rooms, paying units,
// and the catalogues to come) is built on. Top bar: a search mode box
// ("字段名：" ComboBox1), the keyword ("条件：" Edit1), 查询 (SpeedButton3)
// and the record commands 新增, 修改, 删除, 退出 (SpBtAdd ... SpBtClose). Left:
// a flag tree in the tab "标志" (TreeView1: 全部 with the given children).
// Centre: the paged list with the standard popup commands. The frame loads
// nothing itself: FormShow runs once, at the first showing.
//
// Keys: Esc and 退出 close the window (inside the main window, its tab
// goes with it); Enter in the mode box moves on to the keyword, Enter in
// the keyword runs 查询. What the mode box does when changed is the
// window's own.

#include "client/widgets/paged_list.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;
class QLineEdit;
class QMenu;
class QHBoxLayout;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace widgets {

// A flat tool button, as the top bars of lists and catalogues show them.
QToolButton* FlatButton(QWidget* parent, const char* name, const QString& caption);

// The query bar of the bill and receipt-book lists: the panel "Panel1", 50
// pixels high, with "查询范围：" (ComboBox2), "字段名：" (ComboBox1), "条件："
// (Edit1) and the button 查询 (SpeedButton3). The window adds its own
// buttons to `layout` after these.
struct QueryBar
{
    QWidget* panel = nullptr;
    QHBoxLayout* layout = nullptr;
    QComboBox* scope = nullptr;
    QComboBox* field = nullptr;
    QLineEdit* text = nullptr;
    QToolButton* search = nullptr;
};
QueryBar NewQueryBar(QWidget* parent, const QStringList& scopes, const QStringList& fields);

// The flag tree of catalogues and pickers: the tab control "PageControl1"
// (160 pixels wide) with the one tab "标志" holding the tree "TreeView1":
// 全部 with the given children, expanded.
QTabWidget* NewFlagTreeTab(QWidget* parent, const QStringList& children, QTreeWidget** tree);
// A flag tree's node: 0 the root (全部), 1.. its children; null for another index.
QTreeWidgetItem* FlagTreeNode(const QTreeWidget* tree, int index);
// The selected node's index in a flag tree, -1 when none is selected.
int SelectedFlagNode(const QTreeWidget* tree);

struct CatalogueOptions
{
    QString objectName; // "Form_AA_Adr"
    QString caption;    // "房间目录"
    QStringList searchModes;
    QStringList treeNodes; // the children of 全部
    PagedListOptions list;
};

class TCatalogueWindow : public QWidget
{
    Q_OBJECT
public:
    TCatalogueWindow(const CatalogueOptions& options, QWidget* owner);

    QWidget* Panel2 = nullptr;           // the top bar
    QComboBox* ComboBox1 = nullptr;      // search mode
    QLineEdit* Edit1 = nullptr;          // keyword
    QToolButton* SpeedButton3 = nullptr; // 查询
    QToolButton* SpBtAdd = nullptr;      // 新增
    QToolButton* SpBtEdit = nullptr;     // 修改
    QToolButton* SpBtDelete = nullptr;   // 删除
    QToolButton* SpBtClose = nullptr;    // 退出
    QTabWidget* PageControl1 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    TPagedList* List = nullptr;
    TPagedListView* ListView1 = nullptr;
    QMenu* AutoResfreshPop1 = nullptr; // starts with the list's standard commands

    // The tree's node: 0 全部, 1.. its children; null for another index.
    QTreeWidgetItem* treeNode(int index) const;
    // The selected node's index, -1 when none is selected.
    int selectedTreeNode() const;

    // Closes the window, and inside the main window the sub-window that
    // holds it, so that its tab goes too.
    void closeWindow();

    // Runs once, at the first showing: the first load.
    virtual void FormShow() = 0;
    // 查询 (and Enter in the keyword), a click in the tree, 新增, 修改 (and a
    // double click on a row), 删除.
    virtual void SpeedButton3Click() = 0;
    virtual void TreeView1Click() = 0;
    virtual void SpBtAddClick() = 0;
    virtual void SpBtEditClick() = 0;
    virtual void SpBtDeleteClick() = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace widgets
