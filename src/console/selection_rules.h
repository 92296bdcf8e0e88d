// The selection controls' rules that need no window: the text of the levels and team ID
// queries (one clause per line) and which team and apparatus controls are enabled for a choice.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"

namespace galvora::console {

// The levels of meet `meet_id` in event group `event_id`, in LevelSort order; with `sessions`
// (the checked sessions, when only some are checked) only the levels of those sessions.
// Values are written as quoted literals, so no value can change the statement.
std::string LevelsQueryText(int meet_id, int event_id, const std::vector<std::string>& sessions);

// The distinct non-NULL values of `column` ("Team1", "Team2" or "Team3") among the gymnasts of
// meet `meet_id` in event group `event_id`, narrowed to the checked sessions and levels when
// they are given. Throws std::invalid_argument for any other column.
std::string TeamIDQueryText(std::string_view column, int meet_id, int event_id,
                            const std::vector<std::string>& sessions, const std::vector<std::string>& levels);

// What decides the enabled states of the team and apparatus controls.
struct ChoiceState {
  std::string choice;     // the apparatus choice as shown
  int choice_index = 0;   // its position in the choice list, from 0
  int two_score = 0;      // the event group's TwoScore
  int designate = 0;      // "Designate Teams": 0 by Gym, 1 by ID, 2 by AA
  int team_column = 3;    // "Team ID to use": 0..2 Team1..Team3, 3 None
  bool ncaa = false;
};

struct ChoiceEnabling {
  bool team_counts = false;   // lblCount, lblCountAll, EditCount, rgrpDesignate
  bool team_column = false;   // rgrpTeam
  bool aa_count = false;      // EditAA, lblAA
  bool team_ids = false;      // lblSpecific, lblTeamID, chkcboTeamID
  bool individual = false;    // chkFACannot, chkcboGyms, lblGym
  bool two_attempts = false;  // chk2Attempt
  bool exhibition = false;    // chkIncExhib
};

ChoiceEnabling EnablingFor(const ChoiceState& state);

// True for the choices that are not an apparatus.
bool IsSummaryChoice(std::string_view choice);

}  // namespace galvora::console
