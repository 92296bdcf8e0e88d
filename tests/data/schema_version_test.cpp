// The scoring schema on both backends, and the database version check.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/database.h"
#include "data/schema.h"
#include "data/meet_name.h"
#include "data/version.h"
#include "support/test_db.h"

namespace galvora::data {
namespace {

TEST(DatabaseVersion, ComparesAsUnsigned32BitNumbers) {
  struct Case {
    std::uint32_t stored;
    VersionCheck expected;
    const char* text;
  };
  const Case cases[] = {
      {0x05090600, VersionCheck::Equal, "5.9.6.0"},  {0x05090500, VersionCheck::Older, "5.9.5.0"},
      {0x05090700, VersionCheck::Newer, "5.9.7.0"},  {0x06000000, VersionCheck::Newer, "6.0.0.0"},
      {0x85000000, VersionCheck::Newer, "133.0.0.0"}, {0x00000000, VersionCheck::Older, "0.0.0.0"},
      {0xFFFFFFFF, VersionCheck::Newer, "255.255.255.255"}, {0x050905FF, VersionCheck::Older, "5.9.5.255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CompareVersion(c.stored), c.expected);
    EXPECT_EQ(VersionText(c.stored), c.text);
  }
  EXPECT_EQ(ExpectedVersionText(), "5.9.6.0");
}

std::string temp_sqlite_file(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("galvora-schematest-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / (name + ".sqlite");
  std::filesystem::remove(path);
  return path.string();
}

std::unique_ptr<Database> fresh_database(const std::string& backend) {
  static int n = 0;
  if (backend == "sqlite")
    return OpenDatabase(temp_sqlite_file("schema" + std::to_string(n++)), {.read_only = false, .create = true});
  return OpenDatabase(testing::create_pg_database("schematest"), {.read_only = false});
}

std::int64_t count(Database& db, const std::string& sql) {
  auto rows = db.Query(sql);
  EXPECT_TRUE(rows->Next());
  return rows->GetInt(0);
}

class SchemaTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    db_ = fresh_database(GetParam());
    CreateSchema(*db_);
  }
  std::unique_ptr<Database> db_;
};

TEST_P(SchemaTest, CreatesTheFourteenReadTablesEmptyWithTheirIndexes) {
  const std::vector<std::string> tables = {"Meets", "Events", "Levels", "Sessions", "Rotations",
                                           "Gymnasts", "Gyms", "Attend", "AgeGrp", "SessAgeGrp",
                                           "AgeDate", "Host", "DBonus", "DBVersion"};
  ASSERT_EQ(ScoringTables().size(), tables.size());
  for (const auto& t : tables) EXPECT_EQ(count(*db_, "select count(*) from " + t), 0) << t;

  // Every column of the description exists under its name.
  for (const TableDef& t : ScoringTables()) {
    std::string sql = "select ";
    for (size_t i = 0; i < t.columns.size(); ++i) sql += (i ? ", " : "") + ColumnSql(t.columns[i].name);
    auto rows = db_->Query(sql + " from " + t.name);
    EXPECT_EQ(rows->ColumnCount(), static_cast<int>(t.columns.size())) << t.name;
  }
  EXPECT_EQ(ScoringTable("gymnasts").columns.size(), 124u);

  const std::vector<std::string> indexes = {"events_bygroup", "levels_xlevelsort", "rotations_eventid",
                                            "gyms_byofficialname", "gyms_byshortname", "attend_meetidname",
                                            "agegrp_byeventlevellow", "sessagegrp_byeventlevellow",
                                            "dbonus_xeventlevel", "dbonus_xlevelsort", "dbonus_xeventid"};
  for (const auto& ix : indexes) {
    const std::string sql = GetParam() == "sqlite"
                                ? "select count(*) from sqlite_master where type = 'index' and name = '" + ix + "'"
                                : "select count(*) from pg_indexes where indexname = '" + ix + "'";
    EXPECT_EQ(count(*db_, sql), 1) << ix;
  }
}

TEST_P(SchemaTest, DelimitedColumnsAreReadAfterAnAlias) {
  db_->Exec("insert into gyms (gymid, \"official name\", \"short name\") values (7, 'O''Brien''s Academy', 'O''Brien''s')");
  auto rows = db_->Query("select g2.\"short name\", g2." + Dialect::Ident("Official Name") + " from gyms g2");
  ASSERT_TRUE(rows->Next());
  EXPECT_EQ(rows->GetText(0), "O'Brien's");
  EXPECT_EQ(rows->GetText("official name"), "O'Brien's Academy");
  // Without the double quotes the name is not an identifier.
  EXPECT_THROW(db_->Query("select g2.short name from gyms g2")->Next(), DbError);

  db_->Exec("insert into events (eventid, \"group\") values (1, 'Women')");
  db_->Exec("insert into sessions (meetid, session, \"desc\", rotationid) values (1, '1', 'Morning', 1)");
  db_->Exec("insert into gymnasts (meetid, num, \"level\", \"order\", scratched, uscitizen) values (1, 101, '4', 3, "
            + std::string(GetParam() == "sqlite" ? "0, 1" : "false, true") + ")");
  auto g = db_->Query("select g1.\"order\", Gymnasts.\"level\", e.\"group\", s.\"desc\" from gymnasts g1, gymnasts, "
                      "events e, sessions s where g1.scratched = FALSE and g1.uscitizen = TRUE");
  ASSERT_TRUE(g->Next());
  EXPECT_EQ(g->GetInt("order"), 3);
  EXPECT_EQ(g->GetText("level"), "4");
  EXPECT_EQ(g->GetText("group"), "Women");
  EXPECT_EQ(g->GetText("desc"), "Morning");
}

TEST_P(SchemaTest, SinglesReadBackAsTheSameWidenedFloatOnBothBackends) {
  auto st = db_->Prepare("insert into gymnasts (meetid, num, e1final, aa, e1s1, scratched) values (?, ?, ?, ?, ?, ?)");
  st->BindInt(1, 1);
  st->BindInt(2, 5);
  BindSingle(*st, 3, 9.35);
  BindSingle(*st, 4, 37.925);
  BindSingle(*st, 5, std::optional<double>());
  st->BindInt(6, 0);  // a boolean written as 0 or 1 works on both backends
  st->Run();
  auto rows = db_->Query("select e1final, aa, e1s1, scratched from gymnasts where meetid = 1 and num = 5");
  ASSERT_TRUE(rows->Next());
  EXPECT_EQ(rows->GetDouble("e1final"), static_cast<double>(9.35f));
  EXPECT_EQ(rows->GetDouble("aa"), static_cast<double>(37.925f));
  EXPECT_TRUE(rows->IsNull("e1s1"));
  EXPECT_FALSE(rows->GetBool("scratched"));
}

TEST_P(SchemaTest, KeysRejectDuplicates) {
  db_->Exec("insert into gymnasts (meetid, num) values (1, 101)");
  EXPECT_THROW(db_->Exec("insert into gymnasts (meetid, num) values (1, 101)"), DbError);
  db_->Exec("insert into gymnasts (meetid, num) values (2, 101)");
  db_->Exec("insert into dbonus (eventid, \"level\") values (1, '10')");
  EXPECT_THROW(db_->Exec("insert into dbonus (eventid, \"level\") values (1, '10')"), DbError);
  EXPECT_THROW(db_->Exec("insert into levels (eventid, \"level\") values (1, NULL)"), DbError);
}

TEST_P(SchemaTest, ReadsTheStoredVersionOrFailsClearly) {
  EXPECT_THROW(
      {
        try {
          ReadDatabaseVersion(*db_);
        } catch (const DbError& e) {
          EXPECT_NE(std::string(e.what()).find("DBVersion"), std::string::npos) << e.what();
          throw;
        }
      },
      DbError);
  db_->Exec("insert into dbversion (version) values (2231369728)");  // 0x85000000
  EXPECT_EQ(ReadDatabaseVersion(*db_), 0x85000000u);
  EXPECT_EQ(CompareVersion(ReadDatabaseVersion(*db_)), VersionCheck::Newer);
  db_->Exec("update dbversion set version = 84477440");  // 0x05090600
  EXPECT_EQ(CompareVersion(ReadDatabaseVersion(*db_)), VersionCheck::Equal);
  db_->Exec("update dbversion set version = NULL");
  EXPECT_THROW(ReadDatabaseVersion(*db_), DbError);
}

TEST_P(SchemaTest, TheVersionCheckTellsWhatItFound) {
  db_->Exec("insert into dbversion (version) values (84477184)");  // 0x05090500
  VersionCheckResult check = CheckDatabaseVersion(*db_);
  EXPECT_EQ(check.stored, 0x05090500u);
  EXPECT_EQ(check.expected, kExpectedDatabaseVersion);
  EXPECT_TRUE(check.older());
  EXPECT_FALSE(check.matches());
  db_->Exec("update dbversion set version = 84477696");  // 0x05090700
  check = CheckDatabaseVersion(*db_);
  EXPECT_TRUE(check.newer());
  EXPECT_EQ(VersionText(check.stored), "5.9.7.0");
  db_->Exec("update dbversion set version = 84477440");  // 0x05090600
  EXPECT_TRUE(CheckDatabaseVersion(*db_).matches());
}

TEST_P(SchemaTest, TheMeetNameComesFromTheGivenMeetOrTheHostsLastMeet) {
  EXPECT_EQ(ReadMeetName(*db_, std::nullopt), "");  // no Host row, no meet given
  EXPECT_EQ(ReadMeetName(*db_, 2), std::nullopt);   // no such meet
  db_->Exec("insert into meets (meetid, name) values (1, 'Spring Open'), (2, 'Autumn Cup')");
  db_->Exec("insert into host (lastmeet) values (2)");
  EXPECT_EQ(ReadMeetName(*db_, std::nullopt), "Autumn Cup");
  EXPECT_EQ(ReadMeetName(*db_, 1), "Spring Open");
  EXPECT_EQ(ReadMeetName(*db_, 7), std::nullopt);
}

TEST_P(SchemaTest, AMissingVersionTableIsAClearError) {
  DropSchema(*db_);
  try {
    ReadDatabaseVersion(*db_);
    FAIL() << "no error";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("no readable DBVersion table"), std::string::npos) << e.what();
  }
  CreateSchema(*db_);  // dropping left nothing behind
}

INSTANTIATE_TEST_SUITE_P(Backends, SchemaTest, ::testing::Values("sqlite", "postgresql"));

TEST(SchemaStatements, PostgreSqlTypesFollowTheColumnKinds) {
  auto db = fresh_database("postgresql");
  CreateSchema(*db);
  struct Case {
    const char* table;
    const char* column;
    const char* type;
  };
  const Case cases[] = {
      {"gymnasts", "num", "smallint"},       {"gymnasts", "meetid", "integer"},
      {"gymnasts", "e7s7", "real"},          {"gymnasts", "scratched", "boolean"},
      {"gymnasts", "birthday", "date"},      {"gymnasts", "level", "character varying(3)"},
      {"gymnasts", "order", "smallint"},     {"gyms", "short name", "character varying(20)"},
      {"gyms", "official name", "character varying(40)"}, {"dbversion", "version", "bigint"},
      {"rotations", "rotationid", "integer"}, {"events", "group", "character varying(10)"},
      {"sessions", "desc", "character varying(20)"}, {"attend", "teamnd", "real"},
  };
  for (const Case& c : cases) {
    auto rows = db->Query(std::string("select format_type(a.atttypid, a.atttypmod) from pg_attribute a "
                                      "join pg_class t on t.oid = a.attrelid where t.relname = '") +
                          c.table + "' and a.attname = '" + c.column + "'");
    ASSERT_TRUE(rows->Next()) << c.table << "." << c.column;
    EXPECT_EQ(rows->GetText(0), c.type) << c.table << "." << c.column;
  }
  // The autoinc key takes the next number by itself.
  db->Exec("insert into rotations (eventid) values (1)");
  EXPECT_EQ(count(*db, "select max(rotationid) from rotations"), 1);
}

}  // namespace
}  // namespace galvora::data
