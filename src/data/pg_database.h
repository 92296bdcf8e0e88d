// PostgreSQL backend of the database layer (libpq).
#pragma once

#include <memory>
#include <string_view>

#include "data/database.h"

namespace galvora::data {

std::unique_ptr<Database> open_pg_database(std::string_view conninfo, OpenOptions options);

}  // namespace galvora::data
