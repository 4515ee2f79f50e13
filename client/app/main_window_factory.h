#pragma once
// Makes the main window (TForm_main) after a successful login.

class QMainWindow;

// The caller owns the window.
QMainWindow* CreateMainWindow();
