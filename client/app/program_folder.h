#pragma once
// The program folder (AppDir): the executable's own folder when the program
// may write there (the portable layout that scripts/run builds); otherwise a
// per-user data folder, which gets a copy of the installed resources (seed
// SQL, print templates, spreadsheet templates) the first time.

#include <QString>

// Whether a file can be made in the folder (a test write, not the mode bits).
bool IsWritableFolder(const QString& folder);

// Where the installed resources are: the executable's folder when it holds
// "seed", else "../share/lishu" beside it.
QString InstalledResourceFolder(const QString& exeFolder);

// Whether the executable was installed with its resources in
// "../share/lishu" (and not beside it): its folder, /usr/bin, is then never
// the program folder, not even for root, who could write there.
bool IsInstalledLayout(const QString& exeFolder);

// Copies every file of `from` that `to` lacks, keeping the tree; existing
// files are left alone. False when a copy fails.
bool CopyMissingFiles(const QString& from, const QString& to);

// The program folder for an executable folder (its own when writable and not
// an installed layout); `userFolder` empty means the
// user's application data folder.
QString ChooseProgramFolder(const QString& exeFolder, const QString& userFolder = QString());
