/*
 * Converts the server's text answers into global settings, reminder counters and captions. One
 * table links each setting key to its global and its kind of conversion, and both the reset and
 * the storing of a row walk it, so a new key is added there. The settings outlive an account set:
 * a key absent from the next set's rows keeps its old value unless ResetAccountSettings() runs
 * first. The counter readers share the element helpers but differ on failure: one keeps what it
 * has read so far, the other two leave the caller's counters untouched.
 */
#include "client/mainwindow/session_settings.h"

#include "client/common/decimal_text.h"
#include "client/common/globals.h"
#include "client/connection/connect_globals.h"

#include <cmath>
#include <limits>

bool DefinePrintNo = false;
bool UpdateCfzlf = false;
bool PrintGrid = false;
bool PrintZero = false;
bool AutoPassBill = false;


bool NormalRun = true;

namespace mainwindow {

namespace {

enum class Kind
{
    Integer,       // no fallback
    IntegerOrZero, // 0 when not an integer
    AmountPoint,   // -1 when not an integer
    RowCount,      // the integer + 1, 6 when not an integer
    Flag,          // on when not 0, no fallback
    SoftName,      // text
};

// The kind decides which pointer is set: flag for Flag, integer for the number kinds, neither for
// SoftName. ApplyAccountSetting() follows the pointer by kind without testing it, so a row that
// breaks this pairing would crash there.
struct Setting
{
    const char* key;
    Kind kind;
    int* integer;
    bool* flag;
};

// In the order the load compares the keys.
const Setting kSettings[] = {
    {"pagesize", Kind::Integer, &PageSize, nullptr},
    {"softname", Kind::SoftName, nullptr, nullptr},
    {"editminus", Kind::Flag, nullptr, &EditMinus},
    {"srahead", Kind::IntegerOrZero, &SrAhead, nullptr},
    {"fzahead", Kind::IntegerOrZero, &FzAhead, nullptr},
    {"jfahead", Kind::IntegerOrZero, &JfAhead, nullptr},
    {"sharedf", Kind::Flag, nullptr, &ShareDf},
    {"sharesf", Kind::Flag, nullptr, &ShareSf},
    {"sharedtf", Kind::Flag, nullptr, &ShareDtf},
    {"defineprintno", Kind::Flag, nullptr, &DefinePrintNo},
    {"amtpoint", Kind::AmountPoint, &AmtPoint, nullptr},
    {"updatecfzlf", Kind::Flag, nullptr, &UpdateCfzlf},
    {"printgrid", Kind::Flag, nullptr, &PrintGrid},
    {"printzero", Kind::Flag, nullptr, &PrintZero},
    {"printfixed", Kind::Flag, nullptr, &PrintFixed},
    {"defaultprint", Kind::Flag, nullptr, &DefaultPrint},
    {"printpreview", Kind::Flag, nullptr, &PrintPreview},
    {"autopassbill", Kind::Flag, nullptr, &AutoPassBill},
    {"drate", Kind::Flag, nullptr, &DRate},
    {"listsample", Kind::Flag, nullptr, &ListSample},
    {"billcodelimit", Kind::Flag, nullptr, &BillCodeLimit},
    {"useaccountname", Kind::Flag, nullptr, &UseAccountName},
    {"mjfzf", Kind::Flag, nullptr, &MjFzf},
    {"mjglf", Kind::Flag, nullptr, &MjGlf},
    {"mjwsf", Kind::Flag, nullptr, &MjWsf},
    {"mjnqf", Kind::Flag, nullptr, &MjNqf},
    {"rowcnt", Kind::RowCount, &RowCnt, nullptr},
};

bool decimalElement(const connection::JsonArray& reply, int index, double& value)
{
    // The count is tested first, so a short reply fails like a value that does not convert.
    return index < reply.count() && connection::parseDecimalText(reply.text(index), value);
}

bool integerElement(const connection::JsonArray& reply, int index, int& value)
{
    return index < reply.count() && SettingInteger(reply.text(index), value);
}

// The birthday counter: a decimal number cut toward zero, within 32 bits.
bool birthdaysElement(const connection::JsonArray& reply, int index, int& value)
{
    double birthdays = 0;
    // The range is tested before the cast, because converting a double outside int's range is
    // undefined. 3.9 gives 3 and -3.9 gives -3; the bound is symmetric, so -2147483648 is refused
    // too.
    if (!decimalElement(reply, index, birthdays) || std::fabs(birthdays) >= 2147483648.0)
        return false;
    value = int(std::trunc(birthdays));
    return true;
}

} // namespace

void ResetAccountSettings()
{
    // Numbers go to 0 here, not to their fallbacks: AmtPoint becomes 0, although a bad value would
    // store -1, and RowCnt becomes 0 rather than 6.
    for (const Setting& s : kSettings) {
        if (s.integer)
            *s.integer = 0;
        if (s.flag)
            *s.flag = false;
    }
    // The text-message settings have no row in the table and are cleared by hand.
    SmsSendType = 0;
    SmsDefaultTemplet = 0;
    SmsTemplets = {};
    SmsCompanyName.clear();
    SmsSignature.clear();
}

bool SettingInteger(const QString& text, int& value)
{
    // Parsed into 64 bits so that 2147483648 is seen as too large and refused instead of wrapping.
    // The caller's value is written only on success.
    qint64 v = 0;
    if (!connection::parseIntText(text, v) || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        return false;
    value = int(v);
    return true;
}

SettingResult ApplyAccountSetting(const QString& key, const QString& value, QString& softName)
{
    for (const Setting& s : kSettings) {
        if (key != QLatin1String(s.key))
            continue;
        int n = 0;
        // Converted once for all kinds; SoftName ignores the result.
        const bool isInteger = SettingInteger(value, n);
        switch (s.kind) {
        // Stored even when blank: MainCaption() deals with that later.
        case Kind::SoftName:
            softName = value;
            return SettingResult::Stored;
        case Kind::Integer:
            if (!isInteger)
                return SettingResult::BadValue;
            *s.integer = n;
            return SettingResult::Stored;
        // Any integer other than 0 switches the flag on, so "2" and "-1" count as on.
        case Kind::Flag:
            if (!isInteger)
                return SettingResult::BadValue;
            *s.flag = n != 0;
            return SettingResult::Stored;
        // Unlike the two kinds above, a bad value here overwrites what the global held.
        case Kind::IntegerOrZero:
            *s.integer = isInteger ? n : 0;
            return SettingResult::Stored;
        case Kind::AmountPoint:
            *s.integer = isInteger ? n : -1;
            return SettingResult::Stored;
        // "20" stores 21, while a bad value stores 6 as it is, with no row added.
        case Kind::RowCount:
            // The goods grid's row count with its title row; a configured
            // maximum of int would wrap, so it stays there.
            *s.integer = isInteger ? (n < std::numeric_limits<int>::max() ? n + 1 : n) : 6;
            return SettingResult::Stored;
        }
    }
    // Reached only when no key matched, since every kind returns from the switch.
    return SettingResult::Ignored;
}

WarnCounters ReadWarnCounters(const connection::JsonArray& reply)
{
    // With "3", "x", "100", "2" the result is 3 payments and zeros elsewhere: the later elements
    // are not tried, though they would convert.
    WarnCounters c;
    if (!integerElement(reply, 0, c.payments))
        return c;
    if (!integerElement(reply, 1, c.moveOuts))
        return c;
    if (!decimalElement(reply, 2, c.deposits))
        return c;
    // The result can be ignored: a failure leaves birthdays at 0 and nothing follows.
    birthdaysElement(reply, 3, c.birthdays);
    return c;
}

bool ReadRefreshCounters(const connection::JsonArray& reply, WarnCounters& counters)
{
    // Working on a copy makes the update all or nothing, and carries the birthday count through
    // unchanged, since element 3 is not read here.
    WarnCounters c = counters;
    if (!integerElement(reply, 0, c.payments) || !integerElement(reply, 1, c.moveOuts) ||
        !decimalElement(reply, 2, c.deposits))
        return false;
    counters = c;
    return true;
}

bool ReadChangedCounters(const connection::JsonArray& reply, WarnCounters& counters)
{
    WarnCounters c;
    // The first call may already have filled the local counters when the birthday element fails;
    // the caller's are replaced only after both succeed.
    if (!ReadRefreshCounters(reply, c) || !birthdaysElement(reply, 3, c.birthdays))
        return false;
    counters = c;
    return true;
}

QString PaymentsCaption(int count)
{
    return QStringLiteral("交费提醒(%1)").arg(count);
}

QString MoveOutsCaption(int count)
{
    return QStringLiteral("退房提醒(%1)").arg(count);
}

QString DepositsCaption(double amount)
{
    return QStringLiteral("押金(") + common::generalNumberText(amount) + QLatin1Char(')');
}

QString BirthdaysCaption(int count)
{
    return QStringLiteral("生日提醒(%1)").arg(count);
}

QString NoticesCaption(int count)
{
    return QStringLiteral("公告提醒(%1)").arg(count);
}

QString MainCaption(const QString& softName)
{
    // One character above code 32 is enough to accept the name, which is then returned untrimmed,
    // leading blanks included. A full-width space has a higher code and counts as text.
    for (QChar c : softName)
        if (c.unicode() > 32)
            return softName;
    return ApplicationTitle();
}

} // namespace mainwindow
