#pragma once
// What the issue dialog "领票据" sends, without its widgets: the checks of
// the range typed twice, the receipt numbers of a range and the kind-1
// AA_EditBill request that stores one ss_receipt row and one
// ss_receiptdetail row per number.
//
// A number is the start plus n (n from 0 while below the count) in 64-bit
// arithmetic, padded with "0" in front to the start's width and never cut.
// The count, the start and the end must agree (the end is the start plus
// the count less one): the book shows its range and the numbers issued are
// the count's, so an issue whose range says otherwise is never stored.

#include "client/connection/json_array.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace books {

// The dialog's entries as typed.
struct IssueEntry
{
    QDate billDate;
    QString billCode; // 单据编号 as shown; "系统默认编号" lets the server number the issue
    QString count, countAgain;
    QString start, startAgain;
    QString end, endAgain;
    QString collector, collectorAgain;
    QString department;
    QString remark;
};

// The box a refused entry sends the operator back to.
enum class IssueField
{
    None,
    Count,     // Edit2
    Start,     // Edit15
    End,       // Edit7
    Collector, // BoxSKR1
};

struct IssueCheck
{
    QString message; // empty: the entries may be sent
    IssueField focus = IssueField::None;
    bool ok() const { return message.isEmpty(); }
};

inline const QString kCountNotWhole = QStringLiteral("票据份数必须为整数！");
// A receipt number is digits only: a sign would be written into the numbers.
inline const QString kStartNotWhole = QStringLiteral("起始编号只能由数字组成！");
inline const QString kRangeTooLarge = QStringLiteral("起始编号加票据份数超出范围！");
inline const QString kEndNotWhole = QStringLiteral("截止编号只能由数字组成！");
inline const QString kCountOutOfRange = QStringLiteral("票据份数与起始编号、截止编号不符！");
// The most numbers one issue holds, as the server bounds it: a range typed
// far beyond (1 to 2000000000) is refused before its numbers are made.
constexpr int kMaxBookNumbers = 10000;
inline const QString kCountTooLarge = QStringLiteral("票据份数不能超过10000份！");
inline const QString kLengthsDiffer = QStringLiteral("起始编号和截止编号长度(位数)不符！");

// The count as typed: a whole number within 32 bits, blanks around it
// allowed, nothing else. The count boxes' own rule and the save's check
// both read it so, so that a count one of them takes the other never
// refuses.
bool ParseIssueCount(const QString& text, qint64* count);

// The checks in the order the operator meets them: both rows alike (the
// texts compared exactly, nothing trimmed), start and end given and the
// start not longer than the end, a collector; then the count a whole
// number of at most kMaxBookNumbers, the start and end digits only, the
// last number within 64 bits, the count equal to the numbers from start to
// end and the end written as the last number is (98 to 107 is a book of
// ten, 0098 to 107 none).
IssueCheck CheckIssue(const IssueEntry& entry);

// The numbers of a checked range.
QStringList ReceiptNumbers(const QString& start, qint64 count);

// The field and value lists of the ss_receipt row: billtype, billdate,
// opname, billstate, totalqty, then startno, endno, skrname,
// departmentname and remark when not empty. The count goes bare as typed
// (CheckIssue has taken it as a whole number), the texts as literals.
struct IssueMaster
{
    QString fieldList;
    QString values;
};
IssueMaster BuildIssueMaster(const IssueEntry& entry, const QString& operatorName);

// The seven arrays of AA_EditBill for a checked entry: billId 0 inserts.
struct IssueRequest
{
    connection::JsonArray master, insertCounts, insertRows, updateCounts, updateRows, deleteCounts,
        deleteRows;
    int numberCount = 0;
};
IssueRequest BuildIssueRequest(const IssueEntry& entry, const QString& operatorName, int operatorId,
                               int billId, const QString& billCode);

} // namespace books
