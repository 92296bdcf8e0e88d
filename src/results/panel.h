// A routine's score recomputed from the judges' entries, and the choice of which attempt
// of the two-attempt apparatus a result cell details.
#pragma once

#include <string_view>

#include "results/level_lookup.h"
#include "results/score_row.h"

namespace galvora::results {

struct PanelSettings {
  int judges = 0;             // J, the meet's number of judges (field 27)
  bool method1 = false;       // D + E, execution entered as deductions from 10 (field 24)
  bool method2 = false;       // start value minus deductions, capped at the limit (field 26)
  bool average_all = false;   // Host.AverageAll: never drop the highest and lowest entries
  double score_limit = 0;     // Events.HighScoreLimit
  bool meet_bonus = false;    // the meet awards the difficulty bonus (field 33)
};

// The score of routine `key` of the row. base, factor and curve are the bonus parameters of
// the routine's apparatus; the bonus is added under method 1 when settings.meet_bonus and
// level_bonus are both true. Only entries of judges 1..7 exist: a larger J reads seven.
double PanelScore(const ScoreRow& row, RowNaming naming, int key, const PanelSettings& settings,
                  double base, double factor, double curve, bool level_bonus);

// The gymnast whose attempts are compared: event group, Level and the apparatus whose bonus
// parameters apply.
struct AttemptOwner {
  int event_group = 0;
  std::string_view level;
  int apparatus = 0;
};

// Which of the two attempts on the two-attempt apparatus to detail: positions the lookup on
// the gymnast's level; under Levels.TAMethod "B" returns second_key when its adjusted score
// (Adj + PanelScore, rounded "#0.000") beats the first's, otherwise first_key.
// Single-meet keys are (i, 7), multi-meet keys (m, 10 * m + 7).
int BetterAttempt(const ScoreRow& row, RowNaming naming, int first_key, int second_key,
                  const PanelSettings& settings, LevelLookup& lookup, const AttemptOwner& owner);

}  // namespace galvora::results
