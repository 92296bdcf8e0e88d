// The difficulty bonus: per-apparatus parameters of a level (table DBonus) and the bonus
// a routine of a given difficulty earns.
#pragma once

#include <string_view>

#include "results/level_lookup.h"

namespace galvora::results {

// Base, Factor and Curve of apparatus n (1..6) for (event group, level), each rounded with
// FormatRound(value, "0.000"); 0 when the level has no DBonus row.
// Throws MissingField ("Base7" ...) for an apparatus number outside 1..6.
double BonusBase(const LevelLookup& lookup, int event_group, std::string_view level, int n);
double BonusFactor(const LevelLookup& lookup, int event_group, std::string_view level, int n);
double BonusCurve(const LevelLookup& lookup, int event_group, std::string_view level, int n);

// The three together, as PanelScore takes them.
struct BonusParams {
  double base = 0;
  double factor = 0;
  double curve = 0;
};
BonusParams BonusParamsOf(const LevelLookup& lookup, int event_group, std::string_view level, int n);

// The bonus of a routine of difficulty d: with e = d - (base - 0.1), 0 when e < 0 or factor is 0,
// else DecimalRound(e * exp(e / factor) * (1 - curve)).
double DifficultyBonus(double base, double factor, double curve, double d);

}  // namespace galvora::results
