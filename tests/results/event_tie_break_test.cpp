// Individual ranking: the selection statement, the orderings and tie values of each kind
// and method, and the tie marks, on a small gymnast table in an in-memory workspace.
#include "results/event_tie_break.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "data/database.h"
#include "results/rank_event_sql.h"

namespace galvora::results {
namespace {

using data::Backend;
using data::Dialect;

constexpr const char* kTable = "GLGymnasts1";

// A workspace with the connection's gymnast table; every gymnast starts in meet 1, event
// group 1, not scratched, with every score NULL.
class Workspace {
 public:
  Workspace() : db_(data::OpenWorkspace()) {
    std::string sql = std::string("create table ") + kTable +
                      " (MeetID INTEGER NOT NULL, Num INTEGER NOT NULL, First_Name TEXT, Last_Name TEXT,"
                      " Level TEXT, Birthday TEXT, Session TEXT, Gym INTEGER, Scratched INTEGER, Events INTEGER,"
                      " USCitizen INTEGER, AAFlag INTEGER, AA REAL, AAAdj REAL, E7AAFinal REAL";
    for (int n = 1; n <= 7; ++n) {
      const std::string e = "E" + std::to_string(n);
      sql += ", " + e + "S1 REAL, " + e + "Adj REAL, " + e + "Start REAL, " + e + "BScore REAL";
      if (n <= 6) sql += ", " + e + "Final REAL, " + e + "Flag INTEGER, " + e + "Order INTEGER";
    }
    db_->Exec(sql + ", primary key (MeetID, Num))");
    tie_break_.SetGymnastDatabase(*db_);
    tie_break_.SetGymnastTable(kTable);
  }

  // Adds gymnast num; set holds "column = value" assignments for the other columns.
  void Add(int num, std::string_view set = {}) {
    const std::string n = std::to_string(num);
    db_->Exec(std::string("insert into ") + kTable + " (MeetID, Num, Scratched, Events, AAFlag) values (1, " + n +
              ", 0, 1, 0)");
    if (!set.empty()) db_->Exec(std::string("update ") + kTable + " set " + std::string(set) + " where Num = " + n);
  }

  const std::vector<TTieBreakRec>& Rank(const RankEventParams& p) {
    tie_break_.RankEvent(p);
    return tie_break_.Ranking();
  }

  std::vector<int> RankNums(const RankEventParams& p) {
    std::vector<int> nums;
    for (const TTieBreakRec& r : Rank(p)) nums.push_back(r.Num);
    return nums;
  }

  TEventTieBreak& tie_break() { return tie_break_; }

