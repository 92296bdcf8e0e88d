// Judges' entries drawn from integer random numbers (hundredths, 0.05 or 0.1 steps).
#include "demo/routine_entries.h"

#include <algorithm>
#include <charconv>

namespace galvora::demo {
namespace {

// Draws judges' entries in hundredths for one attempt: MakeProfile turns skill and level into
// numbers, and GenerateAttempt works out a mean from them, shifts it for the routine and scatters
// each judge around it. The score method picks the branch. Values come from one Rng in sequence,
// so adding or moving a draw changes what later draws return.
int round_to(int value, int step) { return (value + step / 2) / step * step; }

}  // namespace

AttemptProfile MakeProfile(int skill, std::string_view level, bool men) {
  AttemptProfile p;
  p.skill = std::clamp(skill, 0, 1000);
  p.men = men;
  int number = 0;
  const auto [ptr, ec] = std::from_chars(level.data(), level.data() + level.size(), number);
  // The whole text must be a number: "10" ranks 6, while "JR" and "SR" keep rank 0.
  if (ec == std::errc() && ptr == level.data() + level.size())
    p.level_rank = std::max(0, number - 4);
  else
    p.senior = level == "SR";
  return p;
}

AttemptEntries GenerateAttempt(Rng& rng, const PanelRules& rules, const AttemptProfile& p) {
  AttemptEntries e;
  const bool fall = rng.chance(5);
  if (rules.score_method == 1) {
    // Difficulty in tenths; execution deductions in tenths (so the reference check is exact).
    const int lo = p.men ? (p.senior ? 500 : 440) : (p.senior ? 480 : 420);
    const int hi = lo + (p.men ? 160 : 140);
    // A man below senior with skill 500 gets 440 + 80 = 520 before the random shift of up to 20
    // either way.
    e.start = round_to(lo + p.skill * (hi - lo) / 1000 + rng.between(-2, 2) * 10, 10);
    const int mean = round_to(80 + (1000 - p.skill) * 120 / 1000, 10);
    const int routine = mean + rng.between(-3, 3) * 10 + (fall ? 100 : 0);
    for (int j = 0; j < rules.judges && j < 7; ++j)
      e.judges[static_cast<size_t>(j)] = std::max(0, routine + rng.between(-2, 2) * 10);
    if (rng.chance(4)) e.adj = -rng.pick(std::vector<int>{10, 30, 50});
    return e;
  }
  if (rules.score_method == 2) {
    int start = 1000;
    if (rng.chance(10)) start = rng.pick(std::vector<int>{980, 960});
    else if (p.level_rank >= 5 && rng.chance(25)) start = rng.pick(std::vector<int>{1010, 1020});
    e.start = start;
    // Deductions shrink with skill and level: skill 1000 at rank 6 gives 220 - 170 - 30 = 20.
    const int mean = round_to(220 - p.skill * 170 / 1000 - p.level_rank * 5, 5);
    const int routine = std::max(0, mean + rng.between(-4, 4) * 5 + (fall ? 50 : 0));
    for (int j = 0; j < rules.judges && j < 7; ++j)
      e.judges[static_cast<size_t>(j)] = std::max(0, routine + rng.between(-3, 3) * 5);
  } else {
    const int mean = round_to(780 + p.level_rank * 15 + p.skill * 120 / 1000, 5);
    const int routine = mean + rng.between(-6, 6) * 5 - (fall ? 50 : 0);
    // The chance is drawn just for profiles with short_panel set, so others use up no random
    // number here.
    const int judges = p.short_panel && rng.chance(3) ? 2 : rules.judges;
    for (int j = 0; j < judges && j < 7; ++j)
      e.judges[static_cast<size_t>(j)] = std::clamp(routine + rng.between(-3, 3) * 5, 500, 1000);
  }
  if (rng.chance(4)) e.adj = -rng.pick(std::vector<int>{10, 20});
  return e;
}

}  // namespace galvora::demo
