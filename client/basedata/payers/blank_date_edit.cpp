#include "client/basedata/payers/blank_date_edit.h"

#include <QCalendarWidget>
#include <QKeyEvent>

namespace {
const QDate kBlankDate(1800, 1, 1);
} // namespace

BlankDateEdit::BlankDateEdit(QWidget* parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setMinimumDate(kBlankDate);
    setSpecialValueText(QStringLiteral("    -  -"));
    setBlank();
    connect(this, &QDateEdit::dateChanged, this, &BlankDateEdit::dateEdited);
}

void BlankDateEdit::setBlank()
{
    m_setting = true;
    setDate(kBlankDate);
    m_setting = false;
}

void BlankDateEdit::showDate(const QDate& date)
{
    m_setting = true;
    setDate(date.isValid() && date > kBlankDate ? date : kBlankDate);
    m_setting = false;
}

bool BlankDateEdit::isBlank() const
{
    return date() <= kBlankDate;
}

void BlankDateEdit::dateEdited(const QDate& date)
{
    if (m_setting)
        return;
    DateText = date > kBlankDate ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    Q_EMIT operatorChanged();
}

void BlankDateEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        setBlank();
        DateText.clear();
        Q_EMIT operatorChanged();
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void BlankDateEdit::mousePressEvent(QMouseEvent* event)
{
    QDateEdit::mousePressEvent(event);
    // A blank picker opens its calendar on today, not on the blank marker.
    if (isBlank() && calendarWidget())
        calendarWidget()->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
}
