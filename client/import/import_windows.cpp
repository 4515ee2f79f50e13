/*
 * Registers a factory under command N30 that builds the import wizard for the given owner, with
 * rooms chosen first.
 */
#include "client/import/import_windows.h"

#include "client/import/data_import_wizard.h"
#include "client/mainwindow/main_commands.h"

void RegisterImportWindows()
{
    mainwindow::RegisterCommandWindow(QStringLiteral("N30"), [](QWidget* owner) -> QWidget* {
        auto* wizard = new importing::TForm_AA_InToData_Excel3(owner);
        wizard->ImportCategory = importing::RoomCategory;
        return wizard;
    });
}
