#pragma once
// The process-wide request buffers that every window builds its server
// calls in, and the save lists a save collects before it sends them.
//
// Convention: a call with one array builds it in RequestArray, a call with
// several arrays in the RequestArrays slots; the reply goes into ReplyArray
// or ReplyDataSet. Routines that send several arrays or use the save lists,
// and the generic queries, clear the buffers afterwards on every path (a
// RequestBuffersReset guard), so that the parts of one save can never reach
// the next request. No lock: one request is built and sent at a time.

#include "client/connection/json_array.h"
#include "client/connection/server_methods_client.h"

#include <QString>
#include <QStringList>
#include <array>

// Eleven slots: the largest call with several arrays (AA_MutliTB) takes eleven.
extern std::array<connection::JsonArray, 11> RequestArrays;
// The request of a call with one array: the same variable as RequestArrays[10].
extern connection::JsonArray& RequestArray;
// The element created last for a request (null text after a reset).
extern QString RequestString;
// The array reply of the last call whose caller keeps it there.
extern connection::JsonArray ReplyArray;
// The rows of the last RunDataSetQuery or RE_AllReport; null after a failed query.
extern DataSetPtr ReplyDataSet;

// The insert, update and delete parts a save collects, and the number of
// rows (not lines) in each.
extern QStringList InsertSqlList;
extern QStringList UpdateSqlList;
extern QStringList DeleteSqlList;
extern int InsertSqlCount;
extern int UpdateSqlCount;
extern int DeleteSqlCount;

// Empties the three save lists and sets the eleven request slots,
// ReplyArray and RequestString to null. The counts, ReplyDataSet and
// ServerProxy stay as they are.
void ResetRequestBuffers();

// Runs ResetRequestBuffers when it goes out of scope: a save or a query
// clears the buffers on every way out, an exception included.
class RequestBuffersReset
{
public:
    RequestBuffersReset() = default;
    ~RequestBuffersReset() { ResetRequestBuffers(); }
    RequestBuffersReset(const RequestBuffersReset&) = delete;
    RequestBuffersReset& operator=(const RequestBuffersReset&) = delete;
};

// An integer as printf's "%i" writes it: "-12", "0", "2147483647".
QString FormatInt(int value);

// Appends one element to a request and remembers it in RequestString.
void AddRequestString(connection::JsonArray& request, const QString& text);

// Numbers typed by an operator go into request texts only after a strict
// parse in the C locale ("." as the point, no grouping; blanks around are
// allowed), written back canonically: a locale with "," as its decimal
// separator changes nothing on the wire. False when the text is no number.
bool ParseRequestNumber(const QString& text, double& value);
// The canonical text of a number: plain notation, "." as the point, at
// most 15 significant digits, no trailing zeros ("12.5", "-3", "0.05").
QString RequestNumberText(double value);
