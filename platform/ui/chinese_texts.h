#pragma once
// The program speaks Chinese throughout, Qt's own texts included: the
// buttons of standard dialogs and message boxes (确定/取消/是/否), the
// calendar pop-up's month and day names, the print and file dialogs (their
// dates, sizes and file types too), the context menus of edit fields.

class QCoreApplication;

namespace ui {

// Makes the Chinese (China) locale the one the system reports to the
// program, which the file dialog writes its dates and sizes in. Called once,
// before the application object is made: the system's locale is read then.
void UseChineseSystemLocale();

// Sets the Chinese (China) locale as the default and installs Qt's own
// translations (qtbase_zh_CN), with the few texts they lack (the file
// dialog's "Folder"). Called once, right after the application object is
// made. False when Qt's translations are not installed; the locale is set
// either way.
bool UseChineseTexts(QCoreApplication& app);

} // namespace ui
