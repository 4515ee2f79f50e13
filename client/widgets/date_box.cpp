#include "client/widgets/date_box.h"

#include "platform/ui/keys.h"
#include "platform/ui/messages.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTimer>
#include <QValidator>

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
    m_fromBlank = false;
    m_year.clear();
    m_month.clear();
    m_day.clear();
    m_firstSection = NoSection;
    m_lastSection = NoSection;
    m_movedOn = false;
    m_told = false;
}

DateBox::Typed DateBox::judge(QDate* date) const
{
    if (!m_typing || m_firstSection == NoSection)
        return Typed::Nothing;
    // Typing carried on from one part into the next writes a new date,
    // which is whole only with its day; a box without a date has no part
    // to keep, so all three are typed.
    const bool onwards = m_lastSection != m_firstSection;
    if (onwards && m_day.isEmpty())
        return Typed::Unfinished;
    if (m_fromBlank && (m_year.isEmpty() || m_month.isEmpty() || m_day.isEmpty()))
        return Typed::Unfinished;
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
    if (!typed.isValid() || typed < minimumDate() || typed > maximumDate())
        return Typed::Unfinished;
    *date = typed;
    return Typed::Whole;
}

QString DateBox::typedText() const
{
    // The parts as the operator sees them typed: those before the typing
    // as shown, the typed ones as typed; after the last typed part nothing
    // when the typing went on from part to part (or began on no date),
    // else the parts shown.
    const QList<std::pair<Section, QString>> parts{
        {YearSection, m_year}, {MonthSection, m_month}, {DaySection, m_day}};
    const QList<QString> shown{QStringLiteral("%1").arg(m_before.year(), 4, 10, QLatin1Char('0')),
                               QStringLiteral("%1").arg(m_before.month(), 2, 10, QLatin1Char('0')),
                               QStringLiteral("%1").arg(m_before.day(), 2, 10, QLatin1Char('0'))};
    const bool cut = m_fromBlank || m_lastSection != m_firstSection;
    int last = 2;
    if (cut)
        last = m_lastSection == YearSection ? 0 : m_lastSection == MonthSection ? 1 : 2;
    QStringList text;
    for (int i = 0; i <= last; ++i) {
        const QString& typed = parts.at(i).second;
        text << (typed.isEmpty() ? (m_fromBlank ? QString() : shown.at(i)) : typed);
    }
    return text.join(QLatin1Char('-'));
}

bool DateBox::takeTyped(bool tellUnfinished)
{
    QDate typed;
    switch (judge(&typed)) {
    case Typed::Nothing:
        endTyping();
        return true;
    case Typed::Whole: {
        {
            // Set even when it is the value already: the text shows it whole.
            const QScopedValueRollback applying(m_applyingTyped, true);
            setDate(typed);
        }
        endTyping();
        typedTaken(typed);
        return true;
    }
    case Typed::Unfinished:
        break;
    }
    if (tellUnfinished)
        tell();
    return false;
}

void DateBox::tellOnce()
{
    if (m_told)
        return;
    tell();
    m_told = true;
}

void DateBox::keepTyped()
{
    {
        const QScopedValueRollback applying(m_applyingTyped, true);
        setDate(m_before);
    }
    const QString text = typedText();
    endTyping();
    m_kept = text;
    showKept();
}

bool DateBox::holdsKept() const
{
    // Any date set since (by the program, the calendar, a step) has
    // replaced the kept text.
    return !m_kept.isEmpty() && lineEdit()->text() == m_kept;
}

void DateBox::showKept()
{
    // Unheard by Qt's box and its validator, which would write the text
    // over into some date.
    const QValidator* validator = lineEdit()->validator();
    lineEdit()->setValidator(nullptr);
    {
        const QSignalBlocker quiet(lineEdit());
        lineEdit()->setText(m_kept);
    }
    lineEdit()->setValidator(validator);
    lineEdit()->setCursorPosition(int(m_kept.size()));
}

void DateBox::dropKept()
{
    m_kept.clear();
    {
        const QScopedValueRollback applying(m_applyingTyped, true);
        setDateTime(dateTime()); // writes the text of the date afresh
    }
    setSelectedSection(YearSection);
}

bool DateBox::holdsUnfinished() const
{
    QDate typed;
    return holdsKept() || judge(&typed) == Typed::Unfinished;
}

QString DateBox::badDateText() const
{
    QString name;
    for (const QLabel* label : window()->findChildren<QLabel*>()) {
        if (label->buddy() == this) {
            name = label->text();
            name.remove(QLatin1Char('&'));
            name.remove(QStringLiteral("："));
            name.remove(QLatin1Char(':'));
            break;
        }
    }
    return name.isEmpty() ? kBadDateText : name + QStringLiteral("：") + kBadDateText;
}

