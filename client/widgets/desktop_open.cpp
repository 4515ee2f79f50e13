/*
 * Both open functions build a QUrl and go through HandToDesktop, which alone chooses between a
 * replacement opener and QDesktopServices; a false answer becomes a message.
 */
#include "client/widgets/desktop_open.h"

#include "platform/ui/messages.h"

#include <QDesktopServices>
#include <QDir>

namespace widgets {

namespace {

DesktopOpener& opener()
{
    // Built on first use and empty until SetDesktopOpener fills it.
    static DesktopOpener o;
    return o;
}

} // namespace

QString CannotOpenFileText(const QString& path)
{
    return QStringLiteral("无法打开文件，系统中没有可以打开此类文件的程序。文件位于：\n") +
           QDir::toNativeSeparators(path);
}

bool OpenWithDesktop(const QString& path, QWidget* parent)
{
    // fromLocalFile keeps a # as part of the name; parsed as a URL, "a#1.txt" would lose "#1.txt"
    // to the fragment.
    const bool opened = HandToDesktop(QUrl::fromLocalFile(path));
    if (!opened)
        ui::ShowInfo(CannotOpenFileText(path), ui::kCaptionHint, parent);
    return opened;
}

QString CannotOpenPageText(const QString& url)
{
    return QStringLiteral("无法打开网页，系统中没有可以打开网页的程序。请在浏览器中访问：\n") + url;
}

bool OpenWebPage(const QString& url, QWidget* parent)
{
    const bool opened = HandToDesktop(QUrl(url));
    if (!opened)
        ui::ShowInfo(CannotOpenPageText(url), ui::kCaptionHint, parent);
    return opened;
}

bool HandToDesktop(const QUrl& url)
{
    return opener() ? opener()(url) : QDesktopServices::openUrl(url);
}

DesktopOpener SetDesktopOpener(DesktopOpener o)
{
    // Taken out first, since the assignment below overwrites it.
    DesktopOpener previous = std::move(opener());
    opener() = std::move(o);
    return previous;
}

} // namespace widgets
