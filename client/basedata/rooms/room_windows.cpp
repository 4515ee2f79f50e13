/*
 * Registers a factory under the command name N25 that creates a new TForm_AA_Adr for the given
 * owner.
 */
#include "client/basedata/rooms/room_windows.h"

#include "client/basedata/rooms/room_list.h"
#include "client/mainwindow/main_commands.h"

void RegisterRoomWindows()
{
    mainwindow::RegisterCommandWindow(QStringLiteral("N25"),
                                      [](QWidget* owner) -> QWidget* { return new TForm_AA_Adr(owner); });
}
