/*
 * Greys a window's input boxes while its write has no definite outcome and turns the save button
 * into one that checks it. LockWhileUnsettled creates a helper owned by the window; the action's
 * unsettledChanged signal makes it lock or unlock, and serverAnswers runs the window's settle
 * function. A counter shared by all windows marks a running settle, which keeps a second one from
 * starting inside it and lets FailureToTell stay quiet about a try that again brought no answer.
 */
#include "client/widgets/unsettled_lock.h"

#include "client/connection/server_error.h"
#include "client/connection/write_action.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTextEdit>

namespace widgets {

const char* const kCheckingCaption = "核对保存结果";
const char* const kCheckingHint = "上一次保存未能收到服务器的应答，结果尚未确定。\n"
                                  "服务器恢复应答后会自动核对；也可点此立即核对，不会重复保存。";

namespace {

int s_settling = 0;

// A plain label or container does not count, so it is never greyed itself.
bool TakesInput(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w);
}

// Remembers what it changed, so that unlock undoes just that.
class UnsettledLock : public QObject
{
public:
    UnsettledLock(QWidget* window, std::function<QAbstractButton*()> save, const QList<QWidget*>& open)
        : QObject(window), m_window(window), m_saveOf(std::move(save)), m_open(open)
    {
    }

    void apply(bool unsettled)
    {
        if (unsettled)
            lock();
        else
            unlock();
    }

private:
    // Whether `w` is `save`, stays open, or is part of a box greyed as a whole.
    bool spared(QWidget* w) const
    {
        // Climbs from the box to the window, which is left out. The line edit inside an editable
        // combo box is spared, because greying the combo box greys it too.
        for (QWidget* p = w; p && p != m_window; p = p->parentWidget()) {
            if (p == m_save || m_open.contains(p))
                return true;
            if (p != w && TakesInput(p))
                return true;
        }
        return false;
    }

    void lock()
    {
        // A second lock would store the checking caption as the usual one, and unlock would then
        // bring back the wrong text.
        if (m_locked)
            return;
        m_locked = true;
        // Asked for at lock time and before the loop, because spared compares with it. With a null
        // button the boxes are still greyed.
        m_save = m_saveOf();
        for (QWidget* w : m_window->findChildren<QWidget*>()) {
            // A box greyed already (by the operator's rights, by a saved
            // bill) stays as the window has it.
            if (!TakesInput(w) || spared(w) || w->testAttribute(Qt::WA_ForceDisabled))
                continue;
            w->setEnabled(false);
            // Only boxes greyed here are listed, so unlock enables none that the window had
            // disabled itself.
            m_greyed.append(w);
        }
        if (m_save) {
            m_caption = m_save->text();
            m_hint = m_save->toolTip();
            m_saveEnabled = m_save->isEnabled();
            // The button keeps its key (&S).
            const QRegularExpressionMatch key =
                QRegularExpression(QStringLiteral("\\(&.\\)$")).match(m_caption);
            // "保存(&S)" becomes "核对保存结果(&S)"; a caption without a key at its end gets none.
            m_save->setText(QString::fromUtf8(kCheckingCaption) +
                            (key.hasMatch() ? key.captured() : QString()));
            m_save->setToolTip(QString::fromUtf8(kCheckingHint));
            // Enabled even if the window had greyed it, since pressing it asks for the check.
            m_save->setEnabled(true);
            // The longer caption is read whole: the button grows for it
            // (a width the window fixed for the usual caption included).
            m_minWidth = m_save->minimumWidth();
            m_maxWidth = m_save->maximumWidth();
            // Measured after the new caption is set. A button fixed at 100 that needs 140 gets 140
            // for both limits; a limit that is already large enough stays.
            const int needed = m_save->sizeHint().width();
            if (m_maxWidth < needed)
                m_save->setMaximumWidth(needed);
            if (m_minWidth < needed)
                m_save->setMinimumWidth(needed);
        }
    }

    void unlock()
    {
        if (!m_locked)
            return;
        m_locked = false;
        // A box deleted while the lock held reads as null and is skipped.
        for (const QPointer<QWidget>& w : std::as_const(m_greyed))
            if (w)
                w->setEnabled(true);
        m_greyed.clear();
        if (m_save) {
            m_save->setText(m_caption);
            m_save->setMinimumWidth(m_minWidth);
            m_save->setMaximumWidth(m_maxWidth);
            m_save->setToolTip(m_hint);
            // Back to the state found at lock time, whatever was set in between.
            m_save->setEnabled(m_saveEnabled);
        }
    }

    QWidget* m_window;
    std::function<QAbstractButton*()> m_saveOf;
    QPointer<QAbstractButton> m_save;
    QList<QWidget*> m_open;
    QList<QPointer<QWidget>> m_greyed;
    QString m_caption, m_hint;
    bool m_saveEnabled = true;
    int m_minWidth = 0;
    int m_maxWidth = QWIDGETSIZE_MAX;
    bool m_locked = false;
};

} // namespace

void LockWhileUnsettled(connection::WriteAction& action, QWidget* window, QAbstractButton* save,
                        std::function<void()> settle, const QList<QWidget*>& open)
{
    LockWhileUnsettled(
        action, window, [save] { return save; }, std::move(settle), open);
}

void LockWhileUnsettled(connection::WriteAction& action, QWidget* window,
                        std::function<QAbstractButton*()> save, std::function<void()> settle,
                        const QList<QWidget*>& open)
{
    // The window owns the lock, and both connections have it as their context, so they end with
    // the window.
    auto* lock = new UnsettledLock(window, std::move(save), open);
    QObject::connect(&action, &connection::WriteAction::unsettledChanged, lock,
                     [lock](bool unsettled) { lock->apply(unsettled); });
    if (settle)
        QObject::connect(&action, &connection::WriteAction::serverAnswers, lock,
                         [&action, settle = std::move(settle)] {
                             // One settle at a time: a call that paints while it
                             // waits may let the next answer in.
                             if (!action.unsettled() || s_settling > 0)
                                 return;
                             // Counted around the call, so that a FailureToTell reached from
                             // within settle knows that no operator started this try.
                             ++s_settling;
                             settle();
                             --s_settling;
                         });
}

bool SettlingByItself()
{
    return s_settling > 0;
}

QString FailureToTell(const std::exception_ptr& error, const QString& failed)
{
    if (SettlingByItself()) {
        // Rethrown only to learn its type. A null or different error falls through to the usual
        // text, so a definite refusal is told even during a settle.
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const connection::ServerCallError& e) {
            if (e.outcomeUnknown() || e.message() == connection::kConnectionBusyText)
                return QString();
        } catch (...) {
        }
    }
    return connection::WriteFailureText(error, failed);
}

} // namespace widgets
