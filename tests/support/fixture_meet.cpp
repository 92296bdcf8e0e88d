/*
 * Sets up throwaway scoring databases for tests, as an SQLite file or a PostgreSQL database, and
 * fills them with rows. The constructor opens the database, creates the schema and writes the
 * version row, so the helpers can insert at once. The row helpers collect columns in a map and
 * hand it to Insert, which builds one parameterised statement and binds each value by its type.
 * Insert also rounds the values of single-precision columns, recognised by name.
 */
#include "support/fixture_meet.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "data/schema.h"
#include "support/test_db.h"

namespace galvora::testing {
namespace {

std::string NewSqlitePath() {
  static std::atomic<int> counter{0};
  // The process number keeps test programs running side by side apart, and the counter keeps the
  // fixtures of one process apart.
  const auto dir = std::filesystem::temp_directory_path() / ("galvora-fixture-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / ("meet" + std::to_string(counter++) + ".sqlite");
  // A leftover file from an earlier process with the same number would already hold the tables.
  std::filesystem::remove(path);
  return path.string();
}

// Takes the name by value because it is folded to lower case in place, which makes the match
// ignore case: "E1Final" matches "final", while "AAFlag" matches nothing.
bool IsSingleColumn(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const char* kSuffixes[] = {"final", "start", "bscore", "dbonus", "adj", "aa", "teamnd",
                                    "highscorelimit", "lowscorelimit"};
  for (const char* s : kSuffixes) {
    const std::string suffix(s);
    // The length is checked first; otherwise the subtraction would wrap around for names shorter
    // than the suffix.
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      return true;
  }
  if (name.rfind("base", 0) == 0 || name.rfind("factor", 0) == 0 || name.rfind("curve", 0) == 0) return true;
  // judges' entries: e<n>s<j>
  return name.size() == 4 && name[0] == 'e' && std::isdigit(static_cast<unsigned char>(name[1])) &&
         name[2] == 's' && std::isdigit(static_cast<unsigned char>(name[3]));
}

}  // namespace

FixtureMeet::FixtureMeet() : FixtureMeet(NewSqlitePath(), false) {}

std::unique_ptr<FixtureMeet> FixtureMeet::OnPostgres() {
  return std::unique_ptr<FixtureMeet>(new FixtureMeet(create_pg_database("fixture"), true));
}

FixtureMeet::FixtureMeet(std::string uri, bool postgres) : uri_(std::move(uri)) {
  // On PostgreSQL the database has already been created by OnPostgres, so only the SQLite file is
  // created here.
  db_ = data::OpenDatabase(uri_, {.read_only = false, .create = !postgres});
  if (!postgres) db_->Exec("PRAGMA synchronous = OFF");  // a throwaway file: no need to wait for the disk
  data::CreateSchema(*db_);
  Insert("DBVersion", {{"Version", 0x05090600LL}});
}

void FixtureMeet::Insert(const std::string& table, const Columns& columns) {
  std::string names, marks;
  for (const auto& [name, value] : columns) {
    // Column names go through Ident because some, such as "Short Name" and "Group", contain a
    // space or are reserved words. The table name is used as it stands.
    names += (names.empty() ? "" : ", ") + data::Dialect::Ident(name);
    marks += marks.empty() ? "?" : ", ?";
  }
  auto statement = db_->Prepare("insert into " + table + " (" + names + ") values (" + marks + ")");
  int i = 1;
  const bool pg = db_->backend() == data::Backend::PostgreSQL;
  // Walks the columns in the same order as the loop above, so parameter i belongs to the i-th
  // name.
  for (const auto& [name, value] : columns) {
    if (std::holds_alternative<std::monostate>(value)) statement->BindNull(i);
    else if (const auto* n = std::get_if<long long>(&value)) {
      // A whole number meant for a score column is bound as a floating-point value as well.
      if (IsSingleColumn(name)) statement->BindDouble(i, static_cast<double>(static_cast<float>(*n)));
      else statement->BindInt(i, *n);
    } else if (const auto* d = std::get_if<double>(&value))
      statement->BindDouble(i, IsSingleColumn(name) ? static_cast<double>(static_cast<float>(*d)) : *d);
    else if (const auto* s = std::get_if<std::string>(&value)) statement->BindText(i, *s);
    else if (const auto* b = std::get_if<bool>(&value)) {
      // PostgreSQL gets the boolean as text, and SQLite, which has no boolean type, gets 1 or 0.
      if (pg) statement->BindText(i, *b ? "true" : "false");
      else statement->BindInt(i, *b ? 1 : 0);
    }
    ++i;
  }
  statement->Run();
}

void FixtureMeet::AddMeet(long long meet_id, const std::string& name, Columns extra) {
  Columns c = {{"MeetID", meet_id}, {"Name", name},      {"UseAgeDiv", false},         {"Num_Judges", 4LL},
               {"ScoreMethod", 0LL}, {"InternationalStyle", false}, {"NCAAMode", false}, {"UseDBonus", false}};
  // Applied last, so the caller's values replace the defaults and can add further columns.
  for (auto& [k, v] : extra) c[k] = v;
  Insert("Meets", c);
}

void FixtureMeet::AddEventGroup(long long event_id, std::initializer_list<std::string> apparatus, Columns extra) {
  Columns c = {{"EventID", event_id}, {"Group", "Group " + std::to_string(event_id)}, {"Level_Name", "Level"},
               {"NumEvents", static_cast<long long>(apparatus.size())}, {"TwoScore", 1LL},
               {"HighScoreLimit", 10.0}};
  int n = 1;
  // Names fill Event1, Event2 and so on in list order; three names also give NumEvents = 3 unless
  // extra overrides it.
  for (const auto& name : apparatus) c["Event" + std::to_string(n++)] = name;
  for (auto& [k, v] : extra) c[k] = v;
  Insert("Events", c);
}

void FixtureMeet::AddGym(long long gym_id, const std::string& short_name, const std::string& official_name) {
  // An empty official name is derived from the short one, so "North" becomes "North Gymnastics".
  Insert("Gyms", {{"GymID", gym_id}, {"Short Name", short_name},
                  {"Official Name", official_name.empty() ? short_name + " Gymnastics" : official_name}});
}

void FixtureMeet::SetHost(const std::string& tie_break, long long last_meet, bool average_all) {
  // Clears the table first, so calling this again replaces the settings instead of adding a second
  // row.
  db_->Exec("delete from host");
  Insert("Host", {{"LastMeet", last_meet}, {"TieBreak", tie_break}, {"AverageAll", average_all}});
}

void FixtureMeet::AddGymnast(long long meet_id, long long num, const std::string& first, const std::string& last,
                             long long gym, long long event_group, Columns extra) {
  // The defaults describe a gymnast who is not scratched and has the all-around flag set; scores
  // stay out unless extra supplies them.
  Columns c = {{"MeetID", meet_id}, {"Num", num},           {"First_Name", first}, {"Last_Name", last},
               {"Level", "4"},      {"Session", "1"},       {"Gym", gym},          {"Scratched", false},
               {"Events", event_group}, {"USCitizen", true}, {"Birthday", "2012-05-05"}, {"AAFlag", true}};
  for (auto& [k, v] : extra) c[k] = v;
  Insert("Gymnasts", c);
}

}  // namespace galvora::testing
