#include "client/basedata/payers/blank_date_edit.h"

#include <QCalendarWidget>
#include <QKeyEvent>

namespace {
const QDate kBlankDate(1800, 1, 1);
} // namespace

BlankDateEdit::BlankDateEdit(QWidget* parent) : widgets::DateBox(parent)
{
    setMinimumDate(kBlankDate);
    setSpecialValueText(QStringLiteral("    -  -"));
    setBlank();
    connect(this, &QDateEdit::dateChanged, this, &BlankDateEdit::dateEdited);
}

// The program setting the field ends the operator's typing in it: leaving
// the field then judges nothing and puts nothing back.
void BlankDateEdit::setBlank()
{
    showDate(QDate());
}

void BlankDateEdit::showDate(const QDate& date)
{
    m_setting = true;
    // Set even when it is the date shown: a text left unfinished goes.
    setDateTime(QDateTime(date.isValid() && date > kBlankDate ? date : kBlankDate, QTime()));
    m_setting = false;
    endTyping();
}

bool BlankDateEdit::isBlank() const
{
    return date() <= kBlankDate;
}

void BlankDateEdit::setDateText(const QDate& date)
{
    const QString text = date > kBlankDate ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    if (text == DateText)
        return;
    DateText = text;
    Q_EMIT operatorChanged();
}

void BlankDateEdit::dateEdited(const QDate& date)
{
    // While the operator types, the date is his once the typing is taken
    // whole (typedTaken), not the parts on their way there.
    if (m_setting || typing())
        return;
    setDateText(date);
}

void BlankDateEdit::typedTaken(const QDate& date)
{
    setDateText(date);
}

bool BlankDateEdit::lendDate()
{
    if (!isBlank())
        return false;
    // Typing into a blank picker would write after the blank marker's
    // text; it starts from today instead, with the year selected, so that
    // "20261220" or "2026-12-20" fills year, month and day in turn.
    m_setting = true;
    setDate(QDate::currentDate());
    m_setting = false;
    setSelectedSection(QDateTimeEdit::YearSection);
    return true;
}

void BlankDateEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        setBlank();
        setDateText(QDate());
        event->accept();
        return;
    }
    widgets::DateBox::keyPressEvent(event);
}

void BlankDateEdit::mousePressEvent(QMouseEvent* event)
{
    widgets::DateBox::mousePressEvent(event);
    // A blank picker opens its calendar on today, not on the blank marker.
    if (isBlank() && calendarWidget())
        calendarWidget()->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
}
