// Backend-independent parts of the database layer: dialect, URI dispatch, column lookup.
#include "data/database.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "data/pg_database.h"
#include "data/sqlite_database.h"

namespace galvora::data {
namespace {

std::string fold(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool ends_with_ci(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && fold(s.substr(s.size() - suffix.size())) == suffix;
}

}  // namespace

std::string Dialect::date_literal(std::string_view iso_date) const {
  return backend_ == Backend::PostgreSQL ? "date " + quote(iso_date) : quote(iso_date);
}

std::string Dialect::ident(std::string_view name) {
  std::string out = "\"";
  for (char c : fold(name)) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string Dialect::quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string Dialect::desc(std::string_view expr) { return std::string(expr) + " DESC NULLS LAST"; }
std::string Dialect::asc(std::string_view expr) { return std::string(expr) + " ASC NULLS FIRST"; }

void Rows::build_index() const {
  folded_names_.clear();
  for (int i = 0; i < column_count(); ++i) folded_names_.push_back(fold(column_name(i)));
  indexed_ = true;
}

int Rows::find(std::string_view name) const {
  if (!indexed_) build_index();
  const std::string key = fold(name);
  for (size_t i = 0; i < folded_names_.size(); ++i)
    if (folded_names_[i] == key) return static_cast<int>(i);
  return -1;
}

int Rows::index(std::string_view name) const {
  const int col = find(name);
  if (col < 0) throw DbError("Field '" + std::string(name) + "' not found");
  return col;
}

std::chrono::year_month_day Rows::get_date(int col) const {
  using namespace std::chrono;
  if (is_null(col)) return year_month_day{year{0}, month{1}, day{1}};
  const std::string text = get_text(col);
  int y = 0;
  unsigned m = 0, d = 0;
  if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
    std::from_chars(text.data(), text.data() + 4, y);
    std::from_chars(text.data() + 5, text.data() + 7, m);
    std::from_chars(text.data() + 8, text.data() + 10, d);
    const year_month_day ymd{year{y}, month{m}, day{d}};
    if (ymd.ok()) return ymd;
  }
  return year_month_day{year{0}, month{1}, day{1}};
}

Backend backend_of(std::string_view uri) {
  if (uri.starts_with("postgresql://") || uri.starts_with("postgres://")) return Backend::PostgreSQL;
  if (uri.starts_with("sqlite:") || uri == ":memory:" || ends_with_ci(uri, ".sqlite") ||
      ends_with_ci(uri, ".db") || ends_with_ci(uri, ".sqlite3"))
    return Backend::SQLite;
  if (uri.find('=') != std::string_view::npos) return Backend::PostgreSQL;  // libpq conninfo
  return Backend::SQLite;
}

std::string display_name(std::string_view uri) {
  if (backend_of(uri) == Backend::PostgreSQL) return pg_display_name(uri);
  return std::string(uri);
}

std::unique_ptr<Database> open_database(std::string_view uri, OpenOptions options) {
  if (backend_of(uri) == Backend::PostgreSQL) return open_pg_database(uri, options);
  std::string_view path = uri;
  if (path.starts_with("sqlite:")) path.remove_prefix(7);
  return open_sqlite_database(path, options);
}

std::unique_ptr<Database> open_workspace() {
  return open_sqlite_database(":memory:", {.read_only = false, .create = true});
}

}  // namespace galvora::data
