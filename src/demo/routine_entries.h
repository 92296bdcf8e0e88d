// Plausible judges' entries for one attempt, drawn from a gymnast's skill and level: scores
// (method 0), deductions from a start value (method 2) or D + execution deductions (method 1).
#pragma once

#include <string_view>

#include "demo/demo_random.h"
#include "demo/routine_score.h"

namespace galvora::demo {

struct AttemptProfile {
  int skill = 500;         // 0..1000
  int level_rank = 0;      // 0 for the lowest level, growing with the level
  bool senior = false;     // method 1: senior difficulty
  bool men = false;
  bool short_panel = false;  // may be judged by two judges only (method 0)
};

// The profile of a gymnast: numeric levels rank by number; "SR" is senior, "JR" junior.
AttemptProfile MakeProfile(int skill, std::string_view level, bool men);

// Entries for S1..S<judges> (all 7 under seven judges), the start value where the method
// has one, and now and then a neutral deduction.
AttemptEntries GenerateAttempt(Rng& rng, const PanelRules& rules, const AttemptProfile& profile);

}  // namespace galvora::demo
