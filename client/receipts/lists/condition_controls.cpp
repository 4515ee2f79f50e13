/*
 * Builds the widgets of a condition panel and reads them back as plain values. Widgets made
 * through one ConditionControls become children of its parent widget, which deletes them; placing
 * them in a layout is left to the caller. Date ranges are also remembered, so setOpeningDates
 * belongs after the last dateRange call. Name boxes start empty and query their table when first
 * dropped down.
 */
#include "client/receipts/lists/condition_controls.h"

#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/widgets/date_box.h"
#include "client/widgets/name_lists.h"
#include "platform/dataset/dataset.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>

namespace billlists {

TNameCombo::TNameCombo(const QString& table, const QString& where, QWidget* parent)
    : QComboBox(parent), m_table(table), m_where(where)
{
    setEditable(true);
    // This has an effect just on an editable box, so it follows setEditable, which installs a
    // default completer; left in place, that would complete the operator's typing from the list.
    setCompleter(nullptr);
    setMaxVisibleItems(20);
    // Under an inserting policy, Enter would add the typed text as an entry, and fillOnce would
    // then take the box for filled and not read the names.
    setInsertPolicy(QComboBox::NoInsert);
}

void TNameCombo::showPopup()
{
    // Filling comes first because QComboBox opens no popup while it has no entries.
    fillOnce();
    QComboBox::showPopup();
}

void TNameCombo::fillOnce()
{
    if (count() > 0)
        return;
    const QString typed = currentText();
    // A list that cannot be read stays empty, to be read at the next drop
    // down; the window tells it once, however many boxes it has.
    widgets::FillNameLists(this, {this}, m_table, m_where);
    setEditText(typed); // the list does not replace what was typed
}

QStringList DepositEntries()
{
    // The position is the index DepositText tests: 1 gives yj_amt=0 and 2 gives yj_amt<>0, so
    // reordering the entries changes what is searched.
    return {QStringLiteral("包含押金"), QStringLiteral("不含押金"), QStringLiteral("只含押金")};
}

QStringList MoveOutEntries()
{
    return {QStringLiteral("包含退房"), QStringLiteral("不含退房"), QStringLiteral("只含退房")};
}

QCheckBox* ConditionControls::check(const char* name, const QString& caption) const
{
    auto* c = new QCheckBox(caption, m_parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QLineEdit* ConditionControls::edit(const char* name) const
{
    auto* e = new QLineEdit(m_parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QComboBox* ConditionControls::fixedList(const char* name) const
{
    auto* c = new QComboBox(m_parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setMaxVisibleItems(20);
    return c;
}

TNameCombo* ConditionControls::names(const char* name, NameList list) const
{
    const QString staff = QStringLiteral("aa_staff");
    QString table;
    QString where;
    switch (list) {
    case NameList::LoginStaff:
        table = staff;
        where = QStringLiteral("loginflag=1");
        break;
    case NameList::Collectors:
        // The LIKE also finds staff whose type text holds further words besides this one.
        table = staff;
        where = QStringLiteral("type like '%收款人%'");
        break;
    case NameList::ServicePersons:
        table = staff;
        where = QStringLiteral("type like '%服务人%'");
        break;
    case NameList::ChargeTypes:
        table = QStringLiteral("aa_chargetype");
        break;
    case NameList::Departments:
        table = QStringLiteral("aa_department");
        break;
    case NameList::Rooms:
        table = QStringLiteral("aa_adr");
        break;
    case NameList::Remarks:
        table = QStringLiteral("aa_remark");
        break;
    }
    auto* c = new TNameCombo(table, where, m_parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QDateEdit* ConditionControls::date(const char* name) const
{
    auto* d = new widgets::DateBox(m_parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return d;
}

QPair<QDateEdit*, QDateEdit*> ConditionControls::dateRange(const char* fromName, const char* toName)
{
    QDateEdit* from = date(fromName);
    QDateEdit* to = date(toName);
    m_ranges.append(qMakePair(from, to));
    return {from, to};
}

void ConditionControls::setOpeningDates() const
{
    // Read once, so both ends come from the same day: on 2024-03-15 each range becomes 2024-03-01
    // to 2024-03-15, and on the first of a month it is a single day.
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    for (const auto& range : m_ranges)
        range.second->setDate(today);
    for (const auto& range : m_ranges)
        range.first->setDate(first);
}

void FillFixedList(QComboBox* box, const QStringList& entries)
{
    box->clear();
    for (int i = 0; i < entries.size(); ++i)
        box->addItem(entries[i], i);
    box->setCurrentIndex(0);
}

DateCondition ReadDateRow(const QCheckBox* check, const QDateEdit* from, const QDateEdit* to)
{
    // The dates are copied even when the row is unticked; DateConditionText looks at the tick.
    return DateCondition{check->isChecked(), from->date(), to->date()};
}

TextCondition ReadTextRow(const QCheckBox* check, const QString& text)
{
    return TextCondition{check->isChecked(), text};
}

} // namespace billlists
