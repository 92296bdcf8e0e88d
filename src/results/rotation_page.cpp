// Builds the rotation status page: plan, per-apparatus columns, buttons, caption and rows.
#include "results/rotation_page.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "results/numbers.h"
#include "results/page_rows.h"
#include "results/rotation_entry.h"
#include "results/rotation_plan.h"
#include "results/rotation_sql.h"
#include "html/html.h"
#include "base/text.h"

namespace galvora::results {
namespace {

constexpr std::string_view kMissing = "__.___";
constexpr int kLastLetter = 26;  // squads and flights are named A to Z
constexpr std::string_view kNoPlan = "No rotation plan is set for this session.";
constexpr std::string_view kNoEventGroup = "The event group of this page was not found.";

// Session colours with the checked sessions folded once per request.
class SessionColours {
 public:
  // Lower-casing happens here for the list and in the call operator for the single session, so
  // both sides of the comparison are folded the same way.
  explicit SessionColours(const std::vector<std::string>& all_sessions) {
    folded_.reserve(all_sessions.size());
    for (const auto& s : all_sessions) folded_.push_back(AsciiLower(s));
  }

  // The zero-based place in the checked list picks the colour: the second session gets #00FFFF,
  // the third #00FF00, the fourth #FF00FF, and the fifth to the hundredth #F0CAA6. A failed search
  // is mapped to position 0, so an unlisted session shares #FFFF00 with the first one, as does
  // anything past the hundredth. If a session is listed twice, its first place counts.
  std::string_view operator()(std::string_view session) const {
    const std::string key = AsciiLower(session);
    const auto it = std::find(folded_.begin(), folded_.end(), key);
    const auto position = it == folded_.end() ? 0 : it - folded_.begin();
    switch (position) {
      case 1: return "#00FFFF";
      case 2: return "#00FF00";
      case 3: return "#FF00FF";
      default: return position >= 4 && position <= 99 ? "#F0CAA6" : "#FFFF00";
    }
  }

