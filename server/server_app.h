#pragma once
// The two commands of lishu-server: `init` creates the catalogue, a first
// account set and its administrator; `serve` answers the clients.

#include "server/server_settings.h"

namespace server {

int runInit(const ServerSettings& settings);
int runServe(const ServerSettings& settings);

} // namespace server
