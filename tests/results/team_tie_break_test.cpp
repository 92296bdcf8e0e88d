// Team ranking: the gymnast statement, team forming by gym, team code and all-around, the
// counted scores per apparatus, neutral deductions, the team order and tie marks, computed on a
// gymnast table in an in-memory workspace and Attend rows in a fixture scoring database.
#include "results/team_tie_break.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/database.h"
#include "results/numbers.h"
#include "support/fixture_meet.h"

namespace galvora::results {
namespace {

using data::Backend;
using data::Dialect;

// The expected statements below spell this name out, so they must change together with it.
constexpr const char* kTable = "GLGymnasts3";

// A connection's two databases: the workspace with its gymnast table and the scoring database
// with the Attend rows. Every gymnast starts in meet 1, event group 1, not scratched, with
// every score, flag and team code NULL.
class TeamWorkspace {
 public:
  // The scoring fixture is held by reference and must outlive the workspace, so each test declares
  // it first.
  explicit TeamWorkspace(testing::FixtureMeet& scoring) : db_(data::OpenWorkspace()), scoring_(scoring) {
    std::string sql = std::string("create table ") + kTable +
                      " (MeetID INTEGER NOT NULL, Num INTEGER NOT NULL, First_Name TEXT, Last_Name TEXT,"
                      " Level TEXT, Birthday TEXT, Session TEXT, Gym INTEGER, Team1 TEXT, Team2 TEXT, Team3 TEXT,"
                      " Scratched INTEGER, Events INTEGER, AAFlag INTEGER, AA REAL, E7AAFinal REAL";
    // Apparatus 1 to 6 each get a score and a flag; the seventh number exists only as E7AAFinal,
    // the all-around score of the two-attempt apparatus.
    for (int n = 1; n <= 6; ++n)
      sql += ", E" + std::to_string(n) + "Final REAL, E" + std::to_string(n) + "Flag INTEGER";
    // The key makes a second insert of the same number fail, so each gymnast of one workspace
    // needs a number of its own.
    db_->Exec(sql + ", primary key (MeetID, Num))");
    // Gymnasts are read from the workspace but deductions from the scoring database, so both must
    // be set before the first ComputeTeams.
    tie_break_.SetGymnastDatabase(*db_, kTable);
    tie_break_.SetDeductionDatabase(scoring_.db(), "Attend");
  }

  // Adds gymnast num of a gym; set holds "column = value" assignments for the other columns.
  void Add(int num, int gym, std::string_view set = {}) {
    // The row is inserted with the defaults first and then updated, so set can override the
    // defaults as well, such as "Scratched = 1" or "MeetID = 2". The update finds the row by Num
    // alone, because the meet itself may change. The text goes into the statement as it stands, so
    // text values need their own quotes.
    const std::string n = std::to_string(num);
    db_->Exec(std::string("insert into ") + kTable + " (MeetID, Num, Gym, Scratched, Events) values (1, " + n + ", " +
              std::to_string(gym) + ", 0, 1)");
    if (!set.empty()) db_->Exec(std::string("update ") + kTable + " set " + std::string(set) + " where Num = " + n);
  }
  // The neutral deduction of a gym's team in meet 1 (std::nullopt stores NULL).
  void Deduct(int gym, std::optional<double> team_nd) {
    testing::Columns c = {{"MeetID", 1LL}, {"GymID", static_cast<long long>(gym)}};
    // An empty Value is bound as NULL by Insert. TeamND is one of the columns Insert rounds to
    // single precision; the tests use -0.5 and -0.25, which are exact there.
    c["TeamND"] = team_nd ? testing::Value(*team_nd) : testing::Value();
    scoring_.Insert("Attend", c);
  }

  // The result refers to the list inside tie_break_, which the next Compute on the same workspace
  // fills again. Copy what must be compared across two computations, for example with Describe.
  const std::vector<TTeamTotalRec>& Compute(const TeamParams& p) {
    tie_break_.ComputeTeams(p);
    return tie_break_.TeamTotals();
  }
  TTeamTieBreak& tie_break() { return tie_break_; }

