// "galvora-live page": queue entries written without the window. Every page of the demo's queue
// is asked for by the names a meet director would use and must come out line for line; values
// the database lacks and text a page entry cannot hold are refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "app/app_process.h"
#include "base/text.h"
#include "data/database.h"
#include "queue/age_window.h"
#include "queue/entry.h"
#include "queue/queue_file.h"

namespace galvora::testing {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Runs the command as a separate process against one demo database, written once for the whole
// suite. The tests only read that database, so their order does not matter.
class PageCommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("galvora-page-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // Besides the database, the run leaves demo-pages.txt in the same directory, which the
    // line-for-line test reads as its expected output.
    AppProcess writer({"demo-db", "--out", Db(), "--gymnasts", "120"}, dir_ / "demo-run");
    ASSERT_EQ(writer.Wait(), 0) << writer.Stderr();
  }
  static void TearDownTestSuite() {
    // With an error code, a failed removal is ignored instead of throwing during teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static std::string Db() { return (dir_ / "demo.sqlite").string(); }

  struct Run {
    int status;
    std::string out, err;
  };
  // Puts the subcommand and the database in front of args, so tests list only the options they are
  // about. Waits for the process to end before reading its output.
  Run Page(Strings args) {
    args.insert(args.begin(), {"page", "--db", Db()});
    AppProcess app(args, dir_ / ("run-" + std::to_string(runs_++)));
    const int status = app.Wait();
    return {status, app.Stdout(), app.Stderr()};
  }

  static fs::path dir_;
  // Gives each run within a test its own directory. The fixture is made anew for each test, so the
  // count starts at 0 again.
  int runs_ = 0;
};
fs::path PageCommandTest::dir_;

// The values of a list field written with single quotes: "'a','O''B'" -> {a, O'B}.
Strings Unquote(const std::string& field) {
  Strings values;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\'') continue;
    std::string value;
    for (++i; i < field.size(); ++i) {
      // A doubled quote stands for one: this adds the first and steps past it, and the loop's own
      // increment passes the second. For 'O''B' the value grows from O to O' to O'B, and the last
      // quote ends it.
      if (field[i] == '\'' && i + 1 < field.size() && field[i + 1] == '\'') value += field[i++];
      else if (field[i] == '\'') break;
      else value += field[i];
    }
    values.push_back(value);
  }
  return values;
}

Strings Split(const std::string& text) {
  Strings parts;
  std::size_t start = 0;
  // Empty text gives no parts at all, not one empty part. For "5,7" the first pass takes "5" and
  // the second finds no comma, takes the rest and stops.
  for (std::size_t comma; !text.empty(); start = comma + 1) {
    comma = text.find(',', start);
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
  }
  return parts;
}

// Returns the first column of the first row, or empty text when the query finds no row.
std::string One(data::Database& db, const std::string& sql) {
  auto rows = db.Query(sql);
  return rows->Next() ? rows->GetText(0) : std::string();
}

