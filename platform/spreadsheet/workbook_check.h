#pragma once
// Whether a workbook file that a library wrote is whole, read back before
// it is kept: libxlsxwriter builds every part of the workbook in a
// temporary file and copies it into the zip without checking its writes
// into that file, so that with the disk of the temporary folder full
// workbook_close() reports success for a workbook whose parts are cut
// short or empty.

#include <QString>

namespace spreadsheet {

// True when the file is a zip whose every part inflates to its recorded
// size and checksum, and whose XML parts end with their root element
// closed. A part is read in pieces: a large workbook costs no more memory
// than writing it did.
bool isCompleteWorkbook(const QString& path);

} // namespace spreadsheet
