/*
 * Decides whether the logged-in operator may run a command, words the refusal, and builds the SQL
 * conditions that narrow bill lists. Everything is read from the operator globals at the time of
 * the call, so a new login takes effect at once. Administrators are recognised first, and that
 * shortcut runs through both the check and the restrictions.
 */
#include "client/common/rights.h"

#include "client/common/globals.h"
#include "client/common/sql_text.h"

// The position is part of the right code: entry 0 is module 001. Inserting or moving a name would
// shift the meaning of codes already granted.
const std::array<QString, 25> RightModuleNames{
    QStringLiteral("系统字典"),
    QStringLiteral("房间目录"),
    QStringLiteral("交款单位"),
    QStringLiteral("部门目录"),
    QStringLiteral("员工目录"),
    QStringLiteral("单据录入"),
    QStringLiteral("单据查询"),
    QStringLiteral("单据汇总"),
    QStringLiteral("单据明细"),
    QStringLiteral("发送短信"),
    QStringLiteral("短信查询"),
    QStringLiteral("只允许浏览自己的单据"),
    QStringLiteral("只允许修改自己的单据"),
    QStringLiteral("只允许浏览自己部门的单据"),
    QStringLiteral("修改单据中的收款人"),
    QStringLiteral("修改单据中的业务部门"),
    QStringLiteral("内部公告"),
    QStringLiteral("修改单据编号"),
    QStringLiteral("票据管理"),
    QStringLiteral("服务分类"),
    QStringLiteral("服务项目"),
    QStringLiteral("服务开单"),
    QStringLiteral("服务查询"),
    QStringLiteral("服务汇总"),
    QStringLiteral("服务明细"),
};

const std::array<QString, 10> RightOperationNames{
    QStringLiteral("浏览"), QStringLiteral("新增"),   QStringLiteral("修改"), QStringLiteral("删除"),
    QStringLiteral("审核"), QStringLiteral("反审核"), QStringLiteral("作废"), QStringLiteral("反作废"),
    QStringLiteral("导出"), QStringLiteral("打印"),
};

const QString AdminRefusedText = QStringLiteral(
    "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请在基础数据->员工目录->员工资料中增加管理员权限！");

bool IsAdministrator()
{
    return OperatorRole.contains(QStringLiteral("管理员"));
}

bool HasRight(const QString& code)
{
    if (IsAdministrator())
        return true;
    // A granted entry made only of blanks would trim to the empty text and match an empty code, so
    // that code is refused beforehand.
    if (code.isEmpty())
        return false;
    const QStringList granted = OperatorRights.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& g : granted)
        if (g.trimmed() == code)
            return true;
    return false;
}

QString RightCode(int module, int operation)
{
    // The widths are minimums filled with zeros: module 12 and operation 2 give "0101202".
    return QStringLiteral("01%1%2")
        .arg(module, 3, 10, QLatin1Char('0'))
        .arg(operation, 2, 10, QLatin1Char('0'));
}

QString RightRefusedText(const QString& moduleName, const QString& operationName)
{
    return QStringLiteral(
               "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->") +
           moduleName + QStringLiteral("中添加【") + operationName + QStringLiteral("】权限！");
}

QString RightRefusedText(const QString& code)
{
    QString module, operation;
    // "0101402" splits into module 014 and operation 02, which are entries 13 and 0 of the name
    // tables. A part that is out of range leaves just its own name empty.
    if (code.size() == 7 && code.startsWith(QLatin1String("01"))) {
        bool okModule = false, okOperation = false;
        const int m = code.mid(2, 3).toInt(&okModule);
        const int o = code.mid(5, 2).toInt(&okOperation);
        if (okModule && m >= 1 && m <= int(RightModuleNames.size()))
            module = RightModuleNames[m - 1];
        if (okOperation && o >= 2 && o < 2 + int(RightOperationNames.size()))
            operation = RightOperationNames[o - 2];
    }
    return RightRefusedText(module, operation);
}

QString BillRestrictionText(const QString& billAlias, const QString& deptAlias, bool servicePerson)
{
    // Must come first: the two codes below restrict instead of permit, and HasRight answers true
    // to an administrator for every code, which would impose both restrictions.
    if (IsAdministrator())
        return QString();
    auto column = [](const QString& alias, const char* name) {
        return (alias.isEmpty() ? QString() : alias + QLatin1Char('.')) + QLatin1String(name);
    };
    QString out;
    if (HasRight(QStringLiteral("0101202"))) {
        const QString n = common::QuoteSqlText(OperatorName);
        // Each piece leaves its SQL literal open and the next begins with the closing quote, so
        // the optional third comparison fits in before the final "')".
        out += QStringLiteral(" and (") + column(billAlias, "opname") + QStringLiteral("='") + n +
               QStringLiteral("' or ") + column(billAlias, "skrname") + QStringLiteral("='") + n;
        if (servicePerson)
            out += QStringLiteral("' or ") + column(billAlias, "fwrname") + QStringLiteral("='") + n;
        out += QStringLiteral("')");
    }
    if (HasRight(QStringLiteral("0101402")))
        out += QStringLiteral(" and (") + column(deptAlias, "departmentname") + QStringLiteral("='") +
               common::QuoteSqlText(OperatorDept) + QStringLiteral("')");
    return out;
}
