#include "client/connection/request_buffers.h"

#include "client/common/decimal_text.h"

using connection::JsonArray;

std::array<JsonArray, 11> RequestArrays;
JsonArray& RequestArray = RequestArrays[10];
QString RequestString;
JsonArray ReplyArray;
DataSetPtr ReplyDataSet;

QStringList InsertSqlList;
QStringList UpdateSqlList;
QStringList DeleteSqlList;
int InsertSqlCount = 0;
int UpdateSqlCount = 0;
int DeleteSqlCount = 0;

void ResetRequestBuffers()
{
    InsertSqlList.clear();
    UpdateSqlList.clear();
    DeleteSqlList.clear();
    for (JsonArray& slot : RequestArrays)
        slot = JsonArray();
    ReplyArray = JsonArray();
    RequestString = QString();
}

QString FormatInt(int value)
{
    return QString::number(value);
}

void AddRequestString(JsonArray& request, const QString& text)
{
    RequestString = text;
    request.Add(text);
}

bool ParseRequestNumber(const QString& text, double& value)
{
    // Digits, one optional point and an optional exponent: what the C
    // locale reads, and nothing a grouping or a "," decimal could sneak in.
    return connection::parseDecimalText(text, value);
}

QString RequestNumberText(double value)
{
    return common::plainNumberText(value);
}
