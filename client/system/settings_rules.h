#pragma once
// The corrections the system settings window makes before it posts a row,
// the values it refuses, and the sample bill number it shows for a
// numbering rule.

#include "shared/setting_values.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The remark that marks a yes/no settings row, and the one of the folder row.
inline const QString kFlagRemark = QStringLiteral("1---是   0---否");
inline const QString kFolderRemark = QStringLiteral("服务器电脑上路径");

// The value a settings row is posted with: a flag row keeps "0" and "1" and
// takes "1" for anything else; the page-size row keeps a whole number from
// 1 to 2000 in plain decimal and takes "20" for anything else; every other
// row is posted as it is.
QString CorrectSettingValue(int accountSetId, const QString& remark, const QString& value);

// The width of xt_accountset.cfgvalues: the 值 cell takes no more.
inline constexpr int kSettingValueWidth = 200;

// StrictToInt and SettingValueRefusal (the values a 说明 allows) are the
// rules the server applies too (shared/setting_values.h).

// The date patterns and start numbers a numbering rule may hold, in the
// order the pick lists offer them.
const QStringList& CodeTypes();
const QStringList& StartNumbers();
const QStringList& Separators();

// A pattern outside the list becomes "自定义"; a start number outside the
// list becomes "0001".
QString CorrectCodeType(const QString& codeType);
QString CorrectStartNo(const QString& startNo);

// The sample number of a rule on `day`: mark, separator, date part (by the
// pattern, its parts joined by the separator when `dateSeparator`),
// separator, start number; without a date part mark, separator, start number.
QString BillNumberSample(const QString& billMark, const QString& codeType, const QString& separator,
                         const QString& startNo, bool dateSeparator, const QDate& day);
