#include "server/methods/write_once.h"

#include "protocol/request_digest.h"
#include "server/server_log.h"
#include "server/store/db.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QScopeGuard>
#include <csignal>
#include <cstdlib>
#include <mutex>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace server::methods {

namespace {

const QByteArray g_failpoint = qgetenv("LISHU_FAILPOINT");

// How long a request's record is kept: a client resends a lost reply within
// seconds, and an operator who was told the outcome is unknown presses save
// again within the day.
constexpr qint64 kKeptSeconds = 24 * 3600;
constexpr qint64 kSweepEverySeconds = 3600;

QString utcText(const QDateTime& at)
{
    return at.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// When this process last swept each account set's records.
std::mutex g_sweepLock;
QHash<int, qint64> g_lastSweep;

} // namespace

std::optional<QString> parseRequestKey(const QByteArray& header)
{
    QByteArray value = header.trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    if (value.size() < 16 || value.size() > 200)
        return std::nullopt;
    for (const char c : value)
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '\\')
            return std::nullopt;
    return QString::fromLatin1(value);
}

WriteOnce::WriteOnce(store::Store& store, int accountSetId, int operatorId, QString key,
                     const QString& method, const QByteArray& body)
    : m_store(store), m_accountSetId(accountSetId), m_operatorId(operatorId), m_key(std::move(key)),
      m_method(method), m_digest(QString::fromLatin1(protocol::requestDigest(method, body).toHex()))
{
}

void WriteOnce::begin(const QSqlDatabase& db)
{
    // A second write of the same call finds its own record: it is no repeat.
    if (m_committed)
        return;
    QSqlQuery q = store::execCached(
        db, {QStringLiteral("SELECT 1 FROM lishu_requests WHERE operid = ? AND requestkey = ?"), {m_operatorId, m_key}});
    const bool found = store::nextRow(q);
    q.finish();
    if (found)
        throw AlreadyWritten();
}

void WriteOnce::beforeCommit(const QSqlDatabase& db)
{
    if (m_committed)
        return;
    QVariant reply;
    m_pendingReply.reset();
    if (m_reply) {
        m_pendingReply = m_reply();
        reply = QString::fromUtf8(*m_pendingReply);
    }
    // Two calls with one key side by side (a resend that overtook a slow
    // first try): the second waits here for the first's commit and then
    // finds its record.
    QSqlQuery q = store::exec(
        db,
        QStringLiteral("INSERT INTO lishu_requests (operid, requestkey, method, digest, "
                       "reply, created) VALUES (?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT (operid, requestkey) DO NOTHING"),
        {m_operatorId, m_key, m_method, m_digest, reply, utcText(QDateTime::currentDateTimeUtc())});
    if (q.numRowsAffected() != 1)
        throw AlreadyWritten();
    m_replyStored = m_reply != nullptr;
    sweep(db);
}

void WriteOnce::committed()
{
    if (m_committed)
        return;
    m_committed = true;
    m_keptReply = std::move(m_pendingReply);
    m_pendingReply.reset();
    failpoint("write-committed");
}

void WriteOnce::sweep(const QSqlDatabase& db)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    {
        std::lock_guard guard(g_sweepLock);
        qint64& last = g_lastSweep[m_accountSetId];
        if (now - last < kSweepEverySeconds)
            return;
        last = now;
    }
    store::exec(db, QStringLiteral("DELETE FROM lishu_requests WHERE created < ?"),
                {utcText(QDateTime::fromSecsSinceEpoch(now - kKeptSeconds))});
}

void WriteOnce::finish(const QByteArray& json)
{
    if (!m_committed || m_replyStored)
        return;
    m_replyStored = true;
    try {
        m_store.write(
            m_accountSetId,
            [&](const QSqlDatabase& db) {
                store::exec(db,
                            QStringLiteral("UPDATE lishu_requests SET reply = ? WHERE operid = ? AND "
                                           "requestkey = ? AND reply IS NULL"),
                            {QString::fromUtf8(json), m_operatorId, m_key});
            },
            store::Store::Writers::RowLocks, store::Store::Shown::Unchanged);
    } catch (const std::exception& e) {
        // The write itself stands; a repeat of it is then told that it was
        // carried out, without its reply.
        log::error(QStringLiteral("%1: the reply of request %2 was not kept: %3")
                       .arg(m_method, m_key.left(12), QString::fromUtf8(e.what())));
    }
}

WriteOnce::Record WriteOnce::record()
{
    Record r;
    // One statement: a single round trip before every keyed write.
    m_store.readStatement(m_accountSetId, [&](const QSqlDatabase& db) {
        // Kept prepared, as every keyed write asks it.
        QSqlQuery q = store::execCached(
            db, {QStringLiteral("SELECT digest, reply FROM lishu_requests WHERE operid = ? AND requestkey = ?"),
                 {m_operatorId, m_key}});
        if (!store::nextRow(q))
            return;
        r.found = true;
        r.sameRequest = q.value(0).toString() == m_digest;
        if (!q.value(1).isNull())
            r.reply = q.value(1).toString().toUtf8();
        q.finish();
    });
    return r;
}

namespace {

// One write of `call` whose record, when it has one, keeps the reply
// `encoded` makes inside the transaction; returns that reply, made after
// the commit when no record wanted it.
QByteArray writeKeepingReply(Call& call, const store::Store::Work& work,
                             const std::function<QByteArray()>& encoded, store::Store::Writers writers)
{
    auto* once = dynamic_cast<WriteOnce*>(store::CallWrites::current());
    std::optional<QByteArray> made;
    if (once)
        once->setReply([&] {
            made = encoded();
            return *made;
        });
    const auto forget = qScopeGuard([once] {
        if (once)
            once->setReply(nullptr);
    });
    call.services.store.write(call.accountSetId(), work, writers);
    return made ? *made : encoded();
}

} // namespace

QJsonObject writeAnswering(Call& call, const store::Store::Work& work,
                           const std::function<QJsonObject()>& reply, store::Store::Writers writers)
{
    writeKeepingReply(
        call, work, [&] { return QJsonDocument(reply()).toJson(QJsonDocument::Compact); }, writers);
    return reply();
}

QJsonObject writeAnsweringRows(Call& call, const store::Store::Work& work,
                               const std::function<const protocol::DataSetPayload&()>& rows,
                               store::Store::Writers writers)
{
    call.encodedReply = writeKeepingReply(
        call, work, [&] { return protocol::dataSetReplyJson(rows()); }, writers);
    return QJsonObject();
}

void requireNotWrittenMeanwhile()
{
    auto* once = dynamic_cast<WriteOnce*>(store::CallWrites::current());
    if (once && !once->wrote() && once->record().found)
        throw AlreadyWritten();
}

void failpoint(const char* name)
{
    if (g_failpoint.isEmpty() || g_failpoint != name)
        return;
    log::error(QStringLiteral("failpoint %1 reached: the server kills itself").arg(QLatin1String(name)));
#ifdef Q_OS_UNIX
    ::kill(::getpid(), SIGKILL);
#endif
    std::abort();
}

} // namespace server::methods
