// A workspace table kept equal to the rows of a query on the scoring database: a refresh
// writes only the rows that differ from what the table already holds, in place, so the table
// ends up exactly as a fresh copy of the rows (same values, same row order) would leave it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"
#include "data/encoded_rows.h"

namespace galvora::pool {

class TableMirror {
 public:
  // `key_columns` names the columns of the table's index (created with the table).
  TableMirror(std::string table, std::string key_columns)
      : table_(std::move(table)), key_columns_(std::move(key_columns)) {}

  // Makes `table` in `workspace` hold exactly the rows `select` returns from `scoring`, in
  // their order. Throws data::DbError; the next refresh then writes the table afresh.
  void Refresh(data::Database& scoring, std::string_view select, data::Database& workspace);

  // What the table holds, row by row in its order (empty before the first refresh).
  const data::EncodedRows& contents() const { return contents_; }

 private:
  void Create(const data::Rows& rows, data::Database& workspace);
  data::Statement& Update(data::Database& workspace);
  data::Statement& Insert(data::Database& workspace);

  const std::string table_;
  const std::string key_columns_;
  data::EncodedRows contents_;  // no columns before the table exists; row i has rowid i + 1
  std::unique_ptr<data::Statement> update_, insert_;  // prepared on first use, kept with the table
};

}  // namespace galvora::pool
