/*
 * Checks the combined ranking of two to four meets at two levels: the SQL text built from an
 * [Events] entry, and the page rendered from a fixture database. Both start from one bracketed
 * entry string with a few fields replaced, which is parsed into parameters. The statement tests
 * compare lines without opening a database. The page tests fill a fixture meet, render through
 * small templates that put one gymnast on a line, and split that text into columns. The last tests
 * compare SQLite with PostgreSQL output and request a page from a running server.
 */
#include "results/multi_meet_page.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pool/tnx_dm.h"
#include "results/events_params.h"
#include "results/multi_meet_sql.h"
#include "support/fixture_meet.h"
#include "web_harness.h"

namespace galvora::results {
namespace {

using testing::Columns;
using testing::FixtureMeet;

const data::Dialect kSqlite(data::Backend::SQLite);
const data::Dialect kPostgres(data::Backend::PostgreSQL);

// An [Events] entry of a combined page: the fields given, defaults for the others (meets 1 and
// 2 at one half each, all-around view, event group 1, rule-free flags).
std::string Entry(const std::map<int, std::string>& fields = {}) {
  // Fields 6 to 10 have no default here. Reading them through f[n] in the loop below inserts an
  // empty string, so they are written as "[]" and keep their place in the entry.
  std::map<int, std::string> f = {
      {1, "Combined"}, {2, "Events"}, {3, "AA"},   {4, "-1"},     {5, "1"},       {11, "0"},
      {12, "0"},       {13, "0"},     {14, "1"},   {15, "2"},     {16, "-1"},     {17, "-1"},
      {18, "0.50"},    {19, "0.50"},  {20, "0.00"}, {21, "0.00"}, {22, "0"},      {23, "1"},
      {24, "0"},       {25, "0"},     {26, "0"},   {27, "1"},     {28, "Day 1"},  {29, "Day 2"},
      {30, "-1"},      {31, "-1"},    {32, "0"},   {33, "0"}};
  for (const auto& [n, v] : fields) f[n] = v;
  std::string entry;
  // The position of a bracket is its field number, so all 33 are written in order. A skipped empty
  // field would shift every later one.
  for (int n = 1; n <= 33; ++n) entry += "[" + f[n] + "]";
  return entry;
}

// Only the parsing step. Values that the statement must refuse have to pass through here without
// an exception.
EventsPageParams Params(const std::map<int, std::string>& fields = {}) { return ReadEventsPageParams(Entry(fields)); }

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// ---------------------------------------------------------------------------------------------
// The statement

TEST(MultiMeetSqlTest, MeetViewOfThreeMeetsWithEveryRestriction) {
  // Field 17 keeps its default "-1", so the fourth meet is absent and no g4 may appear. Fields 9
  // and 10 are parallel lists of latest and earliest birth dates, paired by position: 2010-01-01
  // goes with 2010-12-31, and 2012-01-01 with 2012-12-31. Two separate ranges result, and a
  // birthday in 2011 matches neither.
  const auto lines = MultiMeetStatement(Params({{4, "-2"},
                                                {5, "5"},
                                                {6, "'4','O''1'"},
                                                {7, "3,4"},
                                                {8, "'1'"},
                                                {9, "2010-12-31,2012-12-31"},
                                                {10, "2010-01-01,2012-01-01"},
                                                {13, "1"},
                                                {14, "11"},
                                                {15, "12"},
                                                {16, "13"},
                                                {18, "0.50"},
                                                {19, "0.30"},
                                                {20, "0.20"},
                                                {22, "1"}}),
                                        kSqlite);
  // The whole list is compared, so line order, alignment blanks and trailing commas all count.
  // Meets 1 and 2 share their select lines, while the third adds lines of its own. Field 13 is
  // set, yet this view gets no AAFlag condition, unlike the all-around and apparatus views tested
  // below. The doubled quote in 'O''1' must arrive unchanged, since it is already an SQL literal.
  const std::vector<std::string> expected = {
      "select g1.meetid, g1.num, g1.first_name, g1.last_name, gyms.\"short name\", g1.uscitizen, g1.country, "
      "g1.\"level\",",
      "g1.E1Final   as s1e1, g2.E1Final   as s2e1,",
      "g1.E2Final   as s1e2, g2.E2Final   as s2e2,",
      "g1.E3Final   as s1e3, g2.E3Final   as s2e3,",
      "g1.E4Final   as s1e4, g2.E4Final   as s2e4,",
      "g1.E5Final   as s1e5, g2.E5Final   as s2e5,",
      "g1.E6Final   as s1e6, g2.E6Final   as s2e6,",
      "g1.E7AAFinal as s1e7, g2.E7AAFinal as s2e7,",
      "g1.AA        as s1aa, g2.AA        as s2aa,",
      "g3.E1Final   as s3e1,",
      "g3.E2Final   as s3e2,",
      "g3.E3Final   as s3e3,",
      "g3.E4Final   as s3e4,",
      "g3.E5Final   as s3e5,",
      "g3.E6Final   as s3e6,",
      "g3.E7AAFinal as s3e7,",
      "g3.AA        as s3aa,",
      "(g1.AA * 0.5)",
      "+ (g2.AA * 0.3)",
      "+ (g3.AA * 0.2)",
      "as Score",
      "from gymnasts g1, gymnasts g2,",
      "gymnasts g3,",
      "gyms",
      "where g1.num = g2.num",
      "and g1.num = g3.num",
      "and g1.gym = gyms.gymid",
      "and g1.scratched = False",
      "and g1.meetid = 11",
      "and g2.meetid = 12",
      "and g3.meetid = 13",
      "and g1.events = 5",
      "and g1.gym in (3,4)",
      "and g1.\"level\" in ('4','O''1')",
      "and g1.session in ('1')",
      "and g1.E7S1 is not null",
      "and g2.E7S1 is not null",
      "and g3.E7S1 is not null",
      "and (",
      "(g1.birthday between '2010-01-01' and '2010-12-31')",
      "or",
      "(g1.birthday between '2012-01-01' and '2012-12-31')",
      ")",
      "order by Score DESC NULLS LAST, g1.num"};
  EXPECT_EQ(lines, expected);
}

TEST(MultiMeetSqlTest, ApparatusViewSelectsBothAttemptsOfEveryMeet) {
  // The column aliases start with the meet's digit. Those for the second attempt, read from the E7
  // columns, add a 7: s2s7 is g2.E3S7, while s27s7 is g2.E7S7.
  const auto lines = MultiMeetStatement(Params({{4, "3"}, {13, "1"}, {18, "0.55"}, {19, "0.45"}}), kSqlite);
  for (const char* line : {"g1.E3Final as  s1,",
                           "g1.E3Start as  s1start,  g1.E7Start as  s17start,",
                           "g1.E3BScore as s1bscore, g1.E7BScore as s17bscore,",
                           "g1.E3DBonus as s1dbonus, g1.E7DBonus as s17dbonus,",
                           "g1.E3Adj as    s1adj,    g1.E7Adj as    s17adj,",
                           "g1.E3S1 as     s1s1,     g1.E7S1 as     s17s1,",
                           "g2.E3S7 as     s2s7,     g2.E7S7 as     s27s7,",
                           "g2.E3Final as  s2,",
                           "(g1.E3Final * 0.55)",
                           "+ (g2.E3Final * 0.45)",
                           "and ((g1.E3Flag = TRUE) or (g1.AAFlag = TRUE))"})
    EXPECT_TRUE(Contains(lines, line)) << line;
  // Twelve lines per meet: Final, Start, BScore, DBonus and Adj, then S1 to S7. The weighted sum
  // and the flag condition also name E3 columns but begin with "(", "+" or "and", so the prefix
  // test does not count them.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("g1.E3", 0) == 0; }),
            12);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("g2.E3", 0) == 0; }),
            12);

  // Field 32 widens the flag condition: a gymnast who has only a place in the apparatus order is
  // then selected too.
  const auto exhibition = MultiMeetStatement(Params({{4, "3"}, {13, "1"}, {32, "1"}}), kSqlite);
  EXPECT_TRUE(Contains(exhibition, "and ((g1.E3Flag = TRUE) or (g1.AAFlag = TRUE) or (g1.E3Order is not null))"));
  const auto all_around = MultiMeetStatement(Params({{13, "1"}}), kSqlite);
  EXPECT_TRUE(Contains(all_around, "and g1.AAFlag = TRUE"));
}

