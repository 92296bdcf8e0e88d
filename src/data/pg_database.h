// PostgreSQL backend of the database layer (libpq).
#pragma once

#include <memory>
#include <string_view>

#include "data/database.h"

namespace galvora::data {

std::unique_ptr<Database> OpenPgDatabase(std::string_view conninfo, OpenOptions options);

// The settings of a URI or conninfo as "key=value ..." without the password (see DisplayName).
std::string PgDisplayName(std::string_view conninfo);

// The URI or conninfo as "key='value' ..." settings without the password, and the password.
UriPassword PgSplitPassword(std::string_view conninfo);

}  // namespace galvora::data
