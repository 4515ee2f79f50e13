#pragma once
// A year of receipts and service bills for the report tests, saved through
// the real server as the entry frames save them (AA_EditBill) and then
// audited or voided as the lists do, with the stored rows read back so that
// a test compares a report with what the server holds, not with what the
// test meant to save.

#include "client/common/amounts.h"
#include "client/common/globals.h"
#include "client/receipts/entry/fee_items.h"
#include "client/receipts/lists/bill_list_fixture.h"
#include "client_support/saved_bills.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace reporttest {

using connection::JsonArray;
using testsupport::digitValues;
using testsupport::kDigitFields;
using testsupport::number;
using testsupport::quoted;

struct Line
{
    QString item; // a fixed fee item's name
    double amount = 0;
};

struct Receipt
{
    QString code;
    QDate date;
    QString room;
    QString collector;
    QString department = QStringLiteral("财务部");
    bool moveOut = false;
    QList<Line> lines;
    int state = 1; // 0 waiting for audit, 1 audited, 2 voided
};

inline QString saleColumn(const QString& item)
{
    const int i = receipts::FeeItemIndex(item);
    return i < 0 ? QString() : receipts::FeeItems()[i].saleColumn;
}

// Saves, audits and voids as the receipt says; its saleid, 0 on a refusal.
inline int saveReceipt(const Receipt& r)
{
    double total = 0;
    for (const Line& l : r.lines)
        total += l.amount;
    QStringList fields{"billtype", "billdate",       "opname",  "useflag", "adrname",
                       "acreage",  "companyname",    "linkman", "phone",   "skrname",
                       "skfsname", "departmentname", "remark"};
    QStringList values{"0",
                       quoted(r.date.toString(QStringLiteral("yyyy-MM-dd"))),
                       quoted(OperatorName),
                       r.moveOut ? "1" : "0",
                       quoted(r.room),
                       "30",
                       quoted(QStringLiteral("东方贸易")),
                       quoted(QStringLiteral("张三")),
                       quoted(QStringLiteral("13800000000")),
                       quoted(r.collector),
                       quoted(QStringLiteral("现金")),
                       quoted(r.department),
                       quoted(QString())};
    for (const Line& l : r.lines) {
        fields << saleColumn(l.item);
        values << number(l.amount);
    }
    fields << "totalamt"
           << "cnamt" << kDigitFields << "shareuserqty";
    values << number(total) << quoted(common::AmtToCN(total)) << digitValues(total) << "1";
    JsonArray insertRows = JsonArray::empty();
    int printNo = 0;
    for (const Line& l : r.lines) {
        QStringList v{quoted(l.item),   quoted(l.item),   "0", "0", "0", "1", number(l.amount),
                      number(l.amount), quoted(QString())};
        v << digitValues(l.amount) << QString::number(printNo++);
        testsupport::addBillLine(
            insertRows,
            QStringLiteral("defaultname,name,lastqty,curqty,rate,qty,price,amt,remark,") + kDigitFields +
                QStringLiteral(",printno"),
            v, QStringLiteral("saledetailid"));
    }
    const int id = testsupport::saveNewBill(testsupport::BillType::Receipt, fields.join(QLatin1Char(',')),
                                            values, insertRows, int(r.lines.size()), r.code);
    if (id == 0)
        return 0;
    if (r.state >= 1 && !listtest::billOp(1, 0, id).isEmpty())
        return 0;
    if (r.state == 2 && !listtest::billOp(1, 1, id).isEmpty())
        return 0;
    return id;
}

// Amounts as whole cents, so that sums compare exactly.
inline qint64 cents(const QString& text)
{
    return qRound64(text.toDouble() * 100);
}

inline QString centsText(qint64 c)
{
    return QString::number(double(c) / 100, 'g', 15);
}

} // namespace reporttest
