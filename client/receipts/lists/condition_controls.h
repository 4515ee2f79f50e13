#pragma once
// The controls of a condition panel, as the "高级查询" dialogs and the
// report windows build them: a check box per condition row, date editors
// ("yyyy-MM-dd" with a calendar), text boxes, fixed lists, and the name
// boxes that read their names from the server on their first drop-down
// (the operator may type any name). Each window lays the rows out its own
// way and in its own order; what a row is and where its names come from
// lives here once.

#include "client/receipts/lists/condition_text.h"

#include <QComboBox>
#include <QList>
#include <QPair>
#include <QStringList>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QWidget;

namespace billlists {

// An editable name box that reads its list when first dropped down.
class TNameCombo : public QComboBox
{
    Q_OBJECT
public:
    TNameCombo(const QString& table, const QString& where, QWidget* parent);
    void showPopup() override;
    // Reads the names unless the list holds some already.
    void fillOnce();

private:
    QString m_table;
    QString m_where;
};

// Where a name box reads its names.
enum class NameList
{
    LoginStaff,     // staff who may log in: 开单人, 审核人, 作废人
    Collectors,     // staff of the type 收款人
    ServicePersons, // staff of the type 服务人
    ChargeTypes,    // 收款方式
    Departments,    // 业务部门
    Rooms,          // 房间地址
    Remarks,        // 明细备注
};

// The entries of the receipt rows 押金 and 退房: 包含, 不含, 只含.
QStringList DepositEntries();
QStringList MoveOutEntries();

class ConditionControls
{
public:
    explicit ConditionControls(QWidget* parent) : m_parent(parent) {}

    QCheckBox* check(const char* name, const QString& caption) const;
    QLineEdit* edit(const char* name) const;
    QComboBox* fixedList(const char* name) const;
    TNameCombo* names(const char* name, NameList list) const;
    // A date range; setOpeningDates sets every range made here.
    QPair<QDateEdit*, QDateEdit*> dateRange(const char* fromName, const char* toName);

    // Every range from the first of this month to today.
    void setOpeningDates() const;

private:
    QDateEdit* date(const char* name) const;

    QWidget* m_parent;
    QList<QPair<QDateEdit*, QDateEdit*>> m_ranges;
};

// Fills a fixed list with `entries` (each entry's index as its data) and
// selects the first.
void FillFixedList(QComboBox* box, const QStringList& entries);

// What a row says.
DateCondition ReadDateRow(const QCheckBox* check, const QDateEdit* from, const QDateEdit* to);
TextCondition ReadTextRow(const QCheckBox* check, const QString& text);

} // namespace billlists
