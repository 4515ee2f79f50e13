#pragma once
// Operator passwords are stored as Argon2id hashes (libsodium's
// crypto_pwhash_str with its interactive limits); an empty password is
// stored as NULL, so that "no password" stays visible to the login (which
// warns about it) without a hash of the empty text.

#include <QString>
#include <QVariant>

namespace server::passwords {

// Each hash or check takes about 64 MiB for a moment: at most `count` run
// at once, the others wait their turn, so that many logins at the same
// time cannot exhaust the server's memory. Default 4.
void setParallelChecks(int count);

// The value for aa_staff.pwdhash: a null QVariant for an empty password.
// Throws std::runtime_error when libsodium cannot hash (out of memory).
QVariant hashForStorage(const QString& password);

// Whether `password` matches what is stored (NULL or "" matches only "").
bool verify(const QVariant& stored, const QString& password);

} // namespace server::passwords