// The options a meet director would give for `entry`: names as the window shows them, read
// back from the database where the entry holds numbers.
Strings OptionsFor(data::Database& db, const std::string& entry) {
  // Field numbers depend on the kind of entry: sessions, for instance, are field 8 for events and
  // field 5 for the others. Only the title and the kind are read from the same place for each.
  const auto field = [&entry](int n) { return queue::EntryField(entry, n); };
  const std::string kind = field(2);
  const bool events = kind == "Events", team = kind == "Team";
  const int meet_field = events ? 14 : team ? 18 : 8;
  const std::string meet = field(meet_field);
  const std::string event_id = field(events ? 5 : 3);
  // Group is a reserved word in SQL, so the column name has to be quoted.
  const std::string group = One(db, "select " + data::Dialect::Ident("group") + " from events where eventid = " + event_id);
  const std::string choice = events ? field(3) : kind;
  Strings o = {"--meet", meet, "--group", group, "--event", choice};

  // The title by the window's rule where it fits, else given as it stands.
  const std::string title = field(1);
  bool titled = false;
  // Tries the longer heading first. With group Women and choice Vault, "Women - Vault Finals"
  // gives --show-group and the suffix "Finals", while "Vault Finals" gives the suffix alone.
  // Requiring a blank after the heading keeps a longer word that merely starts the same from
  // matching.
  for (const bool show_group : {true, false}) {
    const std::string head = show_group ? group + " - " + choice : choice;
    if (titled || (title != head && !title.starts_with(head + " "))) continue;
    titled = true;
    if (show_group) o.push_back("--show-group");
    if (title != head) o.insert(o.end(), {"--suffix", title.substr(head.size() + 1)});
  }
  if (!titled) o.insert(o.end(), {"--title", title});

  const Strings levels = Unquote(field(events ? 6 : 4));
  for (const auto& level : levels) o.insert(o.end(), {"--level", level});
  for (const auto& session : Unquote(field(events ? 8 : 5))) o.insert(o.end(), {"--session", session});
  const std::string latest = field(events ? 9 : 6), earliest = field(events ? 10 : 7);
  if (!latest.empty()) {
    // The age groups of the level whose birth-date windows the entry holds.
    const std::string level = data::Dialect::Ident("level");
    // An age group belongs to one level, so an entry with birth-date windows must name a level;
    // at(0) throws if it names none.
    const std::string where = " where eventid = " + event_id + " and " + level + " = " +
                              data::Dialect::Quote(levels.at(0)) + " and meetid = " + meet;
    std::optional<std::chrono::year_month_day> age_date;
    auto dates = db.Query("select age_date from agedate" + where);
    // The meet may have no age date for this level. AgeWindow then gets none, and a group for
    // which it gives no window is skipped.
    if (dates->Next() && !dates->IsNull(0)) age_date = dates->GetDate(0);
    auto rows = db.Query("select * from agegrp" + where + " order by low_age");
    while (rows->Next()) {
      queue::AgeGroup group_row{rows->GetBool("use_dates"), std::nullopt, std::nullopt,
                                static_cast<int>(rows->GetInt("low_age")), static_cast<int>(rows->GetInt("high_age"))};
      if (!rows->IsNull("start_date")) group_row.start_date = rows->GetDate("start_date");
      if (!rows->IsNull("end_date")) group_row.end_date = rows->GetDate("end_date");
      const auto window = queue::AgeWindow(group_row, age_date);
      if (!window) continue;
      // The two lists run in parallel: the latest and earliest dates at the same position form one
      // window. A group is chosen only if both of its dates match at one position.
      const Strings l = Split(latest), e = Split(earliest);
      for (std::size_t i = 0; i < l.size(); ++i)
        if (l[i] == queue::FormatIsoDate(window->latest) && e[i] == queue::FormatIsoDate(window->earliest))
          o.insert(o.end(), {"--age-group", rows->GetText("name")});
    }
  }
  // Adds the option only where the field is "1"; otherwise the command's default has to produce
  // the same entry.
  const auto flag = [&](int n, const char* option) {
    if (field(n) == "1") o.push_back(option);
  };
  if (events) {
    for (const auto& gym : Split(field(7)))
      o.insert(o.end(), {"--gym", One(db, "select short_name from attend where meetid = " + meet + " and gymid = " + gym)});
    o.insert(o.end(), {"--places", field(11)});
    flag(12, "--fa-cannot-place");
    // Stated either way, so the result does not depend on the command's default for the meet.
    o.push_back(field(13) == "1" ? "--ncaa" : "--no-ncaa");
    // The first meet, field 14, is already among the options, so this starts with the second at
    // field 15 and ends at the first "-1".
    for (int m = 2; m <= 4 && field(13 + m) != "-1"; ++m) o.insert(o.end(), {"--meet", field(13 + m)});
    // Percentages apply only when meets are combined, and then the first meet needs one too.
    // Entries hold fractions and the option takes whole percent; rounding matters because 0.29
    // times 100 falls just below 29 in floating point, and cutting it off would give 28.
    if (field(15) != "-1")
      for (int m = 1; m <= 4 && field(13 + m) != "-1"; ++m)
        o.insert(o.end(), {"--percent", std::to_string(std::lround(std::stod(field(17 + m)) * 100))});
    flag(22, "--two-attempts");
    // This field works the other way round from the flags above: "0" is what calls for an option.
    if (field(32) == "0") o.push_back("--no-exhibition");
  } else if (team) {
    o.insert(o.end(), {"--scores-to-count", field(8), "--places", field(12)});
    if (field(9) != "-1") o.insert(o.end(), {"--team-id", "Team" + field(9)});
    flag(11, "--show-gymnasts");
    o.push_back(field(13) == "1" ? "--ncaa" : "--no-ncaa");
    for (const auto& id : Unquote(field(14))) o.insert(o.end(), {"--specific-id", id});
    // Field 15 is an index into these three names, so 1 means "by ID". Their order must stay as it
    // is.
    o.insert(o.end(), {"--designate", Strings{"by Gym", "by ID", "by AA"}.at(std::stoul(field(15)))});
    if (field(15) == "2") o.insert(o.end(), {"--aa-scores-to-count", field(16)});
  } else {
    o.push_back(field(9) == "1" ? "--ncaa" : "--no-ncaa");
    flag(10, "--show-gym");
    flag(13, "--by-squad");
  }
  return o;
}