TEST(MultiMeetSqlTest, MeetFourWithoutMeetThree) {
  // Field 16 stays at "-1" while field 17 names meet 7. The fourth meet keeps its own alias g4,
  // its column s4 and its weight from field 21. It does not move up into the third place, which
  // would pair it with the 0.00 of field 20.
  const auto lines =
      MultiMeetStatement(Params({{17, "7"}, {18, "0.25"}, {19, "0.25"}, {20, "0.00"}, {21, "0.50"}}), kSqlite);
  const std::vector<std::string> expected = {
      "select g1.meetid, g1.num, g1.first_name, g1.last_name, gyms.\"short name\", g1.uscitizen, g1.country, "
      "g1.\"level\",",
      "g1.AA as s1, g2.AA as s2,",
      "g4.AA as s4,",
      "(g1.AA * 0.25)",
      "+ (g2.AA * 0.25)",
      "+ (g4.AA * 0.5)",
      "as Score",
      "from gymnasts g1, gymnasts g2,",
      "gymnasts g4,",
      "gyms",
      "where g1.num = g2.num",
      "and g1.num = g4.num",
      "and g1.gym = gyms.gymid",
      "and g1.scratched = False",
      "and g1.meetid = 1",
      "and g2.meetid = 2",
      "and g4.meetid = 7",
      "and g1.events = 1",
      "order by Score DESC NULLS LAST, g1.num"};
  EXPECT_EQ(lines, expected);
}

TEST(MultiMeetSqlTest, BirthDatesAreDateLiteralsOfTheDatabase) {
  // The same range is written with plain quoted strings for SQLite, as in the first statement
  // test. Only the PostgreSQL dialect puts the word "date" before each literal.
  const auto lines = MultiMeetStatement(Params({{9, "2011-12-31"}, {10, "2011-01-01"}}), kPostgres);
  EXPECT_TRUE(Contains(lines, "(g1.birthday between date '2011-01-01' and date '2011-12-31')"));
}