 private:
  // Declared before tie_break_ so that it is destroyed after it; the tie-breaker works on this
  // database.
  std::unique_ptr<data::Database> db_;
  testing::FixtureMeet& scoring_;
  TTeamTieBreak tie_break_;
};

// The base request the tests vary: five of the six apparatus and no team column (-1). Fields not
// set here, such as scores_to_count and designation, keep their defaults, and several cases rely
// on those meaning "all scores count" and "by gym".
TeamParams Params() {
  TeamParams p;
  p.meet_id = 1;
  p.event_group = 1;
  p.num_events = 5;
  p.team_column = -1;
  return p;
}

// Three decimals hide the binary rounding of sums such as 9.4 + 9.3 + 9.2, so totals can be
// compared as text.
std::string F(double x) { return FormatNumber(x, "#0.000"); }

// "gym/name total [apparatus totals 1..n] mark" for each team, in ranking order.
std::vector<std::string> Describe(const std::vector<TTeamTotalRec>& teams, int apparatus = 5) {
  std::vector<std::string> out;
  for (const TTeamTotalRec& t : teams) {
    std::string s = std::to_string(t.GymID) + "/" + t.TeamName + " " + F(t.Total) + " [";
    // Total and apparatus totals are printed separately because a deduction changes only the
    // first.
    for (int i = 0; i < apparatus; ++i) s += (i ? " " : "") + F(t.EventTotal[i]);
    // An untied team carries a single blank as its mark, which is why such expected strings end in
    // two spaces after the bracket.
    out.push_back(s + "] " + t.TieMark);
  }
  return out;
}

// "num:scores" of a team's members, in list order.
std::vector<std::string> Members(const TTeamTotalRec& team, int apparatus = 5) {
  std::vector<std::string> out;
  for (const TTeamMemberScores& m : team.Members) {
    std::string s = std::to_string(m.Num) + ":";
    // A score that did not count for the team shows as 0.000, even if the gymnast has one on that
    // apparatus.
    for (int i = 0; i < apparatus; ++i) s += (i ? " " : "") + F(m.Score[i]);
    out.push_back(s);
  }
  return out;
}

// ---- The statement ----

TEST(TeamGymnastSql, EveryClauseOnItsOwnLine) {
  TeamParams p = Params();
  p.meet_id = 12;
  p.event_group = 4;
  p.sessions = "'1','2'";
  // The doubled quote stands for one quote inside the level O'1 and must come through to the
  // statement unchanged.
  p.levels = "'O''1','5'";
  p.team_column = 2;
  p.team_codes = "'A','B''s'";
  // The two date lists are matched by position: the first latest date, 2013-06-02, closes the
  // range that the first earliest date, 2012-06-03, opens.
  p.latest_birth_dates = "2013-06-02,2010-12-31";
  p.earliest_birth_dates = "2012-06-03,2009-01-01";
  const std::vector<std::string> expected = {
      "select * from GLGymnasts3",
      "where MeetID = 12",
      "and Scratched = FALSE",
      "and Events = 4",
      "and Session in ('1','2')",
      "and Level in ('O''1','5')",
      "and Team2 in ('A','B''s')",
      "and (",
      "(Birthday between '2012-06-03' and '2013-06-02')",
      "or",
      "(Birthday between '2009-01-01' and '2010-12-31')",
      ")",
      "order by Gym, AA DESC NULLS LAST, Num",
  };
  EXPECT_EQ(BuildTeamGymnastSql(p, kTable, Dialect(Backend::SQLite)), expected);
  // Element 8 is the first birth date range. PostgreSQL gets typed date literals where SQLite gets
  // plain strings.
  EXPECT_EQ(BuildTeamGymnastSql(p, kTable, Dialect(Backend::PostgreSQL))[8],
            "(Birthday between date '2012-06-03' and date '2013-06-02')");

  // A team column without chosen codes asks for a code; no team column asks for nothing.
  p = Params();
  p.team_column = 3;
  // With no sessions or levels chosen the team clause moves up to element 4. The coalesce drops
  // gymnasts whose code is NULL as well as those with an empty one.
  EXPECT_EQ(BuildTeamGymnastSql(p, kTable, Dialect(Backend::SQLite))[4], "and coalesce(Team3, '') <> ''");
  p.team_column = -1;
  // Codes without a team column have nothing to be compared with, so the statement must come out
  // without them.
  p.team_codes = "'ignored'";
  EXPECT_EQ(BuildTeamGymnastSql(p, kTable, Dialect(Backend::SQLite)),
            (std::vector<std::string>{"select * from GLGymnasts3", "where MeetID = 1", "and Scratched = FALSE",
                                      "and Events = 1", "order by Gym, AA DESC NULLS LAST, Num"}));
}

// The lists are pasted into the statement as text, so anything but a clean comma-separated list
// has to be refused before a query is built. Each case changes one valid request and expects
// std::invalid_argument.
TEST(TeamGymnastSql, MalformedInputIsRejected) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*set)(TeamParams&);
  };
  const std::vector<Case> cases = {
      {"level injection", [](TeamParams& p) { p.levels = "'5') or (1=1"; }},
      {"unquoted levels", [](TeamParams& p) { p.levels = "5,6"; }},
      {"session statement", [](TeamParams& p) { p.sessions = "'1';drop table GLGymnasts3;--'"; }},
      {"team code quote",
       [](TeamParams& p) {
         // Doubled quotes keep 'A'') or (''1' a single literal. What follows it, ='1, is neither a
         // comma nor the end of the list, so a check that merely counts quotes in pairs is not
         // enough.
         p.team_column = 1;
         p.team_codes = "'A'') or (''1'='1";
       }},
      {"team code form 2",
       [](TeamParams& p) {
         // Double quotes mark an identifier in SQL, not a string.
         p.team_column = 1;
         p.team_codes = "\"A\"";
       }},
      {"gym list", [](TeamParams& p) { p.gyms = "1) or (1=1"; }},
      {"team column 4", [](TeamParams& p) { p.team_column = 4; }},
      {"team column 0", [](TeamParams& p) { p.team_column = 0; }},
      {"date lists",
       [](TeamParams& p) {
         // Two latest dates against one earliest date leave a range without a start.
         p.latest_birth_dates = "2013-01-01,2012-01-01";
         p.earliest_birth_dates = "2012-01-02";
       }},
  };
  testing::FixtureMeet scoring;
  TeamWorkspace ws(scoring);
  for (const Case& c : cases) {
    TeamParams p = Params();
    c.set(p);
    EXPECT_THROW(BuildTeamGymnastSql(p, kTable, Dialect(Backend::SQLite)), std::invalid_argument) << c.what;
    // The same request must fail through the full computation as well, although the gymnast table
    // is empty here.
    EXPECT_THROW(ws.tie_break().ComputeTeams(p), std::invalid_argument) << c.what;
  }
  // A quoted quote inside a code is a well-formed literal.
  TeamParams p = Params();
  p.team_column = 1;
  p.team_codes = "'O''Neil'";
  EXPECT_NO_THROW(ws.Compute(p));
}