 private:
  std::unique_ptr<data::Database> db_;
  TEventTieBreak tie_break_;
};

RankEventParams EventParams(int selector, bool method1 = false) {
  RankEventParams p;
  p.kind = RankingKind::Event;
  p.meet_id = 1;
  p.event_group = 1;
  p.selector = selector;
  p.two_attempt_event = 2;
  p.method1 = method1;
  return p;
}

RankEventParams AllAroundParams(bool method1 = false) {
  RankEventParams p = EventParams(-1, method1);
  p.kind = RankingKind::AllAround;
  return p;
}

// The competitor numbers of the first n records, in ranked order.
std::vector<int> Nums(const std::vector<TTieBreakRec>& ranking, std::size_t n) {
  std::vector<int> out;
  for (std::size_t i = 0; i < n && i < ranking.size(); ++i) out.push_back(ranking[i].Num);
  return out;
}

// The competitor numbers from record `from` on, sorted (for records whose order is free).
std::vector<int> SortedTail(const std::vector<TTieBreakRec>& ranking, std::size_t from) {
  std::vector<int> out;
  for (std::size_t i = from; i < ranking.size(); ++i) out.push_back(ranking[i].Num);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<int> Codes(const std::vector<TTieBreakRec>& ranking) {
  std::vector<int> out;
  for (const auto& r : ranking) out.push_back(r.TieCode);
  return out;
}

std::string Marks(const std::vector<TTieBreakRec>& ranking) {
  std::string out;
  for (const auto& r : ranking) out += r.TieMark;
  return out;
}

// ---- The statement ----

TEST(RankEventSql, EveryClauseOnItsOwnLine) {
  RankEventParams p = EventParams(3);
  p.meet_id = 12;
  p.event_group = 4;
  p.two_attempt_event = 3;
  p.only_two_attempts = true;
  p.gyms = "5,-7";
  p.sessions = "'1','2'";
  p.levels = "'O''1','5'";
  p.latest_birth_dates = "2013-06-02,2010-12-31";
  p.earliest_birth_dates = "2012-06-03,2009-01-01";
  p.ncaa = true;
  p.include_exhibition = true;
  const std::vector<std::string> expected = {
      "select * from GLGymnasts1",
      "where meetid = 12",
      "and events = 4",
      "and scratched = FALSE",
      "and Gym in (5,-7)",
      "and Session in ('1','2')",
      "and Level in ('O''1','5')",
      "and E7S1 is not null",
      "and (",
      "(Birthday between '2012-06-03' and '2013-06-02')",
      "or",
      "(Birthday between '2009-01-01' and '2010-12-31')",
      ")",
      "and ((E3Flag = TRUE) or (AAFlag = TRUE) or (E3Order is not null))",
      "order by",
      "E3Final DESC NULLS LAST, AA DESC NULLS LAST, Num",
  };
  EXPECT_EQ(BuildRankEventSql(p, kTable, Dialect(Backend::SQLite)), expected);

  // On PostgreSQL the dates are written after the keyword date.
  const auto pg = BuildRankEventSql(p, kTable, Dialect(Backend::PostgreSQL));
  EXPECT_EQ(pg[9], "(Birthday between date '2012-06-03' and date '2013-06-02')");
}

TEST(RankEventSql, OptionalClausesAndOrderings) {
  const Dialect sqlite(Backend::SQLite);
  // Without filters: only the fixed clauses and the ordering.
  EXPECT_EQ(BuildRankEventSql(EventParams(1), kTable, sqlite),
            (std::vector<std::string>{"select * from GLGymnasts1", "where meetid = 1", "and events = 1",
                                      "and scratched = FALSE", "order by",
                                      "E1Final DESC NULLS LAST, AA DESC NULLS LAST, Num"}));
  EXPECT_EQ(BuildRankEventSql(EventParams(1, true), kTable, sqlite).back(), "E1Final DESC NULLS LAST, Num");
  RankEventParams aa = AllAroundParams(true);
  aa.ncaa = true;
  const auto lines = BuildRankEventSql(aa, kTable, sqlite);
  EXPECT_EQ(lines.back(), "AA DESC NULLS LAST, Num");
  EXPECT_EQ(lines[lines.size() - 3], "and AAFlag = TRUE");
  RankEventParams e = EventParams(4);
  e.ncaa = true;
  EXPECT_EQ(BuildRankEventSql(e, kTable, sqlite)[4], "and ((E4Flag = TRUE) or (AAFlag = TRUE))");
  // The second-attempt filter needs both the flag and the two-attempt apparatus.
  e.only_two_attempts = true;  // apparatus 4 is not the two-attempt apparatus (2)
  for (const auto& line : BuildRankEventSql(e, kTable, sqlite)) EXPECT_NE(line, "and E7S1 is not null");
}

TEST(RankEventSql, MalformedListsAreRejectedBeforeAnySql) {
  struct Case {
    std::string_view RankEventParams::*field;
    const char* value;
  };
  const std::vector<Case> cases = {
      {&RankEventParams::levels, "'5') or (1=1"},
      {&RankEventParams::levels, "'O'1'"},
      {&RankEventParams::levels, "5,6"},
      {&RankEventParams::sessions, "'1';drop table GLGymnasts1;--'"},
      {&RankEventParams::sessions, "\"1\",\"2\""},
      {&RankEventParams::gyms, "1) or (1=1"},
      {&RankEventParams::gyms, "'12'"},
      {&RankEventParams::gyms, "12,"},
  };
  Workspace ws;
  ws.Add(1, "E1Final = 9");
  ASSERT_EQ(ws.Rank(EventParams(1)).size(), 1u);
  for (const Case& c : cases) {
    RankEventParams p = EventParams(1);
    p.*c.field = c.value;
    EXPECT_THROW(BuildRankEventSql(p, kTable, Dialect(Backend::SQLite)), std::invalid_argument) << c.value;
    EXPECT_THROW(ws.tie_break().RankEvent(p), std::invalid_argument) << c.value;
    EXPECT_EQ(ws.tie_break().Ranking().size(), 1u) << "the previous ranking stays";
  }
  // Birth-date lists must pair up.
  RankEventParams p = EventParams(1);
  p.latest_birth_dates = "2013-06-02,2012-06-02";
  p.earliest_birth_dates = "2012-06-03";
  EXPECT_THROW(BuildRankEventSql(p, kTable, Dialect(Backend::SQLite)), std::invalid_argument);
  p.earliest_birth_dates = "2012-06-03,2011-06-03,2010-06-03";
  EXPECT_THROW(BuildRankEventSql(p, kTable, Dialect(Backend::SQLite)), std::invalid_argument);
}

TEST(RankEventSql, DateTextIsQuotedNotPasted) {
  RankEventParams p = EventParams(1);
  p.latest_birth_dates = "2013-01-01') or ('1'='1";
  p.earliest_birth_dates = "2012-01-01";
  const auto lines = BuildRankEventSql(p, kTable, Dialect(Backend::SQLite));
  EXPECT_EQ(lines[5], "(Birthday between '2012-01-01' and '2013-01-01'') or (''1''=''1')");
}

// ---- Apparatus rankings ----

TEST(EventRanking, EqualFinalsBrokenByAllAround) {
  Workspace ws;
  ws.Add(1, "E1Final = 9.5, AA = 36.0");
  ws.Add(2, "E1Final = 9.5, AA = 37.0");
  ws.Add(3, "E1Final = 9.8, AA = 35.0");
  ws.Add(4, "E1Final = 9.0, AA = 36.5");
  ws.Add(5, "E1Final = 9.0, AA = 36.5");
  const auto& r = ws.Rank(EventParams(1));
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].Num, 3);
  EXPECT_EQ(r[1].Num, 2);
  EXPECT_EQ(r[2].Num, 1);
  EXPECT_EQ(Codes(r), (std::vector<int>{0, 1, -1, 2, -2}));
  EXPECT_EQ(Marks(r), " TT**");
  EXPECT_DOUBLE_EQ(r[1].Final, 9.5);
  EXPECT_DOUBLE_EQ(r[1].AA, 37.0);
  for (const auto& rec : r)
    for (double v : rec.TieValues) EXPECT_EQ(v, 0.0);
}

TEST(EventRanking, MethodOneBreaksEqualFinalsByExecutionThenDifficulty) {
  Workspace ws;
  ws.Add(1, "E2Final = 14.2, E2BScore = 8.6, E2Start = 5.6, AA = 50");
  ws.Add(2, "E2Final = 14.2, E2BScore = 8.8, E2Start = 5.4, AA = 40");
  ws.Add(3, "E2Final = 14.2, E2BScore = 8.6, E2Start = 5.7, AA = 40");
  ws.Add(4, "E2Final = 13.0, E2BScore = 8.0, E2Start = 5.0, AA = 60");
  ws.Add(5, "E2Final = 13.0, E2BScore = 8.0, E2Start = 5.0, AA = 10");
  const auto& r = ws.Rank(EventParams(2, true));
  EXPECT_EQ(Nums(r, 3), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(SortedTail(r, 3), (std::vector<int>{4, 5}));  // fully equal: either order
  // Equal execution and difficulty stay tied whatever the all-around score.
  EXPECT_EQ(Codes(r), (std::vector<int>{1, 1, -1, 2, -2}));
  EXPECT_EQ(Marks(r), "TTT**");
  EXPECT_DOUBLE_EQ(r[0].TieValues[0], 8.8);
  EXPECT_DOUBLE_EQ(r[0].TieValues[1], 5.4);
  EXPECT_EQ(r[0].TieValues[2], 0.0);
}

TEST(EventRanking, TwoAttemptTieValuesTakeTheBetterOfEach) {
  Workspace ws;
  // Attempt totals: 14.0 / 13.9; execution 8.5 / 8.9; difficulty 5.5 / 5.0.
  ws.Add(1,
         "E2Final = 14.0, E2BScore = 8.5, E2Start = 5.5, E2Adj = 0, E7S1 = 9, E7BScore = 8.9, E7Start = 5.0,"
         " E7Adj = 0");
  // Second attempt without difficulty: contributes nothing to total and execution, but the
  // difficulty comparison still sees both.
  ws.Add(2, "E2Final = 14.0, E2BScore = 8.0, E2Start = 5.8, E2Adj = -0.1, E7S1 = 9, E7BScore = 9.5, E7Start = 0");
  // No second attempt: filtered out when only two attempts count.
  ws.Add(3, "E2Final = 14.5, E2BScore = 8.5, E2Start = 6.0");
  RankEventParams p = EventParams(2, true);
  p.only_two_attempts = true;
  const auto& r = ws.Rank(p);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].Num, 1);
  EXPECT_DOUBLE_EQ(r[0].TieValues[0], 14.0);
  EXPECT_DOUBLE_EQ(r[0].TieValues[1], 8.9);
  EXPECT_DOUBLE_EQ(r[0].TieValues[2], 5.5);
  EXPECT_EQ(r[1].Num, 2);
  EXPECT_DOUBLE_EQ(r[1].TieValues[0], 13.7);
  EXPECT_DOUBLE_EQ(r[1].TieValues[1], 8.0);
  EXPECT_DOUBLE_EQ(r[1].TieValues[2], 5.8);
  EXPECT_EQ(Marks(r), "TT");

