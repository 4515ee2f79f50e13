#pragma once
// What the bill methods share: the tables of each kind of bill, the
// account-set settings a save reads, the operation log of a bill, the
// restrictions of operators limited to their own bills, and the crash
// points that let a test kill the server in the middle of a save.

#include "server/methods/call.h"

#include <QHash>
#include <QSqlDatabase>

namespace server::methods::bills {

// The three kinds of bill that AA_EditBill saves and AA_NoPassDelBill
// changes, with the tables of each. Table and column names here are the
// server's own constants and may be written into SQL.
struct BillTables
{
    int kind = 0;          // 0 receipt, 1 receipt-book issue, 2 service bill
    QString master;        // ss_sale
    QString masterKey;     // saleid
    QString lines;         // ss_saledetail
    QString lineKey;       // saledetailid
    QString view;          // v_ss_sale ("" for issues)
    int logFlag = 0;       // xt_log.logflag: 1 receipt, 2 issue, 3 service bill
    bool hasState = false; // billstate 0/1/2 with audit and void
};

// A bill that is not there, or not the operator's to see.
inline const QString kBillNotFound = QStringLiteral("单据不存在或已被删除！");

// nullptr for a kind the server does not know.
const BillTables* billTables(int kind);

// The key spellings a line part of this kind may use: the issue dialog
// writes "receiptdetalid" in its insert parts, a corrected client
// "receiptdetailid".
bool isLineKey(const BillTables& tables, const QString& name);

// The account-set settings (xt_accountset) as the client reads them: keys
// compared exactly, the row with the smallest id wins, integers in strict
// whole-text form.
class AccountSettings
{
public:
    static AccountSettings read(const QSqlDatabase& db);

    // A flag row: on when its value is an integer other than 0.
    bool flag(const QString& key, bool fallback) const;
    // An integer row; `fallback` when missing or not an integer.
    qint64 integer(const QString& key, qint64 fallback) const;

private:
    QHash<QString, QString> m_values;
};

// One bill event of the operation log.
void writeBillLog(const QSqlDatabase& db, sql::Dialect dialect, qint64 billId, int logFlag,
                  const QString& billCode, const QString& operatorName, const QString& content);

namespace logtext {
inline const QString Added = QStringLiteral("新增单据");
inline const QString Changed = QStringLiteral("修改单据");
inline const QString Deleted = QStringLiteral("删除单据");
inline const QString Audited = QStringLiteral("审核单据");
inline const QString Unaudited = QStringLiteral("反审核单据");
inline const QString Voided = QStringLiteral("作废单据");
inline const QString Unvoided = QStringLiteral("反作废单据");
inline const QString Printed = QStringLiteral("打印单据");
} // namespace logtext

// Holds, until the transaction ends, the right to decide whether `code`
// is free in `table`: on PostgreSQL, where saves run side by side, two
// saves checking the same number wait for each other, so the second sees
// the first's row. SQLite has one writer at a time and needs nothing.
void lockBillCode(const QSqlDatabase& db, sql::Dialect dialect, const QString& table, const QString& code);

// A non-administrator holding 0101304 may change only the bills he issued.
bool limitedToOwnBills(const OperatorInfo& op);
// The client's own refusal for a bill entered by another operator.
QString otherOperatorsBillMessage();

// The rows of bill data an operator may see: for a non-administrator
// limited to his own bills, those he entered or took the money for (or
// served, on a service bill); limited to his department, its bills. Empty
// for everyone else. Reads, print rows and reports all add exactly these.
sql::Conditions visibleBillConditions(const OperatorInfo& op, bool service);

} // namespace server::methods::bills