 private:
  std::vector<std::string> folded_;
};

struct CellStyle {
  bool method1 = false;
  bool use_dbonus = false;
  bool show_gym = false;
  bool international = false;
  // Not owned. ReadCell dereferences it without a test for each gymnast lacking a score, so it has
  // to be set and must outlive the style.
  const SessionColours* colours = nullptr;
};

std::string Join(const std::vector<std::string>& lines) {
  std::string sql;
  for (const auto& line : lines) {
    if (!sql.empty()) sql += '\n';
    sql += line;
  }
  return sql;
}

// One gymnast's cell: the score (or the missing mark on the session's colour), number, name
// and, when asked, gym.
ShownCell ReadCell(const data::Rows& row, const CellStyle& style, std::vector<ListedGymnast>& gymnasts) {
  namespace col = rotation_col;
  const std::string gym = row.GetText(style.international ? col::kCountry : col::kShortName);
  const std::string full_name = row.GetText(col::kFirstName) + " " + row.GetText(col::kLastName);
  // The list entry carries the name twice, cut by Utf8Prefix with a limit of 29 and in full, both
  // without HTML escaping. Its score is the missing mark when S1 is null.
  gymnasts.push_back({std::to_string(row.GetInt(col::kNum)), html::Utf8Prefix(full_name, 29), gym, "",
                      row.IsNull(col::kS1) ? std::string(kMissing) : FormatNumber(row.GetDouble(col::kFinal), "#0.000"),
                      full_name});
  std::string text;
  std::string colour;
  text.reserve(160);
  // A null S1, not a null final, makes a score count as missing. This matches the missing_only
  // condition in BuildRotationSql, so the filtered page lists the same gymnasts that get a
  // coloured cell here.
  if (row.IsNull(col::kS1)) {
    text += kMissing;
    colour = (*style.colours)(row.GetText(col::kSession));
  } else {
    text += "<strong>" + FormatNumber(row.GetDouble(col::kFinal), "#0.000") + "</strong>";
    // The parts after the final keep a fixed order: start, B score, then the bonus if enabled,
    // then the adjustment if it is not null. With no bonus but an adjustment, the cell therefore
    // shows three values after the dash.
    if (style.method1) {
      text += "&nbsp;&nbsp;-&nbsp;&nbsp;" + FormatNumber(row.GetDouble(col::kStart), "#0.0") + " / " +
              FormatNumber(row.GetDouble(col::kBScore), "#0.000");
      if (style.use_dbonus) text += " / " + FormatNumber(row.GetDouble(col::kDBonus), "#0.000");
      if (!row.IsNull(col::kAdj)) text += " / " + FormatNumber(row.GetDouble(col::kAdj), "#0.0");
    }
  }
  // Names and gym are escaped one by one because the finished text is handed to ShownCell::Markup
  // as HTML.
  text += "<br>" + std::to_string(row.GetInt(col::kNum)) + " - " + html::HtmlEscape(row.GetText(col::kFirstName)) +
          " " + html::HtmlEscape(row.GetText(col::kLastName));
  if (style.show_gym) text += "<br>" + html::HtmlEscape(gym);
  ShownCell cell = ShownCell::Markup(std::move(text));
  cell.colour = std::move(colour);
  // The cell's own entrant starts as a copy of the list entry and then differs from it: a missing
  // score becomes empty instead of the mark, and the entrant records whether the gym text is a
  // country.
  ListedGymnast entrant = gymnasts.back();
  if (row.IsNull(col::kS1)) entrant.score.clear();
  entrant.gym_is_country = style.international;
  cell.entrant = std::make_shared<const ListedGymnast>(std::move(entrant));
  return cell;
}

// Cells keep the order of the statement's result, which becomes the order down the page. Gymnasts
// are appended to the shared list, so after several calls it runs column by column.
std::vector<ShownCell> ReadColumn(data::Database& db, const RotationSqlParams& params, const CellStyle& style,
                                  std::vector<ListedGymnast>& gymnasts) {
  const auto rows = db.Query(Join(BuildRotationSql(params, db.dialect())));
  std::vector<ShownCell> cells;
  while (rows->Next()) cells.push_back(ReadCell(*rows, style, gymnasts));
  return cells;
}

std::string ColumnHeader(const PageRows& page) {
  std::string header;
  for (const PageColumn& column : page.columns)
    header += "<td align=\"center\"><b>" + html::HtmlEscape(column.heading) + "</b></td>";
  return header;
}

// The rows of the table: the k-th row holds the k-th cell of every column, an empty cell where
// a column is shorter.
void ListRows(const std::array<std::vector<ShownCell>, kMaxApparatus>& columns, int num_events,
              std::vector<PageRow>& rows) {
  // Columns of 5, 6 and 4 gymnasts give 6 rows. Array entries past num_events are empty and do not
  // affect the maximum.
  std::size_t count = 0;
  for (const auto& column : columns) count = std::max(count, column.size());
  rows.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    PageRow& row = rows.emplace_back();
    row.type = "rotation";
    for (int i = 0; i < num_events; ++i) {
      const auto& column = columns[static_cast<std::size_t>(i)];
      // The key must equal the one ReadRows gave the page column; i counts from 0 here and from 1
      // there, hence the + 1.
      row.Add(EventKey(i + 1), k < column.size() ? column[k] : ShownCell::Text(""));
    }
  }
}

// One template object serves all rows: "columns" is set again before each Output call.
std::string TableRows(html::Template row, const PageRows& page) {
  std::string out;
  std::string cells;
  for (const PageRow& shown : page.rows) {
    cells.clear();
    if (shown.type == "message") {
      // The message cell spans the whole table. When the event group was not found there are no
      // columns, and the lower bound of 1 avoids a colspan of 0.
      cells = "<td colspan=\"" + std::to_string(std::max<std::size_t>(page.columns.size(), 1)) + "\">" +
              shown.Get("message").Html() + "</td>";
    }
    for (const auto& [key, cell] : shown.cells) {
      // The cell of a message row has already been written above with its colspan, so the loop
      // must not write it a second time.
      if (shown.type == "message") break;
      if (cell.colour.empty()) {
        cells += "<td>";
      } else {
        cells += "<td bgcolor=\"";
        cells += cell.colour;
        cells += "\">";
      }
      cells += cell.Html();
      cells += "</td>";
    }
    row.SetValue("columns", cells);
    out += row.Output();
  }
  return out;
}

// The page's rows and what its button bar needs.
struct RotationRows {
  PageRows page;
  bool by_squad = false;
  // The value is also -1 when the event group is missing. Zero is different: the bar is still
  // drawn, with only the flight and score links.
  int buttons = -1;  // -1: no rotation plan, no button bar
  int meet_id = 0;
};

// Shared by ReadRotationRows and RenderRotationPage. Headings are filled in before the plan is
// looked up, so a page without a plan still has its columns above the message. With a plan,
// ColumnSquads assigns a squad to each apparatus, one query per assigned apparatus reads its
// cells, and ListRows turns the columns into rows.
RotationRows ReadRows(std::string_view entry_text, RenderConnection& connection, int r, int f, int s) {
  const RotationEntry entry = ReadRotationEntry(entry_text);
  data::Database& db = connection.scoring();
  RotationRows out;
  out.by_squad = entry.by_squad;
  out.meet_id = entry.meet_id;
  PageRows& page = out.page;
  page.kind = "rotation";

  const std::optional<EventGroupInfo> group = LoadEventGroup(db, entry.event_group);
  // Zero events for a missing group keeps the loop below from running and so from dereferencing
  // the empty optional.
  const int num_events = group ? group->num_events : 0;
  for (int i = 1; i <= num_events; ++i) page.columns.push_back({EventKey(i), group->names[static_cast<std::size_t>(i - 1)]});
  const std::optional<RotationPlan> plan =
      group ? FindRotationPlan(db, entry.meet_id, entry.first_session, entry.all_sessions) : std::nullopt;

  // A missing event group also ends here, since no plan is searched for without one; the group
  // then decides which of the two messages is shown.
  if (!plan) {
    page.caption = ShownCell::Markup(RotationCaption(entry.by_squad, r, f, -1));
    PageRow& row = page.rows.emplace_back();
    row.type = "message";
    row.Add("message", ShownCell::Text(std::string(group ? kNoPlan : kNoEventGroup)));
    return out;
  }

  const std::array<int, kMaxApparatus> squads = ColumnSquads(*plan, num_events, entry.by_squad, r);
  // The style keeps the address of this object, so it has to stay in scope until the last column
  // is read.
  const SessionColours colours(entry.all_sessions);
  const CellStyle style{entry.method1, entry.use_dbonus, entry.show_gym, entry.international, &colours};
  std::array<std::vector<ShownCell>, kMaxApparatus> columns;
  for (int n = 1; n <= num_events; ++n) {
    const int squad = squads[static_cast<std::size_t>(n) - 1];
    // No squad works on this apparatus, so its column stays empty and no query is sent. When r
    // lies outside the plan this holds for every column, and the table has headings but no rows.
    if (squad == 0) continue;
    // This needs a named variable: squad_letter is a string_view, and a temporary would be gone
    // before ReadColumn uses it.
    const std::string letter = CodeLetter(squad);
    RotationSqlParams params;
    params.meet_id = entry.meet_id;
    params.event_group = entry.event_group;
    params.apparatus = n;
    params.squad_letter = letter;
    params.flight = f;
    // Only s = 1 restricts the listing; any other value shows all scores.
    params.missing_only = s == 1;
    params.ncaa = entry.ncaa;
    params.levels = entry.levels;
    params.sessions = entry.sessions;
    params.latest_birth_dates = entry.latest_birth_dates;
    params.earliest_birth_dates = entry.earliest_birth_dates;
    columns[static_cast<std::size_t>(n) - 1] = ReadColumn(db, params, style, page.gymnasts);
  }
  ListRows(columns, num_events, page.rows);
  // The count depends on the kind of listing: 4 events and 2 byes give 6 rotation buttons,
  // whatever the number of squads. ReadRotationSteps has to use the same choice.
  out.buttons = entry.by_squad ? plan->num_squads : RotationPositions(*plan, num_events);
  page.caption = ShownCell::Markup(RotationCaption(entry.by_squad, r, f, out.buttons));
  return out;
}

std::string Link(std::string_view id, int p, int r, int f, int s, std::string_view label) {
  return "<a id=\"" + std::string(id) + "\" href=\"?p=" + std::to_string(p) + "&r=" + std::to_string(r) +
         "&f=" + std::to_string(f) + "&s=" + std::to_string(s) + "\">" + std::string(label) + "</a>";
}

}  // namespace

