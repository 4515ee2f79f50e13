#pragma once
// The program folder's Print folder: the templates of the print styles.
// A new program folder has the styles of print.db but no Print folder yet;
// start-up gives every style its template, a copy of the factory template
// of its kind from Print_bak, under the file name the style names.

#include <QString>

namespace printing {

// AppDir/Print_bak/Sample_sale.fr3 for receipt styles (type 0),
// Sample_service.fr3 for service-bill styles (type 1); empty for any other type.
QString FactoryTemplatePath(const QString& appDir, int styleType);

// A template file name of print.db that stays inside the Print folder: no
// folder of its own, not "." or "..". Other names are treated as missing.
bool IsStyleFileName(const QString& printFile);

// AppDir/Print/<file>.
QString StyleTemplatePath(const QString& appDir, const QString& printFile);

// On first start (no Print folder yet): makes the folder and copies the
// factory template of its kind for every style of print.db whose template
// is missing. A Print folder that exists is left as the operator keeps it.
// False when the folder or a copy cannot be made.
bool PreparePrintFolder(const QString& appDir);

} // namespace printing
