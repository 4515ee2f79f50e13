#pragma once
// Hands the administration windows to the main window's command table:
// 系统字典 and 部门目录 (modal dialogs) and 员工目录 (a tab).

void RegisterAdminWindows();