// ---- Forming and counting ----

struct CountCase {
  const char* name;
  std::vector<std::pair<int, std::string>> gyms_and_sets;  // gymnast i + 1: (gym, assignments)
  // Changes the base request from Params() for this case.
  void (*params)(TeamParams&);
  std::vector<std::string> expected;
};

TEST(TeamTieBreak, FormsTeamsAndCountsTheirBestScores) {
  // In the first case apparatus 1 counts 9.4 + 9.3 + 9.2 = 27.9 and apparatus 2 its single 8.5,
  // which makes 36.4. The 9.9 on apparatus 6 lies beyond num_events = 5 and is left out.
  const std::vector<CountCase> cases = {
      {"three of five count; a sixth apparatus beyond the group's count never counts",
       {{1, "E1Final = 9.0, E6Final = 9.9"},
        {1, "E1Final = 9.4"},
        {1, "E1Final = 9.1, E2Final = 8.5"},
        {1, "E1Final = 9.3"},
        {1, "E1Final = 9.2"}},
       [](TeamParams& p) { p.scores_to_count = 3; },
       {"1/* 36.400 [27.900 8.500 0.000 0.000 0.000]  "}},
      {"all scores count with 0",
       {{1, "E1Final = 9.0"}, {1, "E1Final = 9.4"}, {1, "E1Final = 9.1"}},
       [](TeamParams&) {},
       {"1/* 27.500 [27.500 0.000 0.000 0.000 0.000]  "}},
      {"a score of 0 or below never counts nor makes a team",
       {{1, "E1Final = 9.0"}, {1, "E1Final = 0, E2Final = 0"}, {2, "E1Final = 0"}, {3, "E2Final = -1"}},
       [](TeamParams& p) { p.scores_to_count = 3; },
       {"1/* 9.000 [9.000 0.000 0.000 0.000 0.000]  "}},
      {"NCAA: an unflagged score neither counts nor takes a place",
       {{1, "E1Final = 9.8, E1Flag = 0"},
        {1, "E1Final = 9.4, E1Flag = 1"},
        {1, "E1Final = 9.3, E1Flag = 1"},
        {1, "E1Final = 9.2, E1Flag = 1"}},
       [](TeamParams& p) {
         // The 9.8 has flag 0, so the two places go to 9.4 and 9.3, giving 18.7. The next case
         // drops this mode and gets 9.8 + 9.4 = 19.2.
         p.ncaa = true;
         p.scores_to_count = 2;
       },
       {"1/* 18.700 [18.700 0.000 0.000 0.000 0.000]  "}},
      {"without NCAA mode the flags do not matter",
       {{1, "E1Final = 9.8, E1Flag = 0"}, {1, "E1Final = 9.4, E1Flag = 1"}, {1, "E1Final = 9.3, E1Flag = 1"}},
       [](TeamParams& p) { p.scores_to_count = 2; },
       {"1/* 19.200 [19.200 0.000 0.000 0.000 0.000]  "}},
      {"team column None: every gym is one team named *",
       {{1, "E1Final = 9.0, Team1 = 'A'"}, {2, "E1Final = 8.0"}, {1, "E1Final = 7.0, Team1 = 'B'"}},
       [](TeamParams&) {},
       {"1/* 16.000 [16.000 0.000 0.000 0.000 0.000]  ", "2/* 8.000 [8.000 0.000 0.000 0.000 0.000]  "}},
      {"by gym with team column 1: each code of a gym is a team; a gymnast without a code is left out",
       {{1, "E1Final = 9.0, Team1 = 'A'"},
        {1, "E1Final = 8.0, Team1 = 'B'"},
        {1, "E1Final = 7.0, Team1 = 'A'"},
        {2, "E1Final = 9.5, Team1 = 'A'"},
        {1, "E1Final = 9.9, Team1 = ''"},
        {1, "E1Final = 9.9"}},
       [](TeamParams& p) {
         // One score counts per team, so 1/A keeps 9.0 and not 7.0. Both 9.9 scores belong to
         // gymnasts with an empty or NULL code and appear nowhere.
         p.team_column = 1;
         p.scores_to_count = 1;
       },
       {"2/A 9.500 [9.500 0.000 0.000 0.000 0.000]  ", "1/A 9.000 [9.000 0.000 0.000 0.000 0.000]  ",
        "1/B 8.000 [8.000 0.000 0.000 0.000 0.000]  "}},
      {"by team code with team column 2: one team across gyms",
       {{1, "E1Final = 9.0, Team2 = 'X'"},
        {2, "E1Final = 9.5, Team2 = 'X'"},
        {3, "E1Final = 9.9, Team2 = 'Y'"},
        {2, "E1Final = 8.0, Team2 = 'X'"}},
       [](TeamParams& p) {
         // Such a team can span gyms, so its GymID is -1. X draws on gyms 1 and 2 and counts 9.5 +
         // 9.0, leaving out 8.0.
         p.designation = TeamDesignation::ByTeamCode;
         p.team_column = 2;
         p.scores_to_count = 2;
       },
       {"-1/X 18.500 [18.500 0.000 0.000 0.000 0.000]  ", "-1/Y 9.900 [9.900 0.000 0.000 0.000 0.000]  "}},
      {"by team code with chosen codes only",
       {{1, "E1Final = 9.0, Team2 = 'X'"}, {2, "E1Final = 9.5, Team2 = 'Y'"}, {3, "E1Final = 9.9, Team2 = 'Z'"}},
       [](TeamParams& p) {
         p.designation = TeamDesignation::ByTeamCode;
         p.team_column = 2;
         // Y is not chosen, so its 9.5 makes no team although it beats the 9.0 of X.
         p.team_codes = "'X','Z'";
       },
       {"-1/Z 9.900 [9.900 0.000 0.000 0.000 0.000]  ", "-1/X 9.000 [9.000 0.000 0.000 0.000 0.000]  "}},
      {"by team code without a column: everybody is one team",
       {{1, "E1Final = 9.0"}, {2, "E1Final = 9.5"}, {3, "E1Final = 9.9"}},
       [](TeamParams& p) {
         // The team column stays at -1, so there is no code to split by and the best two of all
         // gyms count: 9.9 + 9.5 = 19.4.
         p.designation = TeamDesignation::ByTeamCode;
         p.scores_to_count = 2;
       },
       {"-1/* 19.400 [19.400 0.000 0.000 0.000 0.000]  "}},
      {"the two-attempt apparatus counts its all-around score",
       {{1, "E2Final = 9.0, E7AAFinal = 9.6"}},
       [](TeamParams& p) { p.two_attempt_event = 2; },
       {"1/* 9.600 [0.000 9.600 0.000 0.000 0.000]  "}},
      {"a scratched gymnast, another event group or meet is left out",
       {{1, "E1Final = 9.0"}, {1, "E1Final = 9.5, Scratched = 1"}, {1, "E1Final = 9.5, Events = 2"},
        {1, "E1Final = 9.5, MeetID = 2"}},
       [](TeamParams&) {},
       {"1/* 9.000 [9.000 0.000 0.000 0.000 0.000]  "}},
      {"equal totals: equal apparatus totals are a full tie (*), a lower best apparatus total a separated tie (T)",
       {{1, "E1Final = 9.0, E2Final = 8.0"},
        {2, "E1Final = 8.5, E2Final = 8.5"},
        {3, "E1Final = 8.0, E2Final = 9.0"},
        {4, "E1Final = 10.0"}},
       [](TeamParams&) {},
       {"1/* 17.000 [9.000 8.000 0.000 0.000 0.000] *", "3/* 17.000 [8.000 9.000 0.000 0.000 0.000] *",
        "2/* 17.000 [8.500 8.500 0.000 0.000 0.000] T", "4/* 10.000 [10.000 0.000 0.000 0.000 0.000]  "}},
  };
  testing::FixtureMeet scoring;  // no Attend rows: gym teams start at 0
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh workspace for each case lets the gymnast numbers start at 1 again without clashing
    // on the primary key. The scoring fixture can be shared because no case writes to it.
    TeamWorkspace ws(scoring);
    int num = 1;
    for (const auto& [gym, set] : c.gyms_and_sets) ws.Add(num++, gym, set);
    TeamParams p = Params();
    c.params(p);
    // Teams equal on everything keep the order in which they were formed (by gym).
    EXPECT_EQ(Describe(ws.Compute(p)), c.expected);
  }
}

