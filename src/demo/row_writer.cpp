// Prepared inserts and updates of scoring-table rows by column name.
#include "demo/row_writer.h"

#include <algorithm>
#include <cctype>
#include "base/text.h"

namespace galvora::demo {
namespace {

// Fails with DbError at construction, so a misspelt column is reported before any statement is
// prepared. The reference points into the table definition, which must outlive its users.
const data::ColumnDef& column_of(const data::TableDef& table, std::string_view name) {
  const data::ColumnDef* column = table.find(name);
  if (column == nullptr) throw data::DbError("Table " + table.name + " has no column " + std::string(name));
  return *column;
}

}  // namespace

// The column's type, not the value's, picks the binding. A variant that doesn't fit, such as text
// for a Single or a double for an integer column, makes std::get throw std::bad_variant_access.
void BindValue(data::Statement& st, int param, const data::ColumnDef& column, const Value& value) {
  if (std::holds_alternative<std::monostate>(value)) {
    st.BindNull(param);
    return;
  }
  using data::ColumnType;
  switch (column.type) {
    case ColumnType::Single: {
      // Whole numbers are accepted for Single columns too, so callers may pass Int() for them.
      const double v = std::holds_alternative<double>(value) ? std::get<double>(value)
                                                             : static_cast<double>(std::get<std::int64_t>(value));
      data::BindSingle(st, param, v);
      return;
    }
    case ColumnType::Text:
    case ColumnType::Date:
      st.BindText(param, std::get<std::string>(value));
      return;
    default:
      st.BindInt(param, std::get<std::int64_t>(value));
      return;
  }
}

TableInserter::TableInserter(data::Database& db, std::string_view table)
    : db_(db), table_(data::ScoringTable(table)), values_(table_.columns.size()) {
  // set() lower-cases the name it looks up, so a column is found only if the table definition
  // holds its name in lower case.
  for (size_t i = 0; i < table_.columns.size(); ++i) index_[table_.columns[i].name] = i;
  // PostgreSQL takes up to 65535 parameters a statement.
  if (db.backend() == data::Backend::PostgreSQL) batch_ = std::max<size_t>(1, 30000 / table_.columns.size());
  statement_ = prepare(batch_);
}

// For two columns and two rows the values part reads (?, ?), (?, ?).
std::unique_ptr<data::Statement> TableInserter::prepare(size_t rows) const {
  std::string names;
  std::string marks;
  for (size_t i = 0; i < table_.columns.size(); ++i) {
    names += (i ? ", " : "") + data::ColumnSql(table_.columns[i].name);
    marks += i ? ", ?" : "(?";
  }
  marks += ")";
  std::string values;
  for (size_t r = 0; r < rows; ++r) values += (r ? ", " : "") + marks;
  return db_.Prepare("insert into " + table_.name + " (" + names + ") values " + values);
}

void TableInserter::set(std::string_view column, Value value) {
  const auto it = index_.find(AsciiLower(column));
  if (it == index_.end()) throw data::DbError("Table " + table_.name + " has no column " + std::string(column));
  values_[it->second] = std::move(value);
}

void TableInserter::set(const NamedValues& values) {
  for (const auto& [name, value] : values) set(name, value);
}

void TableInserter::insert() {
  // The exchange leaves NULL behind, so a value set for one row can't leak into the next.
  for (Value& v : values_) pending_.push_back(std::exchange(v, Value()));
  if (pending_.size() == batch_ * values_.size()) send(*statement_, batch_);
}

// The remainder is smaller than a batch and needs a statement with exactly that many rows. With
// nothing pending this does nothing, so a second call is harmless.
void TableInserter::finish() {
  const size_t rows = pending_.size() / values_.size();
  if (rows > 0) send(*prepare(rows), rows);
}

void TableInserter::send(data::Statement& statement, size_t rows) {
  const size_t columns = values_.size();
  // With three columns, i = 4 is the second row's second column, bound as parameter 5.
  for (size_t i = 0; i < rows * columns; ++i)
    BindValue(statement, static_cast<int>(i) + 1, table_.columns[i % columns], pending_[i]);
  pending_.clear();
  statement.Run();
}

RowUpdater::RowUpdater(data::Database& db, std::string_view table, std::vector<std::string> columns,
                       std::vector<std::string> key_columns)
    : table_(data::ScoringTable(table)) {
  std::string sql = "update " + table_.name + " set ";
  for (size_t i = 0; i < columns.size(); ++i) {
    columns_.push_back(&column_of(table_, columns[i]));
    sql += (i ? ", " : "") + data::ColumnSql(columns_.back()->name) + " = ?";
  }
  // At least one key column is needed: without one the statement has no where clause and would
  // update every row.
  for (size_t i = 0; i < key_columns.size(); ++i) {
    keys_.push_back(&column_of(table_, key_columns[i]));
    sql += (i ? " and " : " where ") + data::ColumnSql(keys_.back()->name) + " = ?";
  }
  statement_ = db.Prepare(sql);
}

void RowUpdater::update(const NamedValues& values, const NamedValues& key) {
  if (values.size() != columns_.size() || key.size() != keys_.size())
    throw data::DbError("Update of " + table_.name + " with the wrong number of values");
  int param = 1;
  // Binding goes by position, values before keys as in the SQL text. The names in the pairs are
  // not compared; only the counts are checked.
  for (size_t i = 0; i < values.size(); ++i) BindValue(*statement_, param++, *columns_[i], values[i].second);
  for (size_t i = 0; i < key.size(); ++i) BindValue(*statement_, param++, *keys_[i], key[i].second);
  statement_->Run();
}

}  // namespace galvora::demo