std::string RotationButtonBar(bool by_squad, int buttons, int p, int r, int f, int s) {
  std::string bar;
  // A negative count is raised to 0 first, because converting -1 to size_t would ask for an
  // enormous reservation.
  bar.reserve(static_cast<std::size_t>(std::max(buttons, 0)) * 64 + 320);
  for (int i = 1; i <= buttons; ++i) {
    const std::string label = by_squad ? "Squad " + CodeLetter(i) : "Rotation " + std::to_string(i);
    // Each link changes one parameter and repeats the others, so the chosen flight and score
    // filter survive a change of squad or rotation.
    bar += Link(i == r ? "rotbtnsel" : "rotbtn", p, i, f, s, label);
  }
  bar += "&nbsp;&nbsp;&nbsp;&nbsp;";
  bar += Link(f == 1 ? "fltbtnsel" : "fltbtn", p, r, 1, s, "Flight A");
  bar += Link(f == 2 ? "fltbtnsel" : "fltbtn", p, r, 2, s, "Flight B");
  bar += "&nbsp;&nbsp;&nbsp;&nbsp;";
  // The link carries the opposite of the present state: with s = 1 it leads to s = 0, otherwise to
  // s = 1.
  bar += s == 1 ? Link("showbtn", p, r, f, 0, "Show All Scores") : Link("showbtn", p, r, f, 1, "Show Only Missing Scores");
  return bar;
}