// All four gyms total 17.0, so only their apparatus totals, compared from the highest down, can
// put them in order.
TEST(TeamTieBreak, TieValuesSeparateEqualTotals) {
  testing::FixtureMeet scoring;
  TeamWorkspace ws(scoring);
  ws.Add(1, 1, "E1Final = 9.0, E2Final = 8.0");  // best apparatus 9.0
  ws.Add(2, 2, "E1Final = 8.5, E2Final = 8.5");  // best apparatus 8.5
  ws.Add(3, 3, "E1Final = 8.9, E2Final = 8.1");  // best apparatus 8.9
  ws.Add(4, 4, "E1Final = 8.0, E2Final = 9.0");  // the same totals as gym 1, in another order
  const auto& teams = ws.Compute(Params());
  ASSERT_EQ(teams.size(), 4u);
  // Only the places from the third on are checked by gym, since the first two are equal on
  // everything.
  std::vector<int> gyms, codes;
  std::string marks;
  for (const auto& t : teams) {
    gyms.push_back(t.GymID);
    codes.push_back(t.TieCode);
    marks += t.TieMark;
  }
  // Gyms 1 and 4 are equal on everything and lead; then 3 and 2 by their best apparatus.
  EXPECT_EQ(std::vector<int>(gyms.begin() + 2, gyms.end()), (std::vector<int>{3, 2}));
  EXPECT_EQ(codes, (std::vector<int>{2, 3, 1, -1}));
  // Every team shares its total with another, so no mark is blank. The pair that stays equal gets
  // *, and the two placed by their best apparatus, 8.9 and 8.5, get T.
  EXPECT_EQ(marks, "**TT");
}