TEST(MultiMeetSqlTest, WeightsAreWrittenWithADecimalPoint) {
  // A decimal comma is accepted on input, but the statement must hold a point, because a comma
  // inside an SQL expression separates two items. Trailing zeros go as well: "0,60" becomes 0.6.
  const auto lines = MultiMeetStatement(Params({{18, "0,60"}, {19, "1"}}), kSqlite);
  EXPECT_TRUE(Contains(lines, "(g1.AA * 0.6)"));
  EXPECT_TRUE(Contains(lines, "+ (g2.AA * 1)"));
  EXPECT_EQ(SqlNumber(0.55), "0.55");
  EXPECT_EQ(SqlNumber(0.0001), "0.0001");  // never an exponent
}

TEST(MultiMeetSqlTest, RejectsValuesThatAreNotWhatTheEntryWrites) {
  // Each case spoils one value that would otherwise be copied into the SQL text, such as a number,
  // a list of quoted literals or a list of integers, or asks for a view that has no combined form.
  // The entry is built from strings, so this check is what keeps other SQL out of the statement.
  const std::vector<std::map<int, std::string>> bad = {
      {{18, "0.5) or (1=1"}},  // weight garbage
      {{18, ""}},              // empty weight
      {{19, "1.2.3"}},
      {{19, "-0.50"}},
      {{19, "1e3"}},
      {{16, "3"}, {20, "x"}},  // a present meet's weight is checked
      {{16, "x"}},             // meet number
      {{5, "1 or 1=1"}},       // event group
      {{6, "4"}},              // levels must be quoted literals
      {{6, "'4') or ('1'='1"}},
      {{7, "3;drop"}},         // gyms must be integers
      {{8, "'1',"}},
      {{9, "2011-12-31"}},     // one latest date, no earliest date
      {{4, "-3"}},             // no combined team ranking
      {{4, "7"}},
  };
  for (const auto& fields : bad) {
    // Parsed outside the EXPECT_THROW, so the exception has to come from building the statement.
    // If the parser threw instead, the test would fail.
    const auto params = Params(fields);
    EXPECT_THROW(MultiMeetStatement(params, kSqlite), std::invalid_argument) << Entry(fields);
  }
  // An absent meet's weight field is not read.
  EXPECT_NO_THROW(MultiMeetStatement(Params({{20, "n/a"}}), kSqlite));
  EXPECT_DOUBLE_EQ(ParseWeight("0.55"), 0.55);
  EXPECT_DOUBLE_EQ(ParseWeight("0,50"), 0.5);
}

// ---------------------------------------------------------------------------------------------
// Rendering over a fixture database

// Compact templates that show every tag, one row per line, fields joined by "|".
std::filesystem::path CompactTemplates() {
  // The directory is filled on the first call and shared by the later ones in this process. The
  // process id in its name keeps test processes that run at the same time from writing over each
  // other's templates.
  static const std::filesystem::path dir = [] {
    const auto d = std::filesystem::temp_directory_path() / ("galvora-multi-templates-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    // Each table template has its heading on one line and the rows after it, which is the layout
    // ParsePage relies on. The heading fields differ by view: the all-around and meet tables start
    // with the meets line, while the apparatus tables put the caption and the apparatus before it.
    // A header index is therefore valid for one view only.
    const std::map<std::string, std::string> files = {
        {"multi_aa_table.htm", "<%meet1%><%meet2%><%meet3%><%meet4%>|<%gym%>\n<%table_row%>"},
        {"multi_aa_table_row.htm", "<%rank%>|<%num%>|<%name%>|<%gym%>|<%score%>|<%event%>|<%out%>\n"},
        {"multi_event_table.htm", "<%caption%>|<%event%>|<%meet1%><%meet2%><%meet3%><%meet4%>|<%gym%>\n<%table_row%>"},
        {"multi_event_table_row.htm", "<%rank%>|<%num%>|<%name%>|<%gym%>|<%score%>|<%event%>|<%out%>\n"},
        {"fig_multi_event_table.htm",
         "<%caption%>|<%event%>|<%meet1%><%meet2%><%meet3%><%meet4%>|<%gym%>\n<%table_row%>"},
        {"fig_multi_event_table_row.htm",
         "<%rank%>|<%num%>|<%name%>|<%gym%>|<%a%>|<%b%>|<%bns%>|<%nd%>|<%score%>|<%event%>|<%out%>\n"},
        {"multi_meet_table.htm", "<%meet1%><%meet2%><%meet3%><%meet4%>|<%gym%>|<%events%>\n<%table_row%>"},
        {"multi_meet_table_row.htm", "<%rank%>|<%num%>|<%name%>|<%gym%>|<%events%>|<%aa%>|<%combined%>\n"},
    };
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // renderer opens the file.
    for (const auto& [name, text] : files) std::ofstream(d / name) << text;
    return d;
  }();
  return dir;
}

// Empty parts are kept: "a||b" gives three parts and an empty text gives one. Without that, an
// empty rank or "out" cell would shift the columns after it.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    const auto end = text.find(separator, start);
    // At the last part end is npos, and the very large count that results is cut by substr to what
    // is left of the text.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

struct Page {
  std::vector<std::string> header;                // the table line
  std::vector<std::vector<std::string>> rows;     // one per gymnast, the row tags in template order
  // Uses at(), so a row with too few fields throws and fails the test instead of reading past its
  // end.
  std::vector<std::string> Column(std::size_t i) const {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.at(i));
    return out;
  }
};

