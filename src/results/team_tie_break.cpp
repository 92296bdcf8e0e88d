// Selects the gymnasts of a team ranking, counts their best scores per team and apparatus,
// adds the neutral deductions, orders the teams and marks their ties.
#include "results/birth_date_sql.h"
#include "results/team_tie_break.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "results/list_utils.h"
#include "results/numbers.h"

namespace galvora::results {
namespace {

using Scores = std::array<double, kTeamApparatus>;

double R(double x) { return FormatRound(x, "##0.000"); }

std::string Apparatus(int n) { return "E" + std::to_string(n); }

void RequireQuotedList(std::string_view list, std::string_view what) {
  if (!IsQuotedLiteralList(list))
    throw std::invalid_argument("Malformed " + std::string(what) +
                                " list (expected quoted values such as 'A','B'): " + std::string(list));
}

void RequireTeamColumn(int k) {
  if (k != -1 && (k < 1 || k > kTeamCodes))
    throw std::invalid_argument("Team ID column must be 1, 2, 3 or -1, not " + std::to_string(k));
}

// The tie values of a score array: the scores from the highest down or, under method 1, the
// running sums of the best five, four, three, two and one scores, then 0.
Scores TieValuesOf(Scores values, bool method1) {
  SortDescending(values);
  if (!method1) return values;
  Scores tie{};
  double sum = 0;
  for (int k = 0; k < kTeamApparatus - 1; ++k) {
    sum = R(sum + values[k]);
    tie[kTeamApparatus - 2 - k] = sum;
  }
  return tie;
}

// Negative when a is the higher value (ranks first).
int Descending(double a, double b) { return a > b ? -1 : (a < b ? 1 : 0); }

int CompareTieValues(const Scores& a, const Scores& b) {
  for (int i = 0; i < kTeamApparatus; ++i)
    if (const int c = Descending(a[i], b[i])) return c;
  return 0;
}

// Column indexes of the gymnast statement, resolved once per query.
struct GymnastColumns {
  int num, gym, aa;
  std::array<int, kTeamCodes> team{};
  std::array<int, kTeamApparatus> score{}, flag{};

  GymnastColumns(const data::Rows& rows, int two_attempt_event)
      : num(rows.Index("Num")), gym(rows.Index("Gym")), aa(rows.Index("AA")) {
    for (int k = 1; k <= kTeamCodes; ++k) team[k - 1] = rows.Index("Team" + std::to_string(k));
    for (int n = 1; n <= kTeamApparatus; ++n) {
      score[n - 1] = rows.Index(n == two_attempt_event ? std::string("E7AAFinal") : Apparatus(n) + "Final");
      flag[n - 1] = rows.Index(Apparatus(n) + "Flag");
    }
  }
};

// The neutral deductions of one meet's teams, read from the scoring database on first use.
class Deductions {
 public:
  Deductions(data::Database* database, const std::string& table, int meet_id)
      : database_(database), table_(table), meet_id_(meet_id) {}

  // The deduction a gym's team starts from; 0 without an Attend row or with a NULL one.
  double Start(int gym_id) {
    if (!loaded_) Load();
    const auto found = values_.find(gym_id);
    return found == values_.end() ? 0.0 : found->second;
  }

 private:
  void Load() {
    if (database_ == nullptr) throw std::logic_error("TTeamTieBreak: no deduction database bound");
    const std::unique_ptr<data::Rows> rows =
        database_->Query("select GymID, coalesce(TeamND, 0.0) as TeamND from " + table_ +
                         "\nwhere MeetID = " + std::to_string(meet_id_));
    const int gym = rows->Index("GymID");
    const int deduction = rows->Index("TeamND");
    while (rows->Next()) values_.emplace(static_cast<int>(rows->GetInt(gym)), R(rows->GetDouble(deduction)));
    loaded_ = true;
  }

