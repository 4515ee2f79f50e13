#pragma once
// The program speaks Chinese throughout, Qt's own texts included: the
// buttons of standard dialogs and message boxes (确定/取消/是/否), the
// calendar pop-up's month and day names, the print and file dialogs, the
// context menus of edit fields. Called once, right after the application
// object is made.

class QCoreApplication;

namespace ui {

// Sets the Chinese (China) locale as the default and installs Qt's own
// translations (qtbase_zh_CN). False when the translations are not
// installed; the locale is set either way.
bool UseChineseTexts(QCoreApplication& app);

} // namespace ui
