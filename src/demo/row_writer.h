// Writing rows of the scoring tables by column name, through one prepared statement per
// table, with each value bound as its column's type (singles rounded to float).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "data/database.h"
#include "data/schema.h"

namespace galvora::demo {

// NULL, an integer (also booleans), a number, or text (also dates).
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
using NamedValues = std::vector<std::pair<std::string, Value>>;

inline Value Int(std::optional<std::int64_t> v) { return v ? Value(*v) : Value(); }
inline Value Bool(bool v) { return Value(std::int64_t{v ? 1 : 0}); }
inline Value Hundredths(std::optional<int> v) { return v ? Value(*v / 100.0) : Value(); }
inline Value Thousandths(std::optional<int> v) { return v ? Value(*v / 1000.0) : Value(); }
inline Value Text(std::optional<std::string> v) { return v && !v->empty() ? Value(*v) : Value(); }

// Binds one value as the column's type; a NULL binds NULL.
void BindValue(data::Statement& st, int param, const data::ColumnDef& column, const Value& value);

// Inserts rows into one table: set the columns of a row, then insert (unset columns are NULL).
// On PostgreSQL rows are sent in batches (one statement for many rows, far fewer round trips):
// call finish() after the last row to send the rest.
class TableInserter {
 public:
  TableInserter(data::Database& db, std::string_view table);
  void set(std::string_view column, Value value);  // throws DbError for an unknown column
  void set(const NamedValues& values);
  void insert();
  void finish();

 private:
  std::unique_ptr<data::Statement> prepare(size_t rows) const;
  void send(data::Statement& statement, size_t rows);

  data::Database& db_;
  const data::TableDef& table_;
  size_t batch_ = 1;
  std::unique_ptr<data::Statement> statement_;  // for a full batch
  std::unordered_map<std::string, size_t> index_;
  std::vector<Value> values_;   // the row being set
  std::vector<Value> pending_;  // rows waiting for their batch, one after the other
};

// Updates the named columns of the row of a table found by key columns.
class RowUpdater {
 public:
  RowUpdater(data::Database& db, std::string_view table, std::vector<std::string> columns,
             std::vector<std::string> key_columns);
  // `values` must name exactly the columns given at construction, in that order.
  void update(const NamedValues& values, const NamedValues& key);

 private:
  const data::TableDef& table_;
  std::vector<const data::ColumnDef*> columns_;
  std::vector<const data::ColumnDef*> keys_;
  std::unique_ptr<data::Statement> statement_;
};

}  // namespace galvora::demo
