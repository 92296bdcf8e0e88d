/*
 * Gives successive rows their place and suffix by comparing each with the state the previous call
 * left, so rows must arrive in ranking order and each ranking needs its own object.
 */
#include "results/placing.h"

namespace galvora::results {

bool Placing::Place(const Row& row) {
  const TieRule rule = options_.rule;
  const bool fa_rule = options_.fa_rule;
  const bool full_tie = row.tie_mark == "*";
  // Citizen, foreign athlete, citizen take positions 1, 2, 2 under the foreign-athlete rule.
  if (previous_citizen_ || !fa_rule) ++position_;
  const bool new_score = row.score != previous_score_;
  if (new_score) {
    if (rule != TieRule::Dense)
      place_ = position_;
    else if (previous_citizen_ || group_citizen_ || !fa_rule)
      ++place_;
  } else if (rule == TieRule::Positions || (rule == TieRule::MarkedTies && !(full_tie && previous_code_ == 2))) {
    place_ = position_;
  }
  const bool checked = new_score || options_.limit == Limit::EveryRow;
  if (checked && options_.places > 0 && place_ > options_.places) return false;
  // Cleared only now, because the dense rule above still asks about the group just ended.
  if (new_score) group_citizen_ = false;

  previous_code_ = row.tie_code;
  if (row.tie_code != 0) group_citizen_ = group_citizen_ || row.citizen;
  previous_score_ = row.score;
  previous_citizen_ = row.citizen;

  rank_ = std::to_string(place_);
  if (fa_rule && !row.citizen)
    rank_ += 'F';
  else if (rule == TieRule::MarkedTies)
    rank_ += full_tie ? '=' : ' ';
  else
    rank_ += row.tie_mark;
  return true;
}

}  // namespace galvora::results
