// Lists the ranked gymnasts of one meet into the table and row templates of the page.
#include "results/meet_settings.h"
#include "results/single_meet_page.h"

#include <array>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "results/event_tie_break.h"
#include "results/gymnast_copy.h"
#include "results/numbers.h"
#include "results/placing.h"
#include "results/score_cells.h"
#include "html/html.h"

namespace galvora::results {
namespace {

constexpr std::string_view kScore = "#0.000";
constexpr std::string_view kSpace = "&nbsp;";
constexpr std::size_t kNameLength = 29;
constexpr int kApparatusCount = 6;

enum class Table { Meet, AllAround, Apparatus };

Table TableOf(int selector) {
  if (selector == -2) return Table::Meet;
  if (selector == -1) return Table::AllAround;
  if (selector >= 1 && selector <= kApparatusCount) return Table::Apparatus;
  throw std::invalid_argument("Unknown event selector: " + std::to_string(selector));
}

// Short gym names by GymID, from the workspace copy.
std::unordered_map<std::int64_t, std::string> ReadGyms(data::Database& workspace, const std::string& table) {
  auto rows = workspace.Query("select gymid, " + data::Dialect::Ident("short name") + "\nfrom " + table);
  std::unordered_map<std::int64_t, std::string> gyms;
  while (rows->Next()) gyms.try_emplace(rows->GetInt(0), rows->GetText(1));
  return gyms;
}

RankEventParams RankingOf(const EventsPageParams& p, int meet_id, int event_group, Table table) {
  RankEventParams r;
  r.kind = table == Table::Apparatus ? RankingKind::Event : RankingKind::AllAround;
  r.meet_id = meet_id;
  r.event_group = event_group;
  r.selector = p.selector;
  r.two_attempt_event = p.two_score;
  r.gyms = p.gyms;
  r.sessions = p.sessions;
  r.levels = p.levels;
  r.latest_birth_dates = p.latest_birth_dates;
  r.earliest_birth_dates = p.earliest_birth_dates;
  r.ncaa = p.ncaa;
  r.method1 = p.method1;
  r.only_two_attempts = p.only_two_attempts;
  r.include_exhibition = p.include_exhibition;
  return r;
}

struct TemplateFiles {
  std::string_view table;
  std::string_view row;
};

TemplateFiles FilesOf(Table table, bool method1) {
  switch (table) {
    case Table::Meet: return {"meet_table.htm", "meet_table_row.htm"};
    case Table::AllAround: return {"aa_table.htm", "aa_table_row.htm"};
    case Table::Apparatus: break;
  }
  return method1 ? TemplateFiles{"fig_event_table.htm", "fig_event_table_row.htm"}
                 : TemplateFiles{"event_table.htm", "event_table_row.htm"};
}

// Positions of the copied gymnast columns the listing reads on every row.
struct ListColumns {
  int num, first_name, last_name, gym, country, citizen, level, score, presence, aa;