  data::Database* database_;
  const std::string& table_;
  int meet_id_;
  bool loaded_ = false;
  std::unordered_map<int, double> values_;
};

// What one computation keeps while counting: where each team and each member record is.
struct TeamIndex {
  std::map<std::pair<std::int32_t, std::string>, std::size_t> teams;
  std::unordered_map<std::int32_t, std::pair<std::size_t, std::size_t>> members;  // Num -> (team, member)
};

}  // namespace

std::vector<std::string> BuildTeamGymnastSql(const TeamParams& p, std::string_view gymnast_table,
                                             const data::Dialect& dialect) {
  RequireTeamColumn(p.team_column);
  if (!p.sessions.empty()) RequireQuotedList(p.sessions, "session");
  if (!p.levels.empty()) RequireQuotedList(p.levels, "level");
  if (!p.gyms.empty() && !IsIntegerList(p.gyms))
    throw std::invalid_argument("Malformed gym list (expected integers such as 12,15): " + std::string(p.gyms));
  if (p.team_column != -1 && !p.team_codes.empty()) RequireQuotedList(p.team_codes, "team ID");

  std::vector<std::string> lines;
  lines.reserve(16);
  lines.push_back("select * from " + std::string(gymnast_table));
  lines.push_back("where MeetID = " + std::to_string(p.meet_id));
  lines.push_back("and Scratched = FALSE");
  lines.push_back("and Events = " + std::to_string(p.event_group));
  if (!p.sessions.empty()) lines.push_back("and Session in (" + std::string(p.sessions) + ")");
  if (!p.levels.empty()) lines.push_back("and Level in (" + std::string(p.levels) + ")");
  if (!p.gyms.empty()) lines.push_back("and Gym in (" + std::string(p.gyms) + ")");
  if (p.team_column != -1) {
    const std::string column = "Team" + std::to_string(p.team_column);
    if (!p.team_codes.empty())
      lines.push_back("and " + column + " in (" + std::string(p.team_codes) + ")");
    else
      lines.push_back("and coalesce(" + column + ", '') <> ''");
  }
  AppendBirthDateLines("Birthday", p.latest_birth_dates, p.earliest_birth_dates, dialect, lines);
  lines.push_back("order by Gym, " + data::Dialect::Desc("AA"));
  return lines;
}

void TTeamTieBreak::ComputeTeams(const TeamParams& p) {
  team_totals_.clear();
  team_gymnasts_.clear();
  if (gymnast_database_ == nullptr) throw std::logic_error("TTeamTieBreak: no gymnast database bound");

  // A. The gymnast statement.
  std::string sql;
  for (const std::string& line : BuildTeamGymnastSql(p, gymnast_table_, gymnast_database_->dialect())) {
    if (!sql.empty()) sql += '\n';
    sql += line;
  }

  // B. Loading, with the all-around admission per gym (rows tied with the last admitted
  // gymnast are still admitted).
  const bool by_all_around = p.designation == TeamDesignation::ByAllAround;
  {
    const std::unique_ptr<data::Rows> rows = gymnast_database_->Query(sql);
    const GymnastColumns c(*rows, p.two_attempt_event);
    int per_gym = 0;
    double previous_aa = 0;
    std::optional<std::int32_t> previous_gym;
    while (rows->Next()) {
      const auto gym = static_cast<std::int32_t>(rows->GetInt(c.gym));
      if (previous_gym != gym) per_gym = 0;
      previous_gym = gym;
      const double aa = R(rows->GetDouble(c.aa));
      const bool cut = by_all_around && p.aa_count > 0 && per_gym >= p.aa_count && aa != previous_aa;
      previous_aa = aa;
      if (cut) continue;
      ++per_gym;
      TTeamGymnasts& g = team_gymnasts_.emplace_back();
      g.Num = static_cast<std::int32_t>(rows->GetInt(c.num));
      g.Gym = gym;
      for (int k = 0; k < kTeamCodes; ++k) g.Team[k] = rows->GetText(c.team[k]);
      for (int n = 0; n < kTeamApparatus; ++n) {
        g.Score[n] = R(rows->GetDouble(c.score[n]));
        g.Flag[n] = rows->GetBool(c.flag[n]);
      }
      g.AA = aa;
      g.TieValues = TieValuesOf(g.Score, p.method1);
    }
  }  // the query is closed here

  // C. Each gym keeps exactly its all-around count; ties at the cut go by the tie values.
  if (by_all_around) {
    std::stable_sort(team_gymnasts_.begin(), team_gymnasts_.end(), [](const TTeamGymnasts& a, const TTeamGymnasts& b) {
      if (a.Gym != b.Gym) return a.Gym < b.Gym;
      if (const int c = Descending(a.AA, b.AA)) return c < 0;
      return CompareTieValues(a.TieValues, b.TieValues) < 0;
    });
    if (p.aa_count > 0) {
      std::vector<TTeamGymnasts> kept;
      kept.reserve(team_gymnasts_.size());
      int per_gym = 0;
      for (std::size_t i = 0; i < team_gymnasts_.size(); ++i) {
        if (i == 0 || team_gymnasts_[i].Gym != team_gymnasts_[i - 1].Gym) per_gym = 0;
        if (per_gym >= p.aa_count) continue;
        ++per_gym;
        kept.push_back(std::move(team_gymnasts_[i]));
      }
      team_gymnasts_.swap(kept);
    }
  }

  // D. Counting, apparatus by apparatus.
  const bool by_code = p.designation == TeamDesignation::ByTeamCode;
  const int k = p.team_column;
  const int code = k - 1;  // index of the team code column, when one is used
  const int apparatus = std::clamp(p.num_events, 0, kTeamApparatus);
  Deductions deductions(deduction_database_, deduction_table_, p.meet_id);
  TeamIndex index;

  // Team order of the counting sort: the grouping key of a gymnast's team.
  const auto compare_team = [by_code, k, code](const TTeamGymnasts& a, const TTeamGymnasts& b) {
    if (!by_code && a.Gym != b.Gym) return a.Gym < b.Gym ? -1 : 1;
    if (k != -1) return a.Team[code].compare(b.Team[code]);
    return 0;
  };

  for (int n = 0; n < apparatus; ++n) {
    std::stable_sort(team_gymnasts_.begin(), team_gymnasts_.end(),
                     [&compare_team, n](const TTeamGymnasts& a, const TTeamGymnasts& b) {
                       if (const int c = compare_team(a, b)) return c < 0;
                       if (a.Score[n] != b.Score[n]) return a.Score[n] > b.Score[n];
                       return a.AA > b.AA;
                     });

    int counter = 0;
    std::optional<std::int32_t> current_gym;
    std::optional<std::string_view> current_code;
    for (const TTeamGymnasts& g : team_gymnasts_) {
      if (p.ncaa && !g.Flag[n]) continue;  // an unflagged score takes no place
      if (by_code) {
        if (k == -1) {
          ++counter;
        } else if (current_code != std::string_view(g.Team[code])) {
          counter = 1;
          current_code = g.Team[code];
        } else {
          ++counter;
        }
      } else if (current_gym != g.Gym) {
        counter = 1;
        current_gym = g.Gym;
        if (k != -1) current_code = g.Team[code];
      } else if (k != -1 && current_code != std::string_view(g.Team[code])) {
        counter = 1;
        current_code = g.Team[code];
      } else {
        ++counter;
      }
      if (p.scores_to_count > 0 && counter > p.scores_to_count) continue;
      if (!(g.Score[n] > 0)) continue;

      const std::int32_t gym_id = by_code ? -1 : g.Gym;
      std::pair<std::int32_t, std::string> key(gym_id, k == -1 ? std::string("*") : g.Team[code]);
      auto [slot, created] = index.teams.try_emplace(std::move(key), team_totals_.size());
      if (created) {
        TTeamTotalRec& team = team_totals_.emplace_back();
        team.GymID = gym_id;
        team.TeamName = slot->first.second;
        if (!by_code) team.Total = deductions.Start(gym_id);
      }
      const std::size_t t = slot->second;
      TTeamTotalRec& team = team_totals_[t];
      team.EventTotal[n] = R(team.EventTotal[n] + g.Score[n]);
      team.Total = R(team.Total + g.Score[n]);

      auto [member, added] = index.members.try_emplace(g.Num, t, team.Members.size());
      if (added) team.Members.push_back(TTeamMemberScores{g.Num, {}});
      team_totals_[member->second.first].Members[member->second.second].Score[n] = g.Score[n];
    }
  }

  // E. Team order: the total, then the tie values of the apparatus totals.
  for (TTeamTotalRec& team : team_totals_) team.TieValues = TieValuesOf(team.EventTotal, p.method1);
  std::stable_sort(team_totals_.begin(), team_totals_.end(), [](const TTeamTotalRec& a, const TTeamTotalRec& b) {
    if (const int c = Descending(a.Total, b.Total)) return c < 0;
    return CompareTieValues(a.TieValues, b.TieValues) < 0;
  });

  // F. Tie codes and marks.
  MarkTies(
      team_totals_.size(), [this](std::size_t i) { return team_totals_[i].Total == team_totals_[i + 1].Total; },
      [this](std::size_t i) {
        return SameValues(team_totals_[i].TieValues, team_totals_[i + 1].TieValues, kTeamApparatus);
      },
      [this](std::size_t i, int tie_code, std::string_view mark) {
        team_totals_[i].TieCode = tie_code;
        team_totals_[i].TieMark = mark;
      });
}

}  // namespace galvora::results
