/*
 * Looks up a level's bonus parameters for one apparatus and computes the bonus from them. The
 * three getters share Parameter and differ only in the column they select; DifficultyBonus does no
 * lookup and takes the values as arguments.
 */
#include "results/bonus.h"

#include <array>
#include <cmath>
#include <string>

#include "results/numbers.h"
#include "results/score_row.h"

namespace galvora::results {
namespace {

using Column = std::array<double, 6> DBonusRow::*;

double Parameter(const LevelLookup& lookup, int event_group, std::string_view level, int n,
                 Column column, std::string_view name) {
  // The range check comes before the lookup, so a bad number throws even for a level without a
  // row, and the index n - 1 below stays within 0 to 5.
  if (n < 1 || n > 6) throw MissingField(std::string(name) + std::to_string(n));
  const auto row = lookup.FindDBonus(event_group, level);
  if (!row) return 0.0;
  return FormatRound(((*row).*column)[n - 1], "0.000");
}

}  // namespace

double BonusBase(const LevelLookup& lookup, int event_group, std::string_view level, int n) {
  return Parameter(lookup, event_group, level, n, &DBonusRow::base, "Base");
}

double BonusFactor(const LevelLookup& lookup, int event_group, std::string_view level, int n) {
  return Parameter(lookup, event_group, level, n, &DBonusRow::factor, "Factor");
}

double BonusCurve(const LevelLookup& lookup, int event_group, std::string_view level, int n) {
  return Parameter(lookup, event_group, level, n, &DBonusRow::curve, "Curve");
}

BonusParams BonusParamsOf(const LevelLookup& lookup, int event_group, std::string_view level, int n) {
  return {BonusBase(lookup, event_group, level, n), BonusFactor(lookup, event_group, level, n),
          BonusCurve(lookup, event_group, level, n)};
}

double DifficultyBonus(double base, double factor, double curve, double d) {
  const double e = d - (base - 0.1);
  // Testing the factor here also keeps the division below from dividing by zero. With base 3.0,
  // factor 2, curve 0.5 and d 3.4, e is 0.5 and the bonus is about 0.321 before rounding.
  if (e < 0 || factor == 0) return 0.0;
  return DecimalRound(e * std::exp(e / factor) * (1 - curve));
}

}  // namespace galvora::results
