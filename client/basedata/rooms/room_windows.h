#pragma once
// Hands the room catalogue to the main window's command table ("房间目录").
void RegisterRoomWindows();