// Two scores count on each apparatus: 9.4 and 9.0 on the first, 9.0 and 8.0 on the second. A
// gymnast may count on one apparatus and not on the other.
TEST(TeamTieBreak, MembersHoldTheirCountedScores) {
  testing::FixtureMeet scoring;
  TeamWorkspace ws(scoring);
  ws.Add(1, 1, "E1Final = 9.0, E2Final = 7.0");
  ws.Add(2, 1, "E1Final = 9.4, E2Final = 8.0");
  ws.Add(3, 1, "E1Final = 8.0, E2Final = 9.0");
  ws.Add(4, 1, "E1Final = 7.0, E2Final = 6.0");  // never counts
  TeamParams p = Params();
  p.scores_to_count = 2;
  const auto& teams = ws.Compute(p);
  ASSERT_EQ(teams.size(), 1u);
  // Gymnast 1 loses the 7.0 and gymnast 3 the 8.0, which therefore show as zero. Gymnast 4 has no
  // counted score and is not a member.
  EXPECT_EQ(Members(teams[0], 2), (std::vector<std::string>{"2:9.400 8.000", "1:9.000 0.000", "3:0.000 9.000"}));
  // The gymnast list holds everyone the computation took in, counted or not, so gymnast 4 is in
  // it.
  EXPECT_EQ(ws.tie_break().TeamGymnasts().size(), 4u);
}

