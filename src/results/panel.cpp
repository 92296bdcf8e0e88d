/*
 * Recomputes a routine's score from the judges' entries and uses it to choose between two
 * attempts. PanelScore averages the entries, then applies the steps of the scoring method: start
 * value and bonus under method 1, the cap under method 2; method 1 wins when both are set.
 * BetterAttempt runs it for each attempt it compares, after positioning the lookup on the
 * gymnast's level.
 */
#include "results/panel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "results/bonus.h"
#include "results/numbers.h"

namespace galvora::results {
namespace {

constexpr int kMaxJudges = 7;  // the rows hold entries S1..S7

// Lower bounds of the tolerance bands, each band including its lower bound.
constexpr std::array<double, 6> kBandFloors = {9.6, 9.4, 9.0, 8.5, 8.0, 7.5};
// Largest spread between judges 6 and 7 accepted in the panel's band; the seventh entry serves
// values below 7.5.
constexpr std::array<double, 7> kPanelTolerance = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
// Gap between panel and reference tolerated without correction, by the reference's band.
constexpr std::array<double, 7> kReferenceTolerance = {0.05, 0.1, 0.15, 0.2, 0.3, 0.4, 0.5};

double Band(double value, const std::array<double, 7>& tolerances) {
  std::size_t band = 0;
  while (band < kBandFloors.size() && value < kBandFloors[band]) ++band;
  return tolerances[band];
}

std::string Judge(RowNaming naming, int key, int j) {
  return RoutineField(naming, key, "S" + std::to_string(j));
}

// The panel average corrected by the reference judges 6 and 7 of a seven-judge panel.
double ReferenceCheck(const ScoreRow& row, RowNaming naming, int key, double panel) {
  const std::string f6 = Judge(naming, key, 6);
  const std::string f7 = Judge(naming, key, 7);
  const bool has6 = !row.IsNull(f6);
  const bool has7 = !row.IsNull(f7);
  const double r6 = has6 ? 10 - row.value(f6) : 0.0;
  const double r7 = has7 ? 10 - row.value(f7) : 0.0;
  const double reference = TruncRound((r6 + r7) / 2);
  if (!has6 || !has7) return panel;
  // Rounded before comparing, since 9.0 - 8.7 in binary comes out slightly above 0.3 and would
  // miss that tolerance.
  const double spread = FormatRound(std::fabs(r6 - r7), "0.0");
  const double gap = FormatRound(std::fabs(panel - reference), "0.000");
  // Corrects only when the reference judges agree with each other but not with the panel. With
  // panel 9.0 and both deductions 1.3, the reference is 8.7; the spread 0 is within 0.2 and the
  // gap 0.3 exceeds 0.2, so the mean 8.85 is taken.
  if (spread <= Band(panel, kPanelTolerance) && gap > Band(reference, kReferenceTolerance)) {
    return TruncRound((panel + reference) / 2);
  }
  return panel;
}

}  // namespace

double PanelScore(const ScoreRow& row, RowNaming naming, int key, const PanelSettings& settings,
                  double base, double factor, double curve, bool level_bonus) {
  const int judges = std::min(settings.judges, kMaxJudges);
  const int panel_size = settings.judges == 7 ? 5 : judges;
  const double start = row.value(RoutineField(naming, key, "Start"));

  double sum = 0;
  int count = 0;
  double largest = 0;
  double smallest = 0;
  for (int j = 1; j <= panel_size; ++j) {
    const std::string field = Judge(naming, key, j);
    if (row.IsNull(field)) continue;
    double v = row.value(field);
    if (settings.method1) {
      v = 10 - v;
    } else if (settings.method2) {
      v = start - v;
    }
    largest = count == 0 ? v : std::max(largest, v);
    smallest = count == 0 ? v : std::min(smallest, v);
    sum += v;
    ++count;
  }

  double score = sum;
  if (count > 1) {
    // Entries of 9.0, 9.2, 9.4 and 9.8 lose both ends and average 9.3. Two entries must take the
    // plain average, as dropping both would divide by zero.
    score = (count <= 3 || settings.average_all) ? TruncRound(sum / count)
                                                  : TruncRound((sum - largest - smallest) / (count - 2));
  }
  double panel = score;

  // Kept apart from score, so the correction counts only under method 1.
  if (settings.judges == 7 && count > 0) panel = ReferenceCheck(row, naming, key, panel);

  if (settings.method1 && count > 0) {
    score = start == 0 ? 0.0 : FormatRound(start + panel, "00.000");
    if (settings.meet_bonus && level_bonus) {
      const double bonus = DifficultyBonus(base, factor, curve, FormatRound(start, "0.000"));
      score = FormatRound(score + bonus, "00.000");
    }
  }

  if (settings.method2 && !settings.method1) {
    const double limit = settings.score_limit;
    if (start > limit && score >= limit) {
      score = limit;
      const int checked = naming == RowNaming::MultiMeet ? judges : panel_size;
      bool all_zero = true;
      for (int j = 1; j <= checked && all_zero; ++j) all_zero = row.value(Judge(naming, key, j)) == 0;
      // With limit 10, start 10.2 and deductions of 0.1 each, the average 10.1 becomes 9.95; the
      // full limit needs every deduction to be zero.
      if (!all_zero) score = FormatRound(limit - 0.05, "00.0000");
    }
  }
  return score;
}

int BetterAttempt(const ScoreRow& row, RowNaming naming, int first_key, int second_key,
                  const PanelSettings& settings, LevelLookup& lookup, const AttemptOwner& owner) {
  // Comes before UseDBonus and TAMethod, which take no level and answer for the one positioned
  // here.
  lookup.PositionLevel(owner.event_group, owner.level);
  const BonusParams params = BonusParamsOf(lookup, owner.event_group, owner.level, owner.apparatus);
  const bool level_bonus = lookup.UseDBonus();
  const auto adjusted = [&](int key) {
    const double panel = PanelScore(row, naming, key, settings, params.base, params.factor,
                                    params.curve, level_bonus);
    return FormatRound(row.value(RoutineField(naming, key, "Adj")) + panel, "#0.000");
  };
  const double first = adjusted(first_key);
  if (lookup.TAMethod() != "B") return first_key;
  // Attempts equal after rounding to three decimals keep the first.
  return adjusted(second_key) > first ? second_key : first_key;
}

}  // namespace galvora::results
