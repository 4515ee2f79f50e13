#pragma once
// Hands the online update to the main window's command 在线升级 (N181).

void RegisterUpdateWindows();
