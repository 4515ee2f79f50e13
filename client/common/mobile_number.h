#pragma once
// Whether a stored phone text holds a mobile number a text message can go to.

#include <QString>

namespace common {

// The compact eleven-digit mobile number of the text, or the empty text when
// it holds none: blanks (U+0020 only) are dropped, anything after the eleventh
// character is ignored, the number must begin with 13, 15, 16, 17, 18 or 19
// but not 195, 193 or 162, and the nine characters after the prefix must be
// ASCII digits. Never raises.
QString NormalizeMobileNumber(const QString& text);

} // namespace common
