#pragma once
// Operator passwords are stored as Argon2id hashes (libsodium's
// crypto_pwhash_str with its interactive limits), the empty password too
// (a reset), so that the stored value never tells which members have none.
// A staff member who never had a password (NULL) logs in with the empty one.

#include <QString>
#include <QVariant>

namespace server::passwords {

// Each hash or check takes about 64 MiB for a moment: at most `count` run
// at once, the others wait their turn, so that many logins at the same
// time cannot exhaust the server's memory. Default 4.
void setParallelChecks(int count);

// The value for aa_staff.pwdhash: the salted hash of `password`, empty or not.
// Throws std::runtime_error when libsodium cannot hash (out of memory).
QVariant hashForStorage(const QString& password);

// Whether `password` matches what is stored (NULL or "" matches only "").
bool verify(const QVariant& stored, const QString& password);

} // namespace server::passwords
