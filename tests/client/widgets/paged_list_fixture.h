#pragma once
// Rooms for the list tests, put on the server through the room editor's
// own write method: codes prefix + 4 digits, names "<prefix>号房N", areas
// that do not follow the codes, every fifth room rented.

#include "client_support/client_session.h"

#include <QString>
#include <QVector>

namespace listfixture {

inline QString roomCode(const QString& prefix, int n)
{
    return prefix + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

inline QString roomName(const QString& prefix, int n)
{
    return prefix + QStringLiteral("号房") + QString::number(n);
}

// Returns the new ids in insertion order; an empty vector when a write failed.
inline QVector<int> addRooms(testsupport::ClientSession& session, const QString& prefix, int count)
{
    QVector<int> ids;
    for (int n = 1; n <= count; ++n) {
        const QString values = QStringLiteral("'%1','%2','FH%3',%4,%5,'备注%3'")
                                   .arg(roomCode(prefix, n), roomName(prefix, n))
                                   .arg(n)
                                   .arg((n * 37) % 101)
                                   .arg(n % 5 == 0 ? 1 : 0);
        int id = 0;
        const QString message = session.insertNumbered(
            QStringLiteral("aa_adr"), QStringLiteral("adrid"), QStringLiteral("1"),
            QStringLiteral("tablecode,name,namecode,acreage,useflag,remark"), values, &id);
        if (!message.isEmpty() || id <= 0)
            return {};
        ids << id;
    }
    return ids;
}

} // namespace listfixture
