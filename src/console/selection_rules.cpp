/*
 * Builds the SQL for the selection lists and decides which controls a choice enables, keeping no
 * state between calls. In both queries an empty session or level list means no filter, so its
 * clause is left out altogether. Numbers enter the text through to_string and list values through
 * InList.
 */
#include "console/selection_rules.h"

#include <stdexcept>

#include "queue/value_list.h"

namespace galvora::console {
namespace {

std::string InList(const std::vector<std::string>& values) {
  return queue::FormatValueList(values, queue::ValueListForm::kSingleQuoted);
}

}  // namespace

std::string LevelsQueryText(int meet_id, int event_id, const std::vector<std::string>& sessions) {
  const std::string level = data::Dialect::Ident("level");
  // LevelSort is in the select list because PostgreSQL lets a select distinct sort only by
  // expressions it selects.
  std::string sql = "select distinct Events, Gymnasts." + level + ", LevelSort from Gymnasts, Levels\n";
  sql += "where MeetID = " + std::to_string(meet_id) + "\n";
  sql += "and Events = " + std::to_string(event_id) + "\n";
  sql += "and gymnasts." + level + " = levels." + level + " and gymnasts.events = levels.eventid\n";
  if (!sessions.empty()) sql += "and Session in (" + InList(sessions) + ")\n";
  sql += "order by LevelSort";
  return sql;
}

std::string TeamIDQueryText(std::string_view column, int meet_id, int event_id,
                            const std::vector<std::string>& sessions, const std::vector<std::string>& levels) {
  // The name enters the statement as bare SQL, where quoting of values does not help, so only
  // these exact spellings pass; "team1" throws.
  if (column != "Team1" && column != "Team2" && column != "Team3")
    throw std::invalid_argument("There is no team ID column " + std::string(column));
  const std::string c(column);
  std::string sql = "select distinct " + c + " from Gymnasts\n";
  sql += "where MeetID = " + std::to_string(meet_id) + "\n";
  sql += "and Events = " + std::to_string(event_id) + "\n";
  if (!sessions.empty()) sql += "and Session in (" + InList(sessions) + ")\n";
  if (!levels.empty()) sql += "and Gymnasts." + data::Dialect::Ident("level") + " in (" + InList(levels) + ")\n";
  sql += "and " + c + " is not null\n";
  sql += "order by " + c;
  return sql;
}

bool IsSummaryChoice(std::string_view choice) {
  return choice == "AA" || choice == "Team" || choice == "Meet" || choice == "Rotations";
}

ChoiceEnabling EnablingFor(const ChoiceState& s) {
  const bool team = s.choice == "Team";
  // For "Team" with designate 1 and team_column 0, team_counts, team_column and team_ids are on.
  // With designate 2, aa_count replaces team_column, while team_ids still follows the column
  // chosen.
  ChoiceEnabling e;
  e.team_counts = team;
  e.team_column = team && s.designate != 2;
  e.aa_count = team && s.designate == 2;
  e.team_ids = team && s.team_column != 3;
  e.individual = !team;
  // choice_index counts from 0 and two_score from 1, so index 2 matches a two_score of 3. The
  // first test keeps index -1 from matching a two_score of 0.
  e.two_attempts = s.choice_index >= 0 && s.choice_index + 1 == s.two_score;
  e.exhibition = !IsSummaryChoice(s.choice) && s.ncaa;
  return e;
}

}  // namespace galvora::console
