#pragma once
// The values a settings row of the account set may hold, by its 说明: the
// system settings window refuses the others as they are typed, and the
// server refuses them whoever sends them, so that no client or script
// stores a value the program cannot work with.

#include <QString>

// The settings row that holds the page size of every paged list.
inline constexpr int kPageSizeSettingId = 4;

// A whole-text 32-bit integer: leading blanks and one sign accepted; empty
// text, trailing blanks, letters, a point or a number out of range fail.
bool StrictToInt(const QString& text, int* value);

// Why `value` cannot be a settings row's value, naming the setting
// (`name`, its 功能名称); empty when its 说明 (`remark`) allows it. A
// number range in the 说明 ("金额小数位数0-4", "1-2000"; the page-size row
// by its key) takes a whole number within it, "天数" a whole number from 0,
// "行数" one from 1; any other row takes any value.
QString SettingValueRefusal(int accountSetId, const QString& name, const QString& remark,
                            const QString& value);
