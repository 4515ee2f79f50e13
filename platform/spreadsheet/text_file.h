#pragma once
// Plain text files of lists: the quoting of a comma-separated field, the
// conversion to a legacy Chinese code page, and the creation of a new file
// under the first free numbered name.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace spreadsheet {

// The encoding of the comma-separated files the system writes: the code
// page that spreadsheet programs on Chinese workstations read without a
// byte-order mark. GB18030 writes every GBK character with the same bytes
// and still has a form for every other character.
inline constexpr const char* kLegacyChineseCharset = "GB18030";

// A field between double quotes, each double quote in it doubled.
QString quoteCsvField(const QString& text);
// A list's cell as a field that a spreadsheet program opens as the text it
// is: quoted, and a text that would start a formula there (= + - @ first,
// blanks before it or not, a plain number aside; a tab or a carriage
// return first) behind an apostrophe, so that a name typed as a formula is
// never run as one.
QString csvTextField(const QString& text);

// The text in a character set that ICU knows ("GB18030", "UTF-8", ...).
// False for an unknown character set.
bool encodeText(const QString& text, const char* charset, QByteArray* out);
bool decodeText(const QByteArray& bytes, const char* charset, QString* out);

// Writes the lines, every one followed by CR LF, into a file that did not
// exist before: <folder>/<base><suffix>, else <base>1<suffix>,
// <base>2<suffix>, ...; an existing file is never replaced, even one that
// appears while the name is chosen. Sets the path written.
bool writeNewNumberedFile(const QString& folder, const QString& base, const QString& suffix,
                          const QStringList& lines, const char* charset, QString* path, QString* error);

// The first of those names at which no file exists (for files that a
// library creates itself).
QString firstFreePath(const QString& folder, const QString& base, const QString& suffix);

} // namespace spreadsheet
