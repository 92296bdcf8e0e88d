// Building blocks of the demo model: fixed ids, the fixed tables, the gymnasts, the scores.
#pragma once

#include <string_view>

#include "demo/demo_model.h"
#include "demo/demo_random.h"

namespace galvora::demo {

constexpr int kWomenEvents = 1;     // Vault, Bars, Beam, Floor; two attempts on Vault (1)
constexpr int kMenEvents = 2;       // Floor, Pommel, Rings, Vault, PBars, HBar; two on Vault (4)
constexpr int kWomenByePlan = 1;    // five squads, four apparatus and a bye
constexpr int kWomenPlan = 2;       // four squads
constexpr int kMenPlan = 3;         // six squads
constexpr int kFirstNationGym = 901;

// Meets, event groups, levels, plans, sessions, gyms (clubs 1..clubs and the national
// teams from 901), attendance, age groups, age dates, bonus tables, host settings.
void AddFixedTables(DemoModel& m, int clubs);

// The gymnasts of the three meets with their squads, line-ups and flags (no entries yet).
void AddGymnasts(DemoModel& m, const DemoOptions& options);

// Judges' entries for every routine, the unscored part of the live session, forced ties, then finals.
void AddScores(DemoModel& m, const DemoOptions& options);

// The scoring settings of one gymnast row; the pointers refer into m.
ScoringContext MakeContext(const DemoModel& m, int meet, int event, std::string_view level);

// The rotation text of a squad in a session's plan (empty when unknown).
std::string SquadText(const DemoModel& m, int meet, std::string_view session, char squad);

// Whether a gymnast makes a second attempt on the two-attempt apparatus.
bool TakesSecondAttempt(const GymnastRow& g, Rng& rng);

// Draws new entries for apparatus n (and the second attempt when n is the two-attempt
// apparatus and the gymnast takes one).
void GenerateRoutine(GymnastRow& g, int apparatus, const ScoringContext& ctx, Rng& rng);

}  // namespace galvora::demo
