#pragma once
// The main window's command of the spreadsheet import: 数据导入.

void RegisterImportWindows();