// The same gymnasts in the copy in opposite physical orders give the same teams, members and
// gymnast list; equal gymnasts come by number.
TEST(TeamTieBreak, EqualGymnastsComeByNumberWhateverTheCopysOrder) {
  // Pairs of gymnast number and gym. Everyone gets the same scores and all-around, so nothing but
  // the number can decide between them.
  const std::vector<std::pair<int, int>> rows = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}};
  testing::FixtureMeet scoring;
  TeamWorkspace forward(scoring), reversed(scoring);
  for (const auto& [num, gym] : rows) forward.Add(num, gym, "E1Final = 9.0, E2Final = 8.0, AA = 17.0");
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    reversed.Add(it->first, it->second, "E1Final = 9.0, E2Final = 8.0, AA = 17.0");
  const auto nums = [](const TTeamTieBreak& t) {
    std::vector<int> out;
    for (const TTeamGymnasts& g : t.TeamGymnasts()) out.push_back(g.Num);
    return out;
  };
  TeamParams p = Params();
  // Two of the three equal gymnasts of gym 1 count, so the cut runs through a tie and must keep
  // numbers 1 and 2.
  p.scores_to_count = 2;
  // The two references belong to different workspaces, so the second Compute does not disturb the
  // first result.
  const auto& a = forward.Compute(p);
  const auto& b = reversed.Compute(p);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(Describe(a), Describe(b));
  EXPECT_EQ(Members(a[0], 2), (std::vector<std::string>{"1:9.000 8.000", "2:9.000 8.000"}));
  for (std::size_t t = 0; t < a.size(); ++t) EXPECT_EQ(Members(a[t], 2), Members(b[t], 2));
  EXPECT_EQ(nums(forward.tie_break()), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(nums(reversed.tie_break()), nums(forward.tie_break()));
}

