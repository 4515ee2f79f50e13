#pragma once
// What the message windows compute without widgets: the recipient lines of
// the manual window, a recipient file in whatever encoding it was saved,
// the text a message carries, and the set text of the SMS settings.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>

namespace messaging {

// One recipient: an eleven-digit mobile number and the contact's name.
struct Recipient
{
    QString mobile;
    QString name;
};

struct RecipientLines
{
    QList<Recipient> valid; // in the order of the lines
    QStringList invalid;    // the lines that hold no mobile number, as typed
};

// One recipient a line: a number, optionally "," and the name (everything
// after the first comma). Empty lines are passed over; a line whose number
// is no mobile number lands in `invalid`. With `unique`, a number already
// taken by an earlier line is passed over too.
RecipientLines ParseRecipients(const QString& text, bool unique = false);

// The text of a recipient file: UTF-8 (with or without a byte-order mark)
// when the bytes are valid UTF-8, UTF-16 with its byte-order mark, else the
// Chinese code page GB18030 that Chinese Windows editors save by default.
QString DecodeRecipientFile(const QByteArray& bytes);

// The text trimmed of leading and trailing blanks and control characters.
QString TrimControl(const QString& text);

// The message text of the manual window: the content trimmed, the system's
// own hint about wrong numbers taken out, then the signature.
QString ManualMessageText(const QString& content, const QString& signature);

// The SMS settings as the window saves them.
struct SmsConfigValues
{
    int sendType = 0;
    int defaultTemplet = 0;
    QString webName;
    QString webPwd;
    std::array<QString, 6> templets;
    QString companyName;
    QString signature;
};

// "sendtype=N,defaulttemplet=N,webname='..',webpwd='..',templet1='..',...,
// templet6='..',companyname='..',signature='..'", every text as typed with
// its single quotes doubled.
QString SmsConfigSetText(const SmsConfigValues& values);

// The message log's conditions. Scopes: 0 今日短信, 1 本月短信, 2 全部短信.
QString SmsScopeCondition(int scope);
// The keyword part ("1=1" for none, else the four fields searched with the
// keyword's quotes doubled) followed by the scope part.
QString SmsSearchCondition(const QString& keyword, int scope);
// What a load adds for an operator who is no administrator: only the
// messages he or she queued.
QString SmsOperatorCondition(bool administrator, const QString& operatorName);

} // namespace messaging
