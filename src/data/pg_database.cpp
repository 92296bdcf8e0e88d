// PostgreSQL backend: RAII over PGconn and PGresult; text-format results.
#include "data/pg_database.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <cstdlib>
#include <string>
#include <vector>

namespace galvora::data {
namespace {

constexpr Oid kFloat4Oid = 700;
constexpr Oid kBoolOid = 16;

struct ConnCloser {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct ResultClearer {
  void operator()(PGresult* res) const { PQclear(res); }
};
using ConnHandle = std::unique_ptr<PGconn, ConnCloser>;
using ResultHandle = std::unique_ptr<PGresult, ResultClearer>;

std::string TrimMessage(std::string message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

ResultHandle checked(PGconn* conn, PGresult* raw, std::string_view sql) {
  ResultHandle res(raw);
  const ExecStatusType status = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    std::string message = res ? PQresultErrorMessage(res.get()) : PQerrorMessage(conn);
    if (message.empty()) message = PQerrorMessage(conn);
    const char* state = res ? PQresultErrorField(res.get(), PG_DIAG_SQLSTATE) : nullptr;
    std::string sqlstate = state ? state : "";
    const bool lost = PQstatus(conn) == CONNECTION_BAD || IsSessionLostState(sqlstate);
    throw DbError(TrimMessage(message) + "\nStatement: " + std::string(sql), std::move(sqlstate), lost);
  }
  return res;
}

// "?" placeholders become "$1", "$2", ... outside quoted text.
std::string NumberPlaceholders(std::string_view sql) {
  std::string out;
  int n = 0;
  char quote = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += "$" + std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

class PgRows final : public Rows {
 public:
  explicit PgRows(ResultHandle res) : res_(std::move(res)), count_(PQntuples(res_.get())) {}

  bool Next() override { return ++row_ < count_; }
  int ColumnCount() const override { return PQnfields(res_.get()); }
  std::string ColumnName(int col) const override { return PQfname(res_.get(), col); }
  bool IsNull(int col) const override { return PQgetisnull(res_.get(), row_, col) != 0; }

  ValueKind Kind(int col) const override {
    if (IsNull(col)) return ValueKind::Null;
    switch (PQftype(res_.get(), col)) {
      case kBoolOid: case 20: case 21: case 23: return ValueKind::Integer;  // bool, int8, int2, int4
      case kFloat4Oid: case 701: case 1700: return ValueKind::Real;         // float4, float8, numeric
      default: return ValueKind::Text;
    }
  }

  std::int64_t GetInt(int col) const override {
    const std::string_view text = raw(col);
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && ptr == text.data() + text.size()) return value;
    if (PQftype(res_.get(), col) == kBoolOid) return text == "t" ? 1 : 0;
    return static_cast<std::int64_t>(GetDouble(col));
  }

  double GetDouble(int col) const override {
    const std::string_view text = raw(col);
    if (text.empty()) return 0.0;
    if (PQftype(res_.get(), col) == kFloat4Oid) {
      float value = 0.0f;  // a single is read as a single, then widened
      const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (ec == std::errc()) return static_cast<double>(value);
      return static_cast<double>(std::strtof(std::string(text).c_str(), nullptr));
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc()) return value;
    return std::strtod(std::string(text).c_str(), nullptr);
  }

  std::string GetText(int col) const override { return std::string(raw(col)); }

  bool GetBool(int col) const override {
    const std::string_view text = raw(col);
    return text == "t" || text == "true" || text == "1";
  }

 private:
  std::string_view raw(int col) const {
    if (row_ < 0 || row_ >= count_) throw DbError("No current row");
    if (PQgetisnull(res_.get(), row_, col)) return {};
    return {PQgetvalue(res_.get(), row_, col), static_cast<size_t>(PQgetlength(res_.get(), row_, col))};
  }

  ResultHandle res_;
  int count_;
  int row_ = -1;
};

class PgStatement final : public Statement {
 public:
  PgStatement(PGconn* conn, std::string sql) : conn_(conn), sql_(NumberPlaceholders(sql)) {}
  void BindNull(int p) override { slot(p).reset(); }
  void BindInt(int p, std::int64_t v) override { slot(p) = std::to_string(v); }
  void BindDouble(int p, double v) override {
    char buf[64];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    slot(p) = std::string(buf, ptr);
  }
  void BindText(int p, std::string_view v) override { slot(p) = std::string(v); }
  void Run() override {
    std::vector<const char*> values;
    for (const auto& v : params_) values.push_back(v ? v->c_str() : nullptr);
    checked(conn_, PQexecParams(conn_, sql_.c_str(), static_cast<int>(values.size()), nullptr,
                                values.data(), nullptr, nullptr, 0),
            sql_);
    params_.clear();
  }

 private:
  std::optional<std::string>& slot(int p) {
    if (p < 1) throw DbError("Parameter numbers start at 1\nStatement: " + sql_);
    if (params_.size() < static_cast<size_t>(p)) params_.resize(static_cast<size_t>(p));
    return params_[static_cast<size_t>(p - 1)];
  }
  PGconn* conn_;
  std::string sql_;
  std::vector<std::optional<std::string>> params_;
};

class PgDatabase final : public Database {
 public:
  explicit PgDatabase(ConnHandle conn) : Database(Backend::PostgreSQL), conn_(std::move(conn)) {}

  Backend backend() const override { return Backend::PostgreSQL; }

