// Panel score, difficulty bonus and two-attempt rules in exact integer units.
#include "demo/routine_score.h"

#include <cmath>
#include <cstdlib>

namespace galvora::demo {
namespace {

// sum / count (hundredths), rounded to four decimals halves away from zero, then cut to
// three: the result in thousandths.
int truncated_average(long long sum, int count) {
  const bool negative = sum < 0;
  const long long magnitude = negative ? -sum : sum;
  const long long ten_thousandths = (magnitude * 200 + count) / (2LL * count);
  const int thousandths = static_cast<int>(ten_thousandths / 10);
  return negative ? -thousandths : thousandths;
}

// Tolerance bands of the reference check, thousandths.
int panel_tolerance(int average) {
  if (average >= 9600) return 0;
  if (average >= 9400) return 100;
  if (average >= 9000) return 200;
  if (average >= 8500) return 300;
  if (average >= 8000) return 400;
  if (average >= 7500) return 500;
  return 600;
}

int reference_tolerance(int reference) {
  if (reference >= 9600) return 50;
  if (reference >= 9400) return 100;
  if (reference >= 9000) return 150;
  if (reference >= 8500) return 200;
  if (reference >= 8000) return 300;
  if (reference >= 7500) return 400;
  return 500;
}

// Pulls the execution average towards the reference judges' average when the two reference
// judges agree but the panel is far from them.
int apply_reference_judges(int average, const AttemptEntries& e) {
  const auto& r6 = e.judges[5];
  const auto& r7 = e.judges[6];
  const int v6 = r6 ? 1000 - *r6 : 0;
  const int v7 = r7 ? 1000 - *r7 : 0;
  const int reference = truncated_average(v6 + v7, 2);
  if (!r6 || !r7) return average;
  const int diff = std::abs(v6 - v7);                 // hundredths
  const int spread = ((diff + 5) / 10) * 100;         // rounded to tenths, in thousandths
  const int gap = std::abs(average - reference);      // thousandths
  if (spread <= panel_tolerance(average) && gap > reference_tolerance(reference))
    return (average + reference) / 2;  // (a + r) / 2 has four decimals at most: cut to three
  return average;
}

}  // namespace

int DifficultyBonus(const BonusParams& params, int start_hundredths) {
  const double base = params.base / 1000.0;
  const double factor = params.factor / 1000.0;
  const double curve = params.curve / 1000.0;
  const double d = start_hundredths / 100.0;
  const double e = d - (base - 0.1);
  if (e < 0 || factor == 0) return 0;
  const double x = e * std::exp(e / factor) * (1 - curve);
  if (!std::isfinite(x)) return 0;
  const double s = x * 1000;
  const double f = std::fabs(x * 5.4817261842093750E-16) * 1000;
  const double r = std::nearbyint(std::fabs(s) + f);  // halves to even under the default mode
  return static_cast<int>(x < 0 ? -r : r);
}

AttemptScore ScoreAttempt(const AttemptEntries& entries, const PanelRules& rules) {
  const int panel_size = rules.judges == 7 ? 5 : rules.judges;
  long long sum = 0;
  int count = 0;
  int largest = 0;
  int smallest = 99900;
  bool any_nonzero = false;
  const int start = entries.start.value_or(0);
  for (int j = 0; j < panel_size && j < 7; ++j) {
    const auto& entry = entries.judges[static_cast<size_t>(j)];
    if (!entry) continue;
    if (*entry != 0) any_nonzero = true;
    int v = *entry;
    if (rules.score_method == 1)
      v = 1000 - v;
    else if (rules.score_method == 2)
      v = start - v;
    sum += v;
    ++count;
    if (v > largest) largest = v;
    if (v < smallest) smallest = v;
  }

  int average = static_cast<int>(sum * 10);  // a single entry (or none) is the average
  if (count > 1) {
    if (count <= 3 || rules.average_all)
      average = truncated_average(sum, count);
    else
      average = truncated_average(sum - largest - smallest, count - 2);
  }

  AttemptScore out;
  int score = average;
  if (rules.score_method == 1) {
    int execution = average;
    if (rules.judges == 7 && count > 0) execution = apply_reference_judges(average, entries);
    out.execution = execution;
    if (count > 0) {
      score = start == 0 ? 0 : start * 10 + execution;
      if (rules.bonus) {
        out.bonus = DifficultyBonus(rules.bonus_params, start);
        score += out.bonus;
      }
    }
  } else if (rules.score_method == 2) {
    if (start * 10 > rules.score_limit && score >= rules.score_limit) {
      score = rules.score_limit;
      if (any_nonzero) score = rules.score_limit - 50;
    }
  }
  out.panel = score;
  out.total = score + entries.adj.value_or(0) * 10;
  return out;
}

TwoAttemptScore CombineAttempts(int first_total, std::optional<int> second_total, char ta_method) {
  if (!second_total) return {first_total, first_total};
  if (ta_method == 'A') {
    // The mean of two thousandths values has at most four decimals: cut to three.
    const int sum = first_total + *second_total;
    return {sum / 2, first_total};
  }
  const int better = *second_total > first_total ? *second_total : first_total;
  return {better, better};
}

}  // namespace galvora::demo
