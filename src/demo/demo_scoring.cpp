// The demo's routines: entries for every routine, the unscored part of the session in progress,
// forced ties, and the finals derived from the entries.
#include <algorithm>
#include <map>
#include <stdexcept>

#include "demo/live_order.h"
#include "demo/routine_entries.h"
#include "demo/demo_tables.h"

namespace galvora::demo {
namespace {

// Share of the live session's routines scored when the demo is written, in percent.
constexpr size_t kLiveScoredPercent = 50;

// Picks the level with the most women who are not scratched, in model order. The map sorts levels
// as text and the strict comparison keeps the first of equal sizes, so the choice is repeatable.
// The pointers lead into m.gymnasts and hold only while that vector is not resized.
std::vector<GymnastRow*> tie_candidates(DemoModel& m, int meet) {
  std::map<std::string, std::vector<GymnastRow*>> by_level;
  for (auto& g : m.gymnasts)
    if (g.meet == meet && g.event == kWomenEvents && !g.scratched) by_level[g.level].push_back(&g);
  std::vector<GymnastRow*> best;
  for (auto& [level, rows] : by_level)
    if (rows.size() > best.size()) best = rows;
  return best;
}

// Unset judges are ignored, so an attempt without entries passes.
bool all_entries_within(const AttemptEntries& e, int lo, int hi) {
  for (const auto& j : e.judges)
    if (j && (*j < lo || *j > hi)) return false;
  return true;
}

void shift_entries(AttemptEntries& e, int delta) {
  for (auto& j : e.judges)
    if (j) *j += delta;
}

// Exact ties: on day 1 one pair identical on everything and one pair with the same
// all-around score from different apparatus scores; on the international meet one
// identical pair.
void force_ties(DemoModel& m) {
  const auto day1 = tie_candidates(m, kDemoDay1Meet);
  // Two separate pairs need four gymnasts; a smaller level gets no day 1 ties.
  if (day1.size() >= 4) {
    // Copies entries, not scores: the equal scores come out when ScoreGymnast runs later. The
    // adjustment is copied as well because it is part of the all-around.
    day1[1]->attempts = day1[0]->attempts;
    day1[1]->aa_adj = day1[0]->aa_adj;
    GymnastRow& c = *day1[2];
    GymnastRow& d = *day1[3];
    d.attempts = c.attempts;
    d.aa_adj = c.aa_adj;
    // Method 0 averages entries as they are: +0.10 on Bars and -0.10 on Beam for every
    // judge moves the two finals by exactly 0.1 each and keeps the all-around.
    if (all_entries_within(d.attempts[1], 500, 990) && all_entries_within(d.attempts[2], 510, 1000)) {
      // Index 1 is apparatus 2 and entries are in hundredths, so 950 becomes 960 here while 900 on
      // the next apparatus becomes 890. The ranges checked above keep shifted entries between 500
      // and 1000.
      shift_entries(d.attempts[1], 10);
      shift_entries(d.attempts[2], -10);
    }
  }
  const auto intl = tie_candidates(m, kDemoInternationalMeet);
  if (intl.size() >= 2) intl[1]->attempts = intl[0]->attempts;
}

// Meet 2 is in progress: the sessions before the live one are complete, the live session is
// scored up to kLiveScoredPercent of its routines in running order, later sessions have not begun.
void leave_live_session_unscored(DemoModel& m) {
  std::vector<std::pair<RoutineSlot, GymnastRow*>> live;
  // The second attempt in slot 6 belongs to the two-attempt apparatus, so it has to go together
  // with the first.
  const auto clear = [&m](GymnastRow& g, int n) {
    g.attempts[static_cast<size_t>(n - 1)] = AttemptEntries{};
    if (n == MakeContext(m, g.meet, g.event, g.level).event->two_score) g.attempts[6] = AttemptEntries{};
  };
  for (auto& g : m.gymnasts) {
    // Sessions compare as text: "1" sorts before "2" and keeps its scores, while "3" falls through
    // and is cleared.
    if (g.meet != kDemoLiveMeet || g.scratched || g.session < kDemoLiveSession) continue;
    const ScoringContext ctx = MakeContext(m, g.meet, g.event, g.level);
    const std::string text = SquadText(m, g.meet, g.session, g.squad);
    for (int n = 1; n <= ctx.event->num_events; ++n) {
      if (g.session == kDemoLiveSession)
        live.push_back({RoutineSlot{g.session, RotationOf(text, n), g.order, g.squad, g.num, n}, &g});
      else
        clear(g, n);
    }
  }
  std::stable_sort(live.begin(), live.end(),
                   [](const auto& a, const auto& b) { return RunsBefore(a.first, b.first); });
  // Integer division rounds the scored share down: of 101 routines the first 50 stay and the other
  // 51 are cleared.
  for (size_t i = live.size() * kLiveScoredPercent / 100; i < live.size(); ++i)
    clear(*live[i].second, live[i].first.apparatus);
}

}  // namespace

// The bonus needs both the meet and the level to allow it. An apparatus outside 1 to 6 keeps the
// default bonus parameters. The meet and event pointers must be set, as MakeContext ensures.
PanelRules ScoringContext::rules(int apparatus) const {
  PanelRules r;
  r.score_method = meet->score_method;
  r.judges = meet->judges;
  r.average_all = average_all;
  r.score_limit = event->high_limit;
  r.bonus = meet->dbonus && level_bonus;
  if (apparatus >= 1 && apparatus <= 6) r.bonus_params = bonus[static_cast<size_t>(apparatus - 1)];
  return r;
}

// The context points into m, so it must not outlive the model or a resize of its meets or events.
// An unknown meet or event group throws, but an unknown level just keeps the defaults: method 'B'
// and no bonus.
ScoringContext MakeContext(const DemoModel& m, int meet, int event, std::string_view level) {
  ScoringContext ctx;
  for (const auto& row : m.meets)
    if (row.id == meet) ctx.meet = &row;
  for (const auto& row : m.events)
    if (row.id == event) ctx.event = &row;
  if (ctx.meet == nullptr || ctx.event == nullptr)
    throw std::runtime_error("No meet " + std::to_string(meet) + " or event group " + std::to_string(event));
  for (const auto& row : m.levels)
    if (row.event == event && row.level == level) {
      ctx.ta_method = row.ta_method;
      ctx.level_bonus = row.dbonus;
    }
  for (const auto& row : m.dbonus)
    if (row.event == event && row.level == level)
      for (size_t n = 0; n < 6; ++n) ctx.bonus[n] = row.params[n].value_or(BonusParams{});
  ctx.average_all = m.average_all;
  return ctx;
}

// Follows session to rotation to squad, with squad 'B' reading squads[1]. Returns an empty string
// if a link is missing or the letter is out of range.
std::string SquadText(const DemoModel& m, int meet, std::string_view session, char squad) {
  for (const auto& s : m.sessions)
    if (s.meet == meet && s.session == session)
      for (const auto& r : m.rotations)
        if (r.id == s.rotation) {
          const int i = squad - 'A';
          if (i >= 0 && i < static_cast<int>(r.squads.size())) return r.squads[static_cast<size_t>(i)];
        }
  return {};
}

// Draws a random number only for the levels named here; for others the stream does not advance.
bool TakesSecondAttempt(const GymnastRow& g, Rng& rng) {
  if (g.level == "JR" || g.level == "SR") return rng.chance(40);
  if (g.level == "9" || g.level == "10") return rng.chance(50);
  return false;
}

// The draws come in a fixed order: first attempt, whether there is a second, then its entries. One
// Rng serves all of a gymnast's apparatus in AddScores, so an extra draw here changes the routines
// that follow.
void GenerateRoutine(GymnastRow& g, int apparatus, const ScoringContext& ctx, Rng& rng) {
  AttemptProfile profile = MakeProfile(g.skill, g.level, g.event == kMenEvents);
  profile.short_panel = ctx.meet->score_method == 0;
  const PanelRules rules = ctx.rules(apparatus);
  g.attempts[static_cast<size_t>(apparatus - 1)] = GenerateAttempt(rng, rules, profile);
  if (apparatus == ctx.event->two_score)
    g.attempts[6] = TakesSecondAttempt(g, rng) ? GenerateAttempt(rng, rules, profile) : AttemptEntries{};
}

// Rebuilds all derived fields from the entries, so it can be run again after they change. A
// scratched gymnast gets no finals and no all-around, while one who has no scored routine yet gets
// the adjustment alone, or 0.
void ScoreGymnast(GymnastRow& g, const ScoringContext& ctx) {
  const int two = ctx.event->two_score;
  for (size_t k = 0; k < 7; ++k) {
    g.scores[k].reset();
    if (g.attempts[k].scored()) g.scores[k] = ScoreAttempt(g.attempts[k], ctx.rules(k == 6 ? two : static_cast<int>(k) + 1));
  }
  g.finals = {};
  g.aa_final.reset();
  g.aa.reset();
  if (g.scratched) return;
  // Hundredths become thousandths: an adjustment of -10 starts the sum at -100, and finals of 9100
  // and 9250 then give 18250.
  int aa = g.aa_adj.value_or(0) * 10;
  for (int n = 1; n <= ctx.event->num_events; ++n) {
    const auto& score = g.scores[static_cast<size_t>(n - 1)];
    if (!score) continue;
    if (n == two) {
      const std::optional<int> second = g.scores[6] ? std::optional<int>(g.scores[6]->total) : std::nullopt;
      const TwoAttemptScore combined = CombineAttempts(score->total, second, ctx.ta_method);
      g.finals[static_cast<size_t>(n - 1)] = combined.final;
      // The all-around takes aa_final, which is kept apart from the apparatus final because the
      // level's method may make them differ.
      g.aa_final = combined.aa_final;
      aa += combined.aa_final;
    } else {
      g.finals[static_cast<size_t>(n - 1)] = score->total;
      aa += score->total;
    }
  }
  g.aa = aa;
}

// Entries are generated, adjusted and cleared before anything is scored, since the scores are
// derived from whatever entries remain.
void AddScores(DemoModel& m, const DemoOptions& o) {
  for (auto& g : m.gymnasts) {
    if (g.scratched) continue;
    const ScoringContext ctx = MakeContext(m, g.meet, g.event, g.level);
    // Each gymnast row has its own stream, so its entries do not depend on the other rows. Meet 2,
    // number 15 mixes in 131087; numbers below 65536 cannot collide between meets.
    Rng rng(MixSeed(o.seed, static_cast<std::uint32_t>(g.meet * 65536 + g.num)));
    for (int n = 1; n <= ctx.event->num_events; ++n) GenerateRoutine(g, n, ctx, rng);
  }
  force_ties(m);
  leave_live_session_unscored(m);
  for (auto& g : m.gymnasts) ScoreGymnast(g, MakeContext(m, g.meet, g.event, g.level));
}

DemoModel BuildDemoModel(const DemoOptions& options) {
  if (options.gymnasts < 50 || options.gymnasts > 20000)
    throw std::invalid_argument("The demo meet needs between 50 and 20000 gymnasts, not " +
                                std::to_string(options.gymnasts));
  DemoModel m;
  // One for every 20 gymnasts, held between 12 and 400: 50 gives 12, 300 gives 15 and 20000 gives
  // 400.
  AddFixedTables(m, std::clamp(options.gymnasts / 20, 12, 400));
  AddGymnasts(m, options);
  AddScores(m, options);
  return m;
}

}  // namespace galvora::demo
