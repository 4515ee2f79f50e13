#pragma once
// Text messages: OA_Mysms puts them in the queue (oa_sms), which is also
// the message log the operators read. Sending them through an SMS gateway
// is outside the system: the server hands every queued message to a
// sender, and the sender it has by default only writes the message to the
// server log and leaves it waiting (state 0, 待发送). An office that has a
// gateway plugs in a sender of its own.

#include <QDateTime>
#include <QString>
#include <memory>

namespace server {
struct Services;
}

namespace server::methods {

struct QueuedSms
{
    qint64 smsId = 0;
    int accountSetId = 0;
    QString mobile;
    QString recipient;
    QString content;
};

struct SmsOutcome
{
    enum class State
    {
        Waiting, // not handed to a gateway: stays 待发送
        Sent,    // 已发送
        Failed,  // 发送失败
    };
    State state = State::Waiting;
    QString result; // the gateway's answer, stored in oa_sms.result
};

class SmsSender
{
public:
    virtual ~SmsSender() = default;
    virtual SmsOutcome send(const QueuedSms& message) = 0;
};

// The default: a log line per message; nothing leaves the server.
class LogOnlySmsSender : public SmsSender
{
public:
    SmsOutcome send(const QueuedSms& message) override;
};

// The process's sender (LogOnlySmsSender until another is installed).
SmsSender& smsSender();
void setSmsSender(std::unique_ptr<SmsSender> sender);

// Hands a waiting message of the queue to the sender and writes down what
// it answered, claiming the row in the database first: with several
// servers on one database, or a message already sent, a message is never
// handed over twice. False when the message was not claimed (sent or
// failed already, or claimed by another server at this moment).
bool sendQueued(Services& services, const QueuedSms& message);

// The mobile-number rule of the queue: 11 ASCII digits starting 13, 15,
// 16, 17, 18 or 19, but not 162, 193 or 195.
bool isMobileNumber(const QString& text);

// A text the client sent with its single quotes doubled, as stored.
QString undoubleQuotes(const QString& text);

} // namespace server::methods