// A round trip: each entry is turned into options, and the command must turn those back into the
// same text. A field that OptionsFor leaves out is still checked, since it must then match the
// command's default.
TEST_F(PageCommandTest, ComposesEveryDemoPageLineForLine) {
  const Strings demo = queue::ReadQueueFile(dir_ / "demo-pages.txt");
  // Guards against a queue so short that the loop would prove little.
  ASSERT_GT(demo.size(), 20u);
  auto db = data::OpenDatabase(Db());
  std::map<std::string, int> kinds;
  for (const std::string& entry : demo) {
    const Strings options = OptionsFor(*db, entry);
    const Run run = Page(options);
    std::string line;
    // Spells out the options so that a failure message shows how to repeat the run by hand.
    for (const auto& option : options) line += " '" + option + "'";
    EXPECT_EQ(run.status, 0) << run.err << line;
    EXPECT_EQ(run.out, entry + "\n") << line;
    ++kinds[queue::EntryField(entry, 2)];
  }
  EXPECT_GT(kinds["Events"], 0);
  EXPECT_GT(kinds["Team"], 0);
  EXPECT_GT(kinds["Rotations"], 0);
}

// "Add Each Event": every event of the group, then AA, Meet, Team and Rotations, each titled by
// the window's rule.
TEST_F(PageCommandTest, EachEventWritesOnePagePerChoiceWithTheWindowsTitles) {
  // The group is given in lower case and the suffix with blanks around it. Both must be accepted,
  // and the titles below hold exactly one blank before "Finals".
  const Run run = Page({"--meet", "1", "--group", "men", "--each-event", "--suffix", " Finals "});
  ASSERT_EQ(run.status, 0) << run.err;
  Strings titles;
  // Takes only lines that end in a line break, so a last entry written without one would be
  // missing from the titles.
  for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string entry = run.out.substr(start, end - start);
    EXPECT_EQ(queue::CheckEntry(entry), "") << entry;
    titles.push_back(queue::EntryField(entry, 1));
  }
  EXPECT_EQ(titles, (Strings{"Floor Finals", "Pommel Finals", "Rings Finals", "Vault Finals", "PBars Finals",
                             "HBar Finals", "AA Finals", "Meet Finals", "Team Finals", "Rotations Finals"}));
}

