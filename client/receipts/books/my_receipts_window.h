#pragma once
// TForm_SS_Receipt_Query2 "我的票据": the single receipt numbers a collector
// was issued, one row per number, latest issued first, one page at a time
// (v_ss_myreceiptdetail). The tree at the left chooses the state of use
// (全部, 未使用, 已使用, 已作废); the window opens on 未使用. Every operator sees
// only the numbers issued to him; an administrator who ticks "全部领用人"
// sees those of every collector from the next load on. The window only
// reads: refresh, paging, sorting, export.

#include <QWidget>

class QAction;
class QCheckBox;
class QMenu;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace widgets {
class TPagedList;
class TPagedListView;
} // namespace widgets

class TForm_SS_Receipt_Query2 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_SS_Receipt_Query2(QWidget* owner = nullptr);

    QTabWidget* PageControl1 = nullptr; // the one tab "状态"
    QTreeWidget* TreeView1 = nullptr;   // the four states
    QCheckBox* CheckBox1 = nullptr;     // 全部领用人 (administrators)
    QToolButton* SpBtClose = nullptr;   // 退出
    widgets::TPagedList* List = nullptr;
    widgets::TPagedListView* ListView1 = nullptr;
    QMenu* AutoResfreshPop1 = nullptr;
    QAction* N6 = nullptr; // 刷新
    QAction* N8 = nullptr; // 导出Excel

    // The state condition of the chosen node.
    QString ListCondition;

    QString panelText(int index) const;

    void FormShow();
    // Loads the page of ListCondition with the collector condition, page
    // and mode as they stand.
    void LoadPage();
    // Page 1 of the selected node's state; nothing without a selected node.
    void TreeView1Click();
    void closeWindow();
};
