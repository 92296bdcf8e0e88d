// Renders a [Team] page: runs the connection's team ranking and fills the team templates.
#include "results/meet_settings.h"
#include "results/team_page.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "queue/entry.h"
#include "results/numbers.h"
#include "results/page_rows.h"
#include "results/placing.h"
#include "results/team_tie_break.h"
#include "html/html.h"

namespace galvora::results {
namespace {

namespace f = queue::team_field;

// The entry's fields, read once; a field beyond the end reads as empty text.
class EntryFields {
 public:
  // Splits the entry once into strings held here. Text hands out views into them, so a view is
  // valid only while this object lives.
  explicit EntryFields(std::string_view entry) : fields_(queue::EntryFields(entry)) {}
  std::string_view Text(int n) const {
    // Field numbers count from 1, so field 1 is fields_[0]; 0 and negative numbers also give an
    // empty view.
    return n >= 1 && static_cast<std::size_t>(n) <= fields_.size() ? std::string_view(fields_[n - 1])
                                                                    : std::string_view();
  }
  // Only the exact text "1" sets a flag; an empty or absent field leaves it off.
  bool Flag(int n) const { return Text(n) == "1"; }
  int Int(int n) const { return queue::ParseEntryInt(Text(n)); }

 private:
  std::vector<std::string> fields_;
};

// Only carries the fields over. Malformed lists and team columns are rejected later, when
// BuildTeamGymnastSql throws std::invalid_argument.
TeamParams ReadTeamParams(const EntryFields& e) {
  TeamParams p;
  p.meet_id = e.Int(f::kMeet1);
  p.event_group = e.Int(f::kEventGroup);
  p.method1 = e.Flag(f::kScoreMethod1);
  p.ncaa = e.Flag(f::kNcaa);
  p.aa_count = e.Int(f::kAaScoresToCount);
  p.designation = static_cast<TeamDesignation>(e.Int(f::kDesignate));
  p.scores_to_count = e.Int(f::kScoresToCount);
  p.earliest_birth_dates = e.Text(f::kEarliestDates);
  p.latest_birth_dates = e.Text(f::kLatestDates);
  p.levels = e.Text(f::kLevels);
  p.sessions = e.Text(f::kSessions);
  p.team_codes = e.Text(f::kTeamIds);
  p.team_column = e.Int(f::kTeamIdColumn);
  p.num_events = e.Int(f::kNumEvents);
  p.two_attempt_event = e.Int(f::kTwoScore);
  return p;
}

// One listed team: its record and the rank text.
struct ListedTeam {
  // Points into the vector given to ListTeams, which must stay unchanged while the list is in use;
  // ComputeTeams empties the team totals as its first step.
  const TTeamTotalRec* team;
  std::string rank;
};

// The listed teams: every team until the first placed beyond the places to show.
std::vector<ListedTeam> ListTeams(const std::vector<TTeamTotalRec>& teams, TieRule rule, int places) {
  std::vector<ListedTeam> listed;
  listed.reserve(teams.size());
  Placing placing({.rule = rule, .places = places, .limit = Placing::Limit::EveryRow});
  for (const TTeamTotalRec& team : teams) {
    // The teams come ordered by total and tie values with their tie codes set, so the first
    // refused team ends the list.
    if (!placing.Place({.score = team.Total, .tie_code = team.TieCode, .tie_mark = team.TieMark})) break;
    listed.push_back({&team, placing.rank()});
  }
  return listed;
}

// The numbers 12, 15 and 20 become "12,15,20". No numbers give empty text, which would leave an
// empty "in" list in the statements below, so both callers return before that.
std::string NumberList(const std::vector<std::int32_t>& numbers) {
  std::string list;
  for (const std::int32_t n : numbers) list += (list.empty() ? "" : ",") + std::to_string(n);
  return list;
}

// The gym names of the listed teams from the workspace's gym table: official or short name.
std::unordered_map<std::int32_t, std::string> ReadGymNames(RenderConnection& connection,
                                                           const std::vector<ListedTeam>& listed, bool official) {
  std::vector<std::int32_t> ids;
  ids.reserve(listed.size());
  // A gym with several teams repeats its ID here, which does not change what the "in" condition
  // selects.
  for (const ListedTeam& l : listed) ids.push_back(l.team->GymID);
  std::unordered_map<std::int32_t, std::string> names;
  if (ids.empty()) return names;
  const std::string column = data::Dialect::Ident(official ? "Official Name" : "Short Name");
  auto rows = connection.workspace().Query("select GymID, " + column + "\nfrom " + connection.gym_table() +
                                           "\nwhere GymID in (" + NumberList(ids) + ")");
  while (rows->Next()) names.emplace(static_cast<std::int32_t>(rows->GetInt(0)), rows->GetText(1));
  return names;
}

// "First Last" of the listed teams' members, cut to 29 characters.
std::unordered_map<std::int32_t, std::string> ReadMemberNames(RenderConnection& connection, int meet_id,
                                                              const std::vector<ListedTeam>& listed) {
  std::vector<std::int32_t> nums;
  for (const ListedTeam& l : listed)
    for (const TTeamMemberScores& m : l.team->Members) nums.push_back(m.Num);
  std::unordered_map<std::int32_t, std::string> names;
  if (nums.empty()) return names;
  // Num is unique only within a meet, so without the MeetID condition a gymnast of another meet
  // could supply the name.
  auto rows = connection.workspace().Query("select Num, First_Name, Last_Name\nfrom " + connection.gymnast_table() +
                                           "\nwhere MeetID = " + std::to_string(meet_id) + "\nand Num in (" +
                                           NumberList(nums) + ")");
  while (rows->Next())
    names.emplace(static_cast<std::int32_t>(rows->GetInt(0)),
                  rows->GetText(1) + " " + rows->GetText(2));
  return names;
}

constexpr std::string_view kCell = "<td align=\"right\">";

// "avg<br>(m) total": the average over the m scores that counted, their count and the total.
std::string ScoreCell(const TTeamTotalRec& team, int num_events) {
  // A member's score stays 0 unless it was counted, so the positive ones make up the count. Three
  // scores with a total of 27.900 give 9.300, (3) and 27.900; with none the average is 0, which
  // avoids dividing by zero. Where the total started from a gym's team deduction, the average
  // includes it too.
  int counted = 0;
  for (const TTeamMemberScores& m : team.Members)
    for (int i = 0; i < num_events; ++i)
      if (m.Score[i] > 0) ++counted;
  const double average = counted > 0 ? team.Total / counted : 0.0;
  return FormatNumber(average, "#0.000") + "<br>(" + std::to_string(counted) + ") " +
         FormatNumber(team.Total, "#0.000");
}

}  // namespace

// Ranks the teams, cuts them to the places to show and only then reads names, so names are queried
// just for listed teams. Each team row is followed directly by its member rows, and the renderer
// writes them in that order, telling them apart by the row type.
PageRows ReadTeamRows(std::string_view entry, RenderConnection& connection) {
  const EntryFields e(entry);
  const TeamParams params = ReadTeamParams(e);
  const int places = e.Int(f::kPlaces);
  const bool show_gymnasts = e.Flag(f::kShowGymnasts);
  const bool by_team_code = e.Text(f::kDesignate) == "1";
  const bool international = e.Flag(f::kInternational);
  // International pages use official names unless the kNcaa and kAlwaysZero flags are both set;
  // either one alone leaves them on.
  const bool official_names = international && !(e.Flag(f::kNcaa) && e.Flag(f::kAlwaysZero));

  // Comes before the ranking and the name queries, which are meant to work on the refreshed meet.
  connection.RefreshMeet(params.meet_id);
  const EventGroupRecord events = ReadEventGroup(connection.scoring(), params.event_group);
  const TieRule rule = ReadHost(connection.scoring()).tie_rule;
  TTeamTieBreak& tie_break = connection.TeamTieBreak();
  // Fills the totals that TeamTotals hands out below, so it has to run before the teams are
  // listed.
  tie_break.ComputeTeams(params);

  PageRows page;
  page.kind = "team";
  page.caption = ShownCell::Text("Team Rankings");
  // With four apparatus a team row has eight cells: these three, the four apparatus totals and the
  // score.
  page.columns = {{"rank", "Rank"}, {"gym", international ? "Country" : "Gym"}, {"team", "Team"}};
  for (int i = 1; i <= events.num_events; ++i)
    page.columns.push_back({EventKey(i), events.names[static_cast<std::size_t>(i - 1)]});
  page.columns.push_back({"score", "Score\navg (n) total"});

  const std::vector<ListedTeam> listed = ListTeams(tie_break.TeamTotals(), rule, places);
  // Teams formed across gyms by team code carry GymID -1 in the ranking, so there is no gym name
  // to look up for them.
  const auto gym_names = by_team_code ? std::unordered_map<std::int32_t, std::string>()
                                      : ReadGymNames(connection, listed, official_names);
  const auto member_names = show_gymnasts ? ReadMemberNames(connection, params.meet_id, listed)
                                          : std::unordered_map<std::int32_t, std::string>();

  for (const ListedTeam& l : listed) {
    const TTeamTotalRec& team = *l.team;
    // Stays empty when the gym table has no row for the team's gym; the team is still listed.
    std::string gym_text;
    if (by_team_code) {
      gym_text = "Team " + team.TeamName;
    } else if (const auto found = gym_names.find(team.GymID); found != gym_names.end()) {
      gym_text = found->second;
    }
    PageRow& row = page.rows.emplace_back();
    row.type = "team";
    row.Add("rank", ShownCell::Text(l.rank));
    row.Add("gym", ShownCell::Text(gym_text));
    row.Add("team", ShownCell::Text(team.TeamName));
    // An apparatus on which nothing counted shows 0.000 for the team, whereas a member's cell is
    // left blank.
    for (int i = 0; i < events.num_events; ++i)
      row.Add(EventKey(i + 1), ShownCell::Text(FormatNumber(team.EventTotal[i], "#0.000")));
    // Markup, because the text contains a line break tag.
    row.Add("score", ShownCell::Markup(ScoreCell(team, events.num_events)));

    // Appending member rows can reallocate page.rows and leave `row` dangling, so the team's cells
    // must be complete by this point.
    if (!show_gymnasts) continue;
    // Members holds only gymnasts with at least one counted score, since the tally adds a member
    // on its first one.
    for (const TTeamMemberScores& member : team.Members) {
      const auto name = member_names.find(member.Num);
      PageRow& member_row = page.rows.emplace_back();
      member_row.type = "member";
      member_row.meets = std::to_string(params.meet_id);
      member_row.Add("num", ShownCell::Text(std::to_string(member.Num)));
      // A member whose name was not found keeps its line, with an empty name.
      member_row.full_name = name == member_names.end() ? std::string() : name->second;
      member_row.Add("name", ShownCell::Text(html::Utf8Prefix(member_row.full_name, 29)));
      for (int i = 0; i < events.num_events; ++i)
        member_row.Add(EventKey(i + 1),
                       ShownCell::Text(member.Score[i] > 0 ? FormatNumber(member.Score[i], "#0.000") : std::string()));
      member_row.Add("score", ShownCell::Text(""));
      // The last value is true only when the gym text can be a country; under team codes that text
      // is "Team" and the code.
      page.gymnasts.push_back(
          {member_row.Get("num").Shown(), member_row.Get("name").Shown(), gym_text, "", "", member_row.full_name,
           international && !by_team_code});
    }
  }
  return page;
}

// Gathers all rows first, then fills one team template and one member template again and again,
// appending each result to the table.
std::string RenderTeamPage(std::string_view entry, RenderConnection& connection, RenderContext& context,
                           std::vector<ListedGymnast>* gymnasts) {
  PageRows page = ReadTeamRows(entry, connection);
  html::Template table = context.LoadTemplate("team_table.htm");
  table.SetValue("gym", html::HtmlEscape(page.Heading("gym")));
  table.SetValue("events", page.EventHeaderHtml());
  // Append adds to this value below, so the tag starts empty and stays empty when no team is
  // listed.
  table.SetValue("table_row", "");

  html::Template row = context.LoadTemplate("team_table_row.htm");
  html::Template member_row;
  bool members = false;
  // The member template is loaded only when there is a member row to write; otherwise member_row
  // stays empty.
  for (const PageRow& shown : page.rows) members = members || shown.type == "member";
  if (members) member_row = context.LoadTemplate("team_member_row.htm");

  for (const PageRow& shown : page.rows) {
    html::Template& out = shown.type == "member" ? member_row : row;
    // A row whose template is empty writes nothing.
    if (out.Empty()) continue;
    // Apparatus cells and the score are left out here. The apparatus cells go into one tag
    // together; a member's score is joined to them as a last cell, while a team's score has its
    // own tag.
    for (const auto& [key, cell] : shown.cells)
      if (key[0] != 'e' && key != "score") out.SetValue(key, cell.Html());
    if (shown.type == "member") {
      out.SetValue("scores", EventCellsHtml(shown) + "<td align=\"right\">" + shown.Get("score").Html() + "</td>");
    } else {
      out.SetValue("events", EventCellsHtml(shown));
      out.SetValue("score", shown.Get("score").Html());
    }
    SetRowTags(out, shown);
    table.Append("table_row", out.Output());
  }
  // The rows have been written by now, so the list can be moved out instead of copied.
  if (gymnasts != nullptr) *gymnasts = std::move(page.gymnasts);
  return table.Output();
}

}  // namespace galvora::results
