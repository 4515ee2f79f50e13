#pragma once
// Hands every business window to the main window's command table. Each area
// of the client offers one registration function; this calls them all once,
// before the main window is made, so the main window starts with its
// commands enabled.

void RegisterCommandWindows();
