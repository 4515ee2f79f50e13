#pragma once
// TForm_SS_Receipt_Query1 "票据管理": the receipt-book issues, one row per
// issued range, newest first, one page at a time through the shared paged
// list (v_ss_receipt), and below them, on the tab "明细", the single numbers
// of the selected issue with their state of use (v_ss_receiptdetail).
//
// The query bar chooses the issues by scope (今日, 本月, 全部业务) and by a
// field search; the operator's rights texts (own issues, own department) go
// behind the condition of every read, the page information's included, so
// that the counts and the last page are those of the rows he may see.
// 领用 opens the issue dialog and reloads the page after a save; 删除 deletes
// the ticked issues (or the selected one) one by one, bottom row first, and
// lists those the server refused (an issue with a number on a receipt).

#include <QWidget>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidgetItem;

namespace widgets {
class TPagedList;
class TPagedListView;
} // namespace widgets

class TForm_SS_Receipt_Query1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_SS_Receipt_Query1(QWidget* owner = nullptr);

    QComboBox* ComboBox2 = nullptr;      // 查询范围
    QComboBox* ComboBox1 = nullptr;      // 字段名
    QLineEdit* Edit1 = nullptr;          // 条件
    QToolButton* SpeedButton3 = nullptr; // 查询
    QToolButton* SpdOperator = nullptr;  // 其它操作
    QToolButton* SpeedButton2 = nullptr; // 退出
    QPushButton* BitBtn2 = nullptr;      // 领用
    QPushButton* BitBtn3 = nullptr;      // 删除
    widgets::TPagedList* List = nullptr;
    widgets::TPagedListView* ListView1 = nullptr; // the issues
    QTabWidget* PageControl1 = nullptr;           // the one tab "明细"
    widgets::TPagedListView* ListView2 = nullptr; // the numbers of the selected issue
    QMenu* AutoResfreshPop1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Refresh1 = nullptr; // 刷新
    QAction* N1 = nullptr;       // 全选
    QAction* N2 = nullptr;       // 全清
    QAction* N3 = nullptr;       // 反选
    QAction* N7 = nullptr;       // 操作日志
    QAction* Excel1 = nullptr;   // 导出Excel of the issues
    QAction* Excel2 = nullptr;   // 导出Excel of the numbers

    // The where text of the issues without the rights texts.
    QString ListCondition;
    QString DetailFieldList;

    // receiptid of the selected issue, 0 without one.
    int selectedReceiptId() const;
    QString panelText(int index) const;

    void FormShow();
    // Loads the page of ListCondition (rights appended), page and mode as they stand.
    void LoadPage();
    void loadFirstPage(const QString& condition);
    // The numbers of the selected issue, all of them.
    void LoadDetailLines();

    void ComboBox2Change();
    void ComboBox1Change();
    void SpeedButton3Click();
    void BitBtn2Click(); // 领用
    void BitBtn3Click(); // 删除
    void N7Click();      // 操作日志
    void Excel1Click();
    void Excel2Click();
    void closeWindow();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    bool checkRight(const QString& code);

    bool m_shown = false;
};
