/*
 * Registers a factory for N181 that makes a new update dialog as the owner's child.
 */
#include "client/update/update_windows.h"

#include "client/mainwindow/main_commands.h"
#include "client/update/update_dialog.h"

void RegisterUpdateWindows()
{
    mainwindow::RegisterCommandWindow(QStringLiteral("N181"),
                                      [](QWidget* owner) { return new TFrm_PC_UpdateVer(owner); });
}
