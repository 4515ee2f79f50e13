#pragma once
// Registers the bill lists "单据查询" (command N20) and "服务查询" (N46) with
// the main window.

void RegisterBillListWindows();
