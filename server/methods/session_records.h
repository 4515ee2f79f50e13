#pragma once
// Logged-in sessions kept in a table of each account set's database
// (`sys_session`, outside the catalogue the request fragments may name).

#include "server/session/session_records.h"

#include <memory>

namespace server {
struct Services;
}

namespace server::methods {

std::unique_ptr<SessionRecords> makeSessionRecords(Services& services);

} // namespace server::methods
