#pragma once
// TServerMethods1Client: the client's one road to the 26 methods of the
// application server. Each operation is a blocking call on the caller's
// thread; a failure of any kind comes out as connection::ServerCallError
// (text for the operator, kind for the caller); the proxy catches nothing.
//
// Requests and replies are values: a caller keeps what it needs, nothing is
// freed by anyone. A data-set reply is shared: it lives while a holder keeps
// it. AA_GetPackData and PR_Print answer with rows; the proxy leaves them
// with the connection for the "MyDSP" client data set that opens next.

#include "client/connection/json_array.h"
#include "client/connection/server_connection.h"
#include "client/connection/server_error.h"
#include "platform/dataset/dataset.h"

#include <QString>
#include <memory>

using DataSetPtr = std::shared_ptr<dataset::DataSet>;

class TServerMethods1Client : public std::enable_shared_from_this<TServerMethods1Client>
{
public:
    using JsonArray = connection::JsonArray;

    // The connection must exist; the proxy never owns or closes it. Raises
    // ServerCallError for a null connection. The instance-owner flag of the
    // original has no effect on values and is kept for the callers' sake.
    explicit TServerMethods1Client(connection::ServerConnection* dbxConnection);
    TServerMethods1Client(connection::ServerConnection* dbxConnection, bool instanceOwner);

    connection::ServerConnection* connection() const { return m_connection; }
    bool instanceOwner() const { return m_instanceOwner; }

    QString EchoString(const QString& value);
    JsonArray AA_GetPackData(const JsonArray& request);
    DataSetPtr AA_GetDataSet(const JsonArray& request);
    JsonArray AA_GetRowsPages(const JsonArray& request);
    JsonArray AA_Insert1(const JsonArray& request);
    JsonArray AA_Insert2(const JsonArray& request);
    JsonArray AA_Update1(const JsonArray& request);
    JsonArray AA_Delete1(const JsonArray& request);
    // The first call of a session is made without a token; the server's
    // answer carries the token that every later call sends.
    JsonArray XT_CheckSrvState(const QString& verifyCode);
    JsonArray XT_GetUserInfo();
    JsonArray XT_LoginUser(const JsonArray& request);
    JsonArray XT_LoginAccout(int accountSetId);
    DataSetPtr XT_GetAccout();
    JsonArray AA_MutliTB(const JsonArray& a0, const JsonArray& a1, const JsonArray& a2, const JsonArray& a3,
                         const JsonArray& a4, const JsonArray& a5, const JsonArray& a6, const JsonArray& a7,
                         const JsonArray& a8, const JsonArray& a9, const JsonArray& a10);
    JsonArray XT_LoginPWD(const JsonArray& request);
    JsonArray AA_EditBill(const JsonArray& master, const JsonArray& insertCounts,
                          const JsonArray& insertParts, const JsonArray& updateCounts,
                          const JsonArray& updateParts, const JsonArray& deleteCounts,
                          const JsonArray& deleteParts);
    JsonArray XT_Refresh(int kind, int operatorId);
    JsonArray AA_InputData(const JsonArray& header, const JsonArray& names, const JsonArray& values);
    JsonArray PR_Print(const JsonArray& request);
    JsonArray AA_NoPassDelBill(const JsonArray& request);
    JsonArray OA_Mysms(const JsonArray& header, const JsonArray& rows);
    DataSetPtr RE_AllReport(const JsonArray& request);
    JsonArray XT_Warndata();
    JsonArray AA_BigFld(const JsonArray& request);
    JsonArray AA_Tree1(int operation, const JsonArray& request);
    JsonArray XT_BakMyData(const JsonArray& request);

private:
    using Alive = std::shared_ptr<TServerMethods1Client>;
    Alive keepAlive();
    QJsonValue invoke(const QString& method, const QJsonArray& arguments, bool longCall = false,
                      protocol::DataSetPayload* rows = nullptr);
    JsonArray arrayResult(const QString& method, const QJsonArray& arguments, bool longCall = false);
    DataSetPtr dataSetResult(const QString& method, const QJsonArray& arguments, bool longCall = false);
    JsonArray providerResult(const QString& method, const QJsonArray& arguments);

    connection::ServerConnection* m_connection;
    bool m_instanceOwner;
};

// The live proxy; replaced by every connect and reconnect, null before the first.
extern std::shared_ptr<TServerMethods1Client> ServerProxy;
