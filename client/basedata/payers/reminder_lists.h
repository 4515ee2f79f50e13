#pragma once
// The three reminder lists, opened by the main window's counters:
// TForm_AA_Company_Edit2 "交费提醒" (next payment due within the account
// set's jfahead days, or overdue), TForm_AA_Company_Edit3 "退房提醒" (the
// move-out date the same way with fzahead), TForm_AA_Company_Edit4 "生日提醒"
// (birthdays from today to srahead days ahead). Only units not moved out
// with the date filled in are listed; every matching row at once, no paging.
//
// From a payment or move-out list, "转入开单" (and a double click) hands the
// selected unit's room to receipt entry and closes the list; it is enabled
// only while a receipt-entry window is registered. The message button opens
// the batch message dialog for the ticked units (or the selected one); it
// is enabled only while that dialog is registered (SetBatchMessageOpener).

#include "client/basedata/payers/payer_conditions.h"

#include <QWidget>
#include <functional>

class QAction;
class QMenu;
class QToolButton;

namespace widgets {
class TPagedList;
class TPagedListView;
} // namespace widgets

namespace payers {

// The batch message dialog (TForm_SM_Send2) as the lists open it: modal,
// owned by the list, over `list` with its ticked count and send mode
// (6 payment, 7 move-out, 8 birthday reminders). The messaging area
// registers it; an empty opener disables the message buttons.
using BatchMessageOpener =
    std::function<void(QWidget* owner, widgets::TPagedListView* list, int checkedCount, int sendMode)>;
void SetBatchMessageOpener(BatchMessageOpener opener);
BatchMessageOpener CurrentBatchMessageOpener();

} // namespace payers

class TCompanyReminderList : public QWidget
{
    Q_OBJECT
public:
    TCompanyReminderList(payers::ReminderKind kind, QWidget* owner);

    const payers::ReminderSpec& spec() const { return m_spec; }
    payers::ReminderKind kind() const { return m_kind; }

    QToolButton* SpeedButton3 = nullptr; // 转入开单 (payment and move-out lists)
    QToolButton* SpeedButton1 = nullptr; // the message command
    QToolButton* SpBtClose = nullptr;
    widgets::TPagedList* List = nullptr;          // every matching row, no paging
    widgets::TPagedListView* ListView1 = nullptr; // List's rows
    QWidget* StatusBar1 = nullptr;                // List's panels: 总记录, 当前行, 已勾选
    QMenu* AutoResfreshPop1 = nullptr;
    QAction* MenuItem1 = nullptr; // 刷新
    QAction* MenuItem3 = nullptr; // 导出Excel
    QAction* N4 = nullptr;        // 表格列配置

    QString panelText(int index) const;

    void InitListColumns();
    void FormShow();
    void LoadList();
    void SpeedButton1Click();
    void SpeedButton3Click();
    void N4Click();

private:
    payers::ReminderKind m_kind;
    const payers::ReminderSpec& m_spec;
};

class TForm_AA_Company_Edit2 : public TCompanyReminderList
{
    Q_OBJECT
public:
    explicit TForm_AA_Company_Edit2(QWidget* owner = nullptr)
        : TCompanyReminderList(payers::ReminderKind::Payment, owner)
    {
    }
};

class TForm_AA_Company_Edit3 : public TCompanyReminderList
{
    Q_OBJECT
public:
    explicit TForm_AA_Company_Edit3(QWidget* owner = nullptr)
        : TCompanyReminderList(payers::ReminderKind::MoveOut, owner)
    {
    }
};

class TForm_AA_Company_Edit4 : public TCompanyReminderList
{
    Q_OBJECT
public:
    explicit TForm_AA_Company_Edit4(QWidget* owner = nullptr)
        : TCompanyReminderList(payers::ReminderKind::Birthday, owner)
    {
    }
};
