#pragma once
// TForm_AA_Adr_Select1, the room picker "选择房间地址": a modal list of the
// rooms, searched by keyword and rental state and paged like the other
// lists, from which the operator ticks rooms. "确定" hands the ticked rooms
// to the opener, as rows and as a condition fragment over their names.
//
// Callers that just want rooms use PickRooms:
//   QList<rooms::PickedRoom> chosen;
//   if (rooms::PickRooms(this, rooms::PickMode::Multiple, &chosen)) ...
// The report windows read AdrFilter (" and (name='A' or name='B')", or
// adrname with ByAdrName) as their room filter.

#include "client/widgets/paged_list.h"

#include <QDialog>
#include <QList>

class QLineEdit;
class QMenu;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace rooms {

struct PickedRoom
{
    int adrid = 0;
    QString tablecode;
    QString name;
    QString namecode;
    QString acreage;
    QString remark;
    bool rented = false;
};

enum class PickMode
{
    Multiple, // any number of ticked rooms
    Single,   // one room: a tick clears the others; without a tick, the selected row
};

} // namespace rooms

class TForm_AA_Adr_Select1 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_AA_Adr_Select1(QWidget* owner = nullptr);

    // Input, set before exec(): non-zero filters the column adrname, 0 name.
    int ByAdrName = 0;
    rooms::PickMode Mode = rooms::PickMode::Multiple;
    // Output after "确定".
    QString AdrFilter;
    int Confirmed = 0;
    QList<rooms::PickedRoom> chosenRooms() const { return m_chosen; }

    QToolButton* ToolButton1 = nullptr;  // 确定
    QToolButton* ToolButton4 = nullptr;  // 退出
    QLineEdit* Edit3 = nullptr;          // keyword
    QToolButton* SpeedButton3 = nullptr; // 查询
    QTabWidget* PageControl1 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    widgets::TPagedList* List = nullptr;
    widgets::TPagedListView* ListView1 = nullptr;
    QMenu* AutoResfreshPop1 = nullptr;

    void FormShow();
    void SpeedButton3Click();
    void TreeView1Click();
    void ToolButton1Click();
    int selectedTreeNode() const;

private:
    QList<rooms::PickedRoom> m_chosen;
    bool m_singleTicking = false;
};

namespace rooms {

// Opens the picker modally over `owner`. True when the operator pressed
// "确定" (chosen may then be empty: nothing ticked in Multiple mode).
// `adrFilter`, when given, receives the name filter (column name, or
// adrname when byAdrName).
bool PickRooms(QWidget* owner, PickMode mode, QList<PickedRoom>* chosen, QString* adrFilter = nullptr,
               bool byAdrName = false);

} // namespace rooms
