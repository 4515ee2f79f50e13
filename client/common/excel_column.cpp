#include "client/common/excel_column.h"

namespace common {

QString ExcelColumnName(int column)
{
    // Bijective base 26: there is no zero digit, so a multiple of 26 ends in
    // Z and keeps the letter of the block it closes (52 is AZ).
    QString letters;
    for (long long n = column; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + int((n - 1) % 26)));
    return letters;
}

} // namespace common
