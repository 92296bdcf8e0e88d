// Team ranking of one meet: forms teams from the connection's workspace copy of the meet,
// totals their best scores per apparatus plus the neutral deduction, orders and marks ties.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"

namespace galvora::results {

inline constexpr int kTeamApparatus = 6;  // score slots per gymnast and per team
inline constexpr int kTeamCodes = 3;      // the team code columns Team1..Team3

// How the gymnasts are grouped into teams.
enum class TeamDesignation : int {
  ByGym = 0,        // each gym (optionally split by a team code column) is a team
  ByTeamCode = 1,   // each team code is a team across gyms
  ByAllAround = 2,  // each gym's best all-around gymnasts form its team
};

// One selected gymnast. Scores are three-decimal values; index 0 is apparatus 1.
struct TTeamGymnasts {
  std::int32_t Num = 0;
  std::int32_t Gym = 0;
  std::array<std::string, kTeamCodes> Team;  // Team1..Team3
  double AA = 0;
  std::array<double, kTeamApparatus> Score{};
  std::array<bool, kTeamApparatus> Flag{};  // the score counts for the team in NCAA mode
  std::array<double, kTeamApparatus> TieValues{};
};

// The scores of one gymnast that counted for a team (0 where it did not count).
struct TTeamMemberScores {
  std::int32_t Num = 0;
  std::array<double, kTeamApparatus> Score{};
};

// One team.
struct TTeamTotalRec {
  std::int32_t GymID = -1;    // -1 when teams are designated by team code
  std::string TeamName;       // the team code, or "*" when no team code column is used
  double Total = 0;           // neutral deduction plus every counted score
  std::array<double, kTeamApparatus> EventTotal{};  // counted scores per apparatus
  std::array<double, kTeamApparatus> TieValues{};
  std::vector<TTeamMemberScores> Members;  // gymnasts with at least one counted score
  std::string TieMark;        // " ", "T" or "*"
  std::int32_t TieCode = 0;   // -3..3
};

// The parameters of one team ranking, as carried by a [Team] page entry.
struct TeamParams {
  int meet_id = 0;
  int event_group = 0;
  bool method1 = false;  // tie values are cumulative sums of the best apparatus
  bool ncaa = false;     // only flagged scores count
  int aa_count = 0;      // gymnasts per gym under ByAllAround; 0 = all
  TeamDesignation designation = TeamDesignation::ByGym;
  int scores_to_count = 0;  // per team and apparatus; 0 = all
  std::string_view earliest_birth_dates;  // yyyy-mm-dd joined by ",", pairwise with the latest
  std::string_view latest_birth_dates;
  std::string_view levels;      // single-quoted SQL literals joined by ",": '5','O''1'
  std::string_view sessions;    // single-quoted SQL literals
  std::string_view gyms;        // decimal integers joined by ","
  std::string_view team_codes;  // single-quoted SQL literals of the team code column
  int team_column = -1;         // 1..3 for Team1..Team3, -1 for none
  int num_events = 0;           // apparatus counted, 1..num_events (at most six)
  int two_attempt_event = 0;    // the apparatus whose score is E7AAFinal
};

// The gymnast statement lines, one clause per line, against the given gymnast table. Dates
// become literals of the dialect. Throws std::invalid_argument for a malformed level,
// session, gym or team code list, birth-date lists of different lengths, or a team column
// other than -1, 1, 2 and 3.
std::vector<std::string> BuildTeamGymnastSql(const TeamParams& p, std::string_view gymnast_table,
                                             const data::Dialect& dialect);

// The team tie-break of one pooled connection; used by one request at a time.
class TTeamTieBreak {
 public:
  TTeamTieBreak() = default;
  TTeamTieBreak(const TTeamTieBreak&) = delete;
  TTeamTieBreak& operator=(const TTeamTieBreak&) = delete;

  // Binds the gymnast query to the workspace and its gymnast table.
  void SetGymnastDatabase(data::Database& workspace, std::string_view table) {
    gymnast_database_ = &workspace;
    gymnast_table_ = table;
  }
  // Binds the neutral-deduction query to the scoring database and its table ("Attend").
  void SetDeductionDatabase(data::Database& scoring, std::string_view table) {
    deduction_database_ = &scoring;
    deduction_table_ = table;
  }
  const std::string& GymnastTable() const { return gymnast_table_; }
  const std::string& DeductionTable() const { return deduction_table_; }

  // Empties both lists, then selects the gymnasts, forms the teams, totals their counted
  // scores, orders the teams and marks ties. A NULL score, flag or all-around score (a routine
  // not scored yet) reads as 0 or false. Malformed lists (std::invalid_argument) and database
  // errors (data::DbError) propagate.
  void ComputeTeams(const TeamParams& params);

  // The teams of the last computation, in ranking order.
  const std::vector<TTeamTotalRec>& TeamTotals() const { return team_totals_; }
  // The gymnasts selected by the last computation.
  const std::vector<TTeamGymnasts>& TeamGymnasts() const { return team_gymnasts_; }

 private:
  data::Database* gymnast_database_ = nullptr;
  std::string gymnast_table_;
  data::Database* deduction_database_ = nullptr;
  std::string deduction_table_;
  std::vector<TTeamTotalRec> team_totals_;
  std::vector<TTeamGymnasts> team_gymnasts_;
};

}  // namespace galvora::results
