/*
 * Turns a four-part version into text; the build width is a minimum, so 7 becomes 0007 while 29978
 * stays whole.
 */
#include "client/common/version_text.h"

namespace common {

QString formatFileVersion(const std::optional<FileVersion>& version)
{
    if (!version)
        return QStringLiteral("()");
    return QStringLiteral("%1.%2.%3.%4")
        .arg(version->major)
        .arg(version->minor)
        .arg(version->release)
        .arg(version->build, 4, 10, QLatin1Char('0'));
}

QString GetExeVersionText()
{
    return formatFileVersion(ProgramFileVersion);
}

} // namespace common
