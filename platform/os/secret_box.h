#pragma once
// Secrets the client keeps in its local files (the remembered login
// password, the server's verification code) are stored sealed: a libsodium
// secret box under a key that only the current user can read, kept in a
// per-user key file (mode 0600) outside the program folder. A copied
// program folder therefore carries no readable secret.
//
// The sealed form is "sbx1:" followed by Base64 of nonce and box. A value
// without that mark is a plain value written by an earlier release and is
// read unchanged.

#include <QString>

namespace os {

// The key file: by default "lishu/secret.key" in the user's configuration
// folder. Tests point it into a temporary folder.
QString secretKeyPath();
void setSecretKeyPath(const QString& path); // empty restores the default

// Seals a text, creating the key file on first use. False (with the reason
// in `error`) when no key can be read or made; `sealed` is then untouched.
bool protectText(const QString& plain, QString& sealed, QString* error = nullptr);

// Whether a stored value carries the sealed mark.
bool isProtectedText(const QString& stored);

// The text of a stored value: a sealed value opened with the user's key, a
// plain value unchanged. A sealed value that does not open (another user's,
// a lost key, damaged) reads as the empty text.
QString unprotectText(const QString& stored);

} // namespace os
