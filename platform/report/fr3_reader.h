#pragma once
// Reads the ".fr3" report templates: the XML that the receipt and bill
// layouts are kept in (root TfrxReport; report pages TfrxReportPage; bands
// TfrxReportTitle, TfrxPageHeader, TfrxMasterData, TfrxDetailData,
// TfrxPageFooter; objects TfrxMemoView, TfrxSysMemoView, TfrxLineView,
// TfrxPictureView). Anything else that would change the printout is refused
// with a message that names the file and the element, so a layout is never
// printed half understood.

#include "platform/report/report_template.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace report {

// False with a message for an unreadable template; `out` is then empty.
bool readFr3(const QByteArray& data, const QString& fileName, ReportTemplate* out, QString* error);
bool readFr3File(const QString& path, ReportTemplate* out, QString* error);

// A colour of the files: a colour number (0x00BBGGRR, "clNone" is
// 536870911), "$00BBGGRR" or a name such as "clRed". Invalid for none.
QColor parseColor(const QString& text, bool* ok);

// Picture data as the files keep it: hex digits of a byte with the length
// of the graphic's class name, the name, then the graphic's own stream,
// which some classes begin with its length in four bytes.
QImage decodePictureData(const QString& hex);
// A picture written the same way, as PNG; empty when it cannot be encoded.
QString encodePictureData(const QImage& image);

} // namespace report
