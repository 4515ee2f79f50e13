#pragma once
// The program's file version as the About box and the machine description
// show it.

#include <QString>
#include <optional>

namespace common {

struct FileVersion
{
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;
};

// The file version this release of the client declares.
inline constexpr FileVersion ProgramFileVersion{16, 0, 9656, 29978};

// "major.minor.release.build" with the build zero-padded to at least four
// digits (1.2.3.4 gives 1.2.3.0004); "()" when there is no version.
QString formatFileVersion(const std::optional<FileVersion>& version);

// The text of ProgramFileVersion.
QString GetExeVersionText();

} // namespace common
