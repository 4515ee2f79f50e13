#pragma once
// Watches the program's progress window through one use after another: each
// show and hide, and every value the bar takes with the range it then has
// ("show", "1/3", "2/3", "3/3", "hide", "0/3"), so that a test sees the
// whole protocol a caller drove, not only where it ended.

#include "client/widgets/progress_window.h"

#include <QEvent>
#include <QObject>
#include <QProgressBar>
#include <QStringList>

namespace progresstest {

class ProgressProbe : public QObject
{
public:
    explicit ProgressProbe(widgets::TForm_Importprocess* window) : m_window(window)
    {
        window->installEventFilter(this);
        QObject::connect(window->ProgressBar1, &QProgressBar::valueChanged, this, [this](int value) {
            m_events << QStringLiteral("%1/%2").arg(value).arg(m_window->ProgressBar1->maximum());
        });
    }

    // What happened since the last call, and forget it.
    QStringList take()
    {
        const QStringList out = m_events;
        m_events.clear();
        return out;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show)
            m_events << QStringLiteral("show");
        else if (watched == m_window && event->type() == QEvent::Hide)
            m_events << QStringLiteral("hide");
        return false;
    }

private:
    widgets::TForm_Importprocess* m_window;
    QStringList m_events;
};

} // namespace progresstest
