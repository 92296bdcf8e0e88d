/*
 * Keeps a workspace table equal to the result of a query while writing only the rows that differ
 * from the last refresh. The encoded rows of that refresh are remembered in order, and the row at
 * position n is stored under rowid n + 1. Refresh first lets Create rebuild the table if the
 * columns changed, then compares row by row and puts its changes into one transaction.
 */
#include "pool/table_mirror.h"

#include <cstdint>

namespace galvora::pool {
namespace {

// Binds the current row's values to parameters first .. first + columns - 1.
void Bind(const data::Rows& rows, int columns, data::Statement& statement, int first) {
  for (int c = 0; c < columns; ++c) {
    const int p = first + c;
    // Binding by the value's own kind carries nulls and numbers over without a detour through
    // text.
    switch (rows.Kind(c)) {
      case data::ValueKind::Null: statement.BindNull(p); break;
      case data::ValueKind::Integer: statement.BindInt(p, rows.GetInt(c)); break;
      case data::ValueKind::Real: statement.BindDouble(p, rows.GetDouble(c)); break;
      case data::ValueKind::Text: statement.BindText(p, rows.GetText(c)); break;
    }
  }
}

}  // namespace

void TableMirror::Create(const data::Rows& rows, data::Database& workspace) {
  std::vector<std::string> columns;
  for (int c = 0; c < rows.ColumnCount(); ++c) columns.push_back(rows.ColumnName(c));
  if (columns == contents_.columns) return;
  contents_.columns.clear();
  contents_.rows.clear();
  // The prepared statements list the old columns, so they go before the table is replaced.
  update_.reset();
  insert_.reset();
  std::string ddl = "drop table if exists " + table_ + ";\ncreate table " + table_ + " (";
  for (std::size_t c = 0; c < columns.size(); ++c) ddl += (c ? ", " : "") + data::Dialect::Ident(columns[c]);
  ddl += ");\ncreate index " + table_ + "_key on " + table_ + " (" + key_columns_ + ")";
  workspace.Exec(ddl);
  // Recorded only once the table exists: if Exec throws, the columns stay empty and the next
  // refresh tries again.
  contents_.columns = std::move(columns);
}

data::Statement& TableMirror::Update(data::Database& workspace) {
  if (!update_) {
    std::string sql = "update " + table_ + " set ";
    const auto& columns = contents_.columns;
    for (std::size_t c = 0; c < columns.size(); ++c) sql += (c ? ", " : "") + data::Dialect::Ident(columns[c]) + " = ?";
    // The rowid parameter follows the values: with two columns it is number 3.
    update_ = workspace.Prepare(sql + " where rowid = ?");
  }
  return *update_;
}

data::Statement& TableMirror::Insert(data::Database& workspace) {
  if (!insert_) {
    std::string sql = "insert into " + table_ + " (rowid";
    for (const auto& name : contents_.columns) sql += ", " + data::Dialect::Ident(name);
    sql += ") values (?";
    for (std::size_t c = 0; c < contents_.columns.size(); ++c) sql += ", ?";
    // Here the rowid is parameter 1 and the values start at 2, the reverse of the update.
    insert_ = workspace.Prepare(sql + ")");
  }
  return *insert_;
}

void TableMirror::Refresh(data::Database& scoring, std::string_view select, data::Database& workspace) {
  auto rows = scoring.Query(select);
  Create(*rows, workspace);
  const int columns = static_cast<int>(contents_.columns.size());

  bool writing = false;
  // The transaction opens at the first difference, so an unchanged result writes nothing to the
  // workspace.
  const auto begin = [&] {
    if (!writing) workspace.Exec("begin");
    writing = true;
  };
  std::vector<std::string> fresh;
  fresh.reserve(contents_.rows.size());
  std::string encoded;
  try {
    while (rows->Next()) {
      data::EncodeRow(*rows, columns, encoded);
      const std::size_t position = fresh.size();
      // Rows are compared by position: going from A, B, C to A, X, C, D updates rowid 2 and
      // inserts rowid 4, but a new row at the front rewrites those whose position now holds
      // something else.
      if (position < contents_.rows.size() && contents_.rows[position] == encoded) {
        fresh.push_back(std::move(contents_.rows[position]));
        continue;
      }
      begin();
      const auto rowid = static_cast<std::int64_t>(position + 1);
      if (position < contents_.rows.size()) {
        data::Statement& update = Update(workspace);
        Bind(*rows, columns, update, 1);
        update.BindInt(columns + 1, rowid);
        update.Run();
      } else {
        data::Statement& insert = Insert(workspace);
        insert.BindInt(1, rowid);
        Bind(*rows, columns, insert, 2);
        insert.Run();
      }
      fresh.push_back(encoded);
    }
    if (fresh.size() < contents_.rows.size()) {
      begin();
      // When 5 rows shrink to 3, this removes rowids 4 and 5.
      workspace.Exec("delete from " + table_ + " where rowid > " + std::to_string(fresh.size()));
    }
    if (writing) workspace.Exec("commit");
  } catch (...) {
    // The stored rows may be half moved: forget them, so the next refresh writes the table afresh.
    contents_.columns.clear();
    contents_.rows.clear();
    // If "begin" itself failed, writing is still false and there is no transaction to roll back.
    if (writing) workspace.Exec("rollback");
    throw;
  }
  // Remembered only after the commit, so the comparison base never runs ahead of the table.
  contents_.rows.swap(fresh);
}

}  // namespace galvora::pool
