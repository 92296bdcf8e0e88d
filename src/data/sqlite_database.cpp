// SQLite backend: RAII over sqlite3 and sqlite3_stmt.
#include "data/sqlite_database.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

namespace galvora::data {
namespace {

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;
using StmtHandle = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

[[noreturn]] void fail(sqlite3* db, std::string_view sql) {
  std::string message = db ? sqlite3_errmsg(db) : "out of memory";
  if (!sql.empty()) message += "\nStatement: " + std::string(sql);
  throw DbError(message);
}

StmtHandle prepare_stmt(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK)
    fail(db, sql);
  return StmtHandle(raw);
}

class SqliteRows final : public Rows {
 public:
  SqliteRows(sqlite3* db, StmtHandle stmt, std::string sql)
      : db_(db), stmt_(std::move(stmt)), sql_(std::move(sql)) {}

  bool next() override {
    if (done_) return false;
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    done_ = true;
    if (rc != SQLITE_DONE) fail(db_, sql_);
    return false;
  }
  int column_count() const override { return sqlite3_column_count(stmt_.get()); }
  std::string column_name(int col) const override {
    const char* name = sqlite3_column_name(stmt_.get(), col);
    return name ? name : "";
  }
  bool is_null(int col) const override {
    return sqlite3_column_type(stmt_.get(), col) == SQLITE_NULL;
  }
  ValueKind kind(int col) const override {
    switch (sqlite3_column_type(stmt_.get(), col)) {
      case SQLITE_NULL: return ValueKind::Null;
      case SQLITE_INTEGER: return ValueKind::Integer;
      case SQLITE_FLOAT: return ValueKind::Real;
      default: return ValueKind::Text;
    }
  }
  std::int64_t get_int(int col) const override { return sqlite3_column_int64(stmt_.get(), col); }
  double get_double(int col) const override { return sqlite3_column_double(stmt_.get(), col); }
  std::string get_text(int col) const override {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), col));
    if (text == nullptr) return {};
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), col)));
  }
  bool get_bool(int col) const override {
    switch (sqlite3_column_type(stmt_.get(), col)) {
      case SQLITE_NULL: return false;
      case SQLITE_TEXT: {
        const std::string t = get_text(col);
        return t == "1" || t == "t" || t == "T" || t == "true" || t == "TRUE";
      }
      default: return sqlite3_column_int64(stmt_.get(), col) != 0;
    }
  }

 private:
  sqlite3* db_;
  StmtHandle stmt_;
  std::string sql_;
  bool done_ = false;
};

class SqliteStatement final : public Statement {
 public:
  SqliteStatement(sqlite3* db, StmtHandle stmt, std::string sql)
      : db_(db), stmt_(std::move(stmt)), sql_(std::move(sql)) {}
  void bind_null(int p) override { check(sqlite3_bind_null(stmt_.get(), p)); }
  void bind_int(int p, std::int64_t v) override { check(sqlite3_bind_int64(stmt_.get(), p, v)); }
  void bind_double(int p, double v) override { check(sqlite3_bind_double(stmt_.get(), p, v)); }
  void bind_text(int p, std::string_view v) override {
    check(sqlite3_bind_text(stmt_.get(), p, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
  }
  void run() override {
    int rc;
    while ((rc = sqlite3_step(stmt_.get())) == SQLITE_ROW) {
    }
    sqlite3_reset(stmt_.get());
    sqlite3_clear_bindings(stmt_.get());
    if (rc != SQLITE_DONE) fail(db_, sql_);
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail(db_, sql_);
  }
  sqlite3* db_;
  StmtHandle stmt_;
  std::string sql_;
};

class SqliteDatabase final : public Database {
 public:
  explicit SqliteDatabase(DbHandle db) : Database(Backend::SQLite), db_(std::move(db)) {}

  Backend backend() const override { return Backend::SQLite; }

  std::unique_ptr<Rows> query(std::string_view sql) override {
    return std::make_unique<SqliteRows>(db_.get(), prepare_stmt(db_.get(), sql), std::string(sql));
  }

  void exec(std::string_view sql) override {
    const std::string text(sql);
    char* error = nullptr;
    if (sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : sqlite3_errmsg(db_.get());
      sqlite3_free(error);
      throw DbError(message + "\nStatement: " + text);
    }
  }

  std::unique_ptr<Statement> prepare(std::string_view sql) override {
    return std::make_unique<SqliteStatement>(db_.get(), prepare_stmt(db_.get(), sql), std::string(sql));
  }

  bool healthy() const override { return true; }

  std::string change_token() override {
    auto rows = query("PRAGMA data_version");
    rows->next();
    return std::to_string(rows->get_int(0));
  }

 private:
  DbHandle db_;
};

}  // namespace

std::unique_ptr<Database> open_sqlite_database(std::string_view path, OpenOptions options) {
  const std::string file(path);
  int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
  flags |= options.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (options.create && !options.read_only) flags |= SQLITE_OPEN_CREATE;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  DbHandle db(raw);
  if (rc != SQLITE_OK) {
    const std::string message = raw ? sqlite3_errmsg(raw) : "out of memory";
    throw DbError("Cannot open SQLite database '" + file + "': " + message);
  }
  sqlite3_busy_timeout(db.get(), 10000);
  sqlite3_extended_result_codes(db.get(), 1);
  return std::make_unique<SqliteDatabase>(std::move(db));
}

}  // namespace galvora::data
