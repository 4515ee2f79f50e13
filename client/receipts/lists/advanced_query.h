#pragma once
// The where text of the two "高级查询" dialogs, without widgets: " 1=1 "
// followed by one fragment per ticked condition (condition_text.h), in a
// fixed order, written over the list view's alias a. The service dialog's
// conditions on the bill's lines hold together for one line, in one
// exists() over ss_servicedetail y.

#include "client/receipts/lists/bill_conditions.h"
#include "client/receipts/lists/condition_text.h"

#include <QString>

namespace billlists {

struct AdvancedQueryInput
{
    DateCondition billDate;  // 开单日期 (ticked when the dialog opens)
    DateCondition auditDate; // 审核日期
    DateCondition voidDate;  // 作废日期
    bool billStateOn = false;
    QString billStateText;    // 单据状态, the text shown: 全部业务, 待审核业务, ...
    TextCondition billCode;   // 单据编号
    TextCondition issuer;     // 开单人
    TextCondition auditor;    // 审核人
    TextCondition voider;     // 作废人
    TextCondition room;       // 房间地址
    TextCondition payer;      // 交款人: companyname or linkman
    TextCondition collector;  // 收款人
    TextCondition chargeType; // 收款方式
    TextCondition department; // 业务部门
    // Receipts only: 0 包含 (nothing), 1 不含, 2 只含.
    bool depositOn = false;
    int depositIndex = 0; // 押金
    bool moveOutOn = false;
    int moveOutIndex = 0; // 退房
    // Service bills only.
    TextCondition servicePerson; // 服务人
    TextCondition itemCode;      // 项目编号 (a line's tablecode)
    TextCondition itemName;      // 项目名称 (a line's name)
    TextCondition lineRemark;    // 明细备注 (a line's remark)
};

QString AdvancedConditionText(BillKind kind, const AdvancedQueryInput& input);

} // namespace billlists