// Three gymnasts per gym stay. After 38 and 37, gymnasts 3 and 4 share 36 for the last place, and
// the better best apparatus, 9.3 against 9.0, keeps gymnast 4.
TEST(TeamTieBreak, AllAroundDesignationKeepsTheBestOfATieAtTheCut) {
  testing::FixtureMeet scoring;
  TeamWorkspace ws(scoring);
  ws.Add(1, 1, "AA = 38, E1Final = 9.5");
  ws.Add(2, 1, "AA = 37, E1Final = 9.4");
  ws.Add(3, 1, "AA = 36, E1Final = 9.0");  // tied with 4 at the cut, lower best apparatus
  ws.Add(4, 1, "AA = 36, E1Final = 9.3");
  ws.Add(5, 1, "AA = 35, E1Final = 9.9");  // below the cut
  ws.Add(6, 2, "AA = 30, E1Final = 8.0");  // another gym keeps its own count
  TeamParams p = Params();
  p.designation = TeamDesignation::ByAllAround;
  p.aa_count = 3;
  const auto& teams = ws.Compute(p);
  std::vector<int> kept;
  for (const auto& g : ws.tie_break().TeamGymnasts()) kept.push_back(g.Num);
  // Sorted because this test checks who stays, not the order of the list.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<int>{1, 2, 4, 6}));
  // Gym 1 counts 9.5 + 9.4 + 9.3 = 28.2. The 9.9 of gymnast 5 is the best score on the apparatus
  // but is lost with the all-around cut.
  EXPECT_EQ(Describe(teams, 1), (std::vector<std::string>{"1/* 28.200 [28.200]  ", "2/* 8.000 [8.000]  "}));

  // Without a count every gymnast stays.
  p.aa_count = 0;
  ws.Compute(p);
  // Gymnasts 3 and 5 are back, so the cut affected only the list of that computation and not the
  // table.
  EXPECT_EQ(ws.tie_break().TeamGymnasts().size(), 6u);
}

// Deductions are stored as negative numbers and added to the total: 9.0 - 0.5 = 8.5 for gym 1. The
// apparatus total in brackets stays at 9.000.
TEST(TeamTieBreak, NeutralDeductionStartsTheGymTeamsTotal) {
  testing::FixtureMeet scoring;
  TeamWorkspace ws(scoring);
  ws.Deduct(1, -0.5);
  ws.Deduct(2, std::nullopt);
  for (int gym = 1; gym <= 3; ++gym) ws.Add(gym, gym, "E1Final = 9.0, Team1 = 'A'");
  // Gym 1: -0.5; gym 2: NULL reads as 0; gym 3: no Attend row. Gyms 2 and 3 tie on everything.
  EXPECT_EQ(Describe(ws.Compute(Params()), 1),
            (std::vector<std::string>{"2/* 9.000 [9.000] *", "3/* 9.000 [9.000] *", "1/* 8.500 [9.000]  "}));

  // Teams by team code carry no deduction.
  TeamParams p = Params();
  p.designation = TeamDesignation::ByTeamCode;
  p.team_column = 1;
  // The code A joins all three gyms into 27.0, and the -0.5 of gym 1 is not taken off.
  EXPECT_EQ(Describe(ws.Compute(p), 1), (std::vector<std::string>{"-1/A 27.000 [27.000]  "}));
}

