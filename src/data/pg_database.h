// PostgreSQL backend of the database layer (libpq).
#pragma once

#include <memory>
#include <string_view>

#include "data/database.h"

namespace galvora::data {

std::unique_ptr<Database> open_pg_database(std::string_view conninfo, OpenOptions options);

// The settings of a URI or conninfo as "key=value ..." without the password (see display_name).
std::string pg_display_name(std::string_view conninfo);

}  // namespace galvora::data
