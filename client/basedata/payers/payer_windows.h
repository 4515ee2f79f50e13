#pragma once
// Hands the paying-unit windows to the main window's command table:
// 交款单位 (the catalogue tab) and the three reminder counters of the
// toolbar (交费提醒, 退房提醒, 生日提醒), each of which opens a new list.

void RegisterPayerWindows();
