/*
 * Holds the table of the main window's commands and the hooks that join it to the windows behind
 * them. The table is built once, on first use, and does not change afterwards; what changes at run
 * time is the map of window factories, keyed by item name, and each change calls the listener so
 * that the main window can enable or disable its items. Calls the other way, from inner windows to
 * the main window, go through a runner that the main window sets when it is made and clears when
 * it is destroyed.
 */
#include "client/mainwindow/main_commands.h"

#include "client/common/rights.h"

#include <QHash>

namespace mainwindow {

namespace {

using K = CommandKind;
using G = Gate;

// Captions are decoded as UTF-8 because they hold Chinese text; item names, places and right codes
// are plain ASCII, for which Latin-1 is enough.
MainCommand make(const char* item, const char* place, const char* caption, G gate, const char* right, K kind)
{
    MainCommand c;
    c.item = QString::fromLatin1(item);
    c.place = QString::fromLatin1(place);
    c.caption = QString::fromUtf8(caption);
    c.gate = gate;
    c.rightCode = QString::fromLatin1(right);
    c.kind = kind;
    return c;
}

MainCommand menu(const char* item, const char* caption)
{
    return make(item, "", caption, G::None, "", K::Menu);
}

MainCommand separator(const char* item, const char* place, const char* hint = "")
{
    MainCommand c = make(item, place, "", G::None, "", K::Separator);
    c.hint = QString::fromUtf8(hint);
    return c;
}

MainCommand handler(const char* item, const char* place, const char* caption, const char* hint = "")
{
    MainCommand c = make(item, place, caption, G::None, "", K::Handler);
    c.hint = QString::fromUtf8(hint);
    return c;
}

MainCommand window(const char* item, const char* place, const char* caption, G gate, const char* right,
                   K kind, const char* windowCaption = "")
{
    MainCommand c = make(item, place, caption, gate, right, kind);
    c.windowCaption = QString::fromUtf8(windowCaption);
    return c;
}

// Carries no gate of its own, since the target's applies: ToolButton3 leads to N20 and so to right
// 0100702. The target must be an existing item, or the button stays disabled, and must not lead
// back to the button, because the main window follows targets recursively when it works out what
// is available.
MainCommand forward(const char* item, const char* caption, const char* target, const char* hint = "")
{
    MainCommand c = make(item, "ToolBar1", caption, G::None, "", K::Forward);
    c.target = QString::fromLatin1(target);
    c.hint = QString::fromUtf8(hint);
    return c;
}

QVector<MainCommand> buildCommands()
{
    const char* tb = "ToolBar1";
    // Order matters: the main window creates menus as it meets them and skips an item whose menu
    // has not come yet, so each menu stands before its items. Item names must be unique, as
    // lookups and the main window's maps of actions and buttons go by them.
    QVector<MainCommand> c{
        menu("N1", "系统(&S)"),
        window("N3", "N1", "系统设置", G::Administrator, "", K::Dialog),
        window("N8", "N1", "系统日志", G::Administrator, "", K::TabWindow, "系统日志"),
        window("N30", "N1", "数据导入", G::Administrator, "", K::Dialog),
        separator("N10", "N1"),
        handler("N182", "N1", "服务器配置"),
        separator("N296", "N1"),
        handler("N13", "N1", "更改登陆密码"),
        handler("N14", "N1", "更换操作员"),
        handler("N227", "N1", "更换帐套"),
        handler("N15", "N1", "离开锁定"),
        separator("N16", "N1"),
        handler("N5", "N1", "退出系统"),

        menu("N6", "基础数据(&J)"),
        window("N24", "N6", "系统字典", G::Right, "0100102", K::Dialog),
        window("N21", "N6", "服务分类", G::Right, "0102002", K::Dialog),
        window("N43", "N6", "服务项目", G::Right, "0102102", K::TabWindow, "服务项目"),
        separator("N36", "N6"),
        window("N25", "N6", "房间目录", G::Right, "0100202", K::TabWindow, "房间目录"),
        window("N31", "N6", "交款单位", G::Right, "0100302", K::TabWindow, "交款单位"),
        separator("N33", "N6"),
        window("N34", "N6", "部门目录", G::Right, "0100402", K::Dialog),
        window("N32", "N6", "员工目录", G::Right, "0100502", K::TabWindow, "员工目录"),

        menu("N7", "业务(&Y)"),
        window("N19", "N7", "单据录入", G::None, "", K::TabWindow, "单据录入"),
        window("N20", "N7", "单据查询", G::Right, "0100702", K::TabWindow, "单据查询"),
        window("N22", "N7", "单据汇总", G::Right, "0100802", K::TabWindow, "单据汇总"),
        window("N23", "N7", "单据明细", G::Right, "0100902", K::TabWindow, "单据明细"),
        separator("N39", "N7"),
        window("N40", "N7", "票据管理", G::Right, "0101902", K::TabWindow, "票据管理"),
        window("N41", "N7", "我的票据", G::None, "", K::TabWindow, "我的票据"),
        separator("N44", "N7"),
        window("N45", "N7", "服务开单", G::Right, "0102202", K::TabWindow, "服务开单"),
        window("N46", "N7", "服务查询", G::Right, "0102302", K::TabWindow, "服务查询"),
        window("N49", "N7", "服务汇总", G::Right, "0102402", K::TabWindow, "服务汇总"),
        window("N50", "N7", "服务明细", G::Right, "0102502", K::TabWindow, "服务明细"),

        menu("N105", "工具(&G)"),
        window("N120", "N105", "我的设置", G::None, "", K::Dialog),
        window("N160", "N105", "打印配置", G::Administrator, "", K::Dialog),
        window("N42", "N105", "录入列配置", G::Administrator, "", K::Dialog),
        window("N29", "N105", "录入费用配置", G::Administrator, "", K::Dialog),
        separator("N302", "N105"),
        window("N4", "N105", "短信参数设置", G::Administrator, "", K::Dialog),
        window("N11", "N105", "发送短信", G::Right, "0101002", K::Dialog),
        window("N26", "N105", "短信查询", G::Right, "0101102", K::TabWindow, "短信查询"),
        separator("N27", "N105", "-"),
        window("N28", "N105", "内部公告", G::Right, "0101702", K::TabWindow, "内部公告"),
        separator("N47", "N105"),
        handler("N48", "N105", "备份数据"),
        separator("N37", "N105"),
        handler("N64", "N105", "刷新视图"),
        handler("N300", "N105", "刷新主键值"),
        handler("N69", "N105", "刷新首拼码"),
        handler("N124", "N105", "同步标准时间", "此功能需连接上互联网"),
        separator("N161", "N105"),
        handler("N171", "N105", "安装目录"),
        handler("N172", "N105", "计算器"),

        menu("N104", "帮助(&H)"),
        window("N181", "N104", "在线升级", G::None, "", K::Dialog),
        handler("N134", "N104", "官方网站"),
        separator("N180", "N104"),
        handler("N177", "N104", "帮助文件"),
        window("N70", "N104", "每日一贴", G::None, "", K::TipWindow),
        separator("N150", "N104"),
        handler("N2", "N104", "自述文件"),
        separator("N9", "N104"),
        handler("N151", "N104", "关于..."),

        separator("ToolButton8", tb),
        forward("ToolButton2", "单据录入", "N19"),
        forward("ToolButton3", "单据查询", "N20", "打印、修改、复制、删除单据"),
        forward("ToolButton1", "单据汇总", "N22", "对账汇总"),
        forward("ToolButton11", "单据明细", "N23", "对账明细"),
        separator("ToolButton7", tb),
        window("ToolButton6", tb, "生日提醒(0)", G::None, "", K::SeparateWindow),
        window("ToolButton14", tb, "交费提醒(0)", G::None, "", K::SeparateWindow),
        window("ToolButton15", tb, "退房提醒(0)", G::None, "", K::SeparateWindow),
        forward("ToolButton16", "押金(0)", "N20", "可使用单据查询中“高级查询”功能查询押金明细"),
        window("ToolButton4", tb, "公告提醒(0)", G::None, "", K::TabWindow, "公告提醒"),
        forward("ToolButton13", "打印配置", "N160",
                "自定义打印样式，若我们提供的打印样式不符合您的需求，可联系我们免费为您修改定制打印样式。"),
        separator("ToolButton17", tb),
        forward("ToolButton10", "录入费用配置", "N29", "自定义单据录入中各项费用自定义名称"),
        separator("ToolButton9", tb),
        handler("ToolButton5", tb, "退出系统"),
        separator("ToolButton12", tb),

        handler("N38", "PopupMenu1", "刷新"),
    };
    // These hints are filled in afterwards because window() takes none.
    for (MainCommand& cmd : c) {
        if (cmd.item == QLatin1String("ToolButton14"))
            cmd.hint = QStringLiteral("交费提醒明细并可在里面直接开单");
        else if (cmd.item == QLatin1String("ToolButton15"))
            cmd.hint = QStringLiteral("退房提醒明细并可在里面直接开单");
        else if (cmd.item == QLatin1String("ToolButton4"))
            cmd.hint = QStringLiteral("单击右键刷新");
    }
    return c;
}

// A static inside a function is constructed at the first call, so a registration may come at any
// moment of start-up, whatever the order in which source files are initialised.
QHash<QString, WindowFactory>& factories()
{
    static QHash<QString, WindowFactory> f;
    return f;
}

std::function<void()>& changedListener()
{
    static std::function<void()> l;
    return l;
}

} // namespace

// The vector is constant and lives until the program ends, so pointers from FindCommand stay valid
// and may be kept.
const QVector<MainCommand>& MainCommands()
{
    static const QVector<MainCommand> commands = buildCommands();
    return commands;
}

// Compares case-sensitively; an unknown item gives nullptr, which callers must test for.
const MainCommand* FindCommand(const QString& item)
{
    for (const MainCommand& c : MainCommands())
        if (c.item == item)
            return &c;
    return nullptr;
}

// Asks for the role or right anew on each call, so a change of operator takes effect without
// rebuilding anything. For N24 it checks right 0100102 and, when that is missing, builds the
// refusal from the caption 系统字典.
QString GateRefusal(const MainCommand& command)
{
    switch (command.gate) {
    case Gate::None:
        return QString();
    case Gate::Administrator:
        return IsAdministrator() ? QString() : AdminRefusedText;
    case Gate::Right:
        return HasRight(command.rightCode) ? QString()
                                           : RightRefusedText(command.caption, RightOperationNames[0]);
    }
    return QString();
}

// A second registration for the same item replaces the first. The map is changed before the
// listener runs, because the listener looks the factories up again; before a main window exists
// there is no listener and the call only stores.
void RegisterCommandWindow(const QString& item, WindowFactory factory)
{
    factories().insert(item, std::move(factory));
    if (changedListener())
        changedListener()();
}

void UnregisterCommandWindow(const QString& item)
{
    factories().remove(item);
    if (changedListener())
        changedListener()();
}

// An unknown item yields an empty function, which tests false; calling it unchecked would throw
// std::bad_function_call.
WindowFactory CommandWindowFactory(const QString& item)
{
    return factories().value(item);
}

// Holds one listener: a new one replaces the last, and an empty one switches the notification off.
// The main window does that in its destructor, since its listener captures the window.
void SetCommandWindowsChanged(std::function<void()> listener)
{
    changedListener() = std::move(listener);
}

namespace {
CommandRunner& commandRunner()
{
    static CommandRunner runner;
    return runner;
}
} // namespace

// Replaces all three functions together; a default-made runner leaves them empty, which turns
// RunCommand and OpenBillEntry into no-ops.
void SetCommandRunner(CommandRunner runner)
{
    commandRunner() = std::move(runner);
}

void RunCommand(const QString& item)
{
    if (commandRunner().run)
        commandRunner().run(item);
}

void OpenBillEntry(unsigned kind)
{
    if (commandRunner().openBillEntry)
        commandRunner().openBillEntry(kind);
}

// The copy records whether a hold was taken at all: made without a main window, the object holds
// nothing and must give nothing back later.
SessionTimersHold::SessionTimersHold() : m_hold(commandRunner().holdSessionTimers)
{
    if (m_hold)
        m_hold(true);
}

// Releases through the current runner and not through the copy, whose function captures a main
// window that may have been destroyed in the meantime. Both tests are needed: the first pairs the
// release with a hold taken, the second covers a runner already cleared.
SessionTimersHold::~SessionTimersHold()
{
    // The main window that took the hold, if it is still there.
    if (m_hold && commandRunner().holdSessionTimers)
        commandRunner().holdSessionTimers(false);
}

} // namespace mainwindow
