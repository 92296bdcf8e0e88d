// How a routine's score follows from the judges' entries, in exact integer units, shared by
// the demo meet generator and the live-scoring simulator so stored finals match the entries.
#pragma once

#include <array>
#include <optional>

namespace galvora::demo {

// Units: judges' entries, start values and adjustments in hundredths; derived scores in
// thousandths. Integer arithmetic keeps every derived value exact and machine-independent.

struct BonusParams {
  int base = 0;    // thousandths (DBonus.Base<n>)
  int factor = 0;  // thousandths (DBonus.Factor<n>)
  int curve = 0;   // thousandths (DBonus.Curve<n>)
};

struct PanelRules {
  int score_method = 0;       // 0: entries are scores; 1: D + E, entries are deductions from 10;
                              // 2: start value minus deductions, limited by the score limit
  int judges = 4;             // Meets.Num_Judges; with 7, judges 6 and 7 are reference judges
  bool average_all = false;   // Host.AverageAll
  int score_limit = 10000;    // thousandths (Events.HighScoreLimit)
  bool bonus = false;         // the meet and the level both award the difficulty bonus
  BonusParams bonus_params;
};

// One attempt's entries as stored: E<n>S1..S7, E<n>Start, E<n>Adj.
struct AttemptEntries {
  std::array<std::optional<int>, 7> judges;  // hundredths; judges[0] is S1
  std::optional<int> start;                  // hundredths
  std::optional<int> adj;                    // hundredths, signed

  bool scored() const { return judges[0].has_value(); }
};

struct AttemptScore {
  int panel = 0;      // the panel score (with the bonus under method 1), thousandths
  int execution = 0;  // method 1: the execution score E<n>BScore, thousandths
  int bonus = 0;      // method 1 with the bonus: E<n>DBonus, thousandths
  int total = 0;      // panel score plus adjustment: the attempt's final, thousandths
};

// The panel score of one attempt:
// - panel P = 5 judges when there are 7 (6 and 7 are reference judges), else all of them;
// - values: the entry (method 0), 10 - entry (method 1), start - entry (method 2);
// - more than three values (and not average-all): the highest and lowest are dropped;
//   the average is rounded to four decimals and cut to three;
// - seven judges: the reference average may pull the execution average (method 1 only);
// - method 1: D + E (+ bonus); a start of 0 scores 0;
// - method 2: a start above the limit with a score at the limit is held at the limit, or
//   0.05 below it when any judge deducted.
AttemptScore ScoreAttempt(const AttemptEntries& entries, const PanelRules& rules);

// The difficulty bonus for a difficulty (start) in hundredths, in thousandths:
// e = D - (Base - 0.1); 0 when e < 0 or Factor is 0; else e * exp(e / Factor) * (1 - Curve)
// rounded to three decimals, halves away from zero.
int DifficultyBonus(const BonusParams& params, int start_hundredths);

// The apparatus final and the score counted for the all-around (E7AAFinal) from the
// attempts on the two-attempt apparatus:
// - one attempt: both are that attempt;
// - TAMethod "B": both are the better attempt;
// - TAMethod "A" (both attempts shown): the final is the average of the two attempts
//   (cut to three decimals), the all-around counts the first attempt.
struct TwoAttemptScore {
  int final = 0;
  int aa_final = 0;
};
TwoAttemptScore CombineAttempts(int first_total, std::optional<int> second_total, char ta_method);

}  // namespace galvora::demo
