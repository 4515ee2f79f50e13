/*
 * Makes the print-style window available under the command N160 and the template designer
 * available to bill printing.
 */
#include "client/printing/print_style_commands.h"

#include "client/mainwindow/main_commands.h"
#include "client/printing/bill_printing.h"
#include "client/printing/print_config.h"
#include "platform/report/designer/template_designer.h"

#include <QApplication>

void printing::OpenTemplateDesigner(report::Report& report)
{
    report::design::TemplateDesigner designer(report, QApplication::activeWindow());
    designer.exec();
}

void RegisterPrintStyleWindows()
{
    mainwindow::RegisterCommandWindow(QStringLiteral("N160"),
                                      [](QWidget* owner) { return new TForm_PR_PrintConfig(owner); });
    printing::BillOutput output = printing::billOutput();
    // A designer set earlier is kept. The output settings are changed in a copy and stored whole,
    // so their other fields stay as they were.
    if (!output.designer) {
        output.designer = printing::OpenTemplateDesigner;
        printing::setBillOutput(output);
    }
}
