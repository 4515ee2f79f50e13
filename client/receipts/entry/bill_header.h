#pragma once
// What a receipt and a service bill both show above their lines, without
// the widgets: the date, number and issuer, the room and its paying unit,
// collector, payment way, department and remark, and the total in figures
// and in capital figures. Both stored masters keep these under the same
// column names.

#include <QDate>
#include <QHash>
#include <QString>

namespace receipts {

struct BillHeader
{
    QDate billDate;
    QString billCode; // 单据编号 as shown
    QString opname;   // 开单人
    QString adrname, acreage, companyname, linkman, phone, skrname, skfsname, departmentname, remark;
    QString totalText; // 总金额
    QString capitals;  // 大写金额
};

// The header columns a stored master row holds (text by column); total and
// capitals are left to the calculation.
void ReadStoredHeader(const QHash<QString, QString>& stored, BillHeader* header);

// The condition that finds the paying unit living in the room `adrname`.
QString RoomPayerCondition(const QString& adrname);

// Leaving the paying unit or the payer: an empty one of the two takes the
// other's name.
void PairPayerNames(QString* companyname, QString* linkman);

} // namespace receipts
