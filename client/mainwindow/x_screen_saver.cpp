#include "client/mainwindow/idle_input.h"

// Apart from the rest of the idle watch: Xlib's headers define KeyPress,
// Status, Bool and None as macros, which collide with Qt's names.

#include <QGuiApplication>
#include <QLibrary>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

// libX11 and libXss as far as the idle time needs them, resolved at run
// time: a workstation without them (or without X) still runs the program.
struct ScreenSaverApi
{
    Display* display = nullptr;
    Window root = 0;
    XScreenSaverInfo* (*allocInfo)() = nullptr;
    Status (*queryInfo)(Display*, Drawable, XScreenSaverInfo*) = nullptr;
    int (*freeInfo)(void*) = nullptr;

    bool usable() const { return display && allocInfo && queryInfo && freeInfo; }
};

ScreenSaverApi loadScreenSaverApi()
{
    ScreenSaverApi api;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return api;
    QLibrary x11(QStringLiteral("X11"), 6);
    QLibrary xss(QStringLiteral("Xss"), 1);
    if (!x11.load() || !xss.load())
        return api;
    auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(x11.resolve("XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<int (*)(Display*)>(x11.resolve("XCloseDisplay"));
    auto rootWindow = reinterpret_cast<Window (*)(Display*)>(x11.resolve("XDefaultRootWindow"));
    auto queryExtension =
        reinterpret_cast<Bool (*)(Display*, int*, int*)>(xss.resolve("XScreenSaverQueryExtension"));
    api.allocInfo = reinterpret_cast<XScreenSaverInfo* (*)()>(xss.resolve("XScreenSaverAllocInfo"));
    api.queryInfo = reinterpret_cast<Status (*)(Display*, Drawable, XScreenSaverInfo*)>(
        xss.resolve("XScreenSaverQueryInfo"));
    api.freeInfo = reinterpret_cast<int (*)(void*)>(x11.resolve("XFree"));
    if (!openDisplay || !closeDisplay || !rootWindow || !queryExtension)
        return api;
    // A connection of its own, kept for the life of the program: Qt's is
    // not ours to share across its event handling.
    Display* display = openDisplay(nullptr);
    int event = 0;
    int error = 0;
    if (!display)
        return api;
    if (!queryExtension(display, &event, &error)) {
        closeDisplay(display);
        return api;
    }
    api.display = display;
    api.root = rootWindow(display);
    return api;
}

} // namespace

std::optional<qint64> XScreenSaverIdleMs()
{
    static const ScreenSaverApi api = loadScreenSaverApi();
    if (!api.usable())
        return std::nullopt;
    XScreenSaverInfo* info = api.allocInfo();
    if (!info)
        return std::nullopt;
    std::optional<qint64> idle;
    if (api.queryInfo(api.display, api.root, info))
        idle = qint64(info->idle);
    api.freeInfo(info);
    return idle;
}
