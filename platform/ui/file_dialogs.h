#pragma once
// The save and open dialogs of the program go through here, like its message boxes:
// one place builds the dialog (Qt's own, so it speaks the program's
// language on every desktop), and tests replace it with an answer instead
// of blocking on a modal window.

#include <QString>
#include <functional>

class QWidget;

namespace ui {

struct SaveFileRequest
{
    QString caption;
    QString offeredPath; // folder and file name offered to the operator
    QString filter;      // e.g. "Excel 工作簿 (*.xlsx)"
    QString suffix;      // added when the operator types a name without one
    QString objectName;  // the dialog's, for whoever looks for it
    QWidget* parent = nullptr;
};

// The chosen path, or empty when the operator cancelled.
using SaveFileHandler = std::function<QString(const SaveFileRequest&)>;

// Replaces the real save dialog; an empty handler restores it. Returns the
// handler that was installed before.
SaveFileHandler setSaveFileHandler(SaveFileHandler handler);

QString AskSaveFileName(const SaveFileRequest& request);

// The open dialog of an existing file, the same way: the request's
// offeredPath is the folder shown first, suffix is unused.
using OpenFileHandler = std::function<QString(const SaveFileRequest&)>;
OpenFileHandler setOpenFileHandler(OpenFileHandler handler);
QString AskOpenFileName(const SaveFileRequest& request);

} // namespace ui
