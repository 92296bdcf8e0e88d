// Lists the ranked gymnasts of one meet into the table and row templates of the page.
#include "results/meet_settings.h"
#include "results/single_meet_page.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "results/event_tie_break.h"
#include "results/gymnast_copy.h"
#include "results/numbers.h"
#include "results/page_rows.h"
#include "results/placing.h"
#include "results/score_cells.h"
#include "html/html.h"

namespace galvora::results {
namespace {

constexpr std::string_view kScore = "#0.000";
constexpr std::string_view kSpace = "&nbsp;";
// Limits the displayed name only; the row's full_name keeps every character.
constexpr std::size_t kNameLength = 29;
// Bounds the apparatus selectors and the E1S1 to E6S1 columns that are checked for unscored
// routines.
constexpr int kApparatusCount = 6;

enum class Table { Meet, AllAround, Apparatus };

// Only -2, -1 and 1 to 6 pass; 0 or 7 throws. Reading and writing both call it, so one selector
// takes the same branch in both steps.
Table TableOf(int selector) {
  if (selector == -2) return Table::Meet;
  if (selector == -1) return Table::AllAround;
  if (selector >= 1 && selector <= kApparatusCount) return Table::Apparatus;
  throw std::invalid_argument("Unknown event selector: " + std::to_string(selector));
}

// Short gym names by GymID, from the workspace copy.
std::unordered_map<std::int64_t, std::string> ReadGyms(data::Database& workspace, const std::string& table) {
  // The column name contains a space, so it goes through Ident instead of straight into the
  // statement.
  auto rows = workspace.Query("select gymid, " + data::Dialect::Ident("short name") + "\nfrom " + table);
  // Should a GymID come twice, try_emplace keeps the first name.
  std::unordered_map<std::int64_t, std::string> gyms;
  while (rows->Next()) gyms.try_emplace(rows->GetInt(0), rows->GetText(1));
  return gyms;
}

// Copies the page's filters into the ranking's parameters. The meet table has no ranking kind of
// its own: it is ranked like the all-around, and only an apparatus selector asks for an event
// ranking.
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

// method1 changes the files of an apparatus table only; the meet and all-around tables have one
// pair each.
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

// Refreshes and ranks the meet, loads the ranked gymnasts and the gym names, then walks the
// ranking from the top and turns gymnasts into rows until the places run out. Cells are added in
// the order of page.columns, so a new column also needs its cell at the matching point of the row
// loop.
PageRows ReadSingleMeetRows(const EventsPageParams& params, RenderConnection& connection) {
  // Checked before the connection is touched, so an unknown selector costs no database work.
  const Table table_kind = TableOf(params.selector);
  const int meet_id = params.MeetId(1);
  const int event_group = params.EventGroupId();
  const bool apparatus = table_kind == Table::Apparatus;
  const std::string selector = std::to_string(params.selector);
  // For selector 3 the score is E3Final and the presence column E3S1; for both totals the two
  // names are AA.
  const std::string score_field = apparatus ? "E" + selector + "Final" : "AA";
  const std::string presence_field = apparatus ? "E" + selector + "S1" : "AA";

  // Comes before the ranking and the gymnast and gym reads, which are all meant to work on the
  // refreshed meet.
  connection.RefreshMeet(meet_id);
  data::Database& scoring = connection.scoring();
  const EventGroupRecord events = ReadEventGroup(scoring, event_group);
  const HostRecord host = ReadHost(scoring);

  TEventTieBreak& tie_break = connection.EventTieBreak();
  tie_break.RankEvent(RankingOf(params, meet_id, event_group, table_kind));
  const std::vector<TTieBreakRec>& ranking = tie_break.Ranking();

  // The ranking supplies the order and the tie codes, the copied rows supply names and scores; Num
  // joins the two.
  std::unordered_set<std::int32_t> wanted;
  wanted.reserve(ranking.size());
  for (const TTieBreakRec& record : ranking) wanted.insert(record.Num);
  const GymnastCopy gymnasts(connection.GymnastRows(), meet_id, wanted);
  const auto gyms = ReadGyms(connection.workspace(), connection.gym_table());
  const ListColumns col(gymnasts.columns(), score_field, presence_field);
  // A total (all-around, meet) is not complete while any of its routines is unscored.
  std::vector<int> routine_presence;
  // With four apparatus this collects E1S1 to E4S1. An apparatus table leaves the list empty and
  // relies on its own presence column.
  if (!apparatus)
    for (int i = 1; i <= std::min(events.num_events, kApparatusCount); ++i)
      routine_presence.push_back(gymnasts.columns().Require("E" + std::to_string(i) + "S1"));
  const std::string meet_text = std::to_string(meet_id);

  PageRows page;
  page.columns = {{"rank", "Rank"}, {"num", "No."}, {"name", "Name"}, {"gym", params.international ? "Country" : "Gym"}};
  switch (table_kind) {
    case Table::Meet:
      page.kind = "meet";
      page.caption = ShownCell::Text("Meet Rankings");
      // Keys count from 1 and events.names from 0. A meet of four apparatus gets nine columns: the
      // four common ones, the four apparatus and AA.
      for (int i = 1; i <= events.num_events; ++i)
        page.columns.push_back({EventKey(i), events.names[static_cast<std::size_t>(i - 1)]});
      page.columns.push_back({"aa", "AA"});
      break;
    case Table::AllAround:
      page.kind = "all-around";
      page.caption = ShownCell::Text("All-Around Rankings");
      page.columns.insert(page.columns.end(), {{"event", "AA"}, {"out", "Behind"}});
      break;
    case Table::Apparatus: {
      page.kind = "apparatus";
      const std::string& name = events.names[static_cast<std::size_t>(params.selector - 1)];
      page.caption = ShownCell::Text(name + " Rankings");
      // Method 1 puts four detail columns before the score, which makes ten columns instead of
      // six.
      if (params.method1)
        page.columns.insert(page.columns.end(), {{"a", "D"}, {"b", "E"}, {"bns", "Bonus"}, {"nd", "ND"}});
      page.columns.insert(page.columns.end(), {{"event", name}, {"out", "Behind"}});
      break;
    }
  }

  const PanelSettings settings{.judges = params.judges,
                               .method1 = params.method1,
                               .method2 = params.method2,
                               .average_all = host.average_all,
                               .score_limit = events.high_score_limit,
                               .meet_bonus = params.use_dbonus};
  // Keeps references to settings and to the level lookup, so both must live as long as the row
  // loop. The level starts empty and is filled in for each gymnast.
  CellContext cells{settings, connection.Levels(), event_group, {}, params.two_score};

  Placing placing({.rule = host.tie_rule, .fa_rule = params.fa_rule, .places = params.places});
  double top = 0;
  page.rows.reserve(ranking.size());
  for (const TTieBreakRec& record : ranking) {
    // A gymnast without a copied row or a known gym is dropped before Place is called and so is
    // never given a place. The gym is required even on international pages, which show the country
    // instead.
    const StoredGymnast* gymnast = gymnasts.Find(record.Num);
    if (gymnast == nullptr) continue;
    const auto gym = gyms.find(static_cast<std::int64_t>(gymnast->number(col.gym)));
    if (gym == gyms.end()) continue;

    const double score = gymnast->number(col.score);
    const bool citizen = gymnast->number(col.citizen) != 0;
    // The first refused gymnast ends the list; nobody further down the ranking is looked at.
    if (!placing.Place({score, citizen, record.TieCode, record.TieMark})) break;
    // Remembers the score in first place, from which the "out" cells are measured.
    if (placing.position() == 1) top = score;

    PageRow& row = page.rows.emplace_back();
    row.type = "gymnast";
    row.meets = meet_text;
    // A total can be present while a routine is still missing: with three of four apparatus
    // scored, the one null S1 field marks the row as pending.
    row.pending = gymnast->IsNull(col.presence) ||
                  std::any_of(routine_presence.begin(), routine_presence.end(),
                              [&](int c) { return gymnast->IsNull(c); });
    row.cells.reserve(page.columns.size());
    row.Add("rank", ShownCell::Text(placing.rank()));
    row.Add("num", ShownCell::Text(std::to_string(static_cast<long long>(gymnast->number(col.num)))));
    row.full_name = gymnast->text(col.first_name) + " " + gymnast->text(col.last_name);
    row.Add("name", ShownCell::Text(html::Utf8Prefix(row.full_name, kNameLength)));
    row.Add("gym", ShownCell::Text(params.international ? gymnast->text(col.country) : gym->second));

    // Must be set before the cell functions below run: they receive the level through the shared
    // context, which still holds the previous gymnast's.
    cells.level = gymnast->text(col.level);
    if (table_kind == Table::Meet) {
      for (int i = 1; i <= events.num_events; ++i) row.Add(EventKey(i), ShownCell::Markup(MeetTableCell(*gymnast, cells, i)));
      row.Add("aa", ShownCell::Text(FormatNumber(gymnast->number(col.aa), kScore)));
    } else {
      if (apparatus && params.method1) {
        ApparatusCells detail = Method1ApparatusCells(*gymnast, cells, params.selector);
        row.Add("a", ShownCell::Markup(std::move(detail.a)));
        row.Add("b", ShownCell::Markup(std::move(detail.b)));
        row.Add("bns", ShownCell::Markup(std::move(detail.bns)));
        row.Add("nd", ShownCell::Markup(std::move(detail.nd)));
      }
      // A missing score shows as a blank cell, not as 0.000.
      row.Add("event", gymnast->IsNull(col.presence) ? ShownCell::Markup(std::string(kSpace))
                                                      : ShownCell::Text(FormatNumber(score, kScore)));
      // The distance from first place: with a top of 9.800, a score of 9.650 gives 0.150 and the
      // leader gets 0.000.
      row.Add("out", ShownCell::Text(FormatNumber(top - score, kScore)));
    }
    // The meet table has no "event" cell, so its gymnasts are listed with the "aa" total.
    page.gymnasts.push_back(row.Listed(table_kind == Table::Meet ? "aa" : "event"));
    page.gymnasts.back().gym_is_country = params.international;
  }
  return page;
}

// Works from the finished rows without any database access. The params must be those the rows were
// read with, because the selector and method1 choose the templates whose tags the cells fill.
std::string WriteSingleMeetHtml(const EventsPageParams& params, const PageRows& page, RenderContext& context) {
  const Table table_kind = TableOf(params.selector);
  const TemplateFiles files = FilesOf(table_kind, params.method1);
  html::Template table = context.LoadTemplate(files.table);
  table.SetValue("gym", html::HtmlEscape(page.Heading("gym")));
  if (table_kind == Table::Apparatus) {
    table.SetValue("caption", page.caption.Html());
    table.SetValue("event", html::HtmlEscape(page.Heading("event")));
  } else if (table_kind == Table::Meet) {
    table.SetValue("events", page.EventHeaderHtml());
  }
  table.SetValue("table_row", "");
  html::Template row = context.LoadTemplate(files.row);

  std::string rows;
  // 512 bytes a row is a starting capacity, not a limit.
  rows.reserve(page.rows.size() * 512);
  for (const PageRow& shown : page.rows) {
    // Keys beginning with "e" belong to the apparatus cells, which go together into the "events"
    // tag of the meet table; "event" is the exception and has a tag of its own.
    for (const auto& [key, cell] : shown.cells)
      if (key[0] != 'e' || key == "event") row.SetValue(key, cell.Html());
    if (table_kind == Table::Meet) row.SetValue("events", EventCellsHtml(shown));
    SetRowTags(row, shown);
    rows += row.Output();
  }
  table.SetValue("table_row", std::move(rows));
  return table.Output();
}

std::string RenderSingleMeetRankings(const EventsPageParams& params, RenderConnection& connection,
                                     RenderContext& context, std::vector<ListedGymnast>* gymnasts) {
  PageRows page = ReadSingleMeetRows(params, connection);
  std::string html = WriteSingleMeetHtml(params, page, context);
  // The list is moved out only after the HTML is written, and a caller that passes no list simply
  // gets the HTML.
  if (gymnasts != nullptr) *gymnasts = std::move(page.gymnasts);
  return html;
}

}  // namespace galvora::results
