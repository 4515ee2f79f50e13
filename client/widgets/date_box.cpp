#include "client/widgets/date_box.h"

#include "platform/ui/keys.h"
#include "platform/ui/messages.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QKeyEvent>

namespace widgets {

DateBox::DateBox(QWidget* parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // A date the program sets (a record loaded, the fields blanked for the
    // next one) or the calendar picks ends the typing: leaving the box
    // later must not put the typed parts back over it.
    connect(this, &QDateTimeEdit::dateChanged, this, [this] {
        if (!m_applyingTyped)
            endTyping();
    });
}

QString& DateBox::typedPart(Section section)
{
    return section == YearSection ? m_year : section == MonthSection ? m_month : m_day;
}

void DateBox::endTyping()
{
    m_typing = false;
    m_year.clear();
    m_month.clear();
    m_day.clear();
    m_lastSection = NoSection;
    m_movedOn = false;
}

bool DateBox::takeTyped()
{
    if (!m_typing)
        return true;
    // A part not typed keeps its value from before the typing: the box's
    // own value may already be bent (a day 31 cut to a shorter month).
    auto part = [](const QString& typed, int before, int width) {
        if (typed.isEmpty())
            return before;
        return typed.size() > width ? -1 : typed.toInt();
    };
    const int year = part(m_year, m_before.year(), 4);
    const int month = part(m_month, m_before.month(), 2);
    const int day = part(m_day, m_before.day(), 2);
    const QDate typed = QDate::isValid(year, month, day) ? QDate(year, month, day) : QDate();
    if (typed.isValid() && typed >= minimumDate() && typed <= maximumDate()) {
        if (typed != date()) {
            const QScopedValueRollback applying(m_applyingTyped, true);
            setDate(typed);
        }
        return true;
    }
    const QDate before = m_before;
    endTyping();
    restoreBeforeTyping(before);
    ui::ShowInfo(kBadDateText, ui::kCaptionHint, this);
    return false;
}

void DateBox::keyPressEvent(QKeyEvent* event)
{
    const QScopedValueRollback applying(m_applyingTyped, true);
    const QString text = event->text();
    const bool digit = text.size() == 1 && text.at(0).isDigit();
    if (!digit) {
        const bool separator =
            text == QLatin1String("-") || text == QLatin1String("/") || text == QLatin1String(".");
        if (separator && m_movedOn) {
            // The full part moved on already.
            m_movedOn = false;
            event->accept();
            return;
        }
        m_movedOn = false;
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // A step starts from the date as typed.
            if (!takeTyped()) {
                event->accept();
                return;
            }
            endTyping();
            break;
        default:
            if (ui::isEnterKey(event->key())) {
                if (!takeTyped()) {
                    event->accept();
                    return;
                }
                endTyping();
            }
            break;
        }
        QDateEdit::keyPressEvent(event);
        return;
    }

    if (!m_typing) {
        m_typing = true;
        m_before = date();
    }
    const Section section = currentSection();
    if (section != YearSection && section != MonthSection && section != DaySection) {
        QDateEdit::keyPressEvent(event);
        return;
    }
    if (section != m_lastSection) {
        // The part is written afresh, not inserted into.
        setSelectedSection(section);
        typedPart(section).clear();
        m_lastSection = section;
    }
    typedPart(section) += text;
    QDateEdit::keyPressEvent(event);
    m_movedOn = currentSection() != section;
    if (section == DaySection && m_day.size() >= 2)
        takeTyped();
}

bool DateBox::keepsTyping(const QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
}

void DateBox::focusInEvent(QFocusEvent* event)
{
    // Back from a message box, the operator types on where he stopped.
    if (event->reason() != Qt::ActiveWindowFocusReason)
        endTyping();
    QDateEdit::focusInEvent(event);
}

void DateBox::focusOutEvent(QFocusEvent* event)
{
    // Qt's date box reads its text when the focus goes and shows its last
    // whole date again, which would throw away a part typed halfway (a
    // month "0" on its way to "03") while a message box is up. Only the
    // text box hears of it then, so that its cursor stops.
    if (event->reason() == Qt::ActiveWindowFocusReason) {
        QCoreApplication::sendEvent(lineEdit(), event);
        QWidget::focusOutEvent(event);
        return;
    }
    if (!keepsTyping(event)) {
        takeTyped();
        endTyping();
    }
    QDateEdit::focusOutEvent(event);
}

void DateBox::mousePressEvent(QMouseEvent* event)
{
    // A click puts the cursor or opens the calendar: the typing so far is
    // taken first, and a later digit begins anew.
    if (takeTyped())
        endTyping();
    QDateEdit::mousePressEvent(event);
}

} // namespace widgets
