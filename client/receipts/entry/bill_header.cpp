/*
 * Turns a stored master row into a BillHeader, writes the condition that looks up a room's payer,
 * and lets an empty payer name take its partner's, all on plain strings without a widget.
 */
#include "client/receipts/entry/bill_header.h"

#include "client/common/sql_text.h"

namespace receipts {

void ReadStoredHeader(const QHash<QString, QString>& stored, BillHeader* h)
{
    auto text = [&](const char* column) { return stored.value(QString::fromLatin1(column)); };
    // Just the first ten characters are parsed, so "2024-03-05 08:30:00" gives 2024-03-05; a
    // missing or malformed value gives an invalid date.
    h->billDate = QDate::fromString(text("billdate").left(10), QStringLiteral("yyyy-MM-dd"));
    h->billCode = text("billcode");
    h->opname = text("opname");
    h->adrname = text("adrname");
    h->acreage = text("acreage");
    h->companyname = text("companyname");
    h->linkman = text("linkman");
    h->phone = text("phone");
    h->skrname = text("skrname");
    h->skfsname = text("skfsname");
    h->departmentname = text("departmentname");
    h->remark = text("remark");
}

QString RoomPayerCondition(const QString& adrname)
{
    return QStringLiteral("useflag=0 and adr=") + common::SqlText(adrname);
}

void PairPayerNames(QString* companyname, QString* linkman)
{
    if (companyname->isEmpty() && !linkman->isEmpty())
        *companyname = *linkman;
    else if (!companyname->isEmpty() && linkman->isEmpty())
        *linkman = *companyname;
}

} // namespace receipts
