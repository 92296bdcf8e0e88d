// Backend-independent parts of the database layer: dialect, URI dispatch, column lookup.
#include "data/database.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "data/pg_database.h"
#include "data/sqlite_database.h"
#include "base/text.h"

namespace galvora::data {

// Class 08 needs all five characters: "08006" is a lost session, while an empty state is not.
bool IsSessionLostState(std::string_view sqlstate) {
  return (sqlstate.size() == 5 && sqlstate.starts_with("08")) || sqlstate == "57P01" || sqlstate == "57P02" || sqlstate == "57P03";
}
namespace {

// Only s is folded, so suffix must be given in lower case.
bool ends_with_ci(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && AsciiLower(s.substr(s.size() - suffix.size())) == suffix;
}

}  // namespace

std::string Dialect::DateLiteral(std::string_view iso_date) const {
  return backend_ == Backend::PostgreSQL ? "date " + Quote(iso_date) : Quote(iso_date);
}

// PostgreSQL folds unquoted names to lower case, so a quoted mixed-case name would miss a table
// created without quotes. An embedded double quote is doubled.
std::string Dialect::Ident(std::string_view name) {
  std::string out = "\"";
  for (char c : AsciiLower(name)) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// O'Brien becomes 'O''Brien'.
std::string Dialect::Quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// By default PostgreSQL sorts NULL highest and SQLite lowest, hence the explicit placement in both
// terms.
std::string Dialect::Desc(std::string_view expr) { return std::string(expr) + " DESC NULLS LAST"; }
std::string Dialect::Asc(std::string_view expr) { return std::string(expr) + " ASC NULLS FIRST"; }

// Run by the first lookup; a name's position in folded_names_ is its column index.
void Rows::BuildIndex() const {
  folded_names_.clear();
  for (int i = 0; i < ColumnCount(); ++i) folded_names_.push_back(AsciiLower(ColumnName(i)));
  indexed_ = true;
}

int Rows::Find(std::string_view name) const {
  if (!indexed_) BuildIndex();
  const std::string key = AsciiLower(name);
  // When two columns share a name, the first one wins.
  for (size_t i = 0; i < folded_names_.size(); ++i)
    if (folded_names_[i] == key) return static_cast<int>(i);
  return -1;
}

int Rows::Index(std::string_view name) const {
  const int col = Find(name);
  if (col < 0) throw DbError("Field '" + std::string(name) + "' not found");
  return col;
}

std::chrono::year_month_day Rows::GetDate(int col) const {
  using namespace std::chrono;
  if (IsNull(col)) return year_month_day{year{0}, month{1}, day{1}};
  const std::string text = GetText(col);
  int y = 0;
  unsigned m = 0, d = 0;
  // Only the first ten characters count, so a time after the date is ignored. ok() turns away
  // "2024-02-30", which then gives year 0.
  if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
    std::from_chars(text.data(), text.data() + 4, y);
    std::from_chars(text.data() + 5, text.data() + 7, m);
    std::from_chars(text.data() + 8, text.data() + 10, d);
    const year_month_day ymd{year{y}, month{m}, day{d}};
    if (ymd.ok()) return ymd;
  }
  return year_month_day{year{0}, month{1}, day{1}};
}

// The order matters: file suffixes are tested before '=', so "day=1.db" is a SQLite file. Text
// that matches no test is taken as a file path.
Backend BackendOf(std::string_view uri) {
  if (uri.starts_with("postgresql://") || uri.starts_with("postgres://")) return Backend::PostgreSQL;
  if (uri.starts_with("sqlite:") || uri == ":memory:" || ends_with_ci(uri, ".sqlite") ||
      ends_with_ci(uri, ".db") || ends_with_ci(uri, ".sqlite3"))
    return Backend::SQLite;
  if (uri.find('=') != std::string_view::npos) return Backend::PostgreSQL;  // libpq conninfo
  return Backend::SQLite;
}

std::string DisplayName(std::string_view uri) {
  if (BackendOf(uri) == Backend::PostgreSQL) return PgDisplayName(uri);
  return std::string(uri);
}

UriPassword SplitPassword(std::string_view uri) {
  if (BackendOf(uri) == Backend::PostgreSQL) return PgSplitPassword(uri);
  return {std::string(uri), {}};
}

// The result points into the caller's text, which must outlive it.
std::string_view SqlitePath(std::string_view uri) {
  if (uri.starts_with("sqlite:")) uri.remove_prefix(7);
  return uri;
}

std::unique_ptr<Database> OpenDatabase(std::string_view uri, OpenOptions options) {
  // PostgreSQL gets the URI whole, SQLite only the path.
  if (BackendOf(uri) == Backend::PostgreSQL) return OpenPgDatabase(uri, options);
  return OpenSqliteDatabase(SqlitePath(uri), options);
}

std::unique_ptr<Database> OpenWorkspace() {
  // Both options override defaults that would open read-only and create nothing. Each call opens a
  // separate database.
  return OpenSqliteDatabase(":memory:", {.read_only = false, .create = true});
}

}  // namespace galvora::data
