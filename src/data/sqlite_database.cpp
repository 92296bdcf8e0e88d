// SQLite backend: RAII over sqlite3 and sqlite3_stmt.
#include "data/sqlite_database.h"

#include "data/row_encoding.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>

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

// Prepared statements kept for reuse, by their SQL text: a page runs the same statements on
// every build, and preparing a statement over a wide table costs more than running it on a
// small one. At most one idle statement per text, and a bounded number of texts.
class StatementCache {
 public:
  // An idle statement for `sql`, or a new one.
  StmtHandle Take(sqlite3* db, const std::string& sql) {
    if (const auto found = idle_.find(sql); found != idle_.end()) {
      StmtHandle stmt = std::move(found->second);
      idle_.erase(found);
      return stmt;
    }
    return prepare_stmt(db, sql);
  }
  // Takes back a statement that is done with: reset (which ends its read) and kept.
  void Give(const std::string& sql, StmtHandle stmt) {
    sqlite3_reset(stmt.get());
    sqlite3_clear_bindings(stmt.get());
    if (idle_.size() >= kMaxTexts) idle_.clear();
    idle_.try_emplace(sql, std::move(stmt));
  }

 private:
  static constexpr std::size_t kMaxTexts = 64;
  std::unordered_map<std::string, StmtHandle> idle_;
};

class SqliteRows final : public Rows {
 public:
  SqliteRows(sqlite3* db, StmtHandle stmt, std::string sql, std::weak_ptr<StatementCache> cache)
      : db_(db), stmt_(std::move(stmt)), sql_(std::move(sql)), cache_(std::move(cache)) {}
  ~SqliteRows() override {
    if (const auto cache = cache_.lock()) cache->Give(sql_, std::move(stmt_));
  }

  bool Next() override {
    if (done_) return false;
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    done_ = true;
    if (rc != SQLITE_DONE) fail(db_, sql_);
    return false;
  }
  int ColumnCount() const override { return sqlite3_column_count(stmt_.get()); }
  std::string ColumnName(int col) const override {
    const char* name = sqlite3_column_name(stmt_.get(), col);
    return name ? name : "";
  }
  bool IsNull(int col) const override {
    return sqlite3_column_type(stmt_.get(), col) == SQLITE_NULL;
  }
  ValueKind Kind(int col) const override {
    switch (sqlite3_column_type(stmt_.get(), col)) {
      case SQLITE_NULL: return ValueKind::Null;
      case SQLITE_INTEGER: return ValueKind::Integer;
      case SQLITE_FLOAT: return ValueKind::Real;
      default: return ValueKind::Text;
    }
  }
  std::int64_t GetInt(int col) const override { return sqlite3_column_int64(stmt_.get(), col); }
  double GetDouble(int col) const override { return sqlite3_column_double(stmt_.get(), col); }
  std::string GetText(int col) const override {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), col));
    if (text == nullptr) return {};
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), col)));
  }
  // The current row's values, each read once (EncodeSqliteRow).
  void Encode(int columns, std::string& out) const {
    sqlite3_stmt* stmt = stmt_.get();
    EncodeValues(columns, out, [stmt](int c) {
      ValueView v;
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_NULL: break;
        case SQLITE_INTEGER:
          v.kind = ValueKind::Integer;
          v.integer = sqlite3_column_int64(stmt, c);
          break;
        case SQLITE_FLOAT:
          v.kind = ValueKind::Real;
          v.real = sqlite3_column_double(stmt, c);
          break;
        default: {  // text, and a blob read as text (as GetText reads it)
          v.kind = ValueKind::Text;
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          if (text != nullptr) v.text = std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
        }
      }
      return v;
    });
  }
  bool GetBool(int col) const override {
    switch (sqlite3_column_type(stmt_.get(), col)) {
      case SQLITE_NULL: return false;
      case SQLITE_TEXT: {
        const std::string t = GetText(col);
        return t == "1" || t == "t" || t == "T" || t == "true" || t == "TRUE";
      }
      default: return sqlite3_column_int64(stmt_.get(), col) != 0;
    }
  }

 private:
  sqlite3* db_;
  StmtHandle stmt_;
  std::string sql_;
  std::weak_ptr<StatementCache> cache_;
  bool done_ = false;
};

