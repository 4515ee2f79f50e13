/*
 * Builds receipts and service bills from one plain struct of texts and a total, and hands them to
 * the shared saving helper. Each save function writes a list of column names and a parallel list
 * of values, adds the detail rows to a JSON array, and returns the id the helper gives back.
 * Columns and values are matched by position alone, so the two lists must change together. The
 * operator name and id come from globals read at call time, so they must be set before a bill is
 * saved or an operation is sent.
 */
#pragma once
// Receipts and service bills for the list tests, saved through the real
// server the way the entry frames save them (AA_EditBill): one fee line or
// one service line each, every text and the total chosen by the test.

#include "client/common/amounts.h"
#include "client/common/globals.h"
#include "client_support/saved_bills.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace listtest {

using connection::JsonArray;
using testsupport::digitValues;
using testsupport::kDigitFields;
using testsupport::number;
using testsupport::quoted;

// Defaults give a complete bill, so a test sets just the texts it wants to search or compare. Both
// save functions take this struct, and each ignores the fields that belong to the other kind.
struct Bill
{
    // Not among the saved columns; it goes to saveNewBill as a separate last argument.
    QString code;
    // Evaluated anew for each Bill constructed, so a test that needs a fixed day must set it.
    QDate date = QDate::currentDate();
    QString room = QStringLiteral("一号楼101");
    QString company = QStringLiteral("东方贸易");
    QString linkman = QStringLiteral("张三");
    QString phone = QStringLiteral("13800000000");
    QString collector = QStringLiteral("李四");
    QString chargeType = QStringLiteral("现金");
    QString department = QStringLiteral("财务部");
    QString remark;
    QString servicePerson = QStringLiteral("吴师傅"); // service bills
    QStringList lineNames{QStringLiteral("换锁")};    // service bills: one line per item
    double total = 100;
    int billType = 0;     // receipts: 0 part grid, 1 all fees
    // Stored in useflag as 1 when true, otherwise 0.
    bool moveOut = false; // receipts
};

// A new receipt; its saleid, 0 when the server refused it.
inline int saveReceipt(const Bill& b)
{
    // The sixteen names before the digit columns pair with the sixteen entries of values below.
    const QString fields =
        QStringLiteral("billtype,billdate,opname,useflag,adrname,acreage,companyname,linkman,phone,"
                       "skrname,skfsname,departmentname,remark,fz_amt,totalamt,cnamt,") +
        kDigitFields + QStringLiteral(",shareuserqty");
    QStringList values{QString::number(b.billType),
                       quoted(b.date.toString(QStringLiteral("yyyy-MM-dd"))),
                       quoted(OperatorName),
                       b.moveOut ? "1" : "0",
                       quoted(b.room),
                       "30",
                       quoted(b.company),
                       quoted(b.linkman),
                       quoted(b.phone),
                       quoted(b.collector),
                       quoted(b.chargeType),
                       quoted(b.department),
                       quoted(b.remark),
                       number(b.total),
                       number(b.total),
                       quoted(common::AmtToCN(b.total))};
    // The digit values must follow cnamt and precede the closing 1 for shareuserqty, the same
    // order as in fields.
    values << digitValues(b.total) << "1";
    // The quantities, rate and price are all 0, while amt carries the whole total, so the line's
    // amount equals the bill's.
    QStringList line{quoted(QStringLiteral("房租费")),
                     quoted(QStringLiteral("房租费")),
                     "0",
                     "0",
                     "0",
                     "0",
                     "0",
                     number(b.total),
                     quoted(QString())};
    line << digitValues(b.total) << "14";
    JsonArray insertRows = JsonArray::empty();
    testsupport::addBillLine(insertRows,
                             QStringLiteral("defaultname,name,lastqty,curqty,rate,qty,price,amt,remark,") +
                                 kDigitFields + QStringLiteral(",printno"),
                             line, QStringLiteral("saledetailid"));
    return testsupport::saveNewBill(testsupport::BillType::Receipt, fields, values, insertRows, 1, b.code);
}

// A new service bill with one line; its serviceid, 0 when refused.
inline int saveServiceBill(const Bill& b)
{
    // Unlike a receipt, this has fwrname but no useflag, fz_amt or shareuserqty, and billtype is
    // sent as 0 whatever b.billType holds.
    const QString fields =
        QStringLiteral("billtype,billdate,opname,adrname,acreage,companyname,linkman,phone,"
                       "skrname,skfsname,fwrname,departmentname,remark,totalamt,cnamt,") +
        kDigitFields;
    QStringList values{"0",
                       quoted(b.date.toString(QStringLiteral("yyyy-MM-dd"))),
                       quoted(OperatorName),
                       quoted(b.room),
                       "20",
                       quoted(b.company),
                       quoted(b.linkman),
                       quoted(b.phone),
                       quoted(b.collector),
                       quoted(b.chargeType),
                       quoted(b.servicePerson),
                       quoted(b.department),
                       quoted(b.remark),
                       number(b.total),
                       quoted(common::AmtToCN(b.total))};
    values << digitValues(b.total);
    JsonArray insertRows = JsonArray::empty();
    // One row per name, in list order; an empty lineNames sends no rows and a count of 0.
    for (int i = 0; i < b.lineNames.size(); ++i) {
        // Codes count from 1, so two names give S01 and S02. Each row has quantity 1 and the full
        // total as price and amount, not a share: with a total of 100, both rows say 100.
        QStringList line{quoted(QStringLiteral("S0%1").arg(i + 1)),
                         quoted(b.lineNames[i]),
                         quoted(QString()),
                         quoted(QString()),
                         quoted(QStringLiteral("次")),
                         "1",
                         number(b.total),
                         number(b.total),
                         quoted(QString())};
        line << digitValues(b.total);
        testsupport::addBillLine(
            insertRows,
            QStringLiteral("tablecode,name,goodsmodal,barcode,unit_name,qty,price,amt,remark,") +
                kDigitFields,
            line, QStringLiteral("servicedetailid"));
    }
    // The row count is passed beside the rows and must match the number the loop added.
    return testsupport::saveNewBill(testsupport::BillType::Service, fields, values, insertRows,
                                    int(b.lineNames.size()), b.code);
}

// A bill operation as the lists send it; the server's message.
inline QString billOp(int action, int target, int id)
{
    // The numbers travel as strings in a fixed order: a leading 0, action, target, bill id,
    // operator id. Just the first text of the reply is returned, so a test judges the outcome by
    // that message.
    return ServerProxy
        ->AA_NoPassDelBill(JsonArray{"0", QString::number(action), QString::number(target),
                                     QString::number(id), FormatInt(OperatorId)})
        .text(0);
}

} // namespace listtest
