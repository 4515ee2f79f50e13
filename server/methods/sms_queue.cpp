/*
 * Queues text messages in oa_sms and hands them to one sender shared by the whole process. A
 * request is checked in full before anything is written; its rows, counters and log entries then
 * go into one write. After that commit each message is claimed, sent and marked in a transaction
 * of its own, so a failing gateway cannot undo the queue. Until a sender is set, one that only
 * logs takes its place.
 */
#include "server/methods/sms_queue.h"
#include "server/session/right_codes.h"

#include "server/methods/bill_common.h"
#include "server/methods/registry.h"
#include "server/methods/write_once.h"
#include "server/server_log.h"
#include "server/store/db.h"

#include <mutex>

namespace server::methods {

namespace {

// Guards the g_sender pointer, not the sending: send runs after the lock is released, so a slow
// gateway does not hold up smsSender().
std::mutex g_senderLock;
std::unique_ptr<SmsSender> g_sender;

struct Message
{
    qint64 referId = 0;
    QString mobile;
    QString recipient;
    QString content;
};

// The right each kind of message needs: the one the client asks before it
// queues it (any one of the alternatives of a row).
void requireSmsRight(const Call& call, int type)
{
    // Type 2 is content with either right: the first is only asked about with can, and
    // requireRight is left to decide on the second. Type 3 needs both of its rights. The default
    // serves 6 to 8, because mySms has already refused anything outside 1 to 8.
    switch (type) {
    case 1:
        call.requireRight(rights::ReceiptEntryAdd);
        break;
    case 2:
        if (!call.op().can(rights::ReceiptEntryPrint))
            call.requireRight(rights::ReceiptListPrint);
        break;
    case 3:
        call.requireRight(rights::ReceiptListAdd);
        call.requireRight(rights::SmsSend);
        break;
    case 4:
        call.requireRight(rights::ReceiptListAdd);
        break;
    case 5:
        call.requireRight(rights::SmsSend);
        break;
    default:
        call.requireRight(rights::PayerAdd);
        break;
    }
}

// Expects a query just executed and not yet stepped. With RETURNING the key is in the first row;
// without it there is no row, and the driver's last insert id is used.
qint64 insertedKey(QSqlQuery& q)
{
    if (q.next())
        return q.value(0).toLongLong();
    return q.lastInsertId().toLongLong();
}

} // namespace

// Returns whether this call claimed the row, not whether the message went out: a claimed message
// may still be waiting or have failed. False means the row is missing, no longer in state 0, or
// locked by another server.
bool sendQueued(Services& services, const QueuedSms& message)
{
    const sql::Dialect dialect = services.store.dialect();
    const bool pg = dialect == sql::Dialect::PostgreSQL;
    // Kept across a transaction run again after a transient failure: the
    // message is handed to the gateway once.
    std::optional<SmsOutcome> outcome;
    bool claimed = false;
    services.store.write(
        message.accountSetId,
        [&](const QSqlDatabase& db) {
            // The claim: the row stays locked until the outcome is written,
            // and another server's claim skips it instead of waiting; a
            // message no longer waiting is not sent again.
            claimed = store::scalar(db,
                                    QStringLiteral("SELECT smsid FROM oa_sms WHERE smsid = ? AND state = 0%1")
                                        .arg(pg ? QStringLiteral(" FOR UPDATE SKIP LOCKED") : QString()),
                                    {message.smsId})
                          .isValid();
            if (!claimed)
                return;
            // The send happens inside the transaction, so the row lock lasts as long as the
            // gateway takes. What is sent comes from the argument; the row supplies only the
            // claim.
            if (!outcome)
                outcome = smsSender().send(message);
            // Nothing is written, so the row keeps state 0 and a later call can claim it again.
            if (outcome->state == SmsOutcome::State::Waiting)
                return;
            // State 1 is sent and 2 any other final outcome. Either one takes the row out of reach
            // of the claim above.
            store::exec(
                db, QStringLiteral("UPDATE oa_sms SET state = ?, senddate = ?, result = ? WHERE smsid = ?"),
                {outcome->state == SmsOutcome::State::Sent ? 1 : 2, nowValue(dialect),
                 outcome->result.left(200), message.smsId});
        },
        store::Store::Writers::RowLocks);
    return claimed;
}

SmsOutcome LogOnlySmsSender::send(const QueuedSms& message)
{
    log::info(
        QStringLiteral("SMS %1 of account set %2 to %3 (%4) kept in the queue, no gateway configured: %5")
            .arg(message.smsId)
            .arg(message.accountSetId)
            .arg(message.mobile, message.recipient, message.content.left(500)));
    return {};
}

// The fallback is made on first use, under the lock. Passing a null pointer to setSmsSender
// therefore brings the logging sender back at the next call.
SmsSender& smsSender()
{
    std::lock_guard guard(g_senderLock);
    if (!g_sender)
        g_sender = std::make_unique<LogOnlySmsSender>();
    return *g_sender;
}

void setSmsSender(std::unique_ptr<SmsSender> sender)
{
    std::lock_guard guard(g_senderLock);
    g_sender = std::move(sender);
}

// Accepts exactly 11 ASCII digits; full-width digits are refused. The three-digit list overrides
// the two-digit one: a number starting with 191 passes through 19, one starting with 193 is
// refused in spite of it, and 14 is not allowed at all.
bool isMobileNumber(const QString& text)
{
    if (text.size() != 11)
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    static const QStringList allowed{"13", "15", "16", "17", "18", "19"};
    static const QStringList refused{"162", "193", "195"};
    return allowed.contains(text.left(2)) && !refused.contains(text.left(3));
}

// Turns it''s into it's. The texts are bound as parameters later, so quotes doubled for an SQL
// literal would otherwise be stored and sent doubled.
QString undoubleQuotes(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("''"), QStringLiteral("'"));
    return out;
}

