/*
 * Builds the query pieces for finding a room by typed text, sizes the growing window of rows to
 * load, and gathers quick requests into one search. RoomSearchQueue does the last with a timer
 * that runs the search once the event loop is reached.
 */
#include "client/receipts/entry/room_search.h"

#include "client/common/sql_text.h"
#include "client/widgets/name_lists.h"

#include <QTimer>
#include <QtGlobal>

namespace receipts {

QString RoomSearchCondition(const QString& typed)
{
    const QString q = common::QuoteSqlText(typed);
    if (q.isEmpty())
        return QString();
    // The or terms carry no brackets, so a caller that joins another condition with and must add
    // them.
    return QStringLiteral("tablecode like '%") + q + QStringLiteral("%' or name like '%") + q +
           QStringLiteral("%' or namecode like '%") + q + QStringLiteral("%'");
}

QString RoomListFields(int rows)
{
    return QStringLiteral("top %1 adrid,tablecode,name,namecode").arg(qMax(1, rows));
}

QString PickedRoomCondition(qint64 adrid)
{
    return QStringLiteral("adrid=%1").arg(adrid);
}

int FirstRoomWindow(int shownRows)
{
    // One row more than fits: 10 shown rows load 11.
    return qMax(1, shownRows) + 1;
}

int NextRoomWindow(int loaded)
{
    // Doubling keeps the rows read while scrolling through n rooms within 2n.
    return qMax(FirstRoomWindow(1), loaded * 2);
}

QString RoomSearchFailureText(const std::exception_ptr& error)
{
    return widgets::ReadFailureText(error);
}

void TellRoomSearchFailure(QWidget* frame, const std::exception_ptr& error)
{
    widgets::TellReadFailureOnce(frame, RoomSearchFailureText(error));
}

void RoomSearchSucceeded(QWidget* frame)
{
    widgets::ReadSucceeded(frame);
}

RoomSearchQueue::RoomSearchQueue(QObject* owner, std::function<void()> search)
    : m_timer(new QTimer(owner)), m_search(std::move(search))
{
    // A zero interval: the timer fires once the events already queued, the
    // keys among them, have been delivered.
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    // The lambda keeps a pointer to this queue, so the queue must be alive whenever the timer
    // fires.
    QObject::connect(m_timer, &QTimer::timeout, owner, [this] { m_search(); });
}

void RoomSearchQueue::request()
{
    // Starting a running timer restarts it, so several requests end in one search.
    m_timer->start();
}

bool RoomSearchQueue::flush()
{
    if (!m_timer->isActive())
        return false;
    // Stopped first, so the search does not run a second time from the timer.
    m_timer->stop();
    m_search();
    return true;
}

void RoomSearchQueue::cancel()
{
    m_timer->stop();
}

bool RoomSearchQueue::due() const
{
    return m_timer->isActive();
}

} // namespace receipts