  // Without the only-two-attempts flag the plain execution/difficulty pair is used.
  p.only_two_attempts = false;
  const auto& plain = ws.Rank(p);
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain[1].Num, 1);
  EXPECT_DOUBLE_EQ(plain[1].TieValues[0], 8.5);
  EXPECT_DOUBLE_EQ(plain[1].TieValues[1], 5.5);
}

TEST(EventRanking, ScoresAreComparedAtThreeDecimals) {
  Workspace ws;
  // A single-precision 9.45 widened to double, and 9.4501: both read as 9.450.
  ws.Add(1, "E1Final = 9.449999809265137, AA = 30");
  ws.Add(2, "E1Final = 9.4501, AA = 31");
  ws.Add(3, "E1Final = 9.4494, AA = 32");
  const auto& r = ws.Rank(EventParams(1));
  EXPECT_EQ(Nums(r, 3), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(r[0].Final, 9.45);
  EXPECT_EQ(r[1].Final, 9.45);
  EXPECT_EQ(r[2].Final, 9.449);
  EXPECT_EQ(Marks(r), "TT ");
}

TEST(EventRanking, NullScoresReadAsZero) {
  Workspace ws;
  ws.Add(1, "AA = 10");  // final not yet scored
  ws.Add(2, "E1Final = 0, AA = 20");
  ws.Add(3, "E1Final = 8.25");  // all-around not yet computed
  const auto& r = ws.Rank(EventParams(1));
  EXPECT_EQ(Nums(r, 3), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(r[0].AA, 0.0);
  EXPECT_EQ(r[2].Final, 0.0);
  EXPECT_EQ(Codes(r), (std::vector<int>{0, 1, -1}));
  // Method 1 reads NULL execution and difficulty as 0 as well.
  const auto& m = ws.Rank(EventParams(1, true));
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[2].TieValues[0], 0.0);
  EXPECT_EQ(Marks(m), " **");
}

// ---- All-around and meet rankings ----

TEST(AllAroundRanking, BestApparatusScoresBreakTies) {
  Workspace ws;
  // Apparatus 2 has a second attempt: it counts with E7AAFinal, not with its final.
  // Equal AA 36.0; best scores 9.5/9.0/9.0/8.5 vs 9.5/9.2/8.8/8.5: gymnast 2 first.
  ws.Add(1, "AA = 36.0, E1Final = 9.0, E2Final = 5.0, E7AAFinal = 9.5, E3Final = 8.5, E4Final = 9.0");
  ws.Add(2, "AA = 36.0, E1Final = 8.5, E2Final = 9.2, E7AAFinal = 9.2, E3Final = 9.5, E4Final = 8.8");
  ws.Add(3, "AA = 36.0, E1Final = 9.0, E2Final = 9.9, E7AAFinal = 9.5, E3Final = 8.5, E4Final = 9.0");
  ws.Add(4, "AA = 37.0, E1Final = 1");
  const auto& r = ws.Rank(AllAroundParams());
  EXPECT_EQ(Nums(r, 2), (std::vector<int>{4, 2}));
  EXPECT_EQ(SortedTail(r, 2), (std::vector<int>{1, 3}));
  EXPECT_EQ(Codes(r), (std::vector<int>{0, 1, 2, -2}));
  EXPECT_EQ(Marks(r), " T**");
  const std::array<double, 18> expected{9.5, 9.2, 8.8, 8.5};
  EXPECT_EQ(r[1].TieValues, expected);
  EXPECT_EQ(r[2].TieValues, r[3].TieValues);
}

TEST(AllAroundRanking, MethodOneSumsBestScoresThenExecutionThenDifficulty) {
  Workspace ws;
  // Sum of all six decides first although gymnast 1 has the best single score.
  ws.Add(1, "AA = 50, E1Final = 14, E2Final = 12, E3Final = 12, E4Final = 12");
  ws.Add(2, "AA = 50, E1Final = 13, E2Final = 13, E3Final = 12.5, E4Final = 11.5, E5Final = 0.5");
  // Same sums of six and of five as gymnast 2, better sum of the best four.
  ws.Add(3, "AA = 50, E1Final = 13.5, E2Final = 13, E3Final = 12.5, E4Final = 11.5");
  // Same scores as gymnast 3: execution total decides.
  ws.Add(4, "AA = 50, E1Final = 13.5, E2Final = 13, E3Final = 12.5, E4Final = 11.5, E1BScore = 8, E2BScore = 8.5");
  // Same as 4 in execution; difficulty total decides (5 over 4).
  ws.Add(5,
         "AA = 50, E1Final = 13.5, E2Final = 13, E3Final = 12.5, E4Final = 11.5, E1BScore = 8, E2BScore = 8.5,"
         " E6Start = 0.001");
  RankEventParams p = AllAroundParams(true);
  p.two_attempt_event = 0;
  const auto& r = ws.Rank(p);
  EXPECT_EQ(Nums(r, 5), (std::vector<int>{5, 4, 3, 2, 1}));
  EXPECT_EQ(Codes(r), (std::vector<int>{1, 1, 1, 1, -1}));
  // Sums of the best six, five, ... one apparatus scores, then execution and difficulty totals.
  const std::array<double, 18> gymnast4{50.5, 50.5, 50.5, 39, 26.5, 13.5, 16.5, 0};
  const std::array<double, 18> gymnast2{50.5, 50.5, 50, 38.5, 26, 13, 0, 0};
  EXPECT_EQ(r[1].TieValues, gymnast4);
  EXPECT_EQ(r[3].TieValues, gymnast2);
  EXPECT_DOUBLE_EQ(r[0].TieValues[7], 0.001);
}

TEST(AllAroundRanking, ThreeEqualScoresTwoInseparable) {
  Workspace ws;
  ws.Add(1, "AA = 38, E1Final = 9.5, E3Final = 9.5");
  ws.Add(2, "AA = 38, E1Final = 9.5, E3Final = 9.5");
  ws.Add(3, "AA = 38, E1Final = 9.0, E3Final = 9.5");
  ws.Add(4, "AA = 37");
  const auto& r = ws.Rank(AllAroundParams());
  EXPECT_EQ(r[2].Num, 3);
  EXPECT_EQ(Codes(r), (std::vector<int>{2, 3, -3, 0}));
  EXPECT_EQ(Marks(r), "**T ");
}

// ---- Selection ----

// ---- Equal rows ----

// "num mark code" of every record, in ranked order.
std::vector<std::string> Describe(const std::vector<TTieBreakRec>& ranking) {
  std::vector<std::string> out;
  for (const auto& r : ranking) out.push_back(std::to_string(r.Num) + " " + r.TieMark + " " + std::to_string(r.TieCode));
  return out;
}

// Copies of the same rows can return equal rows in any order (rows added in another order, or
// other rankings' indexes present that the statement may read): the ranking must not follow it.
TEST(EventRanking, RowsTheScoresLeaveEqualComeByNumberWhateverTheCopysOrder) {
  // 1 and 2 tie on everything; 3 ties with them on the final but not on AA; 4 and 6 tie on
  // everything, also with 3 on AA.
  const std::vector<std::pair<int, const char*>> rows = {
      {1, "E1Final = 9.5, AA = 36.0, E1BScore = 8.5, E1Start = 5.0"},
      {2, "E1Final = 9.5, AA = 36.0, E1BScore = 8.5, E1Start = 5.0"},
      {3, "E1Final = 9.5, AA = 37.0, E1BScore = 8.5, E1Start = 5.0"},
      {4, "E1Final = 9.0, AA = 37.0, E1BScore = 8.0, E1Start = 5.0"},
      {5, "E1Final = 9.8, AA = 35.0, E1BScore = 9.0, E1Start = 5.5"},
      {6, "E1Final = 9.0, AA = 37.0, E1BScore = 8.0, E1Start = 5.0"}};
  const struct {
    const char* name;
    RankEventParams params;
    std::vector<int> nums;
  } cases[] = {
      {"apparatus, final then AA", EventParams(1), {5, 3, 1, 2, 4, 6}},
      {"apparatus, method 1", EventParams(1, true), {5, 1, 2, 3, 4, 6}},
      {"all-around", AllAroundParams(), {3, 4, 6, 1, 2, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace forward, reversed, served;
    for (const auto& [num, set] : rows) forward.Add(num, set);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) reversed.Add(it->first, it->second);
    for (const auto& [num, set] : rows) served.Add(num, set);
    // A copy that served the other rankings first holds their indexes too; the last one made
    // (here the apparatus ranking's) can also serve the method 1 statement.
    for (auto it = std::rbegin(cases); it != std::rend(cases); ++it) served.Rank(it->params);
    const std::vector<std::string> expected = Describe(forward.Rank(c.params));
    EXPECT_EQ(forward.RankNums(c.params), c.nums);
    EXPECT_EQ(Describe(reversed.Rank(c.params)), expected);
    EXPECT_EQ(Describe(served.Rank(c.params)), expected);
  }
}

// A larger list, sorted by the library's unstable sort: inputs in opposite orders still give one list.
TEST(EventRanking, OrderAndMarkTiesDoesNotDependOnTheInputOrder) {
  std::vector<TTieBreakRec> records(40);
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].Num = static_cast<std::int32_t>(i + 1);
    records[i].Final = 9.0 + static_cast<double>(i % 3) * 0.5;
    records[i].AA = 36.0 + static_cast<double>(i % 2);
  }
  std::vector<TTieBreakRec> reversed(records.rbegin(), records.rend());
  for (const bool method1 : {false, true})
    for (const RankingKind kind : {RankingKind::Event, RankingKind::AllAround}) {
      std::vector<TTieBreakRec> a = records, b = reversed;
      OrderAndMarkTies(a, kind, method1);
      OrderAndMarkTies(b, kind, method1);
      EXPECT_EQ(Describe(a), Describe(b)) << "method1 " << method1;
    }
}

