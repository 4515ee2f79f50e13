#include "client/widgets/window_frame.h"

#include "client/common/globals.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QWidget>
#include <algorithm>

namespace widgets {

namespace {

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
            const std::function<void()> first = std::move(m_first);
            deleteLater();
            first();
        }
        return false;
    }

private:
    std::function<void()> m_first;
};

} // namespace

void OnFirstShow(QWidget* window, std::function<void()> first)
{
    new FirstShow(window, std::move(first));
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

} // namespace widgets
