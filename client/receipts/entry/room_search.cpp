#include "client/receipts/entry/room_search.h"

#include "client/common/sql_text.h"

#include <QtGlobal>

namespace receipts {

QString RoomSearchCondition(const QString& typed)
{
    const QString q = common::QuoteSqlText(typed);
    if (q.isEmpty())
        return QString();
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
    return qMax(1, shownRows) + 1;
}

int NextRoomWindow(int loaded)
{
    // Doubling keeps the rows read while scrolling through n rooms within 2n.
    return qMax(FirstRoomWindow(1), loaded * 2);
}

} // namespace receipts
