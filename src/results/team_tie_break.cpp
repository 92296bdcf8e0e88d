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
#include "results/order_index.h"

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

// B. The selected gymnasts in the statement's order (by gym, all-around score from the highest
// down). Under the all-around designation with a count, a gym's rows beyond its count are left
// out, except rows tied on the all-around score with the gym's last admitted gymnast.
std::vector<TTeamGymnasts> LoadGymnasts(data::Database& workspace, const std::string& sql, const TeamParams& p) {
  std::vector<TTeamGymnasts> gymnasts;
  const bool cut_by_all_around = p.designation == TeamDesignation::ByAllAround && p.aa_count > 0;
  const std::unique_ptr<data::Rows> rows = workspace.Query(sql);
  const GymnastColumns c(*rows, p.two_attempt_event);
  int per_gym = 0;
  double previous_aa = 0;
  std::optional<std::int32_t> previous_gym;
  while (rows->Next()) {
    const auto gym = static_cast<std::int32_t>(rows->GetInt(c.gym));
    if (previous_gym != gym) per_gym = 0;
    previous_gym = gym;
    const double aa = R(rows->GetDouble(c.aa));
    const bool cut = cut_by_all_around && per_gym >= p.aa_count && aa != previous_aa;
    previous_aa = aa;
    if (cut) continue;
    ++per_gym;
    TTeamGymnasts& g = gymnasts.emplace_back();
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
  return gymnasts;
}

// C. Under the all-around designation: orders each gym's gymnasts by all-around score and tie
// values and keeps exactly its count of them (every one with a count of 0).
void CutToAllAroundCount(std::vector<TTeamGymnasts>& gymnasts, int aa_count) {
  std::stable_sort(gymnasts.begin(), gymnasts.end(), [](const TTeamGymnasts& a, const TTeamGymnasts& b) {
    if (a.Gym != b.Gym) return a.Gym < b.Gym;
    if (const int c = Descending(a.AA, b.AA)) return c < 0;
    return CompareTieValues(a.TieValues, b.TieValues) < 0;
  });
  if (aa_count <= 0) return;
  std::vector<TTeamGymnasts> kept;
  kept.reserve(gymnasts.size());
  int per_gym = 0;
  for (std::size_t i = 0; i < gymnasts.size(); ++i) {
    if (i == 0 || gymnasts[i].Gym != gymnasts[i - 1].Gym) per_gym = 0;
    if (per_gym >= aa_count) continue;
    ++per_gym;
    kept.push_back(std::move(gymnasts[i]));
  }
  gymnasts.swap(kept);
}

// D. Which team a gymnast counts for: by gym (optionally split by a team code column), or by
// team code across gyms.
class TeamKey {
 public:
  explicit TeamKey(const TeamParams& p)
      : by_code_(p.designation == TeamDesignation::ByTeamCode), column_(p.team_column), code_(p.team_column - 1) {}

  bool by_code() const { return by_code_; }
  bool uses_code() const { return column_ != -1; }
  const std::string& Code(const TTeamGymnasts& g) const { return g.Team[code_]; }
  std::int32_t GymId(const TTeamGymnasts& g) const { return by_code_ ? -1 : g.Gym; }
  std::string Name(const TTeamGymnasts& g) const { return uses_code() ? Code(g) : std::string("*"); }

  // The grouping order of the counting sort: negative when a's team sorts before b's.
  int Compare(const TTeamGymnasts& a, const TTeamGymnasts& b) const {
    if (!by_code_ && a.Gym != b.Gym) return a.Gym < b.Gym ? -1 : 1;
    if (uses_code()) return Code(a).compare(Code(b));
    return 0;
  }

 private:
  bool by_code_;
  int column_;
  int code_;  // index of the team code column, when one is used
};

// D1. Each team's gymnasts together, by their score on apparatus n from the highest down, then
// by all-around score.
void SortIntoTeams(std::vector<TTeamGymnasts>& gymnasts, const TeamKey& key, int n) {
  std::stable_sort(gymnasts.begin(), gymnasts.end(), [&key, n](const TTeamGymnasts& a, const TTeamGymnasts& b) {
    if (const int c = key.Compare(a, b)) return c < 0;
    if (a.Score[n] != b.Score[n]) return a.Score[n] > b.Score[n];
    return a.AA > b.AA;
  });
}

// D2. The walk over the sorted gymnasts: counts each gymnast's place within its team.
class TeamCounter {
 public:
  explicit TeamCounter(const TeamKey& key) : key_(key) {}

  // The place of the next gymnast within its team (1 for the first of a team). Without a
  // team code column, designation by team code makes all gymnasts one run.
  int Next(const TTeamGymnasts& g) {
    if (key_.by_code()) {
      if (!key_.uses_code()) return ++counter_;
      return StartsCode(g) ? counter_ = 1 : ++counter_;
    }
    if (!has_gym_ || current_gym_ != g.Gym) {
      has_gym_ = true;
      current_gym_ = g.Gym;
      if (key_.uses_code()) StartsCode(g);
      return counter_ = 1;
    }
    if (key_.uses_code() && StartsCode(g)) return counter_ = 1;
    return ++counter_;
  }

 private:
  // Makes the gymnast's team code current; false when it already was.
  bool StartsCode(const TTeamGymnasts& g) {
    if (has_code_ && current_code_ == key_.Code(g)) return false;
    has_code_ = true;
    current_code_ = key_.Code(g);
    return true;
  }

  const TeamKey& key_;
  int counter_ = 0;
  bool has_gym_ = false;  // no gymnast yet
  std::int32_t current_gym_ = 0;
  bool has_code_ = false;
  std::string_view current_code_;
};

// D6-D9. The teams as their counted scores create them, and where each member record is.
class TeamTally {
 public:
  TeamTally(std::vector<TTeamTotalRec>& teams, const TeamKey& key, Deductions& deductions)
      : teams_(teams), key_(key), deductions_(deductions) {}

  // Counts the gymnast's score on apparatus n for its team, creating the team (with its gym's
  // neutral deduction) and the member record on first use.
  void Count(const TTeamGymnasts& g, int n) {
    const std::int32_t gym_id = key_.GymId(g);
    auto [slot, created] = teams_index_.try_emplace({gym_id, key_.Name(g)}, teams_.size());
    if (created) {
      TTeamTotalRec& team = teams_.emplace_back();
      team.GymID = gym_id;
      team.TeamName = slot->first.second;
      if (!key_.by_code()) team.Total = deductions_.Start(gym_id);
    }
    const std::size_t t = slot->second;
    TTeamTotalRec& team = teams_[t];
    team.EventTotal[n] = R(team.EventTotal[n] + g.Score[n]);
    team.Total = R(team.Total + g.Score[n]);

    auto [member, added] = members_.try_emplace(g.Num, t, team.Members.size());
    if (added) team.Members.push_back(TTeamMemberScores{g.Num, {}});
    teams_[member->second.first].Members[member->second.second].Score[n] = g.Score[n];
  }

 private:
  std::vector<TTeamTotalRec>& teams_;
  const TeamKey& key_;
  Deductions& deductions_;
  std::map<std::pair<std::int32_t, std::string>, std::size_t> teams_index_;
  std::unordered_map<std::int32_t, std::pair<std::size_t, std::size_t>> members_;  // Num -> (team, member)
};

// D. Counts, apparatus by apparatus, each team's best scores into its totals.
void CountScores(std::vector<TTeamGymnasts>& gymnasts, const TeamParams& p, Deductions& deductions,
                 std::vector<TTeamTotalRec>& teams) {
  const TeamKey key(p);
  TeamTally tally(teams, key, deductions);
  const int apparatus = std::clamp(p.num_events, 0, kTeamApparatus);
  for (int n = 0; n < apparatus; ++n) {
    SortIntoTeams(gymnasts, key, n);
    TeamCounter counter(key);
    for (const TTeamGymnasts& g : gymnasts) {
      if (p.ncaa && !g.Flag[n]) continue;  // an unflagged score takes no place
      const int place = counter.Next(g);
      if (p.scores_to_count > 0 && place > p.scores_to_count) continue;
      if (!(g.Score[n] > 0)) continue;
      tally.Count(g, n);
    }
  }
}

// E. Team order: the total, then the tie values of the apparatus totals.
void OrderTeams(std::vector<TTeamTotalRec>& teams, bool method1) {
  for (TTeamTotalRec& team : teams) team.TieValues = TieValuesOf(team.EventTotal, method1);
  std::stable_sort(teams.begin(), teams.end(), [](const TTeamTotalRec& a, const TTeamTotalRec& b) {
    if (const int c = Descending(a.Total, b.Total)) return c < 0;
    return CompareTieValues(a.TieValues, b.TieValues) < 0;
  });
}

// F. Tie codes and marks: ties on the total, and on all six tie values.
void MarkTeamTies(std::vector<TTeamTotalRec>& teams) {
  MarkTies(
      teams.size(), [&teams](std::size_t i) { return teams[i].Total == teams[i + 1].Total; },
      [&teams](std::size_t i) { return SameValues(teams[i].TieValues, teams[i + 1].TieValues, kTeamApparatus); },
      [&teams](std::size_t i, int tie_code, std::string_view mark) {
        teams[i].TieCode = tie_code;
        teams[i].TieMark = mark;
      });
}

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
  // Num (unique within a meet) only orders a gym's gymnasts of equal AA, which would otherwise
  // come in the copy's physical order; the later stable sorts keep that order among equals.
  lines.push_back("order by Gym, " + data::Dialect::Desc("AA") + ", Num");
  return lines;
}

void TTeamTieBreak::ComputeTeams(const TeamParams& p) {
  team_totals_.clear();
  team_gymnasts_.clear();
  if (gymnast_database_ == nullptr) throw std::logic_error("TTeamTieBreak: no gymnast database bound");

  std::string sql;
  for (const std::string& line : BuildTeamGymnastSql(p, gymnast_table_, gymnast_database_->dialect())) {
    if (!sql.empty()) sql += '\n';
    sql += line;
  }
  EnsureOrderIndex(*gymnast_database_, gymnast_table_, "team", "Gym, AA desc, Num");  // the statement's order
  team_gymnasts_ = LoadGymnasts(*gymnast_database_, sql, p);
  if (p.designation == TeamDesignation::ByAllAround) CutToAllAroundCount(team_gymnasts_, p.aa_count);
  Deductions deductions(deduction_database_, deduction_table_, p.meet_id);
  CountScores(team_gymnasts_, p, deductions, team_totals_);
  OrderTeams(team_totals_, p.method1);
  MarkTeamTies(team_totals_);
}

}  // namespace galvora::results
