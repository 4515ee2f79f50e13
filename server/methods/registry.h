#pragma once
// The 26 methods of the server class: their arguments, the phase a session
// must have reached, the shape of their reply and the function that does
// the work. The dispatcher checks all but the work before calling it.

#include "server/methods/call.h"

#include <QVector>

namespace server {

enum class ArgKind
{
    Strings,         // a request array of strings
    OptionalStrings, // a request array, or null when the caller leaves it out
    Text,            // a plain string
    Integer,         // an integer (JSON number; decimal text accepted)
};

enum class ReplyKind
{
    Strings, // a reply array; refusals are a message in element 0
    DataSet, // a data set; refusals are call errors
    Text,    // EchoString
};

using Handler = QJsonObject (*)(Call& call);

// Marks the element of a refusal template that receives the message.
inline const QString& messagePlaceholder()
{
    static const QString marker = QStringLiteral("\x01message");
    return marker;
}

struct MethodSpec
{
    QString name;
    Handler handler = nullptr;
    Phase phase = Phase::LoggedIn;
    QVector<ArgKind> args;
    ReplyKind reply = ReplyKind::Strings;
    // Reply of a refusal: the placeholder element gets the message (ids "0",
    // codes "" in the others). Only for ReplyKind::Strings.
    QStringList refusal;
    // Reply arrays whose element 0 is a number, not a message (page counts):
    // refused like data-set methods.
    bool refuseAsError = false;
};

// Every method, in the order of protocol::methodNames().
const QVector<MethodSpec>& methodSpecs();
const MethodSpec* findMethod(const QString& name);

// The method families (one file each).
namespace methods {
// system_methods.cpp
QJsonObject echoString(Call& call);
QJsonObject checkSrvState(Call& call);
QJsonObject getAccout(Call& call);
QJsonObject loginAccout(Call& call);
QJsonObject getUserInfo(Call& call);
// login_methods.cpp
QJsonObject loginUser(Call& call);
QJsonObject loginPwd(Call& call);
// read_methods.cpp
QJsonObject getDataSet(Call& call);
QJsonObject getPackData(Call& call);
QJsonObject getRowsPages(Call& call);
// write_methods.cpp
QJsonObject insert1(Call& call);
QJsonObject insert2(Call& call);
QJsonObject update1(Call& call);
QJsonObject delete1(Call& call);
// bills.cpp, bill_operations.cpp, print_rows.cpp, sms_queue.cpp,
// warn_data.cpp, maintenance.cpp
QJsonObject editBill(Call& call);
QJsonObject noPassDelBill(Call& call);
QJsonObject printRows(Call& call);
QJsonObject mySms(Call& call);
QJsonObject warnData(Call& call);
QJsonObject refresh(Call& call);
QJsonObject backupData(Call& call);
} // namespace methods

} // namespace server