TEST(EventRankingSelection, FiltersOnMeetGroupScratchSessionLevelGymAndBirthDate) {
  Workspace ws;
  ws.Add(1, "Session = '1', Level = '5', Gym = 10, Birthday = '2012-03-01', E1Final = 9.1");
  ws.Add(2, "Session = '2', Level = 'O''1', Gym = 11, Birthday = '2010-07-15', E1Final = 9.2");
  ws.Add(3, "Session = '2', Level = '6', Gym = 12, Birthday = '2008-01-31', E1Final = 9.3");
  ws.Add(4, "Session = '1', Level = '5', Gym = 10, Birthday = '2012-03-02', E1Final = 9.4, Scratched = 1");
  ws.Add(5, "Session = '1', Level = '5', Gym = 10, Events = 2, E1Final = 9.5");
  ws.Add(6, "Session = '1', Level = '5', Gym = 10, MeetID = 2, E1Final = 9.6");
  ws.Add(7, "Session = '3', Level = '5', Gym = -1, Birthday = '2006-06-06', E1Final = 9.7");

  const auto with = [](auto change) {
    RankEventParams p = EventParams(1);
    change(p);
    return p;
  };
  struct Case {
    RankEventParams params;
    std::vector<int> nums;
  };
  const std::vector<Case> cases = {
      {EventParams(1), {7, 3, 2, 1}},
      {with([](auto& p) { p.sessions = "'2'"; }), {3, 2}},
      {with([](auto& p) { p.sessions = "'1','3'"; }), {7, 1}},
      {with([](auto& p) { p.levels = "'O''1'"; }), {2}},
      {with([](auto& p) { p.levels = "'O''1','6'"; }), {3, 2}},
      {with([](auto& p) { p.gyms = "10,-1"; }), {7, 1}},
      {with([](auto& p) { p.gyms = "99"; }), {}},
      {with([](auto& p) {
         p.latest_birth_dates = "2012-03-01";  // the window includes both ends
         p.earliest_birth_dates = "2010-07-15";
       }),
       {2, 1}},
      {with([](auto& p) {
         p.latest_birth_dates = "2012-02-29,2008-12-31";
         p.earliest_birth_dates = "2010-07-16,2006-06-06";
       }),
       {7, 3}},
      {with([](auto& p) {
         p.sessions = "'1','2'";
         p.gyms = "10,11,12";
         p.levels = "'5','6'";
       }),
       {3, 1}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(ws.RankNums(cases[i].params), cases[i].nums) << "case " << i;

  RankEventParams other_meet = EventParams(1);
  other_meet.meet_id = 2;
  EXPECT_EQ(ws.RankNums(other_meet), (std::vector<int>{6}));
}

TEST(EventRankingSelection, NcaaListsFlaggedGymnastsAndOptionallyExhibition) {
  Workspace ws;
  ws.Add(1, "E3Flag = 1, E3Final = 9.1");
  ws.Add(2, "AAFlag = 1, E3Final = 9.2");
  ws.Add(3, "E3Order = 4, E3Final = 9.3");  // exhibition on apparatus 3
  ws.Add(4, "E3Final = 9.4");               // neither flagged nor in the line-up
  ws.Add(5, "E3Flag = 0, E2Order = 1, E3Final = 9.5");

  RankEventParams p = EventParams(3);
  EXPECT_EQ(ws.RankNums(p), (std::vector<int>{5, 4, 3, 2, 1}));
  p.ncaa = true;
  EXPECT_EQ(ws.RankNums(p), (std::vector<int>{2, 1}));
  p.include_exhibition = true;
  EXPECT_EQ(ws.RankNums(p), (std::vector<int>{3, 2, 1}));
  RankEventParams aa = AllAroundParams();
  aa.ncaa = true;
  aa.include_exhibition = true;
  EXPECT_EQ(ws.RankNums(aa), (std::vector<int>{2}));
}

TEST(EventRankingSelection, EmptySelectionClearsThePreviousRanking) {
  Workspace ws;
  ws.Add(1, "E1Final = 9");
  ASSERT_EQ(ws.Rank(EventParams(1)).size(), 1u);
  RankEventParams p = EventParams(1);
  p.meet_id = 99;
  EXPECT_TRUE(ws.Rank(p).empty());
}

TEST(EventRankingSelection, DatabaseErrorKeepsThePreviousRanking) {
  Workspace ws;
  ws.Add(1, "E1Final = 9");
  ws.Add(2, "E1Final = 8");
  ASSERT_EQ(ws.Rank(EventParams(1)).size(), 2u);
  // An apparatus the table lacks fails in the statement.
  EXPECT_THROW(ws.tie_break().RankEvent(EventParams(9)), data::DbError);
  EXPECT_EQ(ws.tie_break().Ranking().size(), 2u);
  // A missing table as well.
  ws.tie_break().SetGymnastTable("GLGymnasts9");
  EXPECT_THROW(ws.tie_break().RankEvent(EventParams(1)), data::DbError);
  EXPECT_EQ(ws.tie_break().Ranking().size(), 2u);
  EXPECT_EQ(ws.tie_break().Ranking()[0].Num, 1);
}

TEST(EventRankingSelection, UnboundTieBreakRefusesToRank) {
  TEventTieBreak unbound;
  EXPECT_THROW(unbound.RankEvent(EventParams(1)), std::logic_error);
}

}  // namespace
}  // namespace galvora::results
