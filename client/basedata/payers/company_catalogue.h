#pragma once
// TForm_AA_Company: the tab window "交款单位", the paged catalogue of the
// paying units of v_aa_company. A move-out tree (全部, 未退房, 已退房) and a
// keyword search in seven modes narrow the list; 新增, 修改 and a double
// click open the record editor; 删除 and "标记已退房" work on the ticked
// rows, or on the selected one when none is ticked, one server call per row.
//
// The list, its paging, ticks, colours and sort are the shared paged list;
// the conditions are payer_conditions.h.

#include <QWidget>

class QComboBox;
class QLineEdit;
class QMenu;
class QAction;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace widgets {
class TPagedList;
class TPagedListView;
} // namespace widgets

class TForm_AA_Company : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_AA_Company(QWidget* owner = nullptr);

    QComboBox* ComboBox1 = nullptr;      // search mode
    QLineEdit* Edit1 = nullptr;          // keyword
    QToolButton* SpeedButton3 = nullptr; // 查询
    QToolButton* SpBtAdd = nullptr;
    QToolButton* SpBtEdit = nullptr;
    QToolButton* SpBtDelete = nullptr;
    QToolButton* SpBtClose = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    widgets::TPagedList* PagedList = nullptr;
    widgets::TPagedListView* ListView1 = nullptr;
    QMenu* AutoResfreshPop1 = nullptr;
    QAction* N5 = nullptr; // 标记已退房
    QAction* N8 = nullptr; // 导出Excel
    QAction* N2 = nullptr; // 表格列配置

    // The position of the selected tree node: 0 全部, 1 未退房, 2 已退房, -1 none.
    int selectedNode() const;
    QTreeWidgetItem* node(int index) const;

    void FormShow();
    void TreeView1Click();
    void SpeedButton3Click();
    void ComboBox1Change();
    void SpBtAddClick();
    void SpBtEditClick();
    void SpBtDeleteClick();
    void N5Click();
    void N8Click();
    void N2Click();
    // Applies a set text to the target rows in aa_company and rewrites each
    // updated row from the view.
    void UpdateCheckedRows(const QString& setText);
    void closeWindow();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openEditor(int mode);
    bool m_shown = false;
};
