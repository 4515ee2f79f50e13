#pragma once
// Hands the service-item windows to the main window's command table:
// 服务分类 (the category window in manage mode) and 服务项目 (the catalogue tab).

void RegisterGoodsWindows();
