#pragma once
// Acting on a window a test cannot hold yet: a dialog that the code under
// test makes and runs with exec(). The watch polls from the event loop, so
// it also fires inside exec(); it ends when it has acted, when `context`
// (a local of the test) is destroyed, or after `timeoutMs`.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace testsupport {

namespace detail {

template <class W>
void watchFor(QObject* context, std::function<W*()> find, std::function<void(W*)> action, int timeoutMs)
{
    auto* timer = new QTimer(context);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, find, action, timeoutMs] {
        if (W* target = find()) {
            timer->stop();
            timer->deleteLater();
            action(target);
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

} // namespace detail

// Runs `action` on the first visible top-level widget of type W.
template <class W>
void whenShown(std::function<void(W*)> action, QObject* context = nullptr, int timeoutMs = 20000)
{
    detail::watchFor<W>(
        context,
        []() -> W* {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* target = qobject_cast<W*>(w); target && target->isVisible())
                    return target;
            return nullptr;
        },
        std::move(action), timeoutMs);
}

// Runs `action` on the active modal window once it is of type W.
template <class W>
void whenModal(std::function<void(W*)> action, QObject* context = nullptr, int timeoutMs = 20000)
{
    detail::watchFor<W>(
        context, [] { return qobject_cast<W*>(QApplication::activeModalWidget()); }, std::move(action),
        timeoutMs);
}

} // namespace testsupport
