#pragma once
// Logged-in sessions written down in their account set's database, so that
// a restart or an upgrade of the server does not log every operator out,
// and a second server on the same PostgreSQL database knows them as well.
// Only a hash of the session's token is stored: the row alone opens
// nothing. The session manager keeps the rows in step with its sessions;
// this interface is how it reaches the database.

#include "server/session/operator.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace server {

struct SessionRecord
{
    int accountSetId = 0;
    qint64 staffId = 0;
    QByteArray tokenHash; // hex
    qint64 lastUse = 0;   // seconds since the epoch
};

// A session's row as it stands now, and the data mark of the tables an
// operator is read from (staff rows and rights).
struct SessionCheck
{
    std::optional<qint64> staffId; // none: no row for this session
    QByteArray tokenHash;          // hex
    quint64 operatorMark = 0;
    // The data mark of checkedTables(): while it stands, no session row,
    // staff row or right of the account set has changed.
    quint64 sessionsMark = 0;
};

class SessionRecords
{
public:
    virtual ~SessionRecords() = default;

    // Writes (or replaces) the row of a logged-in session.
    virtual void save(const QString& sessionId, const SessionRecord& record) = 0;
    // Moves a session's last use forward.
    virtual void touch(int accountSetId, const QString& sessionId, qint64 lastUse) = 0;
    virtual void remove(int accountSetId, const QString& sessionId) = 0;
    // The row of a session in any account set. An account set that cannot
    // be read now does not keep a row of another from being found; when no
    // row is found and one of them could not be read, whether the session
    // has a row cannot be told: its failure is thrown.
    virtual std::optional<SessionRecord> find(const QString& sessionId) = 0;
    // The operator a restored session carries on as; nullopt when the staff
    // member is gone or may no longer log in.
    virtual std::optional<OperatorInfo> loadOperator(int accountSetId, qint64 staffId) = 0;
    // Removes the rows last used before `cutoff`.
    virtual void purge(qint64 cutoff) = 0;

    // Whether other servers write the rows too (a shared PostgreSQL
    // database): a session held in memory is then checked against its row
    // before each call.
    virtual bool shared() const { return false; }
    // The row of a session in one account set, read in one round trip.
    virtual SessionCheck check(int accountSetId, const QString& sessionId)
    {
        (void)accountSetId;
        (void)sessionId;
        return {};
    }
    // The tables whose data mark is SessionCheck::sessionsMark: a read
    // that takes their mark with its rows confirms a check made before.
    virtual QStringList checkedTables() const { return {}; }
};

// The stored form of a token.
QByteArray hashToken(const QByteArray& token);

} // namespace server