// With a known count, r has to lie in 1 to positions. With -1, a squad is named up to 26 and a
// rotation without upper limit: r = 27 gives "Squad not in the plan" but "Rotation 27".
std::string RotationCaption(bool by_squad, int r, int f, int positions) {
  // Only a squad or rotation of the plan, and a flight letter, are named; f = 0 is every flight.
  const bool in_plan = r >= 1 && (positions >= 0 ? r <= positions : !by_squad || r <= kLastLetter);
  std::string which = by_squad ? "Squad" : "Rotation";
  which += in_plan ? " " + (by_squad ? CodeLetter(r) : std::to_string(r)) : " not in the plan";
  const std::string flight = f == 0                        ? "every flight"
                             : f >= 1 && f <= kLastLetter ? "Flight " + CodeLetter(f)
                                                          : "Flight not in the plan";
  return "Rotation Status - " + which + " - " + flight;
}

std::string_view SessionColour(std::string_view session, const std::vector<std::string>& all_sessions) {
  // The view returned refers to a string literal, so it stays valid after the temporary
  // SessionColours is destroyed.
  return SessionColours(all_sessions)(session);
}

// Repeats the group and plan lookup of ReadRows without reading any gymnasts, so the result equals
// the button count of the page for the same entry.
int ReadRotationSteps(std::string_view entry_text, RenderConnection& connection) {
  const RotationEntry entry = ReadRotationEntry(entry_text);
  data::Database& db = connection.scoring();
  const std::optional<EventGroupInfo> group = LoadEventGroup(db, entry.event_group);
  if (!group) return -1;
  const std::optional<RotationPlan> plan = FindRotationPlan(db, entry.meet_id, entry.first_session, entry.all_sessions);
  if (!plan) return -1;
  return entry.by_squad ? plan->num_squads : RotationPositions(*plan, group->num_events);
}

PageRows ReadRotationRows(std::string_view entry, RenderConnection& connection, int r, int f, int s) {
  return ReadRows(entry, connection, r, f, s).page;
}

std::string RenderRotationPage(std::string_view entry, RenderConnection& connection, RenderContext& context,
                               int p, int r, int f, int s, std::vector<ListedGymnast>* gymnasts) {
  RotationRows rows = ReadRows(entry, connection, r, f, s);
  html::Template table = context.LoadTemplate("rotation_table.htm");
  const html::Template row = context.LoadTemplate("rotation_table_row.htm");
  table.SetValue("menu", rows.buttons < 0 ? std::string() : RotationButtonBar(rows.by_squad, rows.buttons, p, r, f, s));
  table.SetValue("caption", rows.page.caption.Html());
  table.SetValue("columnheader", ColumnHeader(rows.page));
  table.SetValue("table_row", TableRows(row, rows.page));
  table.SetIfPresent("meet", std::to_string(rows.meet_id));  // the meet its gymnasts are known by
  // The list is moved out, so this must come after the last use of rows.page.gymnasts. A null
  // pointer means the caller does not want the list.
  if (gymnasts != nullptr) *gymnasts = std::move(rows.page.gymnasts);
  return table.Output();
}

}  // namespace galvora::results