class SqliteStatement final : public Statement {
 public:
  SqliteStatement(sqlite3* db, StmtHandle stmt, std::string sql)
      : db_(db), stmt_(std::move(stmt)), sql_(std::move(sql)) {}
  void BindNull(int p) override { check(sqlite3_bind_null(stmt_.get(), p)); }
  void BindInt(int p, std::int64_t v) override { check(sqlite3_bind_int64(stmt_.get(), p, v)); }
  void BindDouble(int p, double v) override { check(sqlite3_bind_double(stmt_.get(), p, v)); }
  void BindText(int p, std::string_view v) override {
    check(sqlite3_bind_text(stmt_.get(), p, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
  }
  void Run() override {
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

  std::unique_ptr<Rows> Query(std::string_view sql) override {
    std::string text(sql);
    StmtHandle stmt = statements_->Take(db_.get(), text);
    return std::make_unique<SqliteRows>(db_.get(), std::move(stmt), std::move(text), statements_);
  }

  void Exec(std::string_view sql) override {
    const std::string text(sql);
    char* error = nullptr;
    if (sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : sqlite3_errmsg(db_.get());
      sqlite3_free(error);
      throw DbError(message + "\nStatement: " + text);
    }
  }

  std::unique_ptr<Statement> Prepare(std::string_view sql) override {
    return std::make_unique<SqliteStatement>(db_.get(), prepare_stmt(db_.get(), sql), std::string(sql));
  }

  bool healthy() const override { return true; }

  std::string ChangeToken() override {
    auto rows = Query("PRAGMA data_version");
    rows->Next();
    return std::to_string(rows->GetInt(0));
  }

 private:
  DbHandle db_;
  // Declared after the handle: the kept statements are finalized before it closes.
  std::shared_ptr<StatementCache> statements_ = std::make_shared<StatementCache>();
};

}  // namespace

namespace {

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// True when the file is a SQLite database in WAL mode (read and write versions 2 in its header).
bool UsesWal(const std::string& path) {
  char header[20] = {};
  std::ifstream in(path, std::ios::binary);
  return in.read(header, sizeof header) && std::memcmp(header, "SQLite format 3", 16) == 0 && header[18] == 2 &&
         header[19] == 2;
}

// True when nobody but the superuser may write the file: no write permission bit is set.
bool WriteProtected(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::string FolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// A "file:" URI naming `path` with the query `query`.
std::string FileUri(const std::string& path, std::string_view query) {
  std::string uri = "file:";
  const std::string absolute = std::filesystem::absolute(path).string();
  for (const unsigned char c : absolute) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7F) {
      static const char* hex = "0123456789ABCDEF";
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri + "?" + std::string(query);
}

DbHandle OpenHandle(const std::string& name, int flags, const std::string& file) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  DbHandle db(raw);
  if (rc != SQLITE_OK) {
    const std::string message = raw ? sqlite3_errmsg(raw) : "out of memory";
    throw DbError("Cannot open SQLite database '" + file + "': " + message, {}, true);  // no session at all
  }
  sqlite3_busy_timeout(db.get(), 10000);
  sqlite3_extended_result_codes(db.get(), 1);
  return db;
}

// Reads the schema: SQLite opens files lazily, and a file it cannot read shows here.
int Probe(sqlite3* db) { return sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr); }

}  // namespace

bool EncodeSqliteRow(const Rows& rows, int columns, std::string& out) {
  const auto* sqlite_rows = dynamic_cast<const SqliteRows*>(&rows);
  if (sqlite_rows == nullptr) return false;
  sqlite_rows->Encode(columns, out);
  return true;
}

std::unique_ptr<Database> OpenSqliteDatabase(std::string_view path, OpenOptions options) {
  const std::string file(path);
  int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
  flags |= options.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (options.create && !options.read_only) flags |= SQLITE_OPEN_CREATE;
  const bool plain_file = options.read_only && file != ":memory:" && !file.starts_with("file:");
  // A WAL database that no connection has open has no -wal file: all of it is in the file
  // itself, which an immutable connection reads without creating anything beside it.
  if (plain_file && options.look_only && UsesWal(file) && !Exists(file + "-wal") && !Exists(file + "-shm"))
    return std::make_unique<SqliteDatabase>(OpenHandle(FileUri(file, "immutable=1"), flags, file));
  DbHandle db = OpenHandle(file, flags, file);
  if (!plain_file || Probe(db.get()) == SQLITE_OK) return std::make_unique<SqliteDatabase>(std::move(db));
  const std::string message = sqlite3_errmsg(db.get());
  const std::string folder = FolderOf(file);
  if (UsesWal(file) && ::access(folder.c_str(), W_OK) != 0 && !Exists(file + "-shm")) {
    // Readers of a WAL database share an index in FILE-shm, which cannot be made in a folder
    // this user may not write. A file nobody may write cannot change: it is read as it stands.
    if (WriteProtected(file)) {
      DbHandle fixed = OpenHandle(FileUri(file, "immutable=1"), flags, file);
      if (Probe(fixed.get()) == SQLITE_OK) return std::make_unique<SqliteDatabase>(std::move(fixed));
    }
    throw DbError("Cannot read SQLite database '" + file + "': it uses WAL journaling, and its readers need the file '" +
                  file + "-shm', which cannot be created because this user may not write to the folder '" + folder +
                  "' (" + message + "). Let this user write to the folder, or remove the file's write permission " +
                  "if nothing changes it any more");
  }
  throw DbError("Cannot read SQLite database '" + file + "': " + message);
}

}  // namespace galvora::data
