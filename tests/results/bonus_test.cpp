/*
 * Checks the difficulty bonus formula and the lookup of its three parameters: base, factor and
 * curve. The parameters belong to an event group and level and are chosen by apparatus number. A
 * missing row gives zeros, and a factor of 0 in turn gives no bonus, whereas an apparatus number
 * outside the row is an error.
 */
#include "results/bonus.h"

#include <string>

#include <gtest/gtest.h>

#include "results/score_row.h"
#include "score_fixture.h"

namespace galvora::results {
namespace {

using fixture::Stored;

TEST(DifficultyBonus, GrowsExponentiallyAboveTheBase) {
  struct Case {
    double base, factor, curve, d, expected;
  };
  // The expected values follow e * exp(e / factor) * (1 - curve), rounded to three decimals, with
  // e = d - base + 0.1. At e = 0 or below the bonus is 0.
  const Case cases[] = {
      {4.0, 1.0, 0.0, 4.4, 0.824},   // e = 0.5: 0.5 * e^0.5 = 0.82436
      {4.0, 1.0, 0.0, 3.9, 0.0},     // exactly 0.1 below the base
      {4.0, 1.0, 0.0, 3.5, 0.0},     // below it
      {0.0, 0.0, 0.0, 4.4, 0.0},     // no DBonus row: Factor 0
      {4.0, 1.0, 1.0, 4.4, 0.0},     // Curve 1 takes everything
      {4.0, 1.0, 1.5, 4.4, -0.412},  // Curve above 1: negative, rounded symmetrically
      {4.0, 2.0, 0.1, 5.0, 1.716},   // 1.1 * e^0.55 * 0.9 = 1.71592
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(DifficultyBonus(c.base, c.factor, c.curve, c.d), c.expected)
        << c.base << " " << c.factor << " " << c.curve << " " << c.d;
  }
}

TEST(BonusParameters, ReadTheLevelsRowRoundedToThreeDecimals) {
  fixture::FixtureLevels levels;
  DBonusRow row;
  // The position in each array is the apparatus number less one: 3.2 at index 2 is the base of
  // apparatus 3.
  row.base = {Stored(4.05), 0, Stored(3.2), 0, 0, 0};
  row.factor = {Stored(1.1), 0, Stored(0.7), 0, 0, 0};
  row.curve = {Stored(0.1), 0, 0, 0, 0, Stored(0.25)};
  levels.AddDBonus(2, "L5", row);

  // The comparison is exact on purpose: a result merely close to 4.05 would fail, so rounding must
  // give the same double as the literal.
  EXPECT_EQ(BonusBase(levels, 2, "L5", 1), 4.05);
  EXPECT_EQ(BonusFactor(levels, 2, "L5", 1), 1.1);
  EXPECT_EQ(BonusCurve(levels, 2, "L5", 1), 0.1);
  EXPECT_EQ(BonusCurve(levels, 2, "L5", 6), 0.25);
  const BonusParams third = BonusParamsOf(levels, 2, "L5", 3);
  EXPECT_EQ(third.base, 3.2);
  EXPECT_EQ(third.factor, 0.7);
  EXPECT_EQ(third.curve, 0.0);

  // Another level, or another event group: no row, every parameter 0.
  for (const auto& [group, level] : {std::pair{2, "L6"}, std::pair{3, "L5"}}) {
    const BonusParams none = BonusParamsOf(levels, group, level, 1);
    EXPECT_EQ(none.base, 0.0);
    EXPECT_EQ(none.factor, 0.0);
    EXPECT_EQ(none.curve, 0.0);
  }

  try {
    // The row holds six values per parameter, so 7 must throw and name the field it looked for.
    BonusBase(levels, 2, "L5", 7);
    FAIL() << "apparatus 7 has no parameters";
  } catch (const MissingField& e) {
    EXPECT_NE(std::string(e.what()).find("Base7"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace galvora::results
