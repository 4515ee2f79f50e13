/*
 * Gives names to the right codes so that checks need not spell out digits. A constant is passed to
 * OperatorInfo::can, which compares it whole with the operator's granted codes, and to
 * missingRightMessage, which takes the module and operation names out of the same digits. A
 * changed value would therefore no longer match rights already granted.
 */
#pragma once
// The right codes the server checks, by name. A code is "01", the module
// (three digits: 001 系统字典 … 025 服务明细) and the operation (two digits:
// 02 浏览, 03 新增, 04 修改, 05 删除, 06 审核, 07 反审核, 08 作废, 09 反作废,
// 10 导出, 11 打印). Modules 012, 013 and 014 are not windows but limits:
// an operator granted them sees or changes only his own bills or his own
// department's.

#include <QString>

namespace server::rights {

// "01" + "001" + "03" is 新增 in 系统字典. For modules 001 to 004 only adding, changing and deleting
// have a constant; browsing has none.
inline const QString DictionaryAdd = QStringLiteral("0100103");
inline const QString DictionaryChange = QStringLiteral("0100104");
inline const QString DictionaryDelete = QStringLiteral("0100105");
inline const QString RoomAdd = QStringLiteral("0100203");
inline const QString RoomChange = QStringLiteral("0100204");
inline const QString RoomDelete = QStringLiteral("0100205");
inline const QString PayerAdd = QStringLiteral("0100303");
inline const QString PayerChange = QStringLiteral("0100304");
inline const QString PayerDelete = QStringLiteral("0100305");
inline const QString DepartmentAdd = QStringLiteral("0100403");
inline const QString DepartmentChange = QStringLiteral("0100404");
inline const QString DepartmentDelete = QStringLiteral("0100405");
inline const QString StaffBrowse = QStringLiteral("0100502");
inline const QString StaffAdd = QStringLiteral("0100503");
inline const QString StaffChange = QStringLiteral("0100504");
inline const QString StaffDelete = QStringLiteral("0100505");
// Entry (006) and list (007) are separate modules: holding 0100603 does not satisfy a check for
// 0100703, though both end in 新增.
inline const QString ReceiptEntryAdd = QStringLiteral("0100603");
inline const QString ReceiptEntryPrint = QStringLiteral("0100611");
inline const QString ReceiptListBrowse = QStringLiteral("0100702");
inline const QString ReceiptListAdd = QStringLiteral("0100703");
inline const QString ReceiptListChange = QStringLiteral("0100704");
inline const QString ReceiptListDelete = QStringLiteral("0100705");
// Auditing and its reversal are granted separately, as are voiding and its reversal below; can()
// never derives one from the other.
inline const QString ReceiptListAudit = QStringLiteral("0100706");
inline const QString ReceiptListUnaudit = QStringLiteral("0100707");
inline const QString ReceiptListVoid = QStringLiteral("0100708");
inline const QString ReceiptListUnvoid = QStringLiteral("0100709");
// Jumps from 09 to 11, since export (10) has no constant in this list.
inline const QString ReceiptListPrint = QStringLiteral("0100711");
inline const QString ReceiptSummaryBrowse = QStringLiteral("0100802");
inline const QString ReceiptDetailBrowse = QStringLiteral("0100902");
inline const QString SmsSend = QStringLiteral("0101003");
inline const QString SmsListBrowse = QStringLiteral("0101102");
inline const QString SmsListDelete = QStringLiteral("0101105");
// These three narrow what an operator may do instead of widening it. can() answers true for an
// administrator here too, so code that applies a limit has to ask isAdministrator() first, or it
// would restrict him as well.
inline const QString OwnBillsOnly = QStringLiteral("0101202");
// Ends in 04 (修改) because it limits changing; the limits before and after it end in 02 (浏览).
inline const QString OwnBillsChangeOnly = QStringLiteral("0101304");
inline const QString OwnDepartmentOnly = QStringLiteral("0101402");
// This right and the next each cover one field of a bill, 收款人 and 业务部门, under modules of their
// own, apart from the general 0100704.
inline const QString BillCashierChange = QStringLiteral("0101504");
inline const QString BillDepartmentChange = QStringLiteral("0101604");
inline const QString NoticeAdd = QStringLiteral("0101703");
inline const QString NoticeChange = QStringLiteral("0101704");
inline const QString NoticeDelete = QStringLiteral("0101705");
inline const QString BillCodeChange = QStringLiteral("0101804");
inline const QString ReceiptBookBrowse = QStringLiteral("0101902");
inline const QString ReceiptBookAdd = QStringLiteral("0101903");
inline const QString ReceiptBookDelete = QStringLiteral("0101905");
inline const QString ServiceTypeAdd = QStringLiteral("0102003");
inline const QString ServiceTypeChange = QStringLiteral("0102004");
inline const QString ServiceTypeDelete = QStringLiteral("0102005");
inline const QString ServiceItemAdd = QStringLiteral("0102103");
inline const QString ServiceItemChange = QStringLiteral("0102104");
inline const QString ServiceItemDelete = QStringLiteral("0102105");
// Modules 022 to 025 repeat for services the order of 006 to 009 for receipts: entry, list,
// summary, detail.
inline const QString ServiceEntryAdd = QStringLiteral("0102203");
inline const QString ServiceEntryPrint = QStringLiteral("0102211");
// Unlike the receipt list, this one has no code for adding; 新增 exists only under entry, as
// 0102203.
inline const QString ServiceListBrowse = QStringLiteral("0102302");
inline const QString ServiceListChange = QStringLiteral("0102304");
inline const QString ServiceListDelete = QStringLiteral("0102305");
inline const QString ServiceListAudit = QStringLiteral("0102306");
inline const QString ServiceListUnaudit = QStringLiteral("0102307");
inline const QString ServiceListVoid = QStringLiteral("0102308");
inline const QString ServiceListUnvoid = QStringLiteral("0102309");
inline const QString ServiceListPrint = QStringLiteral("0102311");
inline const QString ServiceSummaryBrowse = QStringLiteral("0102402");
inline const QString ServiceDetailBrowse = QStringLiteral("0102502");

} // namespace server::rights
