// Places and rank suffixes under each tie rule, the foreign-athlete rule and the places to show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results/list_utils.h"
#include "results/placing.h"

namespace galvora::results {
namespace {

// One ranked row: its score, which rows it ties with on the tie values (equal `ties` on an equal
// score is a full tie), and whether the gymnast is a citizen.
struct Ranked {
  double score;
  int ties = 0;
  bool citizen = true;
};

// The rank texts of the rows listed, with the tie codes and marks their ranking would give.
std::vector<std::string> Ranks(const Placing::Options& options, const std::vector<Ranked>& rows) {
  std::vector<int> codes(rows.size());
  std::vector<std::string> marks(rows.size());
  MarkTies(
      rows.size(), [&](std::size_t i) { return rows[i].score == rows[i + 1].score; },
      [&](std::size_t i) { return rows[i].ties == rows[i + 1].ties; },
      [&](std::size_t i, int code, std::string_view mark) {
        codes[i] = code;
        marks[i] = mark;
      });
  Placing placing(options);
  std::vector<std::string> ranks;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!placing.Place({rows[i].score, rows[i].citizen, codes[i], marks[i]})) break;
    ranks.push_back(placing.rank());
  }
  return ranks;
}

constexpr TieRule k1 = TieRule::SkipAfterTie;
constexpr TieRule k3 = TieRule::Positions;
constexpr TieRule k4 = TieRule::MarkedTies;
constexpr TieRule kOther = TieRule::Dense;

struct Case {
  const char* name;
  Placing::Options options;
  std::vector<Ranked> rows;
  std::vector<std::string> ranks;
};

TEST(Placing, RulesTiesLimitsAndForeignAthletes) {
  const std::vector<Ranked> score_tie = {{9.5, 1}, {9.5, 2}, {9.4}};  // tie values separate them
  const std::vector<Ranked> full_tie = {{9.5, 1}, {9.5, 1}, {9.4}};
  const std::vector<Ranked> limit_rows = {{10}, {9}, {8, 1}, {8, 2}, {7}};
  const Placing::Limit every_row = Placing::Limit::EveryRow;
  const std::vector<Case> cases = {
      {"rule 1, tie on score", {.rule = k1}, score_tie, {"1T", "1T", "3 "}},
      {"rule 1, full tie", {.rule = k1}, full_tie, {"1*", "1*", "3 "}},
      {"rule 3, tie on score", {.rule = k3}, score_tie, {"1T", "2T", "3 "}},
      {"rule 3, full tie", {.rule = k3}, full_tie, {"1*", "2*", "3 "}},
      {"rule 4, tie on score", {.rule = k4}, score_tie, {"1 ", "2 ", "3 "}},
      {"rule 4, full tie", {.rule = k4}, full_tie, {"1=", "1=", "3 "}},
      {"rule 4, three-way full tie", {.rule = k4}, {{9, 1}, {9, 1}, {9, 1}}, {"1=", "1=", "1="}},
      {"rule 4, full tie then tie on score", {.rule = k4}, {{9, 1}, {9, 1}, {9, 2}}, {"1=", "1=", "3 "}},
      {"rule 4, tie on score then full tie", {.rule = k4}, {{9, 1}, {9, 2}, {9, 2}}, {"1 ", "2=", "2="}},
      {"other rule, tie on score", {.rule = kOther}, score_tie, {"1T", "1T", "2 "}},
      {"other rule, full tie", {.rule = kOther}, full_tie, {"1*", "1*", "2 "}},
      {"rule 1, nothing scored yet", {.rule = k1}, {{0, 1}, {0, 2}, {8}}, {"0T", "0T", "3 "}},
      {"other rule, nothing scored yet", {.rule = kOther}, {{0, 1}, {0, 2}, {8}}, {"0T", "0T", "1 "}},
      {"rule 3, nothing scored yet", {.rule = k3}, {{0, 1}, {0, 2}}, {"1T", "2T"}},
      // Places to show: a tie at the last place shown is listed whole; the team page stops at
      // the first row placed beyond them.
      {"places 3, rule 1", {.rule = k1, .places = 3}, limit_rows, {"1 ", "2 ", "3T", "3T"}},
      {"places 3, rule 3", {.rule = k3, .places = 3}, limit_rows, {"1 ", "2 ", "3T", "4T"}},
      {"places 3, rule 3, every row", {.rule = k3, .places = 3, .limit = every_row}, limit_rows, {"1 ", "2 ", "3T"}},
      {"places 3, rule 1, every row", {.rule = k1, .places = 3, .limit = every_row}, limit_rows,
       {"1 ", "2 ", "3T", "3T"}},
      {"places 2, other rule", {.rule = kOther, .places = 2}, limit_rows, {"1 ", "2 "}},
      {"places 0 shows all", {.rule = k1}, limit_rows, {"1 ", "2 ", "3T", "3T", "5 "}},
      // Foreign athletes: the row after one shares its position, and under the other rules the
      // place after one moves on only when a citizen was in the run of tied rows before.
      {"FA, foreign first, rule 1", {.rule = k1, .fa_rule = true}, {{10, 0, false}, {9}, {8}}, {"1F", "1 ", "2 "}},
      {"FA, foreign first, other rule", {.rule = kOther, .fa_rule = true}, {{10, 0, false}, {9}, {8}},
       {"1F", "1 ", "2 "}},
      {"FA, foreign second, other rule", {.rule = kOther, .fa_rule = true}, {{10}, {9, 0, false}, {8}},
       {"1 ", "2F", "2 "}},
      {"FA, citizen in the tie, other rule", {.rule = kOther, .fa_rule = true},
       {{10}, {9, 1}, {9, 2, false}, {8}}, {"1 ", "2T", "2F", "3 "}},
      {"FA, foreign under rule 4", {.rule = k4, .fa_rule = true}, {{9, 1, false}, {9, 1}, {8}}, {"1F", "1=", "2 "}},
      {"FA rule off, foreign first", {.rule = k1}, {{10, 0, false}, {9}}, {"1 ", "2 "}},
  };
  for (const Case& c : cases) EXPECT_EQ(Ranks(c.options, c.rows), c.ranks) << c.name;
}

TEST(Placing, TheRowAfterAForeignAthleteSharesItsPosition) {
  Placing placing({.rule = TieRule::SkipAfterTie, .fa_rule = true});
  ASSERT_TRUE(placing.Place({.score = 10, .citizen = false, .tie_mark = " "}));
  EXPECT_EQ(placing.position(), 1);
  ASSERT_TRUE(placing.Place({.score = 9, .tie_mark = " "}));
  EXPECT_EQ(placing.position(), 1);  // still the top score's position
  ASSERT_TRUE(placing.Place({.score = 8, .tie_mark = " "}));
  EXPECT_EQ(placing.position(), 2);
}

TEST(Placing, TieRuleIsReadFromItsCode) {
  EXPECT_EQ(ParseTieRule("1"), TieRule::SkipAfterTie);
  EXPECT_EQ(ParseTieRule("3"), TieRule::Positions);
  EXPECT_EQ(ParseTieRule("4"), TieRule::MarkedTies);
  for (const char* other : {"", "2", "0", " 1", "1 ", "4x"}) EXPECT_EQ(ParseTieRule(other), TieRule::Dense) << other;
}

}  // namespace
}  // namespace galvora::results
