#pragma once
// Hands the system windows to the main window's commands: 系统设置 (N3),
// 系统日志 (N8), 我的设置 (N120), 录入列配置 (N42), 录入费用配置 (N29) and
// 每日一贴 (N70).

void RegisterSystemWindows();
