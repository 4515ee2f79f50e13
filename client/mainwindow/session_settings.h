#pragma once
// What the after-login load does with the server's answers, without a
// window: one account-set setting row into its global, the reminder
// counters of XT_Warndata in the load's and in "刷新"'s reading, and the
// captions they give. The main window's LoadSessionSettings and N38Click
// call these; tests drive them directly.
//
// Also the few project-wide values of the main window that no other unit
// declares.

#include "client/connection/json_array.h"

#include <QString>

// Settings of xt_accountset that the load converts but that no window reads
// (kept so that every listed key has its global).
extern bool DefinePrintNo; // "defineprintno"
extern bool UpdateCfzlf;   // "updatecfzlf"
extern bool PrintGrid;     // "printgrid"
extern bool PrintZero;     // "printzero"
extern bool AutoPassBill;  // "autopassbill"

// False once the operator chose to install a downloaded update: the exit
// then starts the updater instead of asking.
extern bool NormalRun;

namespace mainwindow {

enum class SettingResult
{
    Stored,   // a listed key, its value stored (a fallback value included)
    Ignored,  // a key the client does not use
    BadValue, // a listed key whose value is no integer and has no fallback: nothing changed
};

// Told when the settings of an account set just logged into could not be read.
inline const QString SettingsUnreadText =
    QStringLiteral("读取帐套参数失败！系统设置与短信参数暂按初始值使用，请稍后重新登录该帐套。");
// Told when the settings of the account set in use could not be read again
// (after a change of operator or a settings dialog's save).
inline const QString SettingsUnreadAgainText =
    QStringLiteral("读取帐套参数失败！系统设置与短信参数暂按此前读取的值使用，请稍后重新登录该帐套。");

// Every account-set setting and text-message setting back to its value at
// program start, before another account set's are read.
void ResetAccountSettings();

// One row of xt_accountset: the key compared exactly, the value converted
// by the key's kind. "softname" goes into softName. A value that is no
// integer stores the key's fallback ("srahead", "fzahead", "jfahead" 0,
// "amtpoint" -1, "rowcnt" 6); for the other numeric keys and every flag the
// global keeps its value and the result says so.
SettingResult ApplyAccountSetting(const QString& key, const QString& value, QString& softName);

// The settings' integer: optional sign and decimal digits, blanks around
// allowed, within 32 bits.
bool SettingInteger(const QString& text, int& value);

// The four counters of XT_Warndata as the after-login load reads them:
// 0 and 1 integers, 2 a decimal amount, 3 a decimal number cut toward zero.
// Reading stops at the first element that does not convert; that one and
// the rest stay 0.
struct WarnCounters
{
    int payments = 0;
    int moveOuts = 0;
    double deposits = 0;
    int birthdays = 0;
};
WarnCounters ReadWarnCounters(const connection::JsonArray& reply);

// The three counters that "刷新" rewrites: all three must convert (0 and 1
// integers, 2 a decimal amount), else false and nothing is set.
bool ReadRefreshCounters(const connection::JsonArray& reply, WarnCounters& counters);

// All four counters, as a re-read after this client's own change takes
// them: each must convert as ReadWarnCounters reads it, else false and
// nothing is set, so that the counters shown keep their last good values.
bool ReadChangedCounters(const connection::JsonArray& reply, WarnCounters& counters);

// "交费提醒(3)", "退房提醒(0)", "押金(1500.5)", "生日提醒(2)", "公告提醒(12)".
QString PaymentsCaption(int count);
QString MoveOutsCaption(int count);
QString DepositsCaption(double amount);
QString BirthdaysCaption(int count);
QString NoticesCaption(int count);

// The window caption for a "softname" value: the value as read, unless it is
// blank (characters of code 32 and below only), then "栗舒客户端16.0".
QString MainCaption(const QString& softName);

} // namespace mainwindow
