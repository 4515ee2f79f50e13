#pragma once
// Staff for the receipt-book tests, saved through the staff editor's request
// (AA_MutliTB): a staff member of a type, who may log in without a password
// and holds the given rights (at least one).

#include "client/common/globals.h"
#include "client/connection/json_array.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"

#include <QDebug>
#include <QString>
#include <QStringList>

namespace booktest {

// His staffid, 0 when the server refused him.
inline int addStaff(const QString& code, const QString& name, const QString& type, const QStringList& rights)
{
    QStringList rows;
    for (const QString& r : rights)
        rows << "tablecode" << QStringLiteral("'%1'").arg(r) << "authoritydetailid=0" << QString()
             << "authoritydetailid";
    QString quotedName = name;
    quotedName.replace(u'\'', QStringLiteral("''"));
    const connection::JsonArray reply = ServerProxy->AA_MutliTB(
        connection::JsonArray{"0", "0", "1", "1"}, connection::JsonArray{"0", "3", FormatInt(OperatorId)},
        connection::JsonArray{"aa_staff", "tablecode,name,type",
                              QStringLiteral("'%1','%2','%3'").arg(code, quotedName, type),
                              QStringLiteral("tablecode='%1'").arg(code), "编号", "staffid", "0"},
        connection::JsonArray(), connection::JsonArray{"xt_authoritydetail"},
        connection::JsonArray{QString::number(rights.size())}, connection::JsonArray(rows),
        connection::JsonArray(), connection::JsonArray(), connection::JsonArray(), connection::JsonArray());
    if (!reply.text(0).isEmpty())
        qWarning() << "staff not saved:" << reply.text(0);
    return reply.text(0).isEmpty() ? reply.toInt(1) : 0;
}

} // namespace booktest
