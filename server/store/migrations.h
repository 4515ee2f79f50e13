#pragma once
// Schema versions of an account-set database. Each database records the
// versions applied to it in `sys_schema`; a server that finds an older
// database brings it forward step by step before it serves it, and refuses
// a database newer than itself.

#include "server/sql/catalogue.h"

#include <QStringList>
#include <optional>

namespace store::migrations {

// The statements that take a database from version `to - 1` to `to`
// (views are dropped before and created again after every run of steps).
// nullopt when the server knows no way to reach `to`.
std::optional<QStringList> step(int to, sql::Dialect dialect);

} // namespace store::migrations
