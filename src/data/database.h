// Scoring database access: one small interface over SQLite and PostgreSQL.
// Open a database from a URI, run SQL text, walk rows and read columns by name.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace galvora::data {

// Every database failure: the database's own message, followed by the statement.
class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Backend { SQLite, PostgreSQL };

// The storage kind of one value, for copying rows between databases.
enum class ValueKind { Null, Integer, Real, Text };

// SQL composition helpers, so that one statement means the same on both backends.
class Dialect {
 public:
  explicit Dialect(Backend backend) : backend_(backend) {}
  Backend backend() const { return backend_; }

  // A date literal from "yyyy-mm-dd" text: date 'yyyy-mm-dd' on PostgreSQL,
  // 'yyyy-mm-dd' on SQLite (dates are ISO text there). The text is quoted safely.
  std::string date_literal(std::string_view iso_date) const;
  // A delimited identifier, written in lower case: "short name".
  static std::string ident(std::string_view name);
  // A single-quoted string literal with embedded quotes doubled.
  static std::string quote(std::string_view text);
  // Ordering terms that sort NULL as the lowest value on both backends.
  static std::string desc(std::string_view expr);
  static std::string asc(std::string_view expr);

 private:
  Backend backend_;
};

// A forward-only result set. Columns are found by name without regard to case.
// Reading a NULL gives 0, 0.0, false or empty text; test with is_null.
// A single-precision column reads as the float widened to double on both backends.
class Rows {
 public:
  virtual ~Rows() = default;
  Rows() = default;
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;

  // Moves to the next row; false when there is none. Call before the first read.
  virtual bool next() = 0;
  virtual int column_count() const = 0;
  virtual std::string column_name(int col) const = 0;

  // Column index by name (case-insensitive); -1 when absent.
  int find(std::string_view name) const;
  // Column index by name; throws DbError "Field 'name' not found" when absent.
  int index(std::string_view name) const;

  virtual bool is_null(int col) const = 0;
  // How the current row's value is best copied (booleans are Integer 0/1, dates Text).
  virtual ValueKind kind(int col) const = 0;
  virtual std::int64_t get_int(int col) const = 0;
  virtual double get_double(int col) const = 0;
  virtual std::string get_text(int col) const = 0;
  virtual bool get_bool(int col) const = 0;
  // A date column ("yyyy-mm-dd"); a NULL or unparsable value gives year 0.
  std::chrono::year_month_day get_date(int col) const;

  bool is_null(std::string_view name) const { return is_null(index(name)); }
  std::int64_t get_int(std::string_view name) const { return get_int(index(name)); }
  double get_double(std::string_view name) const { return get_double(index(name)); }
  std::string get_text(std::string_view name) const { return get_text(index(name)); }
  bool get_bool(std::string_view name) const { return get_bool(index(name)); }
  std::chrono::year_month_day get_date(std::string_view name) const { return get_date(index(name)); }

 protected:
  void build_index() const;
  mutable std::vector<std::string> folded_names_;  // lower-case column names
  mutable bool indexed_ = false;
};

// A prepared statement with "?" placeholders (numbered 1..n), for bulk writes.
class Statement {
 public:
  virtual ~Statement() = default;
  virtual void bind_null(int param) = 0;
  virtual void bind_int(int param, std::int64_t value) = 0;
  virtual void bind_double(int param, double value) = 0;
  virtual void bind_text(int param, std::string_view value) = 0;
  // Runs the statement with the bound values, then clears the bindings.
  virtual void run() = 0;
};

struct OpenOptions {
  bool read_only = true;  // the product itself only reads the scoring database
  bool create = false;    // SQLite: create the file when missing (tooling only)
};

class Database {
 public:
  virtual ~Database() = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  virtual Backend backend() const = 0;
  const Dialect& dialect() const { return dialect_; }

  // Runs one statement and returns its rows.
  virtual std::unique_ptr<Rows> query(std::string_view sql) = 0;
  // Runs one or more statements that return no rows.
  virtual void exec(std::string_view sql) = 0;
  virtual std::unique_ptr<Statement> prepare(std::string_view sql) = 0;
  // True while the connection to the server is usable (always true for SQLite).
  virtual bool healthy() const = 0;
  // A token that changes whenever another connection has committed a change to the
  // database since the last call (SQLite: PRAGMA data_version; PostgreSQL: the snapshot).
  virtual std::string change_token() = 0;

 protected:
  explicit Database(Backend backend) : dialect_(backend) {}

 private:
  Dialect dialect_;
};

// What a URI names: "sqlite:PATH", a path ending in ".sqlite" or ".db", ":memory:",
// or a "postgresql://" / "postgres://" URI or libpq conninfo ("host=... dbname=...").
Backend backend_of(std::string_view uri);

// The database as shown to people (start-up line, logs): a SQLite path as given; a PostgreSQL URI
// or conninfo as its "key=value" settings without the password, which is never shown.
std::string display_name(std::string_view uri);

// Opens a scoring database. Throws DbError with the database's message on failure.
std::unique_ptr<Database> open_database(std::string_view uri, OpenOptions options = {});

// A private, writable in-memory SQLite database (a connection's workspace).
std::unique_ptr<Database> open_workspace();

}  // namespace galvora::data
