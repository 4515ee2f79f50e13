#pragma once
// A write lands once, whatever happens to its reply. A client sends every
// write with a key of its own (the "Idempotency-Key" header), made once per
// operator action and sent again, unchanged, when the reply was lost. The
// first write transaction of such a call stores the key with the operator,
// a digest of the request and the reply, in the account set's database and
// before its commit; the same request under the same key is then answered
// from that record and writes nothing, and another request under a key
// already used is refused. The dispatcher looks the key up before the
// method runs, since a method's checks read what its first run changed (an
// old password, the operator's own rights); the write transaction checks it
// again, for a copy that ran beside the first. Records are kept a day and
// then swept.

#include "server/methods/call.h"
#include "server/store/store.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

namespace server::methods {

// The key of a request header value: 16 to 200 visible ASCII characters, a
// structured-field string in quotes or bare. nullopt when malformed.
std::optional<QString> parseRequestKey(const QByteArray& header);

class WriteOnce final : public store::CallWrites
{
public:
    WriteOnce(store::Store& store, int accountSetId, int operatorId, QString key, const QString& method,
              const QByteArray& body);

    // The reply of the call as it goes on the wire, made inside its write
    // transaction after the work (see writeAnswering); without it the reply
    // is stored after the method has returned, in a write of its own.
    void setReply(std::function<QByteArray()> reply) { m_reply = std::move(reply); }

    int accountSetId() const override { return m_accountSetId; }
    void begin(const QSqlDatabase& db) override;
    void beforeCommit(const QSqlDatabase& db) override;
    void committed() override;

    // Whether a write of this call was committed.
    bool wrote() const { return m_committed; }
    // The reply committed with the record, when the write made it: the one
    // answer of the call, whatever the method does after the commit.
    const std::optional<QByteArray>& keptReply() const { return m_keptReply; }
    // After the call answered `json`: keeps it as the stored reply when the
    // write's transaction stored none.
    void finish(const QByteArray& json);

    // What the record of this key says: read before the method runs, and
    // after a write or a check of the method found that it ran before.
    struct Record
    {
        bool found = false;
        bool sameRequest = false;
        std::optional<QByteArray> reply;
    };
    Record record();

private:
    void sweep(const QSqlDatabase& db);

    store::Store& m_store;
    const int m_accountSetId;
    const int m_operatorId;
    const QString m_key;
    const QString m_method;
    const QString m_digest;
    std::function<QByteArray()> m_reply;
    std::optional<QByteArray> m_pendingReply; // stored by the transaction under way
    std::optional<QByteArray> m_keptReply;
    bool m_committed = false;
    bool m_replyStored = false;
};

// Thrown inside a write transaction whose request was carried out before
// (or is, at this moment, by another call with the same key): the write is
// rolled back unrun and the dispatcher answers from the record.
class AlreadyWritten : public std::exception
{
public:
    const char* what() const noexcept override { return "request already written"; }
};

// One write transaction of `call` whose reply `reply` makes inside it,
// after `work`, so that the record of a keyed request holds the very reply
// the method gives. Returns that reply.
QJsonObject writeAnswering(Call& call, const store::Store::Work& work,
                           const std::function<QJsonObject()>& reply,
                           store::Store::Writers writers = store::Store::Writers::Serialised);

// The same for a write whose reply is rows (a data set that `work` reads
// in the transaction): the call answers them (Call::encodedReply).
QJsonObject writeAnsweringRows(Call& call, const store::Store::Work& work,
                               const std::function<const protocol::DataSetPayload&()>& rows,
                               store::Store::Writers writers = store::Store::Writers::Serialised);

// For a method that waits for a lock of its own before it writes (a backup
// waits for the one running): throws AlreadyWritten when a copy of the
// call's request was written while it waited.
void requireNotWrittenMeanwhile();

// The reply of a write that answers nothing but its success.
inline QJsonObject succeeded()
{
    return protocol::resultReply(QStringList{QString()});
}

// Crash points. The environment variable LISHU_FAILPOINT, read once when
// the server starts, may name one of them; the process then kills itself
// there, as a power cut would, so that a test can show that a write is
// stored whole or not at all, and answered once. Unset in production.
void failpoint(const char* name);

} // namespace server::methods
