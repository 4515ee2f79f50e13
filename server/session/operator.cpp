/*
 * Splits seven-digit right codes into module and operation and turns them into the Chinese refusal
 * texts shown to the operator. The two tables are looked up by the middle three and the last two
 * digits, and missingRightMessage joins both names into its advice.
 */
#include "server/session/operator.h"

#include <QHash>

namespace server::rights {

namespace {

const QHash<QString, QString>& modules()
{
    // Built once on first use, which C++ makes thread-safe, and only read afterwards. A key not
    // listed yields an empty string.
    static const QHash<QString, QString> names{
        {"001", "系统字典"},
        {"002", "房间目录"},
        {"003", "交款单位"},
        {"004", "部门目录"},
        {"005", "员工目录"},
        {"006", "单据录入"},
        {"007", "单据查询"},
        {"008", "单据汇总"},
        {"009", "单据明细"},
        {"010", "发送短信"},
        {"011", "短信查询"},
        {"012", "只允许浏览自己的单据"},
        {"013", "只允许修改自己的单据"},
        {"014", "只允许浏览自己部门的单据"},
        {"015", "修改单据中的收款人"},
        {"016", "修改单据中的业务部门"},
        {"017", "内部公告"},
        {"018", "修改单据编号"},
        {"019", "票据管理"},
        {"020", "服务分类"},
        {"021", "服务项目"},
        {"022", "服务开单"},
        {"023", "服务查询"},
        {"024", "服务汇总"},
        {"025", "服务明细"},
    };
    return names;
}

const QHash<QString, QString>& operations()
{
    static const QHash<QString, QString> names{
        {"02", "浏览"},   {"03", "新增"}, {"04", "修改"},   {"05", "删除"}, {"06", "审核"},
        {"07", "反审核"}, {"08", "作废"}, {"09", "反作废"}, {"10", "导出"}, {"11", "打印"},
    };
    return names;
}

const QString kBlocked = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n");

} // namespace

// Tests the form only: "0199999" passes although no module 999 is listed.
bool isRightCode(const QString& code)
{
    if (code.size() != 7 || !code.startsWith(QLatin1String("01")))
        return false;
    // Compared with the ASCII range because QChar::isDigit would also accept digits of other
    // scripts.
    for (const QChar c : code)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString moduleName(const QString& code)
{
    return code.size() == 7 ? modules().value(code.mid(2, 3)) : QString();
}

QString operationName(const QString& code)
{
    return code.size() == 7 ? operations().value(code.mid(5, 2)) : QString();
}

QString missingRightMessage(const QString& code)
{
    // An unknown module or operation does not fail here; its name is simply left blank in the
    // sentence.
    return kBlocked + QStringLiteral("建议：请联系管理员在基础数据->员工资料->") + moduleName(code) +
           QStringLiteral("中添加【") + operationName(code) + QStringLiteral("】权限！");
}

QString administratorOnlyMessage()
{
    return kBlocked + QStringLiteral("建议：请在基础数据->员工目录->员工资料中增加管理员权限！");
}

} // namespace server::rights
