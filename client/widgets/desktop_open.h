#pragma once
// Files handed to the desktop (the help files, the read-me, an import
// template, an exported list) and the provider's web pages: opened with the
// program the desktop has for them. A desktop without one opens nothing, so
// the operator is told where the file or the page is, to open it himself.

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace widgets {

// "无法打开文件，系统中没有可以打开此类文件的程序。文件位于：" and the path.
QString CannotOpenFileText(const QString& path);

// Opens `path` with the desktop's program for it; when none opens it, shows
// CannotOpenFileText (caption "提示", over `parent`) and answers false.
bool OpenWithDesktop(const QString& path, QWidget* parent = nullptr);

// "无法打开网页，系统中没有可以打开网页的程序。请在浏览器中访问：" and the address.
QString CannotOpenPageText(const QString& url);

// Opens the web page at `url` in the desktop's browser; when none takes
// it, shows CannotOpenPageText (caption "提示", over `parent`) and answers
// false.
bool OpenWebPage(const QString& url, QWidget* parent = nullptr);

// Hands `url` (a web address, a folder) to the desktop without a word;
// true when a program took it.
bool HandToDesktop(const QUrl& url);

// Replaces the desktop (QDesktopServices::openUrl) for a test; the opener
// answers whether a program took the file. Answers the opener it replaced;
// an empty one restores the desktop.
using DesktopOpener = std::function<bool(const QUrl&)>;
DesktopOpener SetDesktopOpener(DesktopOpener opener);

} // namespace widgets