void DateBox::tell()
{
    m_tellPending = false;
    ui::ShowInfo(badDateText(), ui::kCaptionHint, this);
}

void DateBox::tellAfterClick()
{
    m_tellPending = true;
    qApp->installEventFilter(this);
}

bool DateBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && m_tellPending) {
        qApp->removeEventFilter(this);
        // After the click is done: a save it pressed has told already, and
        // a window it closed needs no word.
        QTimer::singleShot(0, this, [this] {
            if (m_tellPending && isVisible() && holdsUnfinished())
                tell();
            m_tellPending = false;
        });
    }
    return QDateEdit::eventFilter(watched, event);
}

void DateBox::keyPressEvent(QKeyEvent* event)
{
    const QScopedValueRollback applying(m_applyingTyped, true);
    const QString text = event->text();
    const bool digit = text.size() == 1 && text.at(0).isDigit();
    const int key = event->key();
    if (holdsKept()) {
        // What was left unfinished is typed anew, as a whole date.
        const bool edits = digit || key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Up ||
                           key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
        if (edits) {
            dropKept();
        } else if (ui::isEnterKey(key)) {
            tell();
            event->accept();
            return;
        }
    }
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
        switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // A step starts from the date as typed.
            if (!takeTyped(false)) {
                tellOnce();
                event->accept();
                return;
            }
            break;
        default:
            if (ui::isEnterKey(key) && !takeTyped(false)) {
                tellOnce();
                event->accept();
                return;
            }
            break;
        }
        QDateEdit::keyPressEvent(event);
        return;
    }

    if (!m_typing) {
        m_before = date();
        m_fromBlank = lendDate();
        m_typing = true;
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
        if (m_firstSection == NoSection)
            m_firstSection = section;
    }
    typedPart(section) += text;
    m_told = false;
    QDateEdit::keyPressEvent(event);
    m_movedOn = currentSection() != section;
    if (section == DaySection && m_day.size() >= 2 && !takeTyped(false))
        tellOnce();
}

bool DateBox::keepsTyping(const QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
}

void DateBox::focusInEvent(QFocusEvent* event)
{
    const bool kept = holdsKept();
    // Back from a message box, the operator types on where he stopped.
    if (event->reason() != Qt::ActiveWindowFocusReason)
        endTyping();
    QDateEdit::focusInEvent(event);
    // Qt's box writes its date's text on coming in: the kept text stays.
    if (kept) {
        showKept();
        lineEdit()->selectAll();
    }
}

void DateBox::focusOutEvent(QFocusEvent* event)
{
    // Qt's date box reads its text when the focus goes and shows its last
    // whole date again, which would throw away a part typed halfway (a
    // month "0" on its way to "03") while a message box is up, and would
    // bend what is left unfinished into some date. Only the text box hears
    // of it then, so that its cursor stops.
    auto leaveText = [this, event] {
        // Without the box's validator: on leaving, the text box would have
        // it fix the text up into some date.
        const QValidator* validator = lineEdit()->validator();
        lineEdit()->setValidator(nullptr);
        QCoreApplication::sendEvent(lineEdit(), event);
        lineEdit()->setValidator(validator);
        QWidget::focusOutEvent(event);
    };
    if (event->reason() == Qt::ActiveWindowFocusReason || holdsKept()) {
        leaveText();
        return;
    }
    if (!keepsTyping(event)) {
        QDate typed;
        if (judge(&typed) == Typed::Unfinished) {
            // Told as it stands already (its day typed, Enter): not again.
            const bool told = m_told;
            keepTyped();
            leaveText();
            if (told)
                return;
            if (event->reason() == Qt::MouseFocusReason)
                tellAfterClick();
            else
                tell();
            return;
        }
        takeTyped();
    }
    QDateEdit::focusOutEvent(event);
}

void DateBox::mousePressEvent(QMouseEvent* event)
{
    // A click puts the cursor or opens the calendar: the typing so far is
    // taken first, and a later digit begins anew. Over typing that makes no
    // date the calendar does not open: it would bend it into one.
    if (!holdsKept() && !takeTyped(false)) {
        tellAfterClick();
        event->accept();
        return;
    }
    QDateEdit::mousePressEvent(event);
}

void DateBox::showEvent(QShowEvent* event)
{
    const bool kept = holdsKept();
    QDateEdit::showEvent(event);
    if (kept)
        showKept();
}

bool TakeTypedDates(QWidget* window)
{
    for (DateBox* box : window->findChildren<DateBox*>()) {
        if (box->holdsKept()) {
            box->tell();
            box->setFocus(Qt::OtherFocusReason);
            return false;
        }
        if (box->typing() && !box->takeTyped()) {
            box->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

} // namespace widgets
