/*
 * Pins down, to the last digit, how scores are turned into text and rounded. Each test feeds
 * inputs straight to a function and compares with exact equality, so a result has to be the very
 * double its decimal literal names. The functions disagree on purpose-built inputs: 1.0005 to
 * three decimals is "1.000" from FormatNumber, which goes by the stored binary value, but 1.001
 * from DecimalRound. Swapping one for another therefore changes published digits. The tests share
 * no state and can run in any order.
 */
#include "results/numbers.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace galvora::results {
namespace {

struct FormatCase {
  double x;
  // A 0 forces a digit and a # leaves it optional: 5.5 gives "05.500" under "00.000" but "5.500"
  // under "##0.000".
  const char* pattern;
  const char* text;
};

TEST(FormatNumber, RoundsTheEighteenDigitExpansionHalvesAwayFromZero) {
  const FormatCase cases[] = {
      {2.675, "0.00", "2.67"},           // 2.67499999999999982...
      {-2.675, "0.00", "-2.67"},
      {0.125, "0.00", "0.13"},           // exact half goes up
      {-0.125, "0.00", "-0.13"},
      {0.95, "#0.0", "0.9"},             // 0.949999999999999956
      {0.05, "#0.0", "0.1"},             // 0.0500000000000000028
      {1.0005, "0.000", "1.000"},        // 1.00049999999999994
      {0.0005, "0.000", "0.001"},
      {9.9996, "0.000", "10.000"},       // carry through every digit
      {99.99996, "00.0000", "100.0000"},
      {0.0004, "0.000", "0.000"},
      {-0.0004, "#0.000", "0.000"},      // a zero result has no sign
      {0.0, "#0.000", "0.000"},
      {5.5, "00.000", "05.500"},
      {5.5, "#0.000", "5.500"},
      {5.5, "##0.000", "5.500"},
      {5.5, "000.0000", "005.5000"},
      {-5.5, "00.000", "-05.500"},
      {123.4567, "0.000", "123.457"},    // more integer digits than the pattern asks for
      {1234.56, "#0.0", "1234.6"},
      {1e20, "0.0", "100000000000000000000.0"},
      {1e-20, "0.000", "0.000"},
      {static_cast<float>(9.35), "#0.000", "9.350"},
      {static_cast<float>(8.8), "0.0000", "8.8000"},
      {-static_cast<float>(0.3), "#0.0", "-0.3"},
      {7.0, "0", "7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatNumber(c.x, c.pattern), c.text) << c.x << " with " << c.pattern;
  }
}

TEST(FormatNumber, NonFiniteValuesAndBadPatterns) {
  // NaN and infinities become fixed words, whatever decimals the pattern asks for.
  EXPECT_EQ(FormatNumber(std::numeric_limits<double>::quiet_NaN(), "#0.000"), "NAN");
  EXPECT_EQ(FormatNumber(-std::numeric_limits<double>::infinity(), "#0.000"), "-INF");
  // Grouping commas, and a # to the right of a 0, are rejected with an exception.
  EXPECT_THROW(FormatNumber(1.0, "#,##0.00"), std::invalid_argument);
  EXPECT_THROW(FormatNumber(1.0, "0#.0"), std::invalid_argument);
}

TEST(FormatRound, ReadsTheFormattedTextBack) {
  EXPECT_EQ(FormatRound(2.675, "0.00"), 2.67);
  EXPECT_EQ(FormatRound(0.125, "0.00"), 0.13);
  // The float 5.4 widens to about 5.4000001, so the sum is about 14.1500001. Going through
  // "14.150" removes that noise.
  EXPECT_EQ(FormatRound(static_cast<float>(5.4) + 8.75, "00.000"), 14.15);
  EXPECT_EQ(FormatRound(-2.0005, "##0.000"), -2.001);
  // NaN compares unequal even to itself, so EXPECT_EQ cannot be used here.
  EXPECT_TRUE(std::isnan(FormatRound(std::numeric_limits<double>::quiet_NaN(), "0.000")));
  EXPECT_EQ(FormatRound(std::numeric_limits<double>::infinity(), "0.000"),
            std::numeric_limits<double>::infinity());
}

// The cut keeps a fixed number of characters, so the sign and extra integer digits take
// the places of decimals.
TEST(TruncRound, RoundsToFourDecimalsAndKeepsSixCharacters) {
  // Rounding comes before the cut: 9.23996 becomes "09.2400" and keeps "09.240", where cutting
  // first would give 9.239. The cut itself does not round, so 10.1666666 goes through "10.1667" to
  // 10.166.
  const std::pair<double, double> cases[] = {
      {9.23449, 9.234},  {9.23996, 9.240}, {8.75, 8.75},      {10.1666666, 10.166},
      {0.00004, 0.0},    {99.99996, 100.0},  // "100.0000" keeps "100.00"
      {-5.12345, -5.12},                     // "-05.1235" keeps "-05.12"
      {123.4567, 123.45},                    // "123.4567" keeps "123.45"
      {123456.5, 123456.0},                  // "123456.5000" keeps "123456"
      {1234567.0, 123456.0},                 // "1234567.0000" keeps "123456"
  };
  for (const auto& [x, expected] : cases) EXPECT_EQ(TruncRound(x), expected) << x;
}

TEST(CutRound, RoundsToFourDecimalsAndKeepsSevenCharacters) {
  // The integer part is padded to three digits, which uses up a character: 57.123449 becomes
  // "057.1234" and keeps "057.123".
  const std::pair<double, double> cases[] = {
      {9.23996, 9.24}, {123.45678, 123.456}, {57.123449, 57.123}, {999.99996, 1000.0}, {1234.5678, 1234.56},
  };
  for (const auto& [x, expected] : cases) EXPECT_EQ(CutRound(x), expected) << x;
}

TEST(DecimalRound, HalvesGoAwayFromZero) {
  // Halves are judged on the decimal value as written, for both signs, even where the nearest
  // double lies just below the half, as with 1.0005.
  const std::pair<double, double> cases[] = {
      {2.0025, 2.003},  {-2.0025, -2.003}, {-0.0025, -0.003}, {0.0025, 0.003}, {1.0005, 1.001},
      {0.0005, 0.001},  {0.8243606353500641, 0.824},           {2.0024, 2.002}, {-2.0024, -2.002},
      {0.0, 0.0},       {1234.5675, 1234.568},
  };
  for (const auto& [x, expected] : cases) EXPECT_EQ(DecimalRound(x), expected) << x;
  EXPECT_TRUE(std::isnan(DecimalRound(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(DecimalRound(-std::numeric_limits<double>::infinity()), -std::numeric_limits<double>::infinity());
}

TEST(FormatPercent, GeneralNumberFormatWithPercentSign) {
  EXPECT_EQ(FormatPercent(0.50), "50%");
  EXPECT_EQ(FormatPercent(0.333), "33.3%");
  EXPECT_EQ(FormatPercent(1.00), "100%");
  EXPECT_EQ(FormatPercent(0.55), "55%");
  EXPECT_EQ(FormatPercent(0.0), "0%");
  // Six significant digits are kept and trailing zeros dropped, which is also why 0.50 prints as
  // "50%".
  EXPECT_EQ(FormatPercent(0.123456789), "12.3457%");
}

}  // namespace
}  // namespace galvora::results
