#include "client/widgets/form_keys.h"

#include "platform/ui/keys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

namespace widgets {

namespace {

// Runs `rule` on every event of the widget it is installed on; an event the
// rule answers true for is taken.
class EventRule : public QObject
{
public:
    EventRule(QWidget* watched, std::function<bool(QEvent*)> rule) : QObject(watched), m_rule(std::move(rule))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return watched == parent() && m_rule(event);
    }

private:
    std::function<bool(QEvent*)> m_rule;
};

// Escape belongs to an open popup (a combo box's list, a calendar, a menu):
// it closes the popup and nothing else. A window's Escape shortcut would
// otherwise take it first, since a box's popup counts as a child of the
// window for the shortcut: the key is claimed for the popup before any
// shortcut is looked up, and the popup's own handling closes it.
class PopupKeepsEscape : public QObject
{
public:
    using QObject::QObject;

    static void install()
    {
        static QPointer<PopupKeepsEscape> filter;
        if (filter || !qApp)
            return;
        filter = new PopupKeepsEscape(qApp);
        qApp->installEventFilter(filter);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && QApplication::activePopupWidget())
            event->accept();
        return false;
    }
};

// Escape belongs to an open drop list of a box (a list widget the window
// shows under it, not a popup of its own): it closes the lists of the
// window it is typed in and nothing else, before a window's Escape
// shortcut or a dialog's own Escape takes it.
class DropListsKeepEscape : public QObject
{
public:
    using QObject::QObject;

    static DropListsKeepEscape* instance()
    {
        static QPointer<DropListsKeepEscape> filter;
        if (!filter && qApp) {
            filter = new DropListsKeepEscape(qApp);
            qApp->installEventFilter(filter);
        }
        return filter;
    }

    void add(QWidget* list)
    {
        m_lists.removeAll(nullptr); // lists whose windows are gone
        m_lists.append(list);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* target = qobject_cast<QWidget*>(watched);
        if (key->key() != Qt::Key_Escape || !target || QApplication::activePopupWidget())
            return false;
        QList<QWidget*> open;
        for (const QPointer<QWidget>& list : m_lists)
            if (list && list->isVisible() && list->window() == target->window())
                open << list;
        if (open.isEmpty())
            return false;
        event->accept();
        if (event->type() == QEvent::KeyPress)
            for (QWidget* list : open)
                list->hide();
        return true;
    }

private:
    QList<QPointer<QWidget>> m_lists;
};

} // namespace

void EscapeClosesDropList(QWidget* list)
{
    if (DropListsKeepEscape* filter = DropListsKeepEscape::instance())
        filter->add(list);
}

void OnEnter(QWidget* field, std::function<void()> action)
{
    new EventRule(field, [action = std::move(action)](QEvent* event) {
        if (!ui::isEnterPress(event))
            return false;
        if (action)
            action();
        return true;
    });
}

void EnterField(QWidget* field, Qt::FocusReason reason)
{
    if (!field)
        return;
    field->setFocus(reason);
    // Whatever the reason, not only Tab's: a box's own focus handling
    // selects only for Tab and shortcuts.
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
    else if (auto* box = qobject_cast<QComboBox*>(field); box && box->lineEdit())
        box->lineEdit()->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(field))
        spin->selectAll();
}

void EnterMovesOn(const QList<QWidget*>& fields, Qt::FocusReason reason)
{
    for (qsizetype i = 0; i + 1 < fields.size(); ++i) {
        QWidget* next = fields.at(i + 1);
        OnEnter(fields.at(i), [next, reason] { EnterField(next, reason); });
    }
}

void CloseOnEscape(QWidget* window, std::function<void()> close)
{
    // A shortcut, so that it comes before the focused child's own handling,
    // which may take Escape. A dialog on top is a window of its own and
    // keeps its Escape.
    PopupKeepsEscape::install();
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, window, close);
    // The shortcut looks for the focus in the window the program counts as
    // active; when that count is behind (a hint or progress window that
    // held the activation went away), the key still comes to the focused
    // box and, left alone there, up to the window.
    new EventRule(window, [close = std::move(close)](QEvent* event) {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        close();
        return true;
    });
}

void HoldEscape(QDialog* dialog, std::function<bool()> hold)
{
    new EventRule(dialog, [hold = std::move(hold)](QEvent* event) {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        if (hold && !hold())
            return false;
        event->accept();
        return true;
    });
}

void OnClick(QWidget* label, std::function<void()> action)
{
    new EventRule(label, [action = std::move(action)](QEvent* event) {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        action();
        return true;
    });
}

namespace {

// Watches the application's key events for the focus inside one area.
class ButtonLetters : public QObject
{
public:
    explicit ButtonLetters(QWidget* area) : QObject(area), m_area(area) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() != Qt::AltModifier || key->isAutoRepeat())
            return false;
        QWidget* focus = QApplication::focusWidget();
        if (watched != focus || !focus || !m_area->isAncestorOf(focus))
            return false;
        QAbstractButton* button = buttonFor(focus, key->key());
        if (!button)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Taken here, the key reaches the focused box as a key press
            // instead of a shortcut of the menus; it is pressed below.
            event->accept();
            return true;
        }
        button->animateClick();
        return true;
    }

private:
    // The window of the area that holds the focus: the widget whose parent
    // is a child of the area's viewport, or the area's own child.
    QWidget* windowOf(QWidget* focus) const
    {
        QWidget* w = focus;
        while (w->parentWidget() && w->parentWidget() != m_area && !w->isWindow()) {
            if (w->parentWidget()->parentWidget() == m_area)
                break;
            w = w->parentWidget();
        }
        return w;
    }

    QAbstractButton* buttonFor(QWidget* focus, int key) const
    {
        const QKeySequence pressed(Qt::ALT | Qt::Key(key));
        const QList<QAbstractButton*> buttons = windowOf(focus)->findChildren<QAbstractButton*>();
        for (QAbstractButton* b : buttons)
            if (b->isVisible() && b->isEnabled() && QKeySequence::mnemonic(b->text()) == pressed)
                return b;
        return nullptr;
    }

    QWidget* m_area;
};

} // namespace

void ButtonLettersBeforeMenus(QWidget* area)
{
    new ButtonLetters(area);
}

} // namespace widgets
