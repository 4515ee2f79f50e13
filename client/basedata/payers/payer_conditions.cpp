/*
 * Puts the where texts together from fixed pieces and returns them without sending anything. A
 * search is a keyword part followed by the tree part of TreeFilterSuffix, so each keyword part
 * must be complete and bracketed where it holds an "or". The payment and move-out reminders share
 * dueCondition and count from the server's date, while the birthday reminder counts from a date
 * the caller passes. Reminder and ReminderCondition choose by the same kind, one the fixed texts
 * of a list and the other its condition.
 */
#include "client/basedata/payers/payer_conditions.h"

#include "client/common/globals.h"
#include "client/common/sql_text.h"

namespace payers {

// 全部 gives a real condition, so the caller can tell a click on it from no node, which gives an
// empty text like any unknown number.
QString TreeCondition(int node)
{
    switch (node) {
    case AllUnits:
        return QStringLiteral("companyid>0");
    case NotMovedOut:
        return QStringLiteral("useflag=0");
    case MovedOut:
        return QStringLiteral("useflag=1");
    default:
        return QString();
    }
}

// The moved-out flag alone: "全部" restricts nothing.
QString ShowAllCondition(int node)
{
    return node == AllUnits ? QString() : TreeCondition(node);
}

// Starts with " and ", so it can only follow another condition. This is why an empty keyword still
// yields " 1=1": with node 1 the whole text is " 1=1 and useflag=0".
QString TreeFilterSuffix(int node)
{
    const QString condition = ShowAllCondition(node);
    return condition.isEmpty() ? QString() : QStringLiteral(" and ") + condition;
}

// Writes *condition only when it returns true; on false the caller's text stays as it was. The
// pointer must not be null.
bool CatalogueSearchCondition(int mode, const QString& keyword, int node, QString* condition)
{
    const QString k = common::QuoteSqlText(keyword);
    QString c;
    if (k.isEmpty()) {
        c = QStringLiteral(" 1=1");
    } else {
        const QString like = QStringLiteral(" like '%") + k + QStringLiteral("%'");
        // The brackets keep the two tests together. "And" binds tighter than "or", so without them
        // the appended tree part would restrict only the namecode test.
        const QString name =
            QStringLiteral(" (a.name") + like + QStringLiteral(" or a.namecode") + like + QStringLiteral(")");
        switch (mode) {
        case ByCode:
            c = QStringLiteral(" a.tablecode") + like;
            break;
        case ByName:
            c = name;
            break;
        case ByContact:
            c = QStringLiteral(" a.linkman") + like;
            break;
        case ByPhone:
            c = QStringLiteral(" (a.phone") + like + QStringLiteral(")");
            break;
        case ByAddress:
            c = QStringLiteral(" a.adr") + like + QStringLiteral(" ");
            break;
        // The outer brackets serve the same end for all the columns: the tree part then limits
        // every match, whichever column it came from.
        case Fuzzy:
            c = QStringLiteral(" (a.tablecode") + like + QStringLiteral(" or ") + name +
                QStringLiteral(" or") + QStringLiteral(" a.linkman") + like + QStringLiteral(" or") +
                QStringLiteral(" a.phone") + like + QStringLiteral(" or") + QStringLiteral(" a.adr") + like +
                QStringLiteral(")");
            break;
        // Reached by 显示全部 and by any number outside the modes, but only with a keyword, as the
        // empty one was settled above.
        default:
            return false;
        }
    }
    *condition = c + TreeFilterSuffix(node);
    return true;
}

// An empty keyword is not a special case: it gives like '%%', which matches any text but not NULL,
// so a unit is listed when at least one of the seven columns is not NULL.
QString PickerSearchCondition(const QString& keyword, int node)
{
    const QString k = common::QuoteSqlText(keyword);
    const QString like = QStringLiteral(" like '%") + k + QStringLiteral("%'");
    QString c = QStringLiteral("1=1 and (tablecode") + like;
    for (const char* column : {"name", "namecode", "linkman", "phone", "remark", "adr"})
        c += QStringLiteral(" or ") + QString::fromLatin1(column) + like;
    c += QStringLiteral(")");
    return c + TreeFilterSuffix(node);
}

// The specs are built once and live until the program ends, so the returned reference stays valid.
const ReminderSpec& Reminder(ReminderKind kind)
{
    static const ReminderSpec payment{QStringLiteral("交费提醒"),
                                      QStringLiteral("nextdate"),
                                      QStringLiteral("nextdate asc"),
                                      false,
                                      QStringLiteral("交费提醒查询主表"),
                                      QStringLiteral("交费提醒"),
                                      QStringLiteral("交费提醒短信"),
                                      6,
                                      true,
                                      QStringLiteral("ToolButton14")};
    static const ReminderSpec moveOut{QStringLiteral("退房提醒"),
                                      QStringLiteral("outdate"),
                                      QStringLiteral("outdate asc"),
                                      true,
                                      QStringLiteral("退房提醒查询主表"),
                                      QStringLiteral("退房提醒"),
                                      QStringLiteral("退房提醒短信"),
                                      7,
                                      true,
                                      QStringLiteral("ToolButton15")};
    static const ReminderSpec birthday{QStringLiteral("生日提醒"),
                                       QStringLiteral("birthday"),
                                       QStringLiteral("by_birthday asc"),
                                       false,
                                       QStringLiteral("生日提醒查询主表"),
                                       QStringLiteral("生日提醒"),
                                       QStringLiteral("生日提醒短信"),
                                       8,
                                       false,
                                       QStringLiteral("ToolButton6")};
    // Any value besides the first two falls through to the birthday list, as in ReminderCondition,
    // so spec and condition stay paired.
    switch (kind) {
    case ReminderKind::Payment:
        return payment;
    case ReminderKind::MoveOut:
        return moveOut;
    case ReminderKind::Birthday:
        break;
    }
    return birthday;
}

namespace {

// Days from the server's today to the column: between 0 and the ahead-days,
// or below 0 (overdue).
QString dueCondition(const QString& column, int aheadDays)
{
    // Style 23 cuts the server's time down to the day. With today 2024-05-10 and 3 days ahead,
    // 05-13 gives 3 and is listed, 05-14 gives 4 and is not, and 05-09 gives -1 and is listed as
    // overdue. With a negative number the "between" matches nothing and only the overdue part is
    // left.
    const QString days =
        QStringLiteral("datediff(d,convert(nvarchar,getdate(),23),") + column + QStringLiteral(")");
    return QStringLiteral("useflag=0 and ") + column + QStringLiteral(" is not null and (") + days +
           QStringLiteral(" between 0 and ") + QString::number(aheadDays) + QStringLiteral(" or ") + days +
           QStringLiteral("<0)");
}

} // namespace

QString PaymentReminderCondition(int aheadDays)
{
    return dueCondition(QStringLiteral("nextdate"), aheadDays);
}

QString MoveOutReminderCondition(int aheadDays)
{
    return dueCondition(QStringLiteral("outdate"), aheadDays);
}

// Both years are tried because the span may cross New Year. From 2024-12-30 with 5 days ahead it
// ends on 2025-01-04; a birthday of 1990-01-02 becomes 2024-01-02, outside, but 2025-01-02,
// inside. Within one year both halves are the same test.
QString BirthdayReminderCondition(const QDate& today, int aheadDays)
{
    const QString d1 = today.toString(QStringLiteral("yyyy-MM-dd"));
    const QString d2 = today.addDays(aheadDays).toString(QStringLiteral("yyyy-MM-dd"));
    const QString range =
        QStringLiteral(" between '") + d1 + QStringLiteral("' and '") + d2 + QStringLiteral("'");
    return QStringLiteral("useflag=0 and birthday is not null and (dateadd(year,datediff(year,birthday,'") +
           d1 + QStringLiteral("'),birthday)") + range +
           QStringLiteral(" or dateadd(year,datediff(year,birthday,'") + d2 + QStringLiteral("'),birthday)") +
           range + QStringLiteral(")");
}

// The ahead-days are globals read at each call, so a changed setting counts from the next
// condition built. `today` matters only for birthdays.
QString ReminderCondition(ReminderKind kind, const QDate& today)
{
    switch (kind) {
    case ReminderKind::Payment:
        return PaymentReminderCondition(JfAhead);
    case ReminderKind::MoveOut:
        return MoveOutReminderCondition(FzAhead);
    case ReminderKind::Birthday:
        break;
    }
    return BirthdayReminderCondition(today, SrAhead);
}

} // namespace payers
