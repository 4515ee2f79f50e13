#pragma once
// The where texts of the paying-unit windows, without a window: the
// catalogue's move-out tree and keyword search, the payer picker's search,
// and the three reminder lists with the account set's ahead-days. The
// server evaluates them on v_aa_company (alias a); every keyword has its
// single quotes doubled before it goes between quotes.

#include <QDate>
#include <QString>

namespace payers {

// The nodes of the move-out tree, by their position in the tree.
enum MoveOutNode
{
    NoNode = -1,
    AllUnits = 0,    // 全部
    NotMovedOut = 1, // 未退房
    MovedOut = 2,    // 已退房
};

// The catalogue's search modes, the items of its mode box.
enum SearchMode
{
    ByCode = 0,    // 按编号查询
    ByName = 1,    // 按名称查询
    ByContact = 2, // 按联系人查询
    ByPhone = 3,   // 按联系电话查询
    ByAddress = 4, // 按地址查询
    Fuzzy = 5,     // 模糊查询
    ShowAll = 6,   // 显示全部
};

// A click on a tree node: "companyid>0", "useflag=0", "useflag=1"; empty
// for no node (the click does nothing).
QString TreeCondition(int node);

// 显示全部 chosen in the mode box: the tree's filter alone, nothing at all
// under 全部 or without a node.
QString ShowAllCondition(int node);

// The tree part a search appends: " and useflag=0", " and useflag=1", or
// nothing.
QString TreeFilterSuffix(int node);

// 查询 in the catalogue. False in mode 显示全部 with a keyword: the search
// then does nothing. An empty keyword searches " 1=1" in every mode.
bool CatalogueSearchCondition(int mode, const QString& keyword, int node, QString* condition);

// 查询 in the payer picker: the keyword in seven columns, then the tree part.
QString PickerSearchCondition(const QString& keyword, int node);

// The three reminder lists.
enum class ReminderKind
{
    Payment,  // 交费提醒
    MoveOut,  // 退房提醒
    Birthday, // 生日提醒
};

// What tells the three lists apart.
struct ReminderSpec
{
    QString caption;        // window caption
    QString dateColumn;     // nextdate, outdate, birthday
    QString order;          // the list's order
    bool allFields = false; // requests "*" instead of the layout's fields
    QString gridName;       // column layout
    QString layoutTitle;    // the layout dialog's title
    QString messageCaption; // the message button
    int sendMode = 0;       // SendMode of the batch message dialog
    bool transfer = false;  // 转入开单 and the double click
    QString toolButton;     // the main window's counter that opens it
};
const ReminderSpec& Reminder(ReminderKind kind);

// The hidden fields of every reminder row, in this order after the shown
// columns.
inline const QString kReminderKeyFields = QStringLiteral("companyid,tablecode,useflag,adr");

// Units not moved out whose next payment date is due within `aheadDays`
// days of the server's today, or overdue. A negative number lists only the
// overdue ones.
QString PaymentReminderCondition(int aheadDays);
// The same on the move-out date.
QString MoveOutReminderCondition(int aheadDays);
// Units not moved out whose birthday, moved into the year of `today` or of
// `today` + `aheadDays`, lies between those two days. Negative: nothing.
QString BirthdayReminderCondition(const QDate& today, int aheadDays);
// The condition of a list as its window builds it when shown.
QString ReminderCondition(ReminderKind kind, const QDate& today);

} // namespace payers
