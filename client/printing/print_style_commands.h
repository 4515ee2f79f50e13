#pragma once
// The main window's "打印配置" command and the designer that the print
// routines open in design mode.

namespace report {
class Report;
}

void RegisterPrintStyleWindows();

namespace printing {
// Opens the template designer on the report, modally, over the active window.
void OpenTemplateDesigner(report::Report& report);
} // namespace printing
