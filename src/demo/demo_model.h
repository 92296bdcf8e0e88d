// The demo meet as plain rows in memory, built deterministically before anything is written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "demo/demo_meet.h"
#include "demo/routine_score.h"

namespace galvora::demo {

struct MeetRow {
  int id = 0;
  std::string name;
  bool use_age_div = false;
  int judges = 4;
  int def_event = 1;
  int score_method = 0;
  bool international = false;
  bool ncaa = false;
  bool dbonus = false;
};

struct EventRow {
  int id = 0;
  std::string group;
  std::string level_name;
  std::array<std::string, 6> names;
  std::array<std::string, 6> shorts;
  int num_events = 0;
  int two_score = 0;
  int high_limit = 10000;  // thousandths
  int low_limit = 0;       // thousandths
};

struct LevelRow {
  int event = 0;
  std::string level;
  char ta_method = 'B';
  std::string sort;
  bool dbonus = false;
};

struct SessionRow {
  int meet = 0;
  std::string session;
  std::string desc;
  int rotation = 0;
};

struct RotationRow {
  int id = 0;
  int event = 0;
  std::string name;
  int byes = 0;
  std::vector<std::string> squads;  // rotation text of squad A, B, ...
};

struct GymRow {
  int id = 0;
  std::string official_name;
  std::string short_name;
};

struct AttendRow {
  int meet = 0;
  int gym = 0;
  std::string short_name;
  std::optional<int> team_nd;  // hundredths
};

struct AgeGroupRow {
  int event = 0;
  std::string level;
  int meet = 0;
  std::optional<std::string> session;  // set for SessAgeGrp rows
  int age_id = 0;
  std::string name;
  int low_age = 0;
  int high_age = 0;
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
  bool use_dates = false;
};

struct AgeDateRow {
  int event = 0;
  std::string level;
  int meet = 0;
  std::string age_date;
};

struct DBonusRow {
  int event = 0;
  std::string level;
  std::string sort;
  std::array<std::optional<BonusParams>, 6> params;  // per apparatus; unset: NULL columns
};

// One gymnast's row of one meet. attempts[0..5] are apparatus 1..6, attempts[6] is the
// second attempt on the two-attempt apparatus; an attempt without entries is not scored.
struct GymnastRow {
  int meet = 0;
  int num = 0;
  std::string first_name;
  std::string last_name;
  std::string level;
  std::string birthday;
  std::string session;
  int gym = 0;
  std::array<std::optional<std::string>, 3> teams;
  bool scratched = false;
  int event = 0;
  bool citizen = true;
  char squad = 'A';
  int order = 0;
  std::string country;
  char flight = 'A';
  int skill = 500;  // 0..1000, drives the generated entries

  std::array<AttemptEntries, 7> attempts;
  std::optional<int> aa_adj;  // hundredths
  std::array<bool, 6> flags{};
  bool aa_flag = false;
  std::array<std::optional<int>, 6> lineup_order;

  // Derived by ScoreGymnast.
  std::array<std::optional<AttemptScore>, 7> scores;
  std::array<std::optional<int>, 6> finals;  // thousandths
  std::optional<int> aa_final;               // E7AAFinal, thousandths
  std::optional<int> aa;                     // thousandths; NULL for a scratched gymnast
};

struct DemoModel {
  std::vector<MeetRow> meets;
  std::vector<EventRow> events;
  std::vector<LevelRow> levels;
  std::vector<SessionRow> sessions;
  std::vector<RotationRow> rotations;
  std::vector<GymRow> gyms;
  std::vector<AttendRow> attend;
  std::vector<AgeGroupRow> age_groups;  // AgeGrp and SessAgeGrp rows
  std::vector<AgeDateRow> age_dates;
  std::vector<DBonusRow> dbonus;
  std::vector<GymnastRow> gymnasts;
  int last_meet = 1;
  std::string tie_break = "1";
  bool average_all = false;
};

// The settings that govern the scores of one gymnast row.
struct ScoringContext {
  const MeetRow* meet = nullptr;
  const EventRow* event = nullptr;
  char ta_method = 'B';
  bool level_bonus = false;
  std::array<BonusParams, 6> bonus;  // per apparatus (0 when no DBonus row)
  bool average_all = false;

  PanelRules rules(int apparatus) const;  // apparatus 1..6 (the second attempt uses its own)
};

// Derives scores, finals, E7AAFinal and AA from the entries (the shared final derivation).
void ScoreGymnast(GymnastRow& g, const ScoringContext& ctx);

// The model for the options (deterministic). Throws std::invalid_argument for bad options.
DemoModel BuildDemoModel(const DemoOptions& options);

}  // namespace galvora::demo
