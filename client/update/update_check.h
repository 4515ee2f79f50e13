#pragma once
// What the update dialog decides without a window: the reading of the
// provider's version file, the bold heads of its release notes and the
// download's progress display. The dialog (update_dialog.h) shows the
// results; tests check the rules here directly.

#include <QList>
#include <QString>
#include <optional>

namespace update {

// Outcome of a version check.
enum CheckResultCode
{
    CheckFailed = 0, // no usable version file
    CheckUpToDate = 1,
    CheckNewer = 2,
};

// The version file: a JSON object (UTF-8) with "version" (a decimal integer,
// as a string or a number), "title" (the newest build as text) and "content"
// (the release notes). The values are taken in that order until one fails;
// the ones taken are kept even when a later step fails.
struct VersionFile
{
    int result = CheckFailed;
    std::optional<QString> version;
    std::optional<QString> title;
    std::optional<QString> content;
};

// Reads a downloaded version file. A text without the letters "version" (an
// error page, an empty answer) is not parsed at all; a text that is no JSON
// object, lacks a key or holds a version that is no integer gives
// CheckFailed. A version above `clientUpdateNumber` gives CheckNewer,
// an equal or lower one CheckUpToDate.
VersionFile ReadVersionFile(const QString& text, int clientUpdateNumber);

// The release notes as the dialog shows them: every line break one "\n".
QString NotesText(const QString& content);

struct TextRange
{
    int start = 0;
    int length = 0;
    bool operator==(const TextRange&) const = default;
};

// The stretches of `notes` (as NotesText gives them) shown in bold: for each
// line that is exactly "增加：", "优化：" or "修正：" (3 characters),
// exactly "未知" (2), or contains "正式版发布！" (14), the first occurrence
// of that whole line as a whole word in the notes, from their beginning.
// A head found twice is therefore bold once, at its first place.
QList<TextRange> BoldHeadRanges(const QString& notes);

// What the download's gauge and label show for one received piece.
struct ProgressDisplay
{
    qint64 speedKBs = 0;
    qint64 readKB = 0;
    qint64 totalKB = 0; // 0 with an unknown length
    QString label;      // "<speed>K/s[<received>K/<total>K]"
    int maximum = 0;    // gauge range 0..maximum; 0 with an unknown length
    int value = 0;
};

// `contentLength` below 0 means the server named no length: the total reads
// "未知" (no "K") and the gauge shows activity instead of a share. A zero elapsed
// time gives the speed 0. Lengths beyond the gauge's range are scaled.
ProgressDisplay DownloadProgress(qint64 contentLength, qint64 readCount, qint64 elapsedMs);

} // namespace update
