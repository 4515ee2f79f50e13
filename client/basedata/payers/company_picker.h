#pragma once
// TForm_AA_Company_Select1: the modal picker "选择单位". It pages through the
// paying units of v_aa_company, narrowed by a keyword and the move-out tree;
// the operator ticks units and confirms with "确定". It builds no result:
// the opener reads the ticked rows of ListView1 (TickedContacts gives the
// phone and contact of each) before it destroys the picker. Confirmed is 1
// only after "确定" on a list that holds rows.
//
// The columns are fixed; column 3 is 联系人 (linkman) and column 6 联系电话
// (phone). Each row keeps companyid, tablecode and useflag as hidden fields.

#include <QDialog>
#include <QPair>

class QLineEdit;
class QMenu;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace widgets {
class TPagedList;
class TPagedListView;
} // namespace widgets

class TForm_AA_Company_Select1 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_AA_Company_Select1(QWidget* owner = nullptr);

    int Confirmed = 0;

    QToolButton* ToolButton1 = nullptr;  // 确定
    QToolButton* ToolButton4 = nullptr;  // 退出
    QLineEdit* Edit3 = nullptr;          // keyword
    QToolButton* SpeedButton3 = nullptr; // 查询
    QTabWidget* PageControl1 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    widgets::TPagedList* PagedList = nullptr;
    widgets::TPagedListView* ListView1 = nullptr;
    QMenu* AutoResfreshPop1 = nullptr;

    // The column of each value the opener reads.
    static constexpr int kContactColumn = 3; // 联系人
    static constexpr int kPhoneColumn = 6;   // 联系电话

    // (phone, contact) of every ticked row, top to bottom.
    QList<QPair<QString, QString>> TickedContacts() const;

    int selectedNode() const;
    QTreeWidgetItem* node(int index) const;

    void FormShow();
    void SpeedButton3Click();
    void TreeView1Click();
    void ToolButton1Click();
};
