#include "client/basedata/payers/blank_date_edit.h"

#include "platform/ui/messages.h"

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
    m_setting = true;
    setDate(kBlankDate);
    m_setting = false;
    m_typing = false;
}

void BlankDateEdit::showDate(const QDate& date)
{
    m_setting = true;
    setDate(date.isValid() && date > kBlankDate ? date : kBlankDate);
    m_setting = false;
    m_typing = false;
}

bool BlankDateEdit::isBlank() const
{
    return date() <= kBlankDate;
}

void BlankDateEdit::dateEdited(const QDate& date)
{
    // The day today's date lent a blank field is not the operator's: the
    // date is taken once its day is typed.
    if (m_setting || typingIncomplete())
        return;
    DateText = date > kBlankDate ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    Q_EMIT operatorChanged();
}

void BlankDateEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        setBlank();
        DateText.clear();
        m_typing = false;
        Q_EMIT operatorChanged();
        event->accept();
        return;
    }
    const QString typed = event->text();
    const bool digit = typed.size() == 1 && typed.at(0).isDigit();
    // What the field held before this run of typing: a refused date goes
    // back to it.
    if (digit && !m_typing) {
        m_typing = true;
        m_fromBlank = isBlank();
        m_dayTyped = false;
        m_before = DateText;
    }
    // Typing into a blank picker would write after the blank marker's
    // text; it starts from today instead, with the year selected, so that
    // "20261220" or "2026-12-20" fills year, month and day in turn.
    if (isBlank() && digit) {
        m_setting = true;
        setDate(QDate::currentDate());
        m_setting = false;
        setSelectedSection(QDateTimeEdit::YearSection);
    }
    if (digit && currentSection() == QDateTimeEdit::DaySection)
        m_dayTyped = true;
    widgets::DateBox::keyPressEvent(event);
}

void BlankDateEdit::restoreHeld()
{
    const QString typedText = DateText;
    const QDate held = QDate::fromString(m_typing ? m_before : DateText, QStringLiteral("yyyy-MM-dd"));
    if (held.isValid())
        showDate(held);
    else
        setBlank();
    DateText = held.isValid() ? held.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    if (DateText != typedText)
        Q_EMIT operatorChanged();
}

void BlankDateEdit::restoreBeforeTyping(const QDate&)
{
    // Blank again when the typing began on a blank field.
    restoreHeld();
    m_typing = false;
}

void BlankDateEdit::focusOutEvent(QFocusEvent* event)
{
    // The calendar and another window (a message box among them) take the
    // focus without the operator leaving the field: the typing goes on
    // when the focus comes back.
    if (widgets::DateBox::keepsTyping(event)) {
        widgets::DateBox::focusOutEvent(event);
        return;
    }
    // A date that cannot be read is not dropped in silence: the operator is
    // told, and the picker goes back to what it held. A date typed into a
    // blank field without its day is one too: the day today's date lent the
    // field was never the operator's.
    if (!hasAcceptableInput() || typingIncomplete()) {
        QDateEdit::focusOutEvent(event);
        restoreHeld();
        m_typing = false;
        ui::ShowInfo(widgets::kBadDateText, ui::kCaptionHint, this);
        return;
    }
    widgets::DateBox::focusOutEvent(event);
    m_typing = false;
}

void BlankDateEdit::mousePressEvent(QMouseEvent* event)
{
    widgets::DateBox::mousePressEvent(event);
    // A blank picker opens its calendar on today, not on the blank marker.
    if (isBlank() && calendarWidget())
        calendarWidget()->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
}