Page ParsePage(const std::string& body) {
  Page page;
  auto lines = Split(body, '\n');
  page.header = Split(lines.at(0), '|');
  // The row template ends in a line break, so splitting leaves an empty string after the last row.
  // It must not count as a gymnast.
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (!lines[i].empty()) page.rows.push_back(Split(lines[i], '|'));
  return page;
}

std::string RenderBody(const std::string& uri, const std::map<int, std::string>& fields,
                       const std::filesystem::path& templates = CompactTemplates()) {
  // Each render gets its own connection and context, so a test can change the host rule or the
  // data between two renders and compare the results.
  pool::TnxDM connection(uri, 1);
  RenderContext context({templates});
  return RenderMultiMeetPage(Params(fields), connection, context);
}

Page Render(FixtureMeet& db, const std::map<int, std::string>& fields) { return ParsePage(RenderBody(db.uri(), fields)); }

// These four positions hold for every compact row template. The score, event and "out" positions
// below do not fit the method-1 and meet rows, whose tests use plain indexes.
constexpr std::size_t kRank = 0, kNum = 1, kName = 2, kGym = 3;
// All-around and plain apparatus rows.
constexpr std::size_t kScore = 4, kEvent = 5, kOut = 6;

void AddMeets(FixtureMeet& db, int count) {
  // The names match the default labels in fields 28 and 29. A test that selects meet 3 or 4 also
  // passes the label in field 30 or 31, as the entry carries the text for the heading.
  for (int m = 1; m <= count; ++m) db.AddMeet(m, "Day " + std::to_string(m));
  db.AddEventGroup(1, {"Vault", "Bars", "Beam", "Floor"});
  db.AddGym(1, "Tumblers");
  db.AddGym(2, "Flyers");
}

// Gymnast `num` with the given all-around score in each listed meet.
void AddAllAround(FixtureMeet& db, long long num, const std::vector<std::pair<long long, double>>& scores,
                  Columns extra = {}) {
  for (const auto& [meet, aa] : scores) {
    Columns c = extra;
    // Set after copying the extra columns, so the listed score wins over an "AA" among them. The
    // gymnast number is the same in each meet, and the statement joins the meets on it.
    c["AA"] = aa;
    db.AddGymnast(meet, num, "Gymnast", std::to_string(num), 1, 1, c);
  }
}

