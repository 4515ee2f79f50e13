/*
 * Turns a keyword, a search mode and a tree node into SQL where text for the room list and the
 * picker. The functions share no state; each returns a fragment for the caller to put into its
 * query. From the search and tree functions a null QString means that nothing is to be loaded,
 * while the empty text of RoomShowAllCondition is still a condition to load with.
 */
#include "client/basedata/rooms/room_conditions.h"

#include "client/common/sql_text.h"

namespace rooms {

namespace {

// Starts with " and", so it can only follow a condition that is already there. 全部 and no node add
// nothing.
QString treePart(int node)
{
    if (node == NotRented)
        return QStringLiteral(" and useflag=0");
    if (node == Rented)
        return QStringLiteral(" and useflag=1");
    return QString();
}

} // namespace

QString RoomSearchCondition(int mode, const QString& keyword, int node)
{
    const QString k = common::QuoteSqlText(keyword);
    QString condition;
    // An empty keyword wins over the mode: with node 1 the result is " 1=1 and useflag=0", even in
    // mode 显示全部.
    if (k.isEmpty()) {
        condition = QStringLiteral(" 1=1");
    } else {
        switch (mode) {
        case ByCode:
            condition = QStringLiteral(" a.tablecode like '%") + k + QStringLiteral("%'");
            break;
        case ByAddress:
            condition = QStringLiteral(" (a.name like '%") + k + QStringLiteral("%' or a.namecode like '%") +
                        k + QStringLiteral("%')");
            break;
        case ByRemark:
            condition = QStringLiteral(" a.remark like '%") + k + QStringLiteral("%'");
            break;
        case Fuzzy:
            // The outer brackets hold the or terms together, so that the tree part added at the
            // end limits all of them.
            condition = QStringLiteral(" (a.tablecode like '%") + k + QStringLiteral("%' or ") +
                        QStringLiteral(" (a.name like '%") + k + QStringLiteral("%' or a.namecode like '%") +
                        k + QStringLiteral("%') or") + QStringLiteral(" a.remark like '%") + k +
                        QStringLiteral("%')");
            break;
        default:
            return QString();
        }
    }
    return condition + treePart(node);
}

QString RoomTreeCondition(int node)
{
    switch (node) {
    case AllRooms:
        return QStringLiteral("adrid>0");
    case NotRented:
        return QStringLiteral("useflag=0");
    case Rented:
        return QStringLiteral("useflag=1");
    default:
        return QString();
    }
}

QString RoomShowAllCondition(int node)
{
    if (node == NotRented)
        return QStringLiteral("useflag=0");
    if (node == Rented)
        return QStringLiteral("useflag=1");
    // Empty but not null, so a caller testing isNull() still sees a condition.
    return QStringLiteral("");
}

QString PickerSearchCondition(const QString& keyword, int node)
{
    const QString k = common::QuoteSqlText(keyword);
    return QStringLiteral("1=1") + QStringLiteral(" and (tablecode like '%") + k + QStringLiteral("%'") +
           QStringLiteral(" or name like '%") + k + QStringLiteral("%'") +
           QStringLiteral(" or namecode like '%") + k + QStringLiteral("%'") +
           QStringLiteral(" or remark like '%") + k + QStringLiteral("%')") + treePart(node);
}

QString RoomNameFilter(const QStringList& names, bool byAdrName)
{
    const QString column = byAdrName ? QStringLiteral("adrname") : QStringLiteral("name");
    QString filter;
    for (const QString& name : names) {
        const QString n = common::QuoteSqlText(name);
        // The first name opens the bracket, so the closing one is added only if there was a name.
        if (filter.isEmpty())
            filter = QStringLiteral(" and (") + column + QStringLiteral("='") + n + QLatin1Char('\'');
        else
            filter += QStringLiteral(" or ") + column + QStringLiteral("='") + n + QLatin1Char('\'');
    }
    if (!filter.isEmpty())
        filter += QLatin1Char(')');
    return filter;
}

} // namespace rooms
