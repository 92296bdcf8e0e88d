// SQLite backend of the database layer (scoring database files and in-memory workspaces).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "data/database.h"

namespace galvora::data {

std::unique_ptr<Database> OpenSqliteDatabase(std::string_view path, OpenOptions options);

// EncodeRow for the rows of a SQLite query: reads each value once, straight from the statement,
// texts without a copy. False (and `out` untouched) for rows of another backend.
bool EncodeSqliteRow(const Rows& rows, int columns, std::string& out);

}  // namespace galvora::data
