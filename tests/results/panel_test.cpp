#include "results/panel.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "results/score_row.h"
#include "score_fixture.h"

namespace galvora::results {
namespace {

using fixture::FixtureLevels;
using fixture::MapScoreRow;
using Entries = std::vector<std::optional<double>>;
constexpr auto kSingle = RowNaming::SingleMeet;
constexpr auto kMulti = RowNaming::MultiMeet;

double Score(const MapScoreRow& row, const PanelSettings& s, int key = 1, RowNaming naming = kSingle) {
  return PanelScore(row, naming, key, s, 0, 0, 0, false);
}

TEST(PanelScore, AveragesTheEntriesDroppingHighestAndLowestFromFourOn) {
  struct Case {
    Entries entries;
    int judges;
    bool average_all;
    double expected;
  };
  const Case cases[] = {
      {{9.0, 8.8, 9.2, 8.9, 9.1}, 5, false, 9.0},
      {{9.0, 8.8, 9.2, 8.9, 9.1}, 5, true, 9.0},
      {{9.0, 8.0, 8.0, 8.0}, 4, false, 8.0},
      {{9.0, 8.0, 8.0, 8.0}, 4, true, 8.25},
      {{9.0, 7.0, 8.5}, 3, false, 8.166},               // three entries: no drops, cut to three decimals
      {{9.0, std::nullopt, 8.0, std::nullopt}, 4, false, 8.5},  // NULL entries are skipped
      {{8.7}, 5, false, fixture::Stored(8.7)},          // a single entry is the average, uncut
      {{}, 5, false, 0.0},
      {{9.0, 8.0, 7.0, 1.0}, 3, false, 8.0},            // judge 4 is outside a panel of three
  };
  for (const auto& c : cases) {
    MapScoreRow row;
    row.Routine(kSingle, 1, 0.0, c.entries);
    PanelSettings s;
    s.judges = c.judges;
    s.average_all = c.average_all;
    EXPECT_DOUBLE_EQ(Score(row, s), c.expected) << "judges " << c.judges << " average_all " << c.average_all;
  }
}

TEST(PanelScore, Method1AddsTheExecutionToTheDifficulty) {
  PanelSettings s;
  s.judges = 2;
  s.method1 = true;
  MapScoreRow row;
  row.Routine(kSingle, 1, 5.4, {1.2, 1.3});
  EXPECT_DOUBLE_EQ(Score(row, s), 14.15);  // 5.4 + TruncRound(8.75)

  row.Set("E1Start", 0.0);
  EXPECT_EQ(Score(row, s), 0.0);
  row.Set("E1Start", std::nullopt);
  EXPECT_EQ(Score(row, s), 0.0);
}

TEST(PanelScore, Method1AddsTheBonusWhenMeetAndLevelAwardIt) {
  PanelSettings s;
  s.judges = 1;
  s.method1 = true;
  MapScoreRow row;
  row.Routine(kSingle, 1, 4.4, {1.0});
  for (const bool meet : {false, true}) {
    for (const bool level : {false, true}) {
      s.meet_bonus = meet;
      const double expected = meet && level ? 14.224 : 13.4;  // bonus 0.824 for D 4.4 over base 4.0
      EXPECT_DOUBLE_EQ(PanelScore(row, kSingle, 1, s, 4.0, 1.0, 0.0, level), expected) << meet << level;
    }
  }
}

// Judges 1..5 form the panel; judges 6 and 7 are references that can pull the execution.
TEST(PanelScore, ReferenceJudgesAdjustTheMethod1PanelAverage) {
  struct Case {
    Entries entries;
    double expected;
  };
  const Case cases[] = {
      {{2.0, 2.0, 2.0, 2.0, 2.0, 1.0, 1.2}, 5.0 + 8.45},   // R 8.9: spread 0.2 <= 0.4, gap 0.9 > 0.2
      {{2.0, 2.0, 2.0, 2.0, 2.0, 1.0, std::nullopt}, 5.0 + 8.0},  // one reference only
      {{2.0, 2.0, 2.0, 2.0, 2.0, 1.0, 1.6}, 5.0 + 8.0},   // spread 0.6 > 0.4
      {{2.0, 2.0, 2.0, 2.0, 2.0, 1.9, 2.1}, 5.0 + 8.0},   // R 8.0: no gap
      {{0.4, 0.4, 0.4, 0.4, 0.4, 0.3, 0.5}, 5.0 + 9.6},   // spread 0.2 > 0.0 above 9.6
      {{0.4, 0.4, 0.4, 0.4, 0.4, 0.5, 0.5}, 5.0 + 9.6},   // R 9.5: gap 0.1 is not above 0.1
      {{0.4, 0.4, 0.4, 0.4, 0.4, 0.6, 0.6}, 5.0 + 9.5},   // R 9.4: gap 0.2 > 0.1
      {{3.0, 3.0, 3.0, 3.0, 3.0, 1.0, 1.0}, 5.0 + 8.0},   // panel 7.0, R 9.0: gap 2.0 > 0.15 -> 8.0
  };
  PanelSettings s;
  s.judges = 7;
  s.method1 = true;
  for (const auto& c : cases) {
    MapScoreRow row;
    row.Routine(kSingle, 1, 5.0, c.entries);
    EXPECT_DOUBLE_EQ(Score(row, s), c.expected) << c.expected;
  }

  // Without method 1 the references do not change the score.
  s.method1 = false;
  MapScoreRow row;
  row.Routine(kSingle, 1, 0.0, {8.0, 8.0, 8.0, 8.0, 8.0, 1.0, 1.2});
  EXPECT_DOUBLE_EQ(Score(row, s), 8.0);
}

TEST(PanelScore, Method2CapsAtTheLimit) {
  PanelSettings s;
  s.judges = 3;
  s.method2 = true;
  s.score_limit = 10.0;
  struct Case {
    double start;
    Entries entries;
    double expected;
  };
  const Case cases[] = {
      {10.2, {0.0, 0.0, 0.0}, 10.0},
      {10.2, {0.0, 0.1, 0.0}, 9.95},  // average 10.166 capped, then under the limit
      {10.2, {0.0, std::nullopt, 0.0}, 10.0},
      {10.2, {0.5, 0.5, 0.5}, 9.7},   // below the limit: unchanged
      {9.8, {0.0, 0.0, 0.1}, 9.766},  // start within the limit: unchanged
  };
  for (const auto& c : cases) {
    MapScoreRow row;
    row.Routine(kSingle, 1, c.start, c.entries);
    EXPECT_NEAR(Score(row, s), c.expected, 1e-6) << c.start;
  }
}

TEST(PanelScore, MultiMeetCapCheckAlsoReadsTheReferenceJudges) {
  PanelSettings s;
  s.judges = 7;
  s.method2 = true;
  s.score_limit = 10.0;
  const Entries entries = {0.0, 0.0, 0.0, 0.0, 0.0, 0.1, std::nullopt};
  MapScoreRow single;
  single.Routine(kSingle, 1, 10.2, entries);
  MapScoreRow multi;
  multi.Routine(kMulti, 17, 10.2, entries);
  EXPECT_DOUBLE_EQ(Score(single, s), 10.0);
  EXPECT_DOUBLE_EQ(Score(multi, s, 17, kMulti), 9.95);
}

// All entries below zero (method 2 without a start value): the real extremes are dropped.
TEST(PanelScore, DropsTheRealExtremesOfNegativeValues) {
  PanelSettings s;
  s.judges = 4;
  s.method2 = true;
  s.score_limit = 10.0;
  MapScoreRow row;
  row.Routine(kSingle, 1, std::nullopt, {0.3, 0.4, 0.5, 0.6});
  EXPECT_NEAR(Score(row, s), -0.45, 1e-9);
}

TEST(PanelScore, FieldsAndJudgeCount) {
  PanelSettings s;
  s.judges = 9;  // only seven entries exist
  MapScoreRow row;
  row.Routine(kSingle, 1, 0.0, {9.0, 8.0, 8.0, 8.0, 7.0, 6.0, 5.0});
  EXPECT_DOUBLE_EQ(Score(row, s), 7.4);

  s.judges = 3;
  MapScoreRow partial;
  partial.Set("E2S1", 9.0).Set("E2Start", 0.0);
  try {
    Score(partial, s, 2);
    FAIL() << "no error for a missing field";
  } catch (const MissingField& e) {
    EXPECT_NE(std::string(e.what()).find("E2S2"), std::string::npos) << e.what();
  }
}

class BetterAttemptTest : public ::testing::Test {
 protected:
  BetterAttemptTest() {
    levels_.AddLevel(1, "A1", "A", false).AddLevel(1, "B1", "B", false).AddLevel(1, "B2", "B", true);
    levels_.AddDBonus(1, "B2", {{4.0, 4.0, 4.0, 4.0, 4.0, 4.0}, {1, 1, 1, 1, 1, 1}, {}});
    settings_.judges = 1;
    settings_.method1 = true;
  }
  int Choose(std::string_view level, RowNaming naming = kSingle, int first = 4, int second = 7) {
    return BetterAttempt(row_, naming, first, second, settings_, levels_, {1, level, 4});
  }
  FixtureLevels levels_;
  PanelSettings settings_;
  MapScoreRow row_;
};

TEST_F(BetterAttemptTest, RuleBTakesTheHigherAdjustedScore) {
  row_.Routine(kSingle, 4, 4.0, {1.0}, 0, 0, -0.5);  // 13.0 - 0.5
  row_.Routine(kSingle, 7, 3.5, {1.0});              // 12.5
  EXPECT_EQ(Choose("B1"), 4);                         // equal: the first
  row_.Set("E7Start", 3.6);
  EXPECT_EQ(Choose("B1"), 7);
  EXPECT_EQ(Choose("A1"), 4);  // rule "A" always details the first
  EXPECT_EQ(Choose("ZZ"), 4);  // no such level: the lookup stays on "A1"
  EXPECT_EQ(levels_.TAMethod(), "A");
}

TEST_F(BetterAttemptTest, BonusCountsWhenMeetAndLevelAwardIt) {
  row_.Routine(kSingle, 4, 4.5, {1.0});  // 13.5, bonus 0.6 * e^0.6 = 1.093
  row_.Routine(kSingle, 7, 5.0, {1.9});  // 13.1, bonus 1.1 * e^1.1 = 3.305
  EXPECT_EQ(Choose("B2"), 4);
  settings_.meet_bonus = true;
  EXPECT_EQ(Choose("B2"), 7);
  EXPECT_EQ(Choose("B1"), 4);  // level without the bonus
}

TEST_F(BetterAttemptTest, MultiMeetKeys) {
  row_.Routine(kMulti, 2, 4.0, {1.0});
  row_.Routine(kMulti, 27, 4.5, {1.0});
  EXPECT_EQ(Choose("B1", kMulti, 2, 27), 27);
}

}  // namespace
}  // namespace galvora::results
