/*
 * Turns a test bill into lists of field names and values and saves it on the test server through
 * testsupport::saveNewBill. TestReceipt carries default data with its fee lines; saveReceipt and
 * saveServiceBill make one header from a bill, names and values matched by position, and a
 * JsonArray of line rows filled by addBillLine. Header and lines both carry the digit columns,
 * worked out from the total or from the line's own amount. The callers take a result above zero as
 * the id of the saved bill. The header names OperatorName as the operator, so that global has to
 * be set before a bill is saved.
 */
#pragma once
// Bills saved through the real server the way the entry frames save them
// (AA_EditBill), for the printing and message tests.

#include "client/common/amounts.h"
#include "client/common/globals.h"
#include "client_support/saved_bills.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace printtest {

using connection::JsonArray;
using testsupport::digitValues;
using testsupport::kDigitColumns;
using testsupport::number;
using testsupport::quoted;

struct FeeLine
{
    QString name;
    // The brace lists in TestReceipt depend on this order. {电费1(度), 1200, 1350, 1, 150, 0.56, 84}
    // means 1350 - 1200 = 150 units at 0.56, which is 84. Nothing computes amount from the rest,
    // so a changed reading needs a changed amount as well.
    double last = 0, current = 0, rate = 0, qty = 0, price = 0, amount = 0;
};

struct TestReceipt
{
    QString code;
    QString room = QStringLiteral("一号楼1单元101");
    QString company = QStringLiteral("东方贸易公司");
    QString payer = QStringLiteral("张三");
    QString phone = QStringLiteral("138 1234 5678");
    QString collector = QStringLiteral("李四");
    QString remark = QStringLiteral("三月房租");
    QString wifi = QStringLiteral("LS-101/88888888");
    // saveReceipt reads the amounts of these four lines by position, so a further line belongs at
    // the end. Together they come to 1500 + 120.5 + 84 + 42 = 1746.5.
    QList<FeeLine> lines{
        {QStringLiteral("房租费"), 0, 0, 0, 0, 0, 1500},
        {QStringLiteral("管理费"), 0, 0, 0, 0, 0, 120.5},
        {QStringLiteral("电费1(度)"), 1200, 1350, 1, 150, 0.56, 84},
        {QStringLiteral("水费1(吨)"), 30, 42, 1, 12, 3.5, 42},
    };
    double total() const
    {
        double sum = 0;
        for (const FeeLine& l : lines)
            sum += l.amount;
        return sum;
    }
};

// A new receipt as the entry frame sends it (AA_EditBill, mode 1).
inline int saveReceipt(const TestReceipt& r)
{
    const double total = r.total();
    // These 22 names face the first 22 entries of values; the digit columns and shareuserqty then
    // face digitValues(total) and 4. A name added in one list needs its value at the same place in
    // the other.
    QStringList fields{"billtype",    "billdate", "opname",   "useflag", "adrname",  "acreage",
                       "companyname", "linkman",  "phone",    "skrname", "skfsname", "departmentname",
                       "remark",      "wifi",     "fz_amt",   "gl_amt",  "df_amt1",  "df_amt",
                       "sf_amt1",     "sf_amt",   "totalamt", "cnamt"};
    fields << kDigitColumns << "shareuserqty";
    // QList::value gives a default line with amount 0 where the receipt has fewer than four lines.
    // A fifth line has no amount column of its own here, but it is part of totalamt and of the
    // digits.
    QStringList values{"0",
                       quoted("2024-03-15"),
                       quoted(OperatorName),
                       "0",
                       quoted(r.room),
                       "35.5",
                       quoted(r.company),
                       quoted(r.payer),
                       quoted(r.phone),
                       quoted(r.collector),
                       quoted(QStringLiteral("现金")),
                       quoted(QStringLiteral("财务部")),
                       quoted(r.remark),
                       quoted(r.wifi),
                       number(r.lines.value(0).amount),
                       number(r.lines.value(1).amount),
                       number(r.lines.value(2).amount),
                       number(r.lines.value(2).amount),
                       number(r.lines.value(3).amount),
                       number(r.lines.value(3).amount),
                       number(total),
                       quoted(common::AmtToCN(total))};
    values << digitValues(total) << "4";

    JsonArray insertRows = JsonArray::empty();
    const QString lineFields = QStringLiteral(
        "defaultname,name,lastqty,curqty,rate,qty,price,amt,remark,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,printno");
    int printNo = 0;
    for (const FeeLine& l : r.lines) {
        QStringList v{quoted(l.name), quoted(l.name),  number(l.last),   number(l.current), number(l.rate),
                      number(l.qty),  number(l.price), number(l.amount), quoted(QString())};
        // printno counts from 1 in the order of the lines. The digits split this line's amount,
        // not the bill's total.
        v << digitValues(l.amount) << QString::number(++printNo);
        testsupport::addBillLine(insertRows, lineFields, v, QStringLiteral("saledetailid"));
    }
    return testsupport::saveNewBill(testsupport::BillType::Receipt, fields.join(QLatin1Char(',')), values,
                                    insertRows, int(r.lines.size()), r.code);
}

// A service bill with one line of 1 x 125, so the header and the line carry the same digits. The
// amount is written out in several places that have to change together.
inline int saveServiceBill(const QString& code)
{
    QStringList fields{"billtype", "billdate", "opname",  "adrname",  "acreage", "companyname",
                       "linkman",  "phone",    "fwrname", "totalamt", "cnamt"};
    fields << kDigitColumns;
    QStringList values{"0",
                       quoted("2024-03-16"),
                       quoted(OperatorName),
                       quoted(QStringLiteral("二号楼202")),
                       "20",
                       quoted(QStringLiteral("西城商行")),
                       quoted(QStringLiteral("赵六")),
                       quoted(QStringLiteral("13900001111")),
                       quoted(QStringLiteral("吴师傅")),
                       "125",
                       quoted(common::AmtToCN(125))};
    values << digitValues(125);
    // The digit columns are spelled out here, so their order has to stay the one in which
    // digitValues returns its values.
    const QString lineFields = QStringLiteral(
        "tablecode,name,goodsmodal,barcode,unit_name,qty,price,amt,remark,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1");
    QStringList line{quoted("01"),
                     quoted(QStringLiteral("换锁")),
                     quoted(QString()),
                     quoted(QString()),
                     quoted(QStringLiteral("次")),
                     "1",
                     "125",
                     "125",
                     quoted(QString())};
    line << digitValues(125);
    JsonArray insertRows = JsonArray::empty();
    testsupport::addBillLine(insertRows, lineFields, line, QStringLiteral("servicedetailid"));
    return testsupport::saveNewBill(testsupport::BillType::Service, fields.join(QLatin1Char(',')), values,
                                    insertRows, 1, code);
}

} // namespace printtest
