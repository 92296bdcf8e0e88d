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

// Every database failure: the database's own message, followed by the statement, and what kind
// of failure it was, so that a lost connection can be told from a statement that failed.
class DbError : public std::runtime_error {
 public:
  explicit DbError(const std::string& message, std::string sqlstate = {}, bool session_lost = false)
      : std::runtime_error(message), sqlstate_(std::move(sqlstate)), session_lost_(session_lost) {}

  // The five-character SQLSTATE the server reported ("42P01"); empty where there is none
  // (SQLite, and failures this program finds itself).
  const std::string& sqlstate() const noexcept { return sqlstate_; }
  // True when the database session is gone or could not be opened (PostgreSQL: the connection's
  // status is bad, or SQLSTATE class 08 or 57P01 to 57P03): the connection is of no further use,
  // and a new one may succeed once the server is back. False for a statement that failed on a
  // working session.
  bool session_lost() const noexcept { return session_lost_; }

 private:
  std::string sqlstate_;
  bool session_lost_ = false;
};

// Whether a PostgreSQL SQLSTATE says the session is gone: class 08 (connection exception),
// 57P01 (administrator shutdown), 57P02 (crash shutdown) or 57P03 (cannot connect now).
bool IsSessionLostState(std::string_view sqlstate);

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
  std::string DateLiteral(std::string_view iso_date) const;
  // A delimited identifier, written in lower case: "short name".
  static std::string Ident(std::string_view name);
  // A single-quoted string literal with embedded quotes doubled.
  static std::string Quote(std::string_view text);
  // Ordering terms that sort NULL as the lowest value on both backends.
  static std::string Desc(std::string_view expr);
  static std::string Asc(std::string_view expr);

 private:
  Backend backend_;
};

// A forward-only result set. Columns are found by name without regard to case.
// Reading a NULL gives 0, 0.0, false or empty text; test with IsNull.
// A single-precision column reads as the float widened to double on both backends.
class Rows {
 public:
  virtual ~Rows() = default;
  Rows() = default;
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;

  // Moves to the next row; false when there is none. Call before the first read.
  virtual bool Next() = 0;
  virtual int ColumnCount() const = 0;
  virtual std::string ColumnName(int col) const = 0;

  // Column index by name (case-insensitive); -1 when absent.
  int Find(std::string_view name) const;
  // Column index by name; throws DbError "Field 'name' not found" when absent.
  int Index(std::string_view name) const;

  virtual bool IsNull(int col) const = 0;
  // How the current row's value is best copied (booleans are Integer 0/1, dates Text).
  virtual ValueKind Kind(int col) const = 0;
  virtual std::int64_t GetInt(int col) const = 0;
  virtual double GetDouble(int col) const = 0;
  virtual std::string GetText(int col) const = 0;
  virtual bool GetBool(int col) const = 0;
  // A date column ("yyyy-mm-dd"); a NULL or unparsable value gives year 0.
  std::chrono::year_month_day GetDate(int col) const;

  bool IsNull(std::string_view name) const { return IsNull(Index(name)); }
  std::int64_t GetInt(std::string_view name) const { return GetInt(Index(name)); }
  double GetDouble(std::string_view name) const { return GetDouble(Index(name)); }
  std::string GetText(std::string_view name) const { return GetText(Index(name)); }
  bool GetBool(std::string_view name) const { return GetBool(Index(name)); }
  std::chrono::year_month_day GetDate(std::string_view name) const { return GetDate(Index(name)); }

 protected:
  void BuildIndex() const;
  mutable std::vector<std::string> folded_names_;  // lower-case column names
  mutable bool indexed_ = false;
};

// A prepared statement with "?" placeholders (numbered 1..n), for bulk writes.
class Statement {
 public:
  virtual ~Statement() = default;
  virtual void BindNull(int param) = 0;
  virtual void BindInt(int param, std::int64_t value) = 0;
  virtual void BindDouble(int param, double value) = 0;
  virtual void BindText(int param, std::string_view value) = 0;
  // Runs the statement with the bound values, then clears the bindings.
  virtual void Run() = 0;
};

struct OpenOptions {
  bool read_only = true;  // the product itself only reads the scoring database
  bool create = false;    // SQLite: create the file when missing (tooling only)
  // SQLite, read-only: a one-off look (such as checking the version) that leaves no -wal or
  // -shm file beside a database that had none. Such a connection sees only what was written
  // to the file itself, so it is not for serving.
  bool look_only = false;
};

class Database {
 public:
  virtual ~Database() = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  virtual Backend backend() const = 0;
  const Dialect& dialect() const { return dialect_; }

  // Runs one statement and returns its rows.
  virtual std::unique_ptr<Rows> Query(std::string_view sql) = 0;
  // Runs one or more statements that return no rows.
  virtual void Exec(std::string_view sql) = 0;
  virtual std::unique_ptr<Statement> Prepare(std::string_view sql) = 0;
  // True while the connection to the server is usable (always true for SQLite).
  virtual bool healthy() const = 0;
  // A token that changes whenever another connection has committed a change to the
  // database since the last call (SQLite: PRAGMA data_version; PostgreSQL: the snapshot).
  virtual std::string ChangeToken() = 0;

 protected:
  explicit Database(Backend backend) : dialect_(backend) {}

 private:
  Dialect dialect_;
};

// What a URI names: "sqlite:PATH", a path ending in ".sqlite" or ".db", ":memory:",
// or a "postgresql://" / "postgres://" URI or libpq conninfo ("host=... dbname=...").
Backend BackendOf(std::string_view uri);

// The file a SQLite URI names: the URI without its "sqlite:" prefix.
std::string_view SqlitePath(std::string_view uri);

// The database as shown to people (start-up line, logs): a SQLite path as given; a PostgreSQL URI
// or conninfo as its "key=value" settings without the password, which is never shown.
std::string DisplayName(std::string_view uri);

// A connection URI apart from its password: `uri` reaches the same database given the password
// some other way (PGPASSWORD, ~/.pgpass). A URI without a password, and a SQLite one, come back
// unchanged with an empty password.
struct UriPassword {
  std::string uri;
  std::string password;
};
UriPassword SplitPassword(std::string_view uri);

// Opens a scoring database. Throws DbError with the database's message on failure.
std::unique_ptr<Database> OpenDatabase(std::string_view uri, OpenOptions options = {});

// A private, writable in-memory SQLite database (a connection's workspace).
std::unique_ptr<Database> OpenWorkspace();

}  // namespace galvora::data
