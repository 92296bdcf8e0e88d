// The database layer reads the same values, NULLs, dates and orderings on both backends.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/encoded_rows.h"
#include "support/test_db.h"

namespace galvora::data {
namespace {

struct BackendCase {
  std::string name;
  std::function<std::unique_ptr<Database>()> open_writable;
};

std::string temp_sqlite_file(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("galvora-dbtest-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / (name + ".sqlite");
  std::filesystem::remove(path);
  return path.string();
}

class DatabaseTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "sqlite") {
      static int n = 0;
      uri_ = temp_sqlite_file("db" + std::to_string(n++));
      db_ = OpenDatabase(uri_, {.read_only = false, .create = true});
      db_->Exec(
          "create table scores (num integer, score real, name text, flag integer, born text, "
          "\"short name\" text)");
    } else {
      uri_ = testing::create_pg_database("dbtest");
      db_ = OpenDatabase(uri_, {.read_only = false});
      db_->Exec(
          "create table scores (num smallint, score real, name varchar(20), flag boolean, born date, "
          "\"short name\" varchar(20))");
    }
  }
  void insert(int num, std::optional<float> score, std::string name, bool flag, std::string born) {
    auto st = db_->Prepare("insert into scores values (?, ?, ?, ?, ?, ?)");
    st->BindInt(1, num);
    if (score) st->BindDouble(2, static_cast<double>(*score)); else st->BindNull(2);
    st->BindText(3, name);
    if (db_->backend() == Backend::PostgreSQL) st->BindText(4, flag ? "true" : "false");
    else st->BindInt(4, flag ? 1 : 0);
    st->BindText(5, born);
    st->BindText(6, "Gym " + name);
    st->Run();
  }
  std::string uri_;
  std::unique_ptr<Database> db_;
};

TEST_P(DatabaseTest, ReadsTypesTheSameWay) {
  insert(1, 9.35f, "Zoë O'Neil", true, "2013-06-02");
  insert(2, std::nullopt, "Nobody", false, "2014-02-28");
  auto rows = db_->Query("select NUM, Score, name, flag, born, \"short name\" from scores order by num");
  ASSERT_TRUE(rows->Next());
  EXPECT_EQ(rows->GetInt("num"), 1);
  EXPECT_EQ(rows->GetDouble("SCORE"), static_cast<double>(9.35f));  // a single widened, on both
  EXPECT_EQ(rows->GetText("Name"), "Zoë O'Neil");
  EXPECT_TRUE(rows->GetBool("flag"));
  EXPECT_EQ(rows->GetDate("born"), std::chrono::year_month_day(std::chrono::year(2013), std::chrono::month(6), std::chrono::day(2)));
  EXPECT_EQ(rows->GetText("Short Name"), "Gym Zoë O'Neil");
  EXPECT_FALSE(rows->IsNull("score"));
  ASSERT_TRUE(rows->Next());
  EXPECT_TRUE(rows->IsNull("score"));
  EXPECT_EQ(rows->GetDouble("score"), 0.0);
  EXPECT_FALSE(rows->GetBool("flag"));
  EXPECT_FALSE(rows->Next());
  EXPECT_THROW(rows->Index("missing"), DbError);
}

TEST_P(DatabaseTest, EncodedRowsHoldEveryValueAsTheRowsGaveIt) {
  insert(1, 9.35f, "Zoë O'Neil", true, "2013-06-02");
  insert(2, std::nullopt, "", false, "2014-02-28");
  insert(3, -0.5f, std::string(16, 'x'), true, "2015-01-01");  // as long as the columns take
  auto rows = db_->Query("select * from scores order by num");
  const int columns = rows->ColumnCount();
  std::string encoded = "left from an earlier row";
  int seen = 0;
  while (rows->Next()) {
    ++seen;
    EncodeRow(*rows, columns, encoded);
    const EncodedRow row(encoded);
    for (int c = 0; c < columns; ++c) {
      SCOPED_TRACE("row " + std::to_string(seen) + ", column " + rows->ColumnName(c));
      ASSERT_EQ(row.Kind(c), rows->Kind(c));
      switch (rows->Kind(c)) {
        case ValueKind::Null: break;
        case ValueKind::Integer: EXPECT_EQ(row.integer(c), rows->GetInt(c)); break;
        case ValueKind::Real: EXPECT_EQ(row.real(c), rows->GetDouble(c)); break;
        case ValueKind::Text: EXPECT_EQ(row.text(c), rows->GetText(c)); break;
      }
    }
  }
  EXPECT_EQ(seen, 3);
}

