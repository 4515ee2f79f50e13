#include "client/widgets/window_frame.h"

#include "client/common/globals.h"
#include "client/connection/server_error.h"
#include "client/widgets/paged_list.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace widgets {

namespace {

// Kept by its window after the first showing, so that the first load can
// run again.
class FirstShow : public QObject
{
public:
    FirstShow(QWidget* window, std::function<void()> first) : QObject(window), m_first(std::move(first))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            watched->removeEventFilter(this);
            m_shown = true;
            // A copy: the load may close and so free the window.
            const std::function<void()> first = m_first;
            first();
        }
        return false;
    }

    bool runAgain() const
    {
        if (!m_shown)
            return false;
        const std::function<void()> first = m_first;
        first();
        return true;
    }

private:
    std::function<void()> m_first;
    bool m_shown = false;
};

} // namespace

void OnFirstShow(QWidget* window, std::function<void()> first)
{
    new FirstShow(window, std::move(first));
}

bool RunFirstLoadAgain(QWidget* window)
{
    bool ran = false;
    const QObjectList children = window->children(); // a load may add children
    for (QObject* child : children)
        if (const auto* firstShow = dynamic_cast<const FirstShow*>(child))
            ran = firstShow->runAgain() || ran;
    return ran;
}

void SizeAsTab(QWidget* window)
{
    window->setMinimumSize(835, 500);
    if (MainClientWidth > 0 && MainClientHeight > 0)
        window->resize(std::max(835, MainClientWidth), std::max(500, MainClientHeight));
}

void CloseWindowTab(QWidget* window)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        sub->close();
    else
        window->close();
}

namespace {

const char* const kOnlyTellsProperty = "lishuOnlyTells";

} // namespace

void MarkOnlyTells(QWidget* dialog)
{
    dialog->setProperty(kOnlyTellsProperty, true);
}

bool OnlyTells(const QWidget* dialog)
{
    if (!dialog)
        return false;
    if (dialog->property(kOnlyTellsProperty).toBool())
        return true;
    // The message that a write got no answer: what it tells of is settled
    // as soon as the server answers.
    const auto* box = qobject_cast<const QMessageBox*>(dialog);
    static const QString unknown = connection::kOutcomeUnknownText.section(QStringLiteral("\r\n"), 0, 0);
    return box && box->buttons().size() <= 1 && box->text().contains(unknown);
}

bool WindowIsFree(const QWidget* widget)
{
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != widget->window() && !OnlyTells(modal))
        return false;
    // A dialog the window owns (an editor that holds one of its rows, a
    // question), modal or not.
    for (const QDialog* dialog : widget->window()->findChildren<QDialog*>())
        if (dialog->isWindow() && dialog->isVisible() && !OnlyTells(dialog))
            return false;
    for (const TPagedListView* list : widget->findChildren<TPagedListView*>())
        if (list->batchRunning())
            return false;
    if (const auto* list = qobject_cast<const TPagedListView*>(widget))
        return !list->batchRunning();
    return true;
}

void RunWhenWindowFree(QWidget* widget, const std::function<void()>& work)
{
    if (WindowIsFree(widget)) {
        work();
        return;
    }
    constexpr int kRetryMs = 300;
    QTimer::singleShot(kRetryMs, widget, [widget, work] { RunWhenWindowFree(widget, work); });
}

} // namespace widgets
