// Building page entries from the operator's selections: the page title, the [Events], [Team]
// and [Rotations] entry bodies and the whole queue item. Free of any user-interface toolkit.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "queue/age_window.h"
#include "queue/entry.h"
#include "queue/value_list.h"

namespace galvora::queue {

// The checked values of one multi-select list.
struct ListSelection {
  SelectionState state = SelectionState::kAll;
  std::vector<std::string> values;  // checked values in item order (every value when All)
};

// The age groups picked: the birth-date windows found for the checked groups, in item order.
struct AgeSelection {
  SelectionState state = SelectionState::kAll;
  std::vector<BirthDateWindow> windows;
};

// The current event group (Events record).
struct EventGroupRow {
  int event_id = 0;    // EventID
  int num_events = 0;  // NumEvents
  int two_score = 0;   // TwoScore: the apparatus on which only two attempts may count
  std::string group;   // Group, shown in the page title when asked for
};

// One meet (Meets record) and its weight in combined rankings.
struct MeetRow {
  int meet_id = 0;
  std::string name;
  int weight_percent = 100;  // whole percent, 1 to 100
  int score_method = 0;
  bool international_style = false;
  int num_judges = 0;
  bool use_dbonus = false;
};

struct MeetChoice {
  bool checked = false;  // ignored for meet 1, which is always used
  MeetRow meet;
};

// Team ID column choice, by position of the "Team ID to use" options.
enum class TeamIdColumn { kTeam1 = 0, kTeam2 = 1, kTeam3 = 2, kNone = 3 };
// How teams are designated, by position of the "Designate Teams" options.
enum class TeamDesignation { kByGym = 0, kById = 1, kByAa = 2 };

// Everything one page entry is built from.
struct PageSelections {
  std::string event_choice;     // the apparatus choice as shown: a name, "AA", "Meet", "Team", "Rotations"
  int event_choice_index = 0;   // its position in the choice list, from 0
  std::string suffix;           // tab suffix
  bool show_group = false;      // show the event group in the title
  EventGroupRow event_group;

  ListSelection levels;    // Level values
  ListSelection gyms;      // GymID values
  ListSelection sessions;  // Session values
  ListSelection team_ids;  // values of the chosen team ID column
  AgeSelection ages;

  std::array<MeetChoice, 4> meets;  // meets[0] is meet 1, meets[1..3] meets 2 to 4

  std::string places = "0";              // places to show, digits; empty reads as "0"
  std::string scores_to_count = "0";     // team scores to count, digits; empty reads as "0"
  std::string aa_scores_to_count = "0";  // all-around scores to count, digits; empty reads as "0"
  bool fa_cannot_place = false;
  bool ncaa = false;
  bool only_two_attempts = false;
  bool include_exhibition = false;
  bool show_gymnasts = false;
  bool show_gym = false;
  bool by_squad = false;
  TeamIdColumn team_id_column = TeamIdColumn::kTeam1;
  TeamDesignation designate = TeamDesignation::kByGym;
};

// The title shown in the navigation menu:
//   with the group:  trim(group + " - " + choice + " " + trim(suffix))
//   without:         trim(choice + " " + trim(suffix))
// Trimming removes leading and trailing blanks and control characters.
std::string PageTitle(std::string_view event_choice, std::string_view suffix, bool show_group,
                      std::string_view group);
std::string PageTitle(const PageSelections& selections);

// The queue item: "[" + title + "]" + the body for the choice ("Rotations", "Team", or any other
// choice for [Events]). The title is PageTitle(selections) unless one is given.
std::string BuildQueueItem(const PageSelections& selections);
std::string BuildQueueItem(const PageSelections& selections, std::string_view title);

// Entry bodies (fields 2 onward), each beginning with "[Events]", "[Team]" or "[Rotations]".
// All builders throw std::invalid_argument when a text value contains "[", "]" or a line break
// (CR or LF), or when a count or places field is not made of digits.
std::string BuildEventsEntry(const PageSelections& selections);
std::string BuildTeamEntry(const PageSelections& selections);
std::string BuildRotationsEntry(const PageSelections& selections);

// A whole percentage as a weight: 100 -> "1.00", 55 -> "0.55".
std::string FormatWeight(int percent);

// True when a checked meet repeats the MeetID of an earlier meet (meet 2 of meet 1, meet 3 of
// meet 1 or 2, meet 4 of meet 1, 2 or 3); such a page must not be added.
bool HasRepeatedMeet(const std::array<MeetChoice, 4>& meets);

}  // namespace galvora::queue