TEST_P(DatabaseTest, DialectKeepsMeaningOnBothBackends) {
  insert(1, 9.5f, "A", true, "2010-01-01");
  insert(2, std::nullopt, "B", true, "2012-06-15");
  insert(3, 8.0f, "C", false, "2015-12-31");
  const Dialect& d = db_->dialect();
  // NULL sorts lowest: last when descending, first when ascending.
  std::vector<int> order;
  for (auto rows = db_->Query("select num from scores order by " + Dialect::Desc("score")); rows->Next();)
    order.push_back(static_cast<int>(rows->GetInt(0)));
  EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
  order.clear();
  for (auto rows = db_->Query("select num from scores order by " + Dialect::Asc("score")); rows->Next();)
    order.push_back(static_cast<int>(rows->GetInt(0)));
  EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
  // Date literals, TRUE/FALSE and a delimited lower-case identifier.
  auto rows = db_->Query("select count(*) from scores s where s.born between " + d.DateLiteral("2011-01-01") +
                         " and " + d.DateLiteral("2016-01-01") + " and s.flag = TRUE and s." +
                         Dialect::Ident("Short Name") + " = " + Dialect::Quote("Gym B"));
  ASSERT_TRUE(rows->Next());
  EXPECT_EQ(rows->GetInt(0), 1);
  // A quoted value can never change the statement.
  rows = db_->Query("select count(*) from scores where name = " + Dialect::Quote("x' or '1'='1"));
  ASSERT_TRUE(rows->Next());
  EXPECT_EQ(rows->GetInt(0), 0);
}

TEST_P(DatabaseTest, ErrorsCarryTheDatabaseMessageAndStatement) {
  try {
    db_->Query("select nosuchcolumn from scores")->Next();
    FAIL() << "expected an error";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("nosuchcolumn"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("Statement: select nosuchcolumn"), std::string::npos) << e.what();
  }
}

TEST_P(DatabaseTest, ErrorsTellAFailedStatementFromALostSession) {
  const bool postgres = GetParam() == "postgres";
  try {
    db_->Query("select * from nosuchtable");
    FAIL() << "expected an error";
  } catch (const DbError& e) {
    EXPECT_EQ(e.sqlstate(), postgres ? "42P01" : "") << e.what();
    EXPECT_FALSE(e.session_lost()) << e.what();
  }
  EXPECT_TRUE(db_->healthy());
  if (!postgres) return;

  // The server ends a session (as an administrator or a restart does): the next statement on it
  // says the session is lost.
  auto victim = OpenDatabase(uri_);
  auto pid = victim->Query("select pg_backend_pid()");
  ASSERT_TRUE(pid->Next());
  db_->Query("select pg_terminate_backend(" + std::to_string(pid->GetInt(0)) + ", 10000)")->Next();
  try {
    victim->Query("select 1");
    FAIL() << "expected an error";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.session_lost()) << e.what() << " [" << e.sqlstate() << "]";
  }
  EXPECT_FALSE(victim->healthy());
}

TEST(DatabaseErrors, AConnectionRefusedIsALostSession) {
  try {
    OpenDatabase("host=127.0.0.1 port=1 dbname=none connect_timeout=2");
    FAIL() << "expected an error";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.session_lost()) << e.what();
  }
}

TEST(DatabaseErrors, SqlStatesOfALostSession) {
  for (const char* state : {"08000", "08006", "08P01", "57P01", "57P02", "57P03"})
    EXPECT_TRUE(IsSessionLostState(state)) << state;
  for (const char* state : {"", "42P01", "57014", "25006", "40001", "57P04", "0800"})
    EXPECT_FALSE(IsSessionLostState(state)) << state;
}

TEST_P(DatabaseTest, ReadOnlyOpenRefusesWrites) {
  insert(1, 9.0f, "A", true, "2010-01-01");
  auto reader = OpenDatabase(uri_);
  EXPECT_THROW(reader->Exec("delete from scores"), DbError);
  auto rows = reader->Query("select count(*) from scores");
  ASSERT_TRUE(rows->Next());
  EXPECT_EQ(rows->GetInt(0), 1);
}

TEST_P(DatabaseTest, ChangeTokenMovesWhenAnotherConnectionCommits) {
  auto reader = OpenDatabase(uri_);
  const std::string before = reader->ChangeToken();
  EXPECT_EQ(reader->ChangeToken(), before);
  insert(1, 9.0f, "A", true, "2010-01-01");
  EXPECT_NE(reader->ChangeToken(), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

TEST(DatabaseUri, NamesTheBackend) {
  const std::vector<std::pair<std::string, Backend>> cases = {
      {"sqlite:/tmp/x", Backend::SQLite},          {"/tmp/meet.sqlite", Backend::SQLite},
      {"meet.DB", Backend::SQLite},                {":memory:", Backend::SQLite},
      {"postgresql://u@h/db", Backend::PostgreSQL}, {"host=/tmp port=5 dbname=x", Backend::PostgreSQL},
  };
  for (const auto& [uri, backend] : cases) EXPECT_EQ(BackendOf(uri), backend) << uri;
}

TEST(DatabaseUri, MissingSqliteFileIsAClearError) {
  try {
    OpenDatabase("/nonexistent/dir/meet.sqlite");
    FAIL();
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/meet.sqlite"), std::string::npos);
    EXPECT_TRUE(e.session_lost());
  }
}

}  // namespace
}  // namespace galvora::data