  ListColumns(const StoredColumns& c, const std::string& score_field, const std::string& presence_field)
      : num(c.Require("Num")),
        first_name(c.Require("First_Name")),
        last_name(c.Require("Last_Name")),
        gym(c.Require("Gym")),
        country(c.Require("Country")),
        citizen(c.Require("USCitizen")),
        level(c.Require("Level")),
        score(c.Require(score_field)),
        presence(c.Require(presence_field)),
        aa(c.Require("AA")) {}
};

}  // namespace

std::string RenderSingleMeetRankings(const EventsPageParams& params, RenderConnection& connection,
                                     RenderContext& context) {
  const Table table_kind = TableOf(params.selector);
  const int meet_id = params.MeetId(1);
  const int event_group = params.EventGroupId();
  const bool apparatus = table_kind == Table::Apparatus;
  const std::string selector = std::to_string(params.selector);
  const std::string score_field = apparatus ? "E" + selector + "Final" : "AA";
  const std::string presence_field = apparatus ? "E" + selector + "S1" : "AA";

  connection.RefreshMeet(meet_id);
  data::Database& scoring = connection.scoring();
  const EventGroupRecord events = ReadEventGroup(scoring, event_group);
  const HostRecord host = ReadHost(scoring);

  TEventTieBreak& tie_break = connection.EventTieBreak();
  tie_break.RankEvent(RankingOf(params, meet_id, event_group, table_kind));
  const std::vector<TTieBreakRec>& ranking = tie_break.Ranking();

  std::unordered_set<std::int32_t> wanted;
  wanted.reserve(ranking.size());
  for (const TTieBreakRec& record : ranking) wanted.insert(record.Num);
  const GymnastCopy gymnasts(connection.GymnastRows(), meet_id, wanted);
  const auto gyms = ReadGyms(connection.workspace(), connection.gym_table());
  const ListColumns col(gymnasts.columns(), score_field, presence_field);

  const TemplateFiles files = FilesOf(table_kind, params.method1);
  html::Template table = context.LoadTemplate(files.table);
  table.SetValue("gym", params.international ? "Country" : "Gym");
  if (apparatus) {
    const std::string name = html::HtmlEscape(events.names[static_cast<std::size_t>(params.selector - 1)]);
    table.SetValue("caption", name + " Rankings");
    table.SetValue("event", name);
  } else if (table_kind == Table::Meet) {
    table.SetValue("events", EventHeaderCells(events));
  }
  table.SetValue("table_row", "");
  html::Template row = context.LoadTemplate(files.row);

  const PanelSettings settings{.judges = params.judges,
                               .method1 = params.method1,
                               .method2 = params.method2,
                               .average_all = host.average_all,
                               .score_limit = events.high_score_limit,
                               .meet_bonus = params.use_dbonus};
  CellContext cells{settings, connection.Levels(), event_group, {}, params.two_score};

  Placing placing({.rule = host.tie_rule, .fa_rule = params.fa_rule, .places = params.places});
  double top = 0;
  std::string rows;
  rows.reserve(ranking.size() * 512);
  for (const TTieBreakRec& record : ranking) {
    const StoredGymnast* gymnast = gymnasts.Find(record.Num);
    if (gymnast == nullptr) continue;
    const auto gym = gyms.find(static_cast<std::int64_t>(gymnast->number(col.gym)));
    if (gym == gyms.end()) continue;

    const double score = gymnast->number(col.score);
    const bool citizen = gymnast->number(col.citizen) != 0;
    if (!placing.Place({score, citizen, record.TieCode, record.TieMark})) break;
    if (placing.position() == 1) top = score;

    row.SetValue("rank", placing.rank());
    row.SetValue("num", std::to_string(static_cast<long long>(gymnast->number(col.num))));
    row.SetValue("name", html::HtmlEscape(html::Utf8Prefix(
                             gymnast->text(col.first_name) + " " + gymnast->text(col.last_name), kNameLength)));
    row.SetValue("gym", html::HtmlEscape(params.international ? gymnast->text(col.country) : gym->second));

    cells.level = gymnast->text(col.level);
    if (table_kind == Table::Meet) {
      std::string events_cells;
      for (int i = 1; i <= events.num_events; ++i)
        events_cells += "<td align=\"right\">" + MeetTableCell(*gymnast, cells, i) + "</td>";
      row.SetValue("events", std::move(events_cells));
      row.SetValue("aa", FormatNumber(gymnast->number(col.aa), kScore));
    } else {
      if (apparatus && params.method1) {
        ApparatusCells detail = Method1ApparatusCells(*gymnast, cells, params.selector);
        row.SetValue("a", std::move(detail.a));
        row.SetValue("b", std::move(detail.b));
        row.SetValue("bns", std::move(detail.bns));
        row.SetValue("nd", std::move(detail.nd));
      }
      row.SetValue("event", gymnast->IsNull(col.presence) ? std::string(kSpace) : FormatNumber(score, kScore));
      row.SetValue("out", FormatNumber(top - score, kScore));
    }
    rows += row.Output();
  }
  table.SetValue("table_row", std::move(rows));
  return table.Output();
}

}  // namespace galvora::results