// The method may alter how ties are broken but not totals, order or marks, so the two descriptions
// must be identical.
TEST(TeamTieBreak, ScoreMethodOneChangesOnlyTheTieValues) {
  testing::FixtureMeet scoring;
  TeamWorkspace ws(scoring);
  // The scores of gym 1 are multiples of a half and so exact in binary, which lets the arrays
  // below be compared with plain equality.
  ws.Add(1, 1, "E1Final = 9.0, E2Final = 8.0, E3Final = 7.0");
  ws.Add(2, 1, "E1Final = 8.0, E2Final = 9.5");
  ws.Add(3, 2, "E1Final = 9.9, E2Final = 9.9, E3Final = 9.9");
  TeamParams p = Params();
  const auto plain = Describe(ws.Compute(p));
  // A copy, not a reference, because the next Compute replaces the totals.
  const auto plain_ties = ws.tie_break().TeamTotals()[0].TieValues;
  p.method1 = true;
  EXPECT_EQ(Describe(ws.Compute(p)), plain);
  const auto& gym1 = ws.tie_break().TeamTotals()[0];
  ASSERT_EQ(gym1.GymID, 1);
  // Apparatus totals 17.5, 17.0, 7.0: sums of the best five .. one, then 0.
  EXPECT_EQ(gym1.TieValues, (std::array<double, 6>{41.5, 41.5, 41.5, 34.5, 17.5, 0}));
  EXPECT_EQ(plain_ties, (std::array<double, 6>{17.5, 17.0, 7.0, 0, 0, 0}));
  // The gymnasts' own tie values follow the method as well.
  for (const auto& g : ws.tie_break().TeamGymnasts()) {
    if (g.Num != 1) continue;
    // Gymnast 1 has 9.0, 8.0 and 7.0: the best five, four and three all add up to 24, the best two
    // to 17 and the best one to 9.
    EXPECT_EQ(g.TieValues, (std::array<double, 6>{24.0, 24.0, 24.0, 17.0, 9.0, 0}));
  }
}

// Gym 2 has only an unscored gymnast, so it must form no team under either designation, with or
// without the flags being looked at.
TEST(TeamTieBreak, UnscoredRoutinesReadAsZero) {
  testing::FixtureMeet scoring;
  TeamWorkspace ws(scoring);
  ws.Add(1, 1, "E1Final = 9.0, E1Flag = 1, AA = 9.0");
  ws.Add(2, 1);  // nothing scored yet: every score, flag and the all-around NULL
  ws.Add(3, 2);
  for (const TeamDesignation d : {TeamDesignation::ByGym, TeamDesignation::ByAllAround}) {
    for (const bool ncaa : {false, true}) {
      TeamParams p = Params();
      p.designation = d;
      // Under the all-around designation one gymnast per gym stays, and that must be gymnast 1
      // with 9.0 rather than gymnast 2 with NULL.
      p.aa_count = 1;
      p.ncaa = ncaa;
      EXPECT_EQ(Describe(ws.Compute(p), 1), (std::vector<std::string>{"1/* 9.000 [9.000]  "}));
    }
  }
}

// Without a team column both gyms form a team. With column 1 only gymnast 2 has a code, so team,
// members and gymnast list must all shrink to that one.
TEST(TeamTieBreak, ANewComputationForgetsThePreviousTeams) {
  testing::FixtureMeet scoring;
  TeamWorkspace ws(scoring);
  ws.Add(1, 1, "E1Final = 9.0");
  ws.Add(2, 2, "E1Final = 9.5, Team1 = 'A'");
  EXPECT_EQ(ws.Compute(Params()).size(), 2u);
  TeamParams p = Params();
  p.team_column = 1;
  const auto& teams = ws.Compute(p);
  ASSERT_EQ(teams.size(), 1u);
  EXPECT_EQ(Members(teams[0], 1), (std::vector<std::string>{"2:9.500"}));
  EXPECT_EQ(ws.tie_break().TeamGymnasts().size(), 1u);
}

// Repeats the deduction check with the Attend rows on PostgreSQL, where the column is read through
// the other backend. It needs a server on which a database can be created.
TEST(TeamTieBreak, DeductionsOnPostgres) {
  const auto scoring = testing::FixtureMeet::OnPostgres();
  TeamWorkspace ws(*scoring);
  ws.Deduct(1, -0.25);
  ws.Deduct(2, std::nullopt);
  ws.Add(1, 1, "E1Final = 9.0");
  ws.Add(2, 2, "E1Final = 9.0");
  // Gym 2 leads with its NULL deduction read as 0, and 9.0 - 0.25 puts gym 1 at 8.75. The totals
  // differ, so neither team has a mark.
  EXPECT_EQ(Describe(ws.Compute(Params()), 1),
            (std::vector<std::string>{"2/* 9.000 [9.000]  ", "1/* 8.750 [9.000]  "}));
}

}  // namespace
}  // namespace galvora::results