// Chosen values are written as the window's lists hold them: in list order whatever the order
// asked in, gyms as their IDs, and every value chosen as no restriction at all.
TEST_F(PageCommandTest, ChosenValuesAreWrittenInTheWindowsOrder) {
  auto db = data::OpenDatabase(Db());
  // The IDs are looked up by name because the entry holds numbers, which the test should not fix
  // in advance.
  const std::string bright = One(*db, "select gymid from attend where meetid = 1 and short_name = 'Bright Star'");
  const std::string golden = One(*db, "select gymid from attend where meetid = 1 and short_name = 'Golden Oak'");
  ASSERT_FALSE(bright.empty());
  const Strings vault = {"--meet", "1", "--group", "Women", "--event", "Vault"};
  // Takes args by value, so the options in vault stay unchanged for the next run.
  const auto with = [](Strings args, const Strings& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // Both lists are given in reverse, and the sessions in one option separated by a comma; the
  // entry must hold sessions 1 and 3 in that order.
  Run run = Page(with(vault, {"--gym", "Golden Oak", "--gym", "Bright Star", "--session", "3,1"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(queue::EntryField(run.out, 7), bright + "," + golden);
  EXPECT_EQ(queue::EntryField(run.out, 8), "'1','3'");
  // Sessions 1, 2 and 3 are all that the meet has, spread here over two options, so the field must
  // stay empty.
  run = Page(with(vault, {"--session", "1", "--session", "2,3"}));
  EXPECT_EQ(queue::EntryField(run.out, 8), "") << run.out;
  run = Page({"--meet", "1", "--group", "Women", "--event", "Team", "--designate", "by ID", "--team-id", "Team1",
              "--specific-id", "B"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The option names the team as "Team1", while the entry keeps only its number.
  EXPECT_EQ(queue::EntryField(run.out, 9), "1");
  EXPECT_EQ(queue::EntryField(run.out, 14), "'B'");
}

TEST_F(PageCommandTest, RefusesWhatThePageCannotHoldAndWritesNothing) {
  struct Case {
    Strings args;
    // Only part of the expected error text, so a case can stop in the middle of a list, as the one
    // for level 11 does after "levels: 4,".
    std::string message;
  };
  // Cases without --meet also show that the command falls back to meet 1. The last suffix has 20
  // characters, two over the limit.
  const std::vector<Case> cases = {
      {{"--group", "Juniors"}, "no event group 'Juniors' (event groups: Women, Men)"},
      {{"--group", "Women", "--event", "Rings"}, "no event 'Rings' in event group Women"},
      {{"--meet", "9"}, "no meet '9'"},
      {{"--group", "Women", "--level", "4,11"}, "no level '11' in meet 1, event group Women (levels: 4,"},
      {{"--session", "Z"}, "no session 'Z' in meet 1"},
      {{"--gym", "Nowhere"}, "no gym 'Nowhere' in meet 1"},
      {{"--group", "Women", "--level", "10", "--age-group", "Seniors"}, "no age group 'Seniors' for level 10"},
      {{"--group", "Women", "--age-group", "Seniors"}, "--age-group needs a single --level"},
      {{"--title", "Vault [L10]"}, "cannot hold '[' or ']'"},
      {{"--suffix", "Day\n2"}, "contains a line break"},
      {{"--event", "AA", "--by-squad"}, "--by-squad does not apply to AA pages"},
      {{"--event", "Team", "--meet", "1", "--meet", "2"}, "only individual rankings combine meets"},
      {{"--meet", "1", "--meet", "2", "--meet", "1"}, "Please choose different meets"},
      {{"--event", "Team", "--designate", "by AA", "--team-id", "Team1"}, "--team-id cannot be used with"},
      {{"--suffix", "a suffix of nineteen"}, "at most 18 characters"},
  };
  for (const Case& c : cases) {
    const Run run = Page(c.args);
    // A refusal has three signs: exit status 2, nothing on standard output, so no partial entry
    // can reach a queue, and the reason on standard error.
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.out, "") << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace galvora::testing
