#pragma once
// What the client and the server share of the wire: method names, header
// names, the call envelope and the data-set encoding. docs/protocol.md
// describes the format for readers who do not read C++.

#include <QByteArrayView>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <array>
#include <memory>
#include <optional>
#include <string_view>

namespace protocol {

// Every method of the server class, in the order the server catalogue lists them.
inline const QStringList& methodNames()
{
    static const QStringList names{"EchoString",       "AA_GetPackData", "AA_GetDataSet", "AA_GetRowsPages",
                                   "AA_Insert1",       "AA_Insert2",     "AA_Update1",    "AA_Delete1",
                                   "XT_CheckSrvState", "XT_GetUserInfo", "XT_LoginUser",  "XT_LoginAccout",
                                   "XT_GetAccout",     "AA_MutliTB",     "XT_LoginPWD",   "AA_EditBill",
                                   "XT_Refresh",       "AA_InputData",   "PR_Print",      "AA_NoPassDelBill",
                                   "OA_Mysms",         "RE_AllReport",   "XT_Warndata",   "AA_BigFld",
                                   "AA_Tree1",         "XT_BakMyData"};
    return names;
}

inline constexpr const char* RpcPathPrefix = "/rpc/";
inline constexpr const char* HeaderSession = "X-Lishu-Session";
inline constexpr const char* HeaderMachine = "X-Lishu-Machine";
inline constexpr const char* HeaderToken = "X-Lishu-Token";
// The key a client gives one write, made once per operator action and sent
// again unchanged with the same request when its reply was lost: the server
// carries the write out once and answers every copy alike.
inline constexpr const char* HeaderRequestKey = "Idempotency-Key";

// The methods that may change stored data: every request of one carries a
// request key.
inline bool isWriteMethod(QStringView method)
{
    static constexpr std::array<std::string_view, 15> writers{
        "AA_Insert1",       "AA_Insert2",  "AA_Update1", "AA_Delete1",   "AA_MutliTB",
        "XT_LoginPWD",      "AA_EditBill", "XT_Refresh", "AA_InputData", "PR_Print",
        "AA_NoPassDelBill", "OA_Mysms",    "AA_BigFld",  "AA_Tree1",     "XT_BakMyData"};
    for (const std::string_view name : writers)
        if (method == QLatin1StringView(name.data(), qsizetype(name.size())))
            return true;
    return false;
}

// Whether this call of a method may change stored data, and so carries a
// request key and is kept until its answer is known. PR_Print writes only
// when it counts a print: the part-0 call of a bill with the use "0" (or
// without a use, as clients before it sent), of one bill or of several
// ("12,13,14"). Its other calls, a preview's above all, read rows and
// nothing else.
inline bool isWriteCall(QStringView method, const QJsonArray& arguments)
{
    if (!isWriteMethod(method))
        return false;
    if (method != QLatin1StringView("PR_Print"))
        return true;
    const QJsonArray request = arguments.at(0).toArray();
    const QString part = request.at(2).toString().trimmed();
    const qint64 billId = request.at(3).toString().section(QLatin1Char(','), 0, 0).trimmed().toLongLong();
    const QString use = request.size() > 6 ? request.at(6).toString().trimmed() : QStringLiteral("0");
    return part == QLatin1String("0") && billId > 0 && use != QLatin1String("1");
}

// Why a call failed, so that the client can react without parsing texts:
// both session kinds send the operator back to the login dialog.
enum class ErrorKind
{
    None,
    UnknownSession, // the server does not know this session id and token (restart, expiry)
    NotLoggedIn,    // the session exists but has no operator, or the phase forbids the call
    BadRequest,     // malformed body, wrong element count, fragment outside the grammar
    Refused,        // a right or rule refused the call
    Server,         // the database or the server itself failed
};
QString errorKindName(ErrorKind kind);
ErrorKind errorKindFromName(const QString& name);

// A column type of a data-set reply.
enum class FieldType
{
    Integer,
    Decimal,
    Text,
    DateTime,
    Flag,
};
QString fieldTypeName(FieldType type);
std::optional<FieldType> fieldTypeFromName(const QString& name);

struct Field
{
    QString name;
    FieldType type = FieldType::Text;
};

// Rows hold QVariant values: null, qint64 (Integer), double (Decimal),
// QString (Text), QDateTime (DateTime) and bool (Flag).
struct DataSetPayload
{
    QVector<Field> fields;
    QVector<QVector<QVariant>> rows;
    int indexOf(const QString& name) const; // case-insensitive, -1 when absent
};

// Decimals travel as text in the general format (at most 15 significant
// digits, no trailing zeros) so that 12.50 arrives as "12.5" on every side.
QString formatGeneral(double value);
QString formatDateTime(const QDateTime& value); // "yyyy-mm-dd hh:mm:ss"
QDateTime parseDateTime(const QString& text);   // "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss"

// Returns false and fills `error` when the object is not a data set.
bool decodeDataSet(const QJsonObject& object, DataSetPayload& data, QString* error = nullptr);
// The rows of a whole reply, {"result":{"fields":[...],"rows":[...]}},
// read straight from its bytes: the same values as decodeDataSet gives from
// the parsed reply, without the document in between, which a report of
// thousands of rows would spend longer building than reading. Returns false
// for any other reply (an error, a result that is no data set, malformed
// JSON, or JSON written otherwise than a server writes it); the reply is
// then to be read the general way, which says what is wrong with it.
bool decodeDataSetReply(QByteArrayView reply, DataSetPayload& data);

// One call's arguments: each a list of strings (a request array), a
// string, an integer or absent (an optional array the caller left out).
using Argument = QJsonValue;
QJsonArray stringArray(const QStringList& values);
// Reads an argument as a request array; null becomes nullopt, anything but
// an array of strings is an error.
std::optional<QStringList> toStringList(const QJsonValue& value, bool* ok);

// Reply envelope.
QJsonObject resultReply(const QStringList& values);
QJsonObject resultReply(const QString& text);
// The reply of a data set, {"result":{"fields":[...],"rows":[...]}}, as
// compact JSON text. Written straight from the rows: a list page or a
// report of thousands of rows would spend more time becoming JSON objects
// than being read.
QByteArray dataSetReplyJson(const DataSetPayload& data);
// The same reply written row by row as the rows are read, for rows that
// are not kept: the same bytes as dataSetReplyJson of those rows. A row's
// values beyond its fields are left out, and those it lacks are null.
class DataSetReplyWriter
{
public:
    // `rowsHint`: about how many rows will come, for the room set aside.
    explicit DataSetReplyWriter(const QVector<Field>& fields, qsizetype rowsHint = 0);
    ~DataSetReplyWriter();
    DataSetReplyWriter(const DataSetReplyWriter&) = delete;
    DataSetReplyWriter& operator=(const DataSetReplyWriter&) = delete;

    void beginRow();
    void append(const QVariant& value);
    // The same as append() of a QVariant holding the value, with no QVariant
    // made: the cells of a report straight from the database.
    void appendNull();
    void appendInteger(qint64 value);
    void appendDecimal(double value);
    // A text cell given as UTF-8. Answers false, having written nothing,
    // when the bytes are not well-formed UTF-8 or hold U+FFFE or U+FFFF,
    // which SQLite turns into U+FFFD when it hands the text out as UTF-16:
    // the caller then appends the text as that QString.
    bool appendUtf8Text(const char* text, qsizetype bytes);
    void endRow();
    QByteArray finish(); // the reply; nothing more may be written

private:
    struct State;
    std::unique_ptr<State> m_state;
};
QJsonObject errorReply(ErrorKind kind, const QString& message);

} // namespace protocol
