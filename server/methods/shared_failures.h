#pragma once
// The delays after wrong passwords and wrong verification codes, kept in
// the catalogue of a PostgreSQL database (`lishu_login_failures`) so that
// every server on it counts the same failures: a client that lands on
// another server still waits. Times are the database's, so the servers'
// clocks need not agree.

#include "server/session/login_guard.h"

#include <memory>

namespace server {
struct Services;
}

namespace server::methods {

// nullptr on SQLite, where one server owns the folder and its memory holds them.
std::unique_ptr<SharedFailures> makeSharedFailures(Services& services);

} // namespace server::methods