  std::unique_ptr<Rows> Query(std::string_view sql) override {
    const std::string text(sql);
    return std::make_unique<PgRows>(checked(conn_.get(), PQexec(conn_.get(), text.c_str()), sql));
  }

  void Exec(std::string_view sql) override {
    const std::string text(sql);
    checked(conn_.get(), PQexec(conn_.get(), text.c_str()), sql);
  }

  std::unique_ptr<Statement> Prepare(std::string_view sql) override {
    return std::make_unique<PgStatement>(conn_.get(), std::string(sql));
  }

  // A session the server has closed (restart, shutdown, terminated backend) is seen here without
  // a round trip: an idle connection has nothing to read unless the server has spoken or gone.
  bool healthy() const override {
    PGconn* conn = conn_.get();
    if (PQstatus(conn) != CONNECTION_OK) return false;
    if (PQtransactionStatus(conn) != PQTRANS_IDLE) return true;  // in use: nothing to probe
    pollfd probe{PQsocket(conn), POLLIN, 0};
    if (probe.fd < 0) return false;
    if (::poll(&probe, 1, 0) > 0) {
      if (PQconsumeInput(conn) == 0) return false;
      while (PGnotify* notify = PQnotifies(conn)) PQfreemem(notify);
      // A server that says goodbye (a FATAL message) closes the socket right after.
      char byte = 0;
      const ssize_t peeked = ::recv(probe.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
    }
    return PQstatus(conn) == CONNECTION_OK;
  }

  // On a primary the current snapshot: its xmax and list of running transactions change with
  // every commit. A hot standby keeps the transactions it has not yet seen end out of that list,
  // so a commit that ends before an older transaction does would leave its snapshot text as it
  // was: there the position up to which the WAL has been replayed is the token (a commit is
  // visible to new queries once that position has passed it).
  // Prepared once per session: the token is read for every request, and a prepared statement
  // skips the parse and plan on the server.
  std::string ChangeToken() override {
    constexpr const char* kName = "galvora_change_token";
    constexpr const char* kSql =
        "select case when pg_is_in_recovery() then 'replayed ' || pg_last_wal_replay_lsn()::text"
        " else pg_current_snapshot()::text end";
    if (!token_prepared_) {
      checked(conn_.get(), PQprepare(conn_.get(), kName, kSql, 0, nullptr), kSql);
      token_prepared_ = true;
    }
    PgRows rows(checked(conn_.get(), PQexecPrepared(conn_.get(), kName, 0, nullptr, nullptr, nullptr, 0), kSql));
    rows.Next();
    return rows.GetText(0);
  }

 private:
  ConnHandle conn_;
  bool token_prepared_ = false;
};

}  // namespace

std::unique_ptr<Database> OpenPgDatabase(std::string_view conninfo, OpenOptions options) {
  const std::string dbname(conninfo);
  std::string server_options = "-c DateStyle=ISO -c extra_float_digits=1";
  // Every page statement is small: one that runs this long is stopped by the server.
  if (options.read_only) server_options += " -c default_transaction_read_only=on -c statement_timeout=15000";
  // A server that vanished from the network (no reset ever arrives) is given up after
  // about ten seconds of silence instead of the system's many minutes.
  const char* keywords[] = {"dbname", "client_encoding", "options", "connect_timeout", "application_name",
                            "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
                            "tcp_user_timeout", nullptr};
  const char* values[] = {dbname.c_str(), "UTF8", server_options.c_str(), "5", "galvora-live",
                          "1", "5", "2", "3", "10000", nullptr};
  ConnHandle conn(PQconnectdbParams(keywords, values, 1));
  if (!conn) throw DbError("Cannot connect to PostgreSQL: out of memory", {}, true);
  if (PQstatus(conn.get()) != CONNECTION_OK)
    throw DbError("Cannot connect to PostgreSQL: " + TrimMessage(PQerrorMessage(conn.get())), {}, true);
  PQsetNoticeProcessor(conn.get(), [](void*, const char*) {}, nullptr);  // the product keeps no log
  return std::make_unique<PgDatabase>(std::move(conn));
}

std::string PgDisplayName(std::string_view conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(std::string(conninfo).c_str(), &error);
  if (error) PQfreemem(error);
  if (!options) return "(a PostgreSQL connection string that cannot be read)";
  std::string shown;
  for (const PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val || !*o->val || std::string_view(o->keyword) == "password") continue;
    if (!shown.empty()) shown += ' ';
    shown += o->keyword;
    shown += '=';
    shown += o->val;
  }
  PQconninfoFree(options);
  return shown;
}

UriPassword PgSplitPassword(std::string_view conninfo) {
  char* error = nullptr;
  const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
      PQconninfoParse(std::string(conninfo).c_str(), &error), &PQconninfoFree);
  if (error) PQfreemem(error);
  UriPassword split{std::string(conninfo), {}};
  if (!options) return split;
  std::string rest;
  for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
    if (!o->val || !*o->val) continue;
    if (std::string_view(o->keyword) == "password") {
      split.password = o->val;
      continue;
    }
    if (!rest.empty()) rest += ' ';
    rest += o->keyword;
    rest += "='";
    for (const char* c = o->val; *c; ++c) {
      if (*c == '\'' || *c == '\\') rest += '\\';
      rest += *c;
    }
    rest += '\'';
  }
  if (!split.password.empty()) split.uri = std::move(rest);  // without one the URI stays as given
  return split;
}

}  // namespace galvora::data