TEST(MultiMeetPageTest, AGymnastMissingFromASelectedMeetIsNotListed) {
  FixtureMeet db;
  AddMeets(db, 3);
  db.SetHost("1");
  AddAllAround(db, 1, {{1, 36.0}, {2, 37.0}, {3, 38.0}});
  AddAllAround(db, 2, {{1, 39.0}, {2, 39.0}});  // not in meet 3
  AddAllAround(db, 3, {{1, 35.0}, {2, 35.0}, {3, 35.0}});
  db.AddGymnast(3, 4, "Only", "Three", 1, 1, {{"AA", 39.5}});

  // Gymnast 1 gets 36 x 0.25 + 37 x 0.25 + 38 x 0.50 = 37.250. Gymnast 2 would lead on the first
  // two meets but has no row in meet 3, so the join drops her. Gymnast 4 has only meet 3 and is
  // dropped from both pages.
  const Page three = Render(db, {{16, "3"}, {30, "Day 3"}, {18, "0.25"}, {19, "0.25"}, {20, "0.50"}});
  EXPECT_EQ(three.Column(kNum), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(three.rows[0][kScore], "36.000<br>37.000<br>38.000");
  EXPECT_EQ(three.rows[0][kEvent], "37.250");
  EXPECT_EQ(three.header[0],
            "1st Line = Day 1 (25%)<br>2nd Line = Day 2 (25%)<br>3rd Line = Day 3 (50%)<br>");

  // Without meet 3 gymnast 2 is back, first.
  const Page two = Render(db, {});
  EXPECT_EQ(two.Column(kNum), (std::vector<std::string>{"2", "1", "3"}));
  EXPECT_EQ(two.header[0], "1st Line = Day 1 (50%)<br>2nd Line = Day 2 (50%)<br>");
}

// Who is still to compete in a combined ranking: a routine of the apparatus not yet judged in
// one of the meets, or on the all-around and meet views any routine of a meet's all-around.
TEST(MultiMeetPageTest, RowsTellWhoIsStillToCompeteInAnyMeet) {
  const auto dir = std::filesystem::temp_directory_path() / ("galvora-multi-state-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string cells = "<%rank%><%name%><%gym%><%event%><%out%><%score%>";
  const std::map<std::string, std::string> files = {
      {"multi_aa_table.htm", "<%meet1%><%meet2%><%meet3%><%meet4%><%gym%><%table_row%>"},
      {"multi_aa_table_row.htm", "[<%num%>|<%state%>|<%meet%>]" + cells},
      {"multi_event_table.htm", "<%caption%><%event%><%meet1%><%meet2%><%meet3%><%meet4%><%gym%><%table_row%>"},
      {"multi_event_table_row.htm", "[<%num%>|<%state%>|<%meet%>]" + cells},
      {"multi_meet_table.htm", "<%meet1%><%meet2%><%meet3%><%meet4%><%gym%><%events%><%table_row%>"},
      {"multi_meet_table_row.htm", "[<%num%>|<%state%>|<%meet%>]<%rank%><%name%><%gym%><%events%><%aa%><%combined%>"},
  };
  for (const auto& [name, text] : files) std::ofstream(dir / name) << text;

  FixtureMeet db;
  AddMeets(db, 2);
  db.SetHost("1");
  Columns all;
  // Fills the first judge's score and the final score of the four apparatus with 9.0. The variants
  // below erase only a judge's score and keep the final one, so a row must turn pending because of
  // the missing E3S1 or E1S1, not because of a missing final score.
  for (int e = 1; e <= 4; ++e) all["E" + std::to_string(e) + "S1"] = all["E" + std::to_string(e) + "Final"] = 9.0;
  Columns no_beam = all;
  no_beam.erase("E3S1");
  Columns no_vault = all;
  no_vault.erase("E1S1");
  const auto vault = [](Columns c, double final_score) {
    c["E1Final"] = final_score;  // the vault ranking's order
    return c;
  };
  AddAllAround(db, 1, {{1, 36.0}, {2, 36.0}}, vault(all, 9.5));
  AddAllAround(db, 2, {{1, 35.0}}, vault(all, 9.25));
  AddAllAround(db, 2, {{2, 34.0}}, vault(no_beam, 9.25));   // beam on day 2 still to come
  AddAllAround(db, 3, {{1, 33.0}}, vault(no_vault, 9.0));  // vault on day 1 not judged
  AddAllAround(db, 3, {{2, 33.0}}, vault(all, 9.0));

  const auto states = [&](const std::string& view) {
    const std::string body = RenderBody(db.uri(), {{4, view}}, dir);
    // Picks out the bracketed number, state and meet list that the row templates above write
    // first, and ignores the other cells.
    const std::regex row(R"(\[(\d+\|\w+\|[\d ]+)\])");
    std::vector<std::string> rows;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), row); it != std::sregex_iterator(); ++it)
      rows.push_back((*it)[1].str());
    return rows;
  };
  // On the vault view gymnast 2 counts as scored, since only her beam on day 2 is open. On the
  // all-around and meet views that same gap makes her pending. Gymnast 3 lacks a vault score on
  // day 1 and is pending on all three views.
  EXPECT_EQ(states("1"), (std::vector<std::string>{"1|scored|1 2", "2|scored|1 2", "3|pending|1 2"}));
  EXPECT_EQ(states("-1"), (std::vector<std::string>{"1|scored|1 2", "2|pending|1 2", "3|pending|1 2"}));
  EXPECT_EQ(states("-2"), (std::vector<std::string>{"1|scored|1 2", "2|pending|1 2", "3|pending|1 2"}));
  std::filesystem::remove_all(dir);
}

