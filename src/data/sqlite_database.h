// SQLite backend of the database layer (scoring database files and in-memory workspaces).
#pragma once

#include <memory>
#include <string_view>

#include "data/database.h"

namespace galvora::data {

std::unique_ptr<Database> OpenSqliteDatabase(std::string_view path, OpenOptions options);

}  // namespace galvora::data