// The header gives the count at index 2, the operator at 3 and the type at 5. The second argument
// is one flat list with four strings per message: reference id, mobile, recipient, content. Two
// messages thus need exactly 8 strings.
QJsonObject mySms(Call& call)
{
    const QStringList header = call.array(0, 6);
    bool ok = false;
    const auto rowList = protocol::toStringList(call.args.at(1), &ok);
    if (!ok || !rowList)
        refuseBadRequest(messages::BadFormat, QStringLiteral("message rows are not an array of strings"));
    const QStringList& rows = *rowList;
    call.requireOperator(header[3]);
    const qint64 count = requireInteger(header[2]);
    const qint64 type = requireInteger(header[5]);
    if (count < 0 || type < 1 || type > 8)
        refuseBadRequest(messages::BadParameter, QStringLiteral("count %1 type %2").arg(count).arg(type));
    if (rows.size() != count * 4)
        refuseBadRequest(messages::BadFormat,
                         QStringLiteral("%1 rows for %2 messages").arg(rows.size()).arg(count));
    // Has to follow the range check, which makes the cast to int lossless and keeps unknown types
    // out of the default case.
    requireSmsRight(call, int(type));

    QVector<Message> queue;
    // Everything is checked before the first write, so one wrong number refuses the whole batch
    // and nothing is queued.
    for (int i = 0; i < rows.size(); i += 4) {
        Message m;
        m.referId = requireInteger(rows[i]);
        m.mobile = undoubleQuotes(rows[i + 1]);
        m.recipient = undoubleQuotes(rows[i + 2]);
        m.content = undoubleQuotes(rows[i + 3]);
        if (!isMobileNumber(m.mobile))
            refuse(QStringLiteral("手机号码不正确：") + m.mobile.left(30));
        // Counts code points: a character outside the basic plane counts once, where size() would
        // count it as two.
        if (m.recipient.toUcs4().size() > 100)
            refuse(QStringLiteral("收信人名称太长：") + m.recipient.left(30));
        queue.append(m);
    }
    // A count of 0 with no rows gets this far and succeeds without a write.
    if (queue.isEmpty())
        return protocol::resultReply(QStringList{QString()});

    const OperatorInfo op = call.op();
    const sql::Dialect dialect = call.services.store.dialect();
    const bool pg = dialect == sql::Dialect::PostgreSQL;
    // Used for types 6 to 8 only, so the last choice serves type 8. The name is spliced into the
    // SQL text, so it must come from this fixed list and not from the request.
    const QString counter = type == 6   ? QStringLiteral("jf_smsqty")
                            : type == 7 ? QStringLiteral("tf_smsqty")
                                        : QStringLiteral("sr_smsqty");
    QVector<qint64> ids;
    writeAnswering(
        call,
        [&](const QSqlDatabase& db) {
            // The work can be run again after a transient failure. Ids from the attempt rolled
            // back must go, or ids[i] would no longer belong to queue[i] in the sending loop.
            ids.clear();
            for (const Message& m : std::as_const(queue)) {
                QString code;
                // Types up to 4 refer to a sale and types from 6 to a company; type 5 refers to
                // neither, so it raises no counter and has no code.
                if (type <= 4) {
                    code = store::scalar(db, QStringLiteral("SELECT billcode FROM ss_sale WHERE saleid = ?"),
                                         {m.referId})
                               .toString();
                    store::exec(db,
                                QStringLiteral(
                                    "UPDATE ss_sale SET smsqty = COALESCE(smsqty, 0) + 1 WHERE saleid = ?"),
                                {m.referId});
                } else if (type >= 6) {
                    code = store::scalar(
                               db, QStringLiteral("SELECT tablecode FROM aa_company WHERE companyid = ?"),
                               {m.referId})
                               .toString();
                    store::exec(
                        db,
                        QStringLiteral("UPDATE aa_company SET %1 = COALESCE(%1, 0) + 1 WHERE companyid = ?")
                            .arg(counter),
                        {m.referId});
                }
                // State 0 is what the claim in sendQueued looks for. A null QString would be bound
                // as NULL, so a missing code is turned into an empty string.
                QSqlQuery q = store::exec(
                    db,
                    QStringLiteral(
                        "INSERT INTO oa_sms (state, refertype, referid, billcode, mobile, linkman, content, "
                        "createdate, opname, senddate, result) VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, NULL, "
                        "'')%1")
                        .arg(pg ? QStringLiteral(" RETURNING smsid") : QString()),
                    {type, m.referId, code.isNull() ? QStringLiteral("") : code, m.mobile, m.recipient,
                     m.content, nowValue(dialect), op.name});
                ids.append(insertedKey(q));
                // Only messages about a sale with a positive id leave an entry in the bill's log.
                if (type <= 4 && m.referId > 0)
                    bills::writeBillLog(db, dialect, m.referId, 1, code, op.name, QStringLiteral("发送短信"));
            }
        },
        succeeded);

    // Handed to the sender after the commit: the queue holds them whatever
    // the gateway does, and the request was answered by the commit. A
    // sender that fails leaves its message waiting, and the next ones are
    // still handed over.
    for (int i = 0; i < queue.size(); ++i) {
        // The try is inside the loop so that one failure ends only its own message. The return
        // value is not needed: false means the row is held elsewhere or no longer waiting.
        try {
            sendQueued(call.services,
                       {ids[i], call.accountSetId(), queue[i].mobile, queue[i].recipient, queue[i].content});
        } catch (const std::exception& e) {
            call.log(QStringLiteral("SMS %1 left waiting, the sender failed: %2")
                         .arg(ids[i])
                         .arg(QString::fromUtf8(e.what())));
        }
    }
    return succeeded();
}

} // namespace server::methods
