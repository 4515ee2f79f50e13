/*
 * Turns a few plain values into the string arrays that AA_EditBill and AA_Insert2 take. Receipt
 * writes its column and value lists as comma-joined texts, and newReceipt, issue and
 * newServiceBill put such texts into the master array of an EditBill. addInsert and addDelete
 * append the detail rows and keep their counts, then send packs the arrays and makes the call.
 * Columns and values are matched by position alone, so each pair of lists has to be changed
 * together.
 */
#pragma once
// The bill requests the client's windows send, built the way they build
// them: the receipt frames' and the import's receipts, the issue dialog's
// receipt-number ranges, the service-bill frame and the settings save; and
// the room catalogue's insert, which tests of lists write between reads.

#include "server/server_fixture.h"

#include <QJsonArray>

namespace billtest {

using namespace servertest;

// The seven arrays of AA_EditBill.
struct EditBill
{
    // The builders below fill this with ten strings. The fifth is the key's name, the sixth and
    // seventh are the column and value lists, the eighth is the operator's id and the ninth the
    // code.
    QStringList master;
    // The count is a number held as text and has to match the rows appended. The add helpers raise
    // it themselves; a test that changes the rows directly must set it as well.
    QStringList insertCounts{"0"};
    QStringList insertRows;
    QStringList updateCounts{"0"};
    QStringList updateRows;
    QStringList deleteCounts{"0"};
    QStringList deleteRows;
    bool nullUpdateAndDelete = false; // the service frame leaves them out for a new bill

    QJsonArray arguments() const
    {
        QJsonArray a{protocol::stringArray(master), protocol::stringArray(insertCounts),
                     protocol::stringArray(insertRows)};
        if (nullUpdateAndDelete) {
            // A default QJsonValue is null, so the argument list keeps its seven places.
            a << QJsonValue() << QJsonValue() << QJsonValue() << QJsonValue();
        } else {
            a << protocol::stringArray(updateCounts) << protocol::stringArray(updateRows)
              << protocol::stringArray(deleteCounts) << protocol::stringArray(deleteRows);
        }
        return a;
    }
    RpcReply send(RpcClient& client) const { return client.call(QStringLiteral("AA_EditBill"), arguments()); }

    void addInsert(const QString& key, const QString& fields, const QString& values)
    {
        // An inserted row takes five strings in this order: columns, values, a condition such as
        // saledetailid=0, an empty text and the key's name. Four inserts therefore leave twenty
        // strings and a count of "4".
        insertRows << fields << values << key + QStringLiteral("=0") << QString() << key;
        insertCounts[0] = QString::number(insertCounts[0].toInt() + 1);
    }
    void addDelete(const QString& key, qint64 id)
    {
        // A deleted row is a single condition, for example saledetailid=7.
        deleteRows << QStringLiteral("%1=%2").arg(key).arg(id);
        deleteCounts[0] = QString::number(deleteCounts[0].toInt() + 1);
    }
};

inline QString q(const QString& text)
{
    // A quote inside the text is doubled, as SQL literals need: it's becomes 'it''s'.
    QString t = text;
    t.replace(u'\'', QStringLiteral("''"));
    return u'\'' + t + u'\'';
}

inline QString num(double v)
{
    // Fifteen significant digits hide the noise of binary sums, so 0.1 + 0.2 is sent as 0.3.
    return QString::number(v, 'g', 15);
}

// fields(), values() and setList() all loop over this list, so a column added here reaches the
// three of them in the same place.
const QStringList kAmountColumns{
    "yj_amt",  "fz_amt", "gl_amt",  "ws_amt",  "wl_amt",   "ds_amt",   "nq_amt",   "tc_amt",    "cf_amt",
    "qt_amt",  "df_amt", "df_amt1", "df_amt2", "sf_amt",   "sf_amt1",  "sf_amt2",  "rf_amt",    "rf_amt1",
    "rf_amt2", "rq_amt", "rq_amt1", "rq_amt2", "gtdf_amt", "gtsf_amt", "gtdt_amt", "wsclf_amt", "ljqlf_amt"};
const QStringList kDigitColumns{"f1", "j1", "y1", "s1", "b1", "q1", "w1", "sw1", "bw1", "qw1"};

// A receipt's master texts as the entry frames build them.
struct Receipt
{
    QString date = QStringLiteral("2024-03-05");
    QString room = QStringLiteral("A栋101");
    QString payer = QStringLiteral("张三");
    QString linkman;
    QString collector;
    QString department;
    QString opname = QStringLiteral("别人"); // replaced by the session's operator
    bool moveOut = false;
    bool allTexts = false; // the import sends every text, empty or not
    // A column without an entry is sent as 0. A key that is not in kAmountColumns is not sent at
    // all.
    QMap<QString, double> amounts;
    double total = 0;

