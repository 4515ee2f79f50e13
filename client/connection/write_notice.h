#pragma once
// The one notice a write gives when it is settled later: the client
// settled a write a closed window handed over, or a window's own action got
// the answer that its first try lost. Every open list, tree, editor and the
// session settings take it as they would have taken the reply had it come
// at once: drop or read again the record's row, reload the settings, mark
// the print, queue the message.
//
// Usage (main thread):
//     connect(&connection::WriteNotices::instance(), &connection::WriteNotices::writeSettled, this,
//             [this](const connection::SettledWrite& write) {
//                 if (write.table == QLatin1String("aa_adr") && write.done())
//                     dropOrReread(write.key);
//             });
//
// The notice comes on the main thread after the call that settled the
// write has returned, so a receiver may call the server at once. A write
// that settles with its first answer gives no notice: the window that sent
// it handles that reply itself.
// Two writes are the exception, because what they change is shown by other
// windows: an import, whose run gives one notice for the table it added rows
// to (no key) at its end, and a counted print, which gives one for each
// printed bill so that the lists show its new print count.

#include <QJsonValue>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace connection {

enum class WriteOutcome
{
    Done,        // the server ran it: `reply` is its answer
    Refused,     // the server refused it: `message` says why, nothing was stored
    Unconfirmed, // it can no longer be checked: the record may or may not hold it
};

struct SettledWrite
{
    // The record the write was for, as the window that sent it named it
    // (WriteAction::setRecord): the table ("aa_adr", "ss_sale", "xt_config")
    // and the key value as text ("12"). Without a named record, the table of
    // a row write (AA_Insert1/2, AA_Update1, AA_Delete1) and an empty key.
    // An empty key means "some row of the table": read the table again.
    QString table;
    QString key;
    QString method; // the server method that wrote ("AA_Delete1")
    WriteOutcome outcome = WriteOutcome::Done;
    QString message;  // a refusal's text, or why it can no longer be checked
    QJsonValue reply; // the server's answer when done (an insert's new key, a bill's number)
    QString what;     // the record as the operator is told of it ("房间 A101")
    // The client tells the outcome itself (a write it settled for a closed
    // window); else the window that sent it does, or, when its message that
    // the outcome was unknown is still open, the notice in that message's place.
    bool toldByClient = false;

    bool done() const { return outcome == WriteOutcome::Done; }
    bool refused() const { return outcome == WriteOutcome::Refused; }
};

// Whether a message saying that a write's outcome is unknown is open now.
bool UnknownOutcomeShown();

class WriteNotices : public QObject
{
    Q_OBJECT

public:
    static WriteNotices& instance();

    // From any thread: the notice is given on the main thread, queued.
    void raise(const SettledWrite& write);

signals:
    void writeSettled(const connection::SettledWrite& write);

private:
    WriteNotices();
};

} // namespace connection

Q_DECLARE_METATYPE(connection::SettledWrite)
