#pragma once
// Emptying the program folder's Tmp at the exit. Links are removed as links:
// neither a link inside the folder nor a Tmp that is itself a link ever
// leads the removal into the folder it points to. Runs on the exit thread;
// no window, no message.

#include <QString>

namespace mainwindow {

// Removes every entry of the folder, subfolders first emptied and then
// removed, links removed without following them. An empty path, a path that
// is no folder, or a link (to a folder or not) does nothing. An entry that
// cannot be removed stays, and with it every folder above it; the folder
// itself is kept.
void DeleteFolderTree(const QString& folder);

// The exit's step for AppDir/Tmp: a link there is removed as a link; a real
// folder is emptied with DeleteFolderTree and then removed. Nothing there:
// nothing happens.
void RemoveTemporaryFolder(const QString& appDir);

} // namespace mainwindow