    QString fields() const
    {
        // values() must apply the same conditions in the same order. A default receipt keeps two
        // of the nine optional texts, room and payer, which gives 46 columns and 46 values; with
        // allTexts both come to 51.
        QStringList f{"billtype", "billdate", "opname", "useflag"};
        const QList<QPair<QString, QString>> texts = optionalTexts();
        for (const auto& [column, value] : texts)
            if (allTexts || !value.isEmpty())
                f << column;
        f << kAmountColumns << "totalamt"
          << "cnamt" << (allTexts ? kDigitColumns.mid(0, 8) : kDigitColumns) << "shareuserqty";
        return f.join(u',');
    }
    QString values() const
    {
        QStringList v{allTexts ? "1" : "0", q(date), q(opname), moveOut ? "1" : "0"};
        for (const auto& [column, value] : optionalTexts())
            if (allTexts || !value.isEmpty())
                v << q(value);
        for (const QString& c : kAmountColumns)
            v << num(amounts.value(c));
        v << num(total) << q(QStringLiteral("大写金额"));
        // The 8 matches the mid(0, 8) in fields(), which leaves out bw1 and qw1.
        for (int i = 0; i < (allTexts ? 8 : 10); ++i)
            v << q(QString());
        v << "1";
        return v.join(u',');
    }
    QString setList() const
    {
        // The same receipt as column=value pairs for an update. Room and payer are written even
        // when empty, while the operator, linkman, collector and department are left out.
        QStringList s{QStringLiteral("billdate=") + q(date), QStringLiteral("adrname=") + q(room),
                      QStringLiteral("companyname=") + q(payer)};
        for (const QString& c : kAmountColumns)
            s << c + u'=' + num(amounts.value(c));
        s << QStringLiteral("totalamt=") + num(total)
          << QStringLiteral("cnamt=") + q(QStringLiteral("大写金额"));
        for (const QString& c : kDigitColumns)
            s << c + QStringLiteral("=''");
        return s.join(u',');
    }

private:
    QList<QPair<QString, QString>> optionalTexts() const
    {
        // The four texts fixed as empty are sent just with allTexts, since the filter in fields()
        // and values() drops them otherwise.
        return {{"adrname", room},
                {"companyname", payer},
                {"linkman", linkman},
                {"phone", QString()},
                {"skrname", collector},
                {"skfsname", QString()},
                {"departmentname", department},
                {"remark", QString()},
                {"wifi", QString()}};
    }
};

const QString kLineFields = QStringLiteral("defaultname,name,lastqty,curqty,rate,qty,price,amt,remark,f1,j1,"
                                           "y1,s1,b1,q1,w1,sw1,bw1,qw1,flag1,printno");

// One fee line of a receipt.
inline QString feeLine(const QString& item, double last, double current, double qty, double price,
                       double amount, int metered, int printNo)
{
    // The item's name fills both defaultname and name, and the rate is fixed at 1. With the ten
    // empty texts and the two closing numbers this makes the 21 values of kLineFields.
    QStringList v{q(item),  q(item),    num(last),   num(current), "1",
                  num(qty), num(price), num(amount), q(QString())};
    for (int i = 0; i < 10; ++i)
        v << q(QString());
    v << QString::number(metered) << QString::number(printNo);
    return v.join(u',');
}

// A new receipt of the part-grid frame (mode 1, id 0).
inline EditBill newReceipt(const Receipt& r, qint64 operatorId, const QString& code = QString())
{
    EditBill b;
    b.master = {"0", "0", "1", "0", "saleid", r.fields(), r.values(), QString::number(operatorId), code, "1"};
    return b;
}

// Four fee lines: rent, management fee, meter 1
// of electricity and of water; total 990.
inline Receipt fourLineReceipt(const QString& date, const QString& room = QStringLiteral("A栋101"))
{
    Receipt r;
    r.date = date;
    r.room = room;
    // The electricity and water amounts stand twice, once for the meter and once as the sum over
    // meters. The total counts them once: 800 + 50 + 120 + 20 = 990.
    r.amounts = {{"fz_amt", 800}, {"gl_amt", 50},  {"df_amt1", 120},
                 {"df_amt", 120}, {"sf_amt1", 20}, {"sf_amt", 20}};
    r.total = 990;
    return r;
}

inline void addFourLines(EditBill& b)
{
    b.addInsert("saledetailid", kLineFields, feeLine("房租费", 0, 0, 0, 0, 800, 0, 1));
    b.addInsert("saledetailid", kLineFields, feeLine("管理费", 0, 0, 0, 0, 50, 0, 2));
    // The readings fit the amounts: 1350 - 1200 = 150 at 0.8 is 120, and the water line's 35 - 30
    // = 5 at 4 is 20.
    b.addInsert("saledetailid", kLineFields, feeLine("电费1(度)", 1200, 1350, 150, 0.8, 120, 1, 11));
    b.addInsert("saledetailid", kLineFields, feeLine("水费1(吨)", 30, 35, 5, 4, 20, 1, 13));
}

// The issue dialog's save: `count` numbers from `start` for a collector.
inline EditBill issue(const QString& start, int count, const QString& collector, qint64 operatorId,
                      const QString& lineKey = QStringLiteral("receiptdetalid"),
                      const QString& code = QString())
{
    EditBill b;
    // The last number is included, hence the minus one, and zeros pad it to the width of start:
    // three numbers from 0098 end at 0100. start has to be digits that fit an int.
    const QString end = QString::number(start.toInt() + count - 1).rightJustified(start.size(), u'0');
    b.master = {
        "0",
        "1",
        "1",
        "0",
        "receiptid",
        "billtype,billdate,opname,billstate,totalqty,startno,endno,skrname",
        QStringLiteral("0,'2024-03-05','某人',1,%1,%2,%3,%4").arg(count).arg(q(start), q(end), q(collector)),
        QString::number(operatorId),
        code,
        "1"};
    for (int n = 0; n < count; ++n) {
        const QString number = QString::number(start.toInt() + n).rightJustified(start.size(), u'0');
        b.addInsert(lineKey, "billcode,skrname", q(number) + u',' + q(collector));
    }
    return b;
}

const QString kServiceFields = QStringLiteral("billtype,billdate,opname,adrname,acreage,companyname,fwrname,"
                                              "totalamt,cnamt,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1");
const QString kServiceLineFields = QStringLiteral(
    "tablecode,name,goodsmodal,barcode,unit_name,qty,price,amt,remark,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1");

inline QString serviceLine(const QString& code, const QString& name, double qty, double price)
{
    // Nine values and ten empty texts match the 19 columns of kServiceLineFields; the amount is
    // worked out here as quantity times price.
    QStringList v{q(code),  q(name),    q(QString()),     q(QString()), q(QStringLiteral("次")),
                  num(qty), num(price), num(qty * price), q(QString())};
    for (int i = 0; i < 10; ++i)
        v << q(QString());
    return v.join(u',');
}

// A new service bill of the service frame, with its goods lines.
inline EditBill newServiceBill(const QString& room, double total, qint64 operatorId,
                               const QString& date = "2024-03-05")
{
    // The goods lines are added by the caller through addInsert and serviceLine. The total is sent
    // as given and is not worked out from them.
    EditBill b;
    QStringList v{"0", q(date), q("某人"), q(room), "20", q("张三"), q("王师傅"), num(total), q("大写")};
    for (int i = 0; i < 10; ++i)
        v << q(QString());
    b.master = {"0", "2", "1", "0", "serviceid", kServiceFields, v.join(u','), QString::number(operatorId),
                "",  "1"};
    b.nullUpdateAndDelete = true;
    return b;
}

// The room catalogue's AA_Insert2 of a room with the given code and name.
inline QStringList insertRoom(const QString& code, const QString& name)
{
    // The third string gives the values for the five columns of the second, and the fourth repeats
    // the code as a condition. Passing code and name to arg in one call keeps a %1 or %2 inside
    // either from being replaced.
    return {"aa_adr",
            "tablecode,name,namecode,acreage,useflag",
            QStringLiteral("'%1','%2','',20,0").arg(code, name),
            QStringLiteral("tablecode='%1'").arg(code),
            "编号",
            "adrid",
            "0",
            "1",
            "1"};
}

} // namespace billtest
