#pragma once
// TBillQueryWindow: the frame of the bill lists (单据查询, 服务查询) and the
// receipt-book list (票据管理). A tab of the main window with:
// - the query bar: scope (ComboBox2), field (ComboBox1), keyword (Edit1),
//   查询 (SpeedButton3), on request 高级查询 (SpeedButton4), then 其它操作
//   (SpdOperator, opens the popup menu) and 退出 (SpeedButton2);
// - the paged list, newest first, in a vertical splitter that may hold a
//   tab of the selected row's lines below it;
// - the side panel of command buttons at the right;
// - the popup menu AutoResfreshPop1, starting with 刷新 (F5), 全选, 全清, 反选.
// Every read appends the operator's rights texts to ListCondition, the
// page information's included, so that the counts and the last page are
// those of the rows he may see. The first showing loads the window's
// opening condition. Enter in the scope and field boxes moves on to the
// keyword; Enter in the keyword searches; Esc and 退出 close the window.

#include "client/receipts/lists/bill_conditions.h"
#include "client/widgets/batch_runner.h"
#include "client/widgets/paged_list.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolButton;
class QTreeWidgetItem;

namespace billlists {

struct QueryWindowOptions
{
    QString objectName;
    QString caption;
    QStringList scopes; // the entries of 查询范围
    QStringList fields; // the entries of 字段名
    widgets::PagedListOptions list;
    // Whose rights texts go behind every read.
    BillKind rightsKind = BillKind::Receipt;
    bool advancedQuery = false; // the button 高级查询
    int sideButtonWidth = 110;
};

} // namespace billlists

class TBillQueryWindow : public QWidget
{
    Q_OBJECT
public:
    TBillQueryWindow(const billlists::QueryWindowOptions& options, QWidget* owner);

    QComboBox* ComboBox2 = nullptr;      // 查询范围
    QComboBox* ComboBox1 = nullptr;      // 字段名
    QLineEdit* Edit1 = nullptr;          // 条件
    QToolButton* SpeedButton3 = nullptr; // 查询
    QToolButton* SpeedButton4 = nullptr; // 高级查询, null without it
    QToolButton* SpdOperator = nullptr;  // 其它操作
    QToolButton* SpeedButton2 = nullptr; // 退出
    widgets::TPagedList* List = nullptr;
    widgets::TPagedListView* ListView1 = nullptr;
    QMenu* AutoResfreshPop1 = nullptr;
    QAction* Refresh1 = nullptr; // 刷新
    QAction* N1 = nullptr;       // 全选
    QAction* N2 = nullptr;       // 全清
    QAction* N3 = nullptr;       // 反选

    // The where text of the list without the rights texts.
    QString ListCondition;

    QString panelText(int index) const;

    // The first load, at the first showing: the opening condition.
    void FormShow();
    // Loads the page of ListCondition (rights appended), page and mode as they stand.
    void LoadPage();
    // Sets the condition, page 1, paged mode, and loads.
    void loadFirstPage(const QString& condition);

    // Query bar.
    void ComboBox2Change();
    void ComboBox1Change();
    void SpeedButton3Click();
    virtual void SpeedButton4Click() {}

    void closeWindow();

protected:
    // The condition of the first load.
    virtual QString openingCondition() const = 0;
    // The condition of a scope of 查询范围, by its caption.
    virtual QString scopeCondition(const QString& scope) const = 0;
    // The condition of 查询: none when there is nothing to search (the
    // window has told the operator why where it must).
    virtual std::optional<QString> searchCondition() = 0;

    // Tells the operator when he lacks the right `code`.
    bool checkRight(const QString& code);

    // A button of the side panel, below those added before.
    QPushButton* addSideButton(const char* name, const QString& caption);
    // An entry of AutoResfreshPop1, after those added before.
    QAction* addMenuItem(QAction** slot, const char* name, const QString& caption);

    // The tab below the list showing the lines of the selected row: they
    // are loaded by `load` whenever another row becomes current, and go
    // when a load or a delete leaves the list empty. Its popup menu
    // (PopupMenu1) starts empty.
    struct DetailTab
    {
        QTabWidget* tabs = nullptr;
        widgets::TPagedListView* view = nullptr;
        QMenu* menu = nullptr;
    };
    DetailTab addDetailTab(const QString& caption, const QVector<widgets::HiddenField>& hiddenFields,
                           std::function<void()> load);

    // Deletes the ticked rows (or the selected one) after the question, one
    // by one, bottom row first, through AA_NoPassDelBill on `target`, and
    // lists those the server refused; then selects the first row left.
    // False when nothing was sent (no row, or the question said no).
    bool deleteRows(int target, const QString& key);
    // Runs AA_NoPassDelBill's `action` on `target` for the ticked rows (or
    // the selected one), the bill's id read from the hidden field `key`; a
    // done row leaves the list when `removeDone`.
    widgets::BatchOutcome runBillOperation(int action, int target, const QString& key,
                                           const widgets::BatchOptions& options, bool removeDone);
    // The operation log of bill `billId` (nothing for an id of 0 or less).
    void showOperationLog(int billId, int logFlag);

    QWidget* buttonPanel() const { return m_buttons; }
    QSplitter* centre() const { return m_centre; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    billlists::BillKind m_rightsKind;
    int m_sideButtonWidth;
    QWidget* m_buttons = nullptr;
    QSplitter* m_centre = nullptr;
};