TEST(MultiMeetPageTest, MeetFourWithoutMeetThree) {
  FixtureMeet db;
  AddMeets(db, 4);
  db.SetHost("1");
  AddAllAround(db, 1, {{1, 36.0}, {2, 36.0}, {4, 30.0}});  // not in meet 3, which is not selected
  AddAllAround(db, 2, {{1, 35.0}, {2, 35.0}, {3, 35.0}, {4, 38.0}});
  // Gymnast 2 gets 35 x 0.25 + 35 x 0.25 + 38 x 0.50 = 36.500 and passes gymnast 1 with 9 + 9 + 15
  // = 33.000. The heading says "4th Line" although the cell has only three lines, because the
  // label follows the meet's position in the entry.
  const Page page =
      Render(db, {{17, "4"}, {31, "Day 4"}, {18, "0.25"}, {19, "0.25"}, {21, "0.50"}});
  EXPECT_EQ(page.Column(kNum), (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(page.Column(kScore), (std::vector<std::string>{"35.000<br>35.000<br>38.000", "36.000<br>36.000<br>30.000"}));
  EXPECT_EQ(page.Column(kEvent), (std::vector<std::string>{"36.500", "33.000"}));
  EXPECT_EQ(page.header[0], "1st Line = Day 1 (25%)<br>2nd Line = Day 2 (25%)<br>4th Line = Day 4 (50%)<br>");
}

// Combined scores (weights 1 and 1) that are equal when rounded to three decimals but not all
// equal when cut to three decimals: 36.0004, 36.0001, 35.9996, then 35.
void AddNearTies(FixtureMeet& db) {
  AddMeets(db, 2);
  // Each gymnast adds 18.0 in meet 2. The third total, 35.9996, rounds to 36.000 but is cut to
  // 35.999, so rounding and cutting disagree on it. Odd numbers go to gym 2 and even ones to gym
  // 1.
  const std::vector<std::pair<long long, double>> first = {{1, 18.0004}, {2, 18.0001}, {3, 17.9996}, {4, 17.0}};
  for (const auto& [num, aa] : first) {
    db.AddGymnast(1, num, "Gymnast", std::to_string(num), num % 2 + 1, 1, {{"AA", aa}});
    db.AddGymnast(2, num, "Gymnast", std::to_string(num), num % 2 + 1, 1, {{"AA", 18.0}});
  }
}

TEST(MultiMeetPageTest, RoundedTiesAreMarkedAndCutScoresArePlaced) {
  struct Case {
    std::string rule;
    std::vector<std::string> ranks;
  };
  // The "T" follows the rounded scores, so rows 1 to 3 carry it under rules 1, 2 and 3. The place
  // follows the cut scores: 36.000 twice, then 35.999. Rule 1 skips places after a tie (1, 1, 3),
  // rule 2 does not (1, 1, 2), rule 3 numbers the rows one by one but keeps the mark, and rule 4
  // writes a blank instead of it.
  const std::vector<Case> cases = {
      {"1", {"1T", "1T", "3T", "4"}},
      {"3", {"1T", "2T", "3T", "4"}},
      {"4", {"1 ", "2 ", "3 ", "4 "}},
      {"2", {"1T", "1T", "2T", "3"}},
  };
  FixtureMeet db;
  AddNearTies(db);
  for (const auto& c : cases) {
    db.SetHost(c.rule);
    const Page page = Render(db, {{18, "1.00"}, {19, "1.00"}});
    EXPECT_EQ(page.Column(kNum), (std::vector<std::string>{"1", "2", "3", "4"})) << c.rule;
    EXPECT_EQ(page.Column(kRank), c.ranks) << "rule " << c.rule;
    EXPECT_EQ(page.Column(kEvent), (std::vector<std::string>{"36.000", "36.000", "35.999", "35.000"})) << c.rule;
  }
}

TEST(MultiMeetPageTest, OutIsWhatMeetOneWouldHaveToGainAndWeightsShowAsPercentages) {
  FixtureMeet db;
  AddMeets(db, 2);
  db.SetHost("1");
  AddAllAround(db, 1, {{1, 10.009}, {2, 20.0}});  // 1.0009 + 20: cut to 21.000
  AddAllAround(db, 2, {{1, 10.0}, {2, 19.5}});    // 1 + 19.5
  // The first row is behind itself by what the cut dropped: 0.0009 / 0.1.
  const Page page = Render(db, {{18, "0.10"}, {19, "1.00"}});
  EXPECT_EQ(page.header[0], "1st Line = Day 1 (10%)<br>2nd Line = Day 2 (100%)<br>");
  EXPECT_EQ(page.Column(kEvent), (std::vector<std::string>{"21.000", "20.500"}));
  EXPECT_EQ(page.Column(kOut), (std::vector<std::string>{"0.009", "5.009"}));

  // Meet 1 without weight: nothing to gain on it, "out" stays empty.
  const Page zero = Render(db, {{18, "0.00"}, {19, "1.00"}});
  EXPECT_EQ(zero.header[0], "1st Line = Day 1 (0%)<br>2nd Line = Day 2 (100%)<br>");
  EXPECT_EQ(zero.Column(kEvent), (std::vector<std::string>{"20.000", "19.500"}));
  EXPECT_EQ(zero.Column(kOut), (std::vector<std::string>{"", ""}));

  const Page thirds = Render(db, {{18, "0.33"}, {19, "0.67"}});
  EXPECT_EQ(thirds.header[0], "1st Line = Day 1 (33%)<br>2nd Line = Day 2 (67%)<br>");
}

TEST(MultiMeetPageTest, ForeignAthletesCannotTakeAPlace) {
  FixtureMeet db;
  AddMeets(db, 2);
  AddAllAround(db, 1, {{1, 40.0}, {2, 40.0}});
  AddAllAround(db, 2, {{1, 39.0}, {2, 39.0}}, {{"USCitizen", false}, {"Country", "CAN"}});
  AddAllAround(db, 3, {{1, 38.0}, {2, 38.0}});
  AddAllAround(db, 4, {{1, 37.0}, {2, 37.0}});
  for (const std::string rule : {"1", "2"}) {
    db.SetHost(rule);
    // With field 12 set, gymnast 2 is shown with the place her score would earn and an "F", and
    // gymnast 3 still receives place 2. Without it she is ranked like the others. The scores have
    // no ties, so rules 1 and 2 must agree.
    EXPECT_EQ(Render(db, {{12, "1"}}).Column(kRank), (std::vector<std::string>{"1", "2F", "2", "3"})) << rule;
    EXPECT_EQ(Render(db, {}).Column(kRank), (std::vector<std::string>{"1", "2", "3", "4"})) << rule;
  }
  // Country instead of the gym for an international meet.
  const Page international = Render(db, {{25, "1"}});
  EXPECT_EQ(international.header[1], "Country");
  EXPECT_EQ(international.rows.at(1)[kGym], "CAN");
  EXPECT_EQ(Render(db, {}).rows.at(1)[kGym], "Tumblers");
}

TEST(MultiMeetPageTest, PlacesLimitKeepsATieGroupThatStraddlesIt) {
  FixtureMeet db;
  AddMeets(db, 2);
  db.SetHost("1");
  const std::vector<double> scores = {40, 39, 38, 37, 37, 37, 36, 35};
  for (std::size_t i = 0; i < scores.size(); ++i)
    AddAllAround(db, static_cast<long long>(i + 1), {{1, scores[i]}, {2, scores[i]}});
  // The fifth row lies inside the tie on 37, which covers rows 4 to 6, so six rows remain. The row
  // with 36 is cut. A limit of 0 means no limit, and a limit of 3 ends just before the tie and
  // gives exactly three rows.
  const Page page = Render(db, {{11, "5"}});
  EXPECT_EQ(page.Column(kRank), (std::vector<std::string>{"1", "2", "3", "4T", "4T", "4T"}));
  EXPECT_EQ(Render(db, {{11, "0"}}).rows.size(), 8u);
  EXPECT_EQ(Render(db, {{11, "3"}}).rows.size(), 3u);
}

TEST(MultiMeetPageTest, NullScoresReadAsZeroAndSortLast) {
  FixtureMeet db;
  AddMeets(db, 2);
  db.SetHost("1");
  AddAllAround(db, 1, {{1, 36.0}});
  db.AddGymnast(2, 1, "Gymnast", "1", 1, 1);  // no all-around score in meet 2 yet
  AddAllAround(db, 2, {{1, 30.0}, {2, 30.0}});
  // In SQL a sum with a null part is null, so the 36.0 of meet 1 does not count and the total
  // reads 0.000. PostgreSQL puts nulls first in a descending order unless told otherwise, hence
  // the NULLS LAST in the statement. "Out" is (30 - 0) / 0.50 = 60.000.
  const Page page = Render(db, {});
  EXPECT_EQ(page.Column(kNum), (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(page.rows.at(1)[kScore], "36.000<br>0.000");
  EXPECT_EQ(page.rows.at(1)[kEvent], "0.000");
  EXPECT_EQ(page.rows.at(1)[kOut], "60.000");
}

// Method-1 apparatus rows: rank|num|name|gym|a|b|bns|nd|score|event|out.
TEST(MultiMeetPageTest, Method1ApparatusRowsHaveOneCellLinePerMeet) {
  FixtureMeet db;
  AddMeets(db, 3);
  db.SetHost("1");
  db.AddEventGroup(2, {"Vault", "Bars"}, {{"TwoScore", 1LL}});
  db.Insert("Levels", {{"EventID", 2LL}, {"Level", "4"}, {"TAMethod", "A"}, {"UseDBonus", false}});
  // Gives vault and bars the same marks. The E7 columns hold the second vault attempt, with a
  // start value 0.5 higher so that the two attempts can be told apart in the cell.
  const auto routine = [](double start, double execution, double adj, double final_score) {
    return Columns{{"E2Start", start}, {"E2BScore", execution}, {"E2Adj", adj}, {"E2Final", final_score},
                   {"E2S1", 10.0 - execution}, {"E1Start", start}, {"E1BScore", execution}, {"E1Final", final_score},
                   {"E1S1", 10.0 - execution}, {"E7Start", start + 0.5}, {"E7BScore", execution},
                   {"E7S1", 10.0 - execution}};
  };
  db.AddGymnast(1, 7, "Ana", "Long", 1, 2, routine(5.4, 8.75, 0.0, 14.15));
  db.AddGymnast(2, 7, "Ana", "Long", 1, 2, routine(5.3, 8.5, 0.1, 13.7));
  db.AddGymnast(3, 7, "Ana", "Long", 1, 2, routine(5.0, 8.0, 0.0, 13.0));
  // Makes the adjustment null in meet 1 only. The cell must then show a blank line there, but
  // 0.000 for the real zero of meet 3.
  db.Exec("update gymnasts set e2adj = null where meetid = 1");
  const std::map<int, std::string> page = {{5, "2"}, {16, "3"}, {30, "Day 3"}, {20, "0.20"}, {18, "0.40"},
                                           {19, "0.40"}, {24, "1"}};

  auto bars = page;
  bars[4] = "2";
  const auto body = RenderBody(db.uri(), bars);
  const Page rows = ParsePage(body);
  EXPECT_EQ(rows.header[0], "Bars Rankings");
  EXPECT_EQ(rows.header[1], "Bars");
  ASSERT_EQ(rows.rows.size(), 1u);
  const auto& r = rows.rows[0];
  EXPECT_EQ(r[4], "5.400<br>5.300<br>5.000");
  EXPECT_EQ(r[5], "8.750<br>8.500<br>8.000");
  EXPECT_EQ(r[6], "");  // the meet awards no bonus
  EXPECT_EQ(r[7], "&nbsp;<br>0.100<br>0.000");
  EXPECT_EQ(r[8], "14.150<br>13.700<br>13.000");
  // 14.15 x 0.40 + 13.70 x 0.40 + 13.00 x 0.20 = 5.66 + 5.48 + 2.60.
  EXPECT_EQ(r[9], "13.740");

  // The two-attempt apparatus under rule "A" of the gymnast's level: both attempts per meet.
  auto vault = page;
  vault[4] = "1";
  const Page two = ParsePage(RenderBody(db.uri(), vault));
  ASSERT_EQ(two.rows.size(), 1u);
  EXPECT_EQ(two.rows[0][4], "5.400/5.900<br>5.300/5.800<br>5.000/5.500");
}

// Meet rows: rank|num|name|gym|events|aa|combined.
TEST(MultiMeetPageTest, MeetViewListsEveryApparatusPerMeet) {
  FixtureMeet db;
  AddMeets(db, 2);
  db.SetHost("1");
  db.AddGym(3, "Tom & Jerry's <Gym>");
  for (long long meet = 1; meet <= 2; ++meet)
    db.AddGymnast(meet, 5, "Maximiliana-Josefina", "Oberhollenzer", 3, 1,
                  {{"E1Final", 9.0 + meet}, {"E7AAFinal", 8.5 + meet}, {"E2Final", 9.25},
                   {"E4Final", 9.5}, {"AA", 36.0 + meet}});
  // Beam has no score in either meet and reads 0.000. Vault shows E7AAFinal, 9.5 and 10.5, and not
  // E1Final, which is 10.0 and 11.0 here. The gym name holds markup characters and must come out
  // escaped.
  const Page page = Render(db, {{4, "-2"}});
  EXPECT_EQ(page.header[2],
            "<td align=\"right\"><b>Vault</b></td><td align=\"right\"><b>Bars</b></td>"
            "<td align=\"right\"><b>Beam</b></td><td align=\"right\"><b>Floor</b></td>");
  ASSERT_EQ(page.rows.size(), 1u);
  const auto& r = page.rows[0];
  EXPECT_EQ(r[kName], "Maximiliana-Josefina Oberholl");  // 29 characters
  EXPECT_EQ(r[kGym], "Tom &amp; Jerry&#39;s &lt;Gym&gt;");
  // Vault is the two-attempt apparatus (TwoScore 1): its all-around score is shown.
  EXPECT_EQ(r[4],
            "<td align=\"right\">9.500<br>10.500</td><td align=\"right\">9.250<br>9.250</td>"
            "<td align=\"right\">0.000<br>0.000</td><td align=\"right\">9.500<br>9.500</td>");
  EXPECT_EQ(r[5], "37.000<br>38.000");
  EXPECT_EQ(r[6], "37.500");
}

// ---------------------------------------------------------------------------------------------
// Both databases and the whole server

// The near-tie fixture with a second gym, restrictions that match, and method-1 columns.
void AddComparisonMeet(FixtureMeet& db) {
  AddNearTies(db);
  db.SetHost("1");
  // Half the all-around score as the beam score carries the near ties over to the apparatus view.
  // The other columns get values that the restrictions in the test below accept, so those filters
  // run on both databases without emptying the page.
  db.Exec("update gymnasts set e3final = aa / 2, e3start = 5.5, e3bscore = 8.25, e3s1 = 1.75, e3flag = true, "
          "e7s1 = 1.0, country = 'NZL', session = '2', level = '5', birthday = '2011-06-01'");
  db.Exec("update gymnasts set uscitizen = false, e3adj = -0.1 where num = 2");
}

TEST(MultiMeetPageTest, PostgresGivesTheSamePagesAsSqlite) {
  FixtureMeet sqlite;
  AddComparisonMeet(sqlite);
  const auto postgres = FixtureMeet::OnPostgres();
  AddComparisonMeet(*postgres);

  const std::vector<std::map<int, std::string>> pages = {
      {{18, "0.55"}, {19, "0.45"}},
      {{4, "-2"}, {18, "0.33"}, {19, "0.67"}, {12, "1"}},
      {{4, "3"}, {24, "1"}, {18, "0.70"}, {19, "0.30"}, {13, "1"}, {22, "1"}},
      {{4, "3"}, {6, "'5'"}, {7, "1,2"}, {8, "'2'"}, {9, "2011-12-31"}, {10, "2011-01-01"}, {11, "2"}},
  };
  for (const auto& fields : pages) {
    const std::string expected = RenderBody(sqlite.uri(), fields);
    // Guards against two pages that agree only because both are empty. With the limit of 2, the
    // third beam total of 8.9999 is cut to 8.999 and placed behind the two at 9.000, so it is
    // dropped although it rounds to the same score.
    EXPECT_EQ(ParsePage(expected).rows.size(), fields.count(11) ? 2u : 4u) << Entry(fields);
    EXPECT_EQ(RenderBody(postgres->uri(), fields), expected) << Entry(fields);
  }
}

TEST(MultiMeetPageTest, ServedThroughTheEventsPage) {
  FixtureMeet db;
  AddNearTies(db);
  db.SetHost("3");
  // The second entry has a weight that is no number. It is refused only when its page is
  // requested, so the server starts with it and still serves the first entry.
  testing::TestServer server(db.uri(), {Entry({{18, "1.00"}, {19, "1.00"}}), Entry({{4, "2"}, {18, "x"}})});
  const auto page = server.Get("/?p=0");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<h2>Combined All-Around Rankings</h2>"), std::string::npos);
  EXPECT_NE(page.body.find("1st Line = Day 1 (100%)<br>2nd Line = Day 2 (100%)<br>"), std::string::npos);
  EXPECT_NE(page.body.find("<td class=\"rank\">2T</td><td class=\"num\">2</td><td class=\"name\">Gymnast 2</td>"
                           "<td>Tumblers</td><td class=\"r\">18.000<br>18.000</td><td class=\"total\">36.000</td>"),
            std::string::npos)
      << page.body;
  // A weight that is not a number fails the page.
  EXPECT_EQ(server.Get("/?p=1").status, 500);
}

}  // namespace
}  // namespace galvora::results
