#pragma once
// What the help and tools menus hand to the desktop: the operator's manual
// and the read-me file that are installed with the program, the provider's
// web site, the program folder, and the desktop's calculator.

#include <QString>
#include <QStringList>

namespace mainwindow {

// The manual and the read-me, relative to a resource or program folder.
inline const QString HelpManualFile = QStringLiteral("help/index.html");
inline const QString ReadmeFile = QStringLiteral("自述文件.txt");

// The calculators looked for, in this order.
inline const QStringList CalculatorPrograms{QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
                                            QStringLiteral("galculator"), QStringLiteral("mate-calc"),
                                            QStringLiteral("xcalc")};

inline const QString NoCalculatorText = QStringLiteral(
    "没有找到计算器程序。请安装 gnome-calculator、kcalc、galculator、mate-calc 或 xcalc 中的一个。");

// For a desktop without a browser or a file manager: where the operator
// finds the web site and the program folder himself.
QString NoBrowserText(const QString& url);
QString NoFileManagerText(const QString& folder);

// "没有找到文件：" and the path looked for last.
QString MissingHelpFileText(const QString& path);

// The folders a help file is looked for in: the resources installed with
// the program first (they are the newest after an upgrade), then the
// program folder.
QStringList HelpFolders(const QString& exeFolder, const QString& appDir);

// The first of `folders` that holds `relative`, joined with it; empty when
// none does.
QString FindHelpFile(const QStringList& folders, const QString& relative);

// The path of the first calculator of CalculatorPrograms found on `paths`
// (empty: the system's search path); empty when none is installed.
QString FindCalculator(const QStringList& paths = {});

} // namespace mainwindow
