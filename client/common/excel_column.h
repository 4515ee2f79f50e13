#pragma once
// Column letters of a spreadsheet's A1 references, for the list export.

#include <QString>

namespace common {

// 1 is "A", 26 "Z", 27 "AA", 52 "AZ", 702 "ZZ", 703 "AAA". Empty below 1.
QString ExcelColumnName(int column);

} // namespace common
