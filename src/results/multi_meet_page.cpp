// Combined rankings: runs the combined statement on the scoring database, numbers the rows
// (places, tie marks, foreign athletes, places limit) and fills the result templates.
#include "results/meet_settings.h"
#include "results/multi_meet_page.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "results/level_lookup.h"
#include "results/numbers.h"
#include "results/panel.h"
#include "results/score_cells.h"
#include "results/score_row.h"
#include "html/html.h"
#include "html/template.h"
#include "base/text.h"

namespace galvora::results {
namespace {

constexpr std::string_view kScore = "#0.000";
constexpr std::string_view kBreak = "<br>";

// Column positions of one result set by lower-case name, resolved once per query.
class ResultColumns {
 public:
  explicit ResultColumns(const data::Rows& rows) {
    const int count = rows.ColumnCount();
    by_name_.reserve(static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c) by_name_.emplace(AsciiLower(rows.ColumnName(c)), c);
  }
  // Throws MissingField when the result set has no such column.
  int Require(std::string_view name) const {
    const auto it = by_name_.find(AsciiLower(name));
    if (it == by_name_.end()) throw MissingField(name);
    return it->second;
  }

 private:
  std::unordered_map<std::string, int> by_name_;
};

// A copy of one result row, so that the next row can be read ahead while this one is written.
// NULL numbers read 0, NULL texts empty.
class ResultRow final : public ScoreRow {
 public:
  explicit ResultRow(const ResultColumns& columns) : columns_(columns) {}

  void Read(const data::Rows& rows) {
    cells_.resize(static_cast<std::size_t>(rows.ColumnCount()));
    for (int c = 0; c < rows.ColumnCount(); ++c) {
      Cell& cell = cells_[static_cast<std::size_t>(c)];
      cell.kind = rows.Kind(c);
      cell.number = 0;
      cell.text.clear();
      switch (cell.kind) {
        case data::ValueKind::Null: break;
        case data::ValueKind::Integer: cell.number = static_cast<double>(rows.GetInt(c)); break;
        case data::ValueKind::Real: cell.number = rows.GetDouble(c); break;
        case data::ValueKind::Text: {
          cell.text = rows.GetText(c);
          std::from_chars(cell.text.data(), cell.text.data() + cell.text.size(), cell.number);
          break;
        }
      }
    }
  }

  bool null_at(int col) const { return at(col).kind == data::ValueKind::Null; }
  double number_at(int col) const { return at(col).number; }
  bool flag_at(int col) const {
    const Cell& cell = at(col);
    if (cell.kind != data::ValueKind::Text) return cell.number != 0;
    const std::string folded = AsciiLower(cell.text);
    return folded == "1" || folded == "t" || folded == "true";
  }
  std::string text_at(int col) const {
    const Cell& cell = at(col);
    switch (cell.kind) {
      case data::ValueKind::Null: return {};
      case data::ValueKind::Text: return cell.text;
      case data::ValueKind::Integer: return std::to_string(static_cast<long long>(cell.number));
      case data::ValueKind::Real: break;
    }
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, cell.number);
    return std::string(buf, res.ptr);
  }

  bool IsNull(std::string_view field) const override { return null_at(columns_.Require(field)); }
  double value(std::string_view field) const override { return number_at(columns_.Require(field)); }
  std::string text(std::string_view field) const override { return text_at(columns_.Require(field)); }

 private:
  struct Cell {
    data::ValueKind kind = data::ValueKind::Null;
    double number = 0;
    std::string text;
  };
  const Cell& at(int col) const { return cells_.at(static_cast<std::size_t>(col)); }

  const ResultColumns& columns_;
  std::vector<Cell> cells_;
};



std::string JoinSql(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  for (const auto& line : lines) size += line.size() + 1;
  std::string sql;
  sql.reserve(size);
  for (const auto& line : lines) {
    sql += line;
    sql += '\n';
  }
  return sql;
}

std::string TemplateBase(const EventsPageParams& params) {
  if (params.selector == kMeetView) return "multi_meet_table";
  if (params.selector == kAllAroundView) return "multi_aa_table";
  return params.method1 ? "fig_multi_event_table" : "multi_event_table";
}

// The meet lines of a cell: one value per present meet, "#0.000", joined by "<br>".
std::string MeetLines(const ResultRow& row, const std::array<int, 4>& cols) {
  std::string out;
  out.reserve(40);
  for (const int col : cols) {
    if (col < 0) continue;
    if (!out.empty()) out += kBreak;
    out += FormatNumber(row.number_at(col), kScore);
  }
  return out;
}

bool SameRounded(double a, double b) { return FormatRound(a, kScore) == FormatRound(b, kScore); }

}  // namespace

MultiMeetQuery MultiMeetQueryOf(const EventsPageParams& params) {
  MultiMeetQuery q;
  q.view = params.selector;
  q.event_group = params.EventGroupId();
  for (int m = 1; m <= 4; ++m) {
    const auto i = static_cast<std::size_t>(m - 1);
    q.present[i] = m <= 2 || params.meet_ids[i] != "-1";
    if (!q.present[i]) continue;
    q.meets[i] = params.MeetId(m);
    q.weights[i] = ParseWeight(params.weights[i]);
  }
  q.gyms = params.gyms;
  q.levels = params.levels;
  q.sessions = params.sessions;
  q.latest_birth_dates = params.latest_birth_dates;
  q.earliest_birth_dates = params.earliest_birth_dates;
  q.ncaa = params.ncaa;
  q.only_two_attempts = params.only_two_attempts;
  q.include_exhibition = params.include_exhibition;
  return q;
}

std::vector<std::string> MultiMeetStatement(const EventsPageParams& params, const data::Dialect& dialect) {
  return BuildMultiMeetSql(MultiMeetQueryOf(params), dialect);
}

std::string RenderMultiMeetPage(const EventsPageParams& params, RenderConnection& connection) {
  const MultiMeetQuery query = MultiMeetQueryOf(params);
  const std::string sql = JoinSql(BuildMultiMeetSql(query, connection.scoring().dialect()));
  const int view = query.view;
  const bool meet_view = view == kMeetView;
  const bool apparatus_view = view >= 1;
  const bool method1_cells = apparatus_view && params.method1;

  data::Database& scoring = connection.scoring();
  const EventGroupRecord group = ReadEventGroup(scoring, query.event_group);
  const HostRecord host = ReadHost(scoring);
  const bool two_attempt = group.two_score == view;
  const int num_events = group.num_events;

  // Table template.
  const std::string base = TemplateBase(params);
  html::Template table = connection.LoadTemplate(base + ".htm");
  static constexpr std::array<std::string_view, 4> kLineNames = {"1st Line = ", "2nd Line = ", "3rd Line = ",
                                                                 "4th Line = "};
  for (int m = 1; m <= 4; ++m) {
    const auto i = static_cast<std::size_t>(m - 1);
    if (!query.present[i]) continue;
    table.SetValue("meet" + std::to_string(m), std::string(kLineNames[i]) + html::HtmlEscape(params.meet_names[i]) +
                                                   " (" + FormatPercent(query.weights[i]) + ")<br>");
  }
  table.SetValue("gym", params.international ? "Country" : "Gym");
  if (apparatus_view) {
    const std::string name = html::HtmlEscape(group.names[static_cast<std::size_t>(view - 1)]);
    table.SetValue("caption", name + " Rankings");
    table.SetValue("event", name);
  }
  if (meet_view) {
    table.SetValue("events", EventHeaderCells(group));
  }
  table.SetValue("table_row", "");
  html::Template row_template = connection.LoadTemplate(base + "_row.htm");

  // The result set, read one row ahead.
  auto rows = scoring.Query(sql);
  const ResultColumns columns(*rows);
  const int c_num = columns.Require("num");
  const int c_first = columns.Require("first_name");
  const int c_last = columns.Require("last_name");
  const int c_short_name = columns.Require("short name");
  const int c_citizen = columns.Require("uscitizen");
  const int c_country = columns.Require("country");
  const int c_level = columns.Require("level");
  const int c_score = columns.Require("score");
  std::array<int, 4> c_meet_score{-1, -1, -1, -1};  // s<m> or s<m>aa of present meets
  std::array<std::array<int, 4>, 7> c_event{};       // meet view: s<m>e<i>, i = 1..7
  for (int m = 1; m <= 4; ++m) {
    const auto i = static_cast<std::size_t>(m - 1);
    for (auto& e : c_event) e[i] = -1;
    if (!query.present[i]) continue;
    const std::string s = "s" + std::to_string(m);
    if (meet_view) {
      c_meet_score[i] = columns.Require(s + "aa");
      for (int e = 1; e <= 7; ++e) c_event[static_cast<std::size_t>(e - 1)][i] = columns.Require(s + "e" + std::to_string(e));
    } else {
      c_meet_score[i] = columns.Require(s);
    }
  }

  PanelSettings settings;
  settings.judges = params.judges;
  settings.method1 = params.method1;
  settings.method2 = params.method2;
  settings.average_all = host.average_all;
  settings.score_limit = group.high_score_limit;
  settings.meet_bonus = params.use_dbonus;
  LevelLookup& levels = connection.Levels();

  const std::string& rule = host.tie_break;
  const bool rule_134 = rule == "1" || rule == "3" || rule == "4";
  const bool rule_34 = rule == "3" || rule == "4";
  const bool fa_rule = params.fa_rule;
  const double w1 = query.weights[0];

  auto current = std::make_unique<ResultRow>(columns);
  auto next = std::make_unique<ResultRow>(columns);
  bool has_current = rows->Next();
  if (has_current) current->Read(*rows);

  int tie_code = 0;
  int position = 0;
  int place = 0;
  double previous_score = 0;
  double top_score = 0;
  bool previous_citizen = true;
  bool group_citizen = false;
  std::string table_rows;

  while (has_current) {
    const bool has_next = rows->Next();
    if (has_next) next->Read(*rows);

    if (tie_code > 0)
      tie_code = -tie_code;
    else if (tie_code < 0)
      tie_code = 0;
    const double score = current->number_at(c_score);
    if (has_next && SameRounded(next->number_at(c_score), score)) tie_code = 1;
    std::string mark = tie_code == 0 ? "" : "T";

    if (previous_citizen || !fa_rule) ++position;
    if (position == 1) top_score = score;

    const double cut = CutRound(score);
    const bool citizen = current->flag_at(c_citizen);
    if (cut != previous_score) {
      if (rule_134)
        place = position;
      else if (previous_citizen || group_citizen || !fa_rule)
        ++place;
      if (params.places > 0 && place > params.places) break;
      group_citizen = false;
    } else if (rule_34) {
      place = position;
    }
    if (rule == "4") mark = " ";
    if (tie_code != 0) group_citizen = group_citizen || citizen;
    if (fa_rule && !citizen) mark = "F";

    row_template.SetValue("rank", std::to_string(place) + mark);
    row_template.SetValue("num", current->text_at(c_num));
    row_template.SetValue(
        "name", html::HtmlEscape(html::Utf8Prefix(current->text_at(c_first) + " " + current->text_at(c_last), 29)));
    row_template.SetValue("gym", html::HtmlEscape(current->text_at(params.international ? c_country : c_short_name)));

    if (meet_view) {
      std::string events;
      for (int i = 1; i <= num_events; ++i) {
        const int e = i == group.two_score ? 7 : i;
        events += "<td align=\"right\">" + MeetLines(*current, c_event[static_cast<std::size_t>(e - 1)]) + "</td>";
      }
      row_template.SetValue("events", std::move(events));
      row_template.SetValue("aa", MeetLines(*current, c_meet_score));
      row_template.SetValue("combined", FormatNumber(cut, kScore));
    } else {
      row_template.SetValue("score", MeetLines(*current, c_meet_score));
      if (method1_cells) {
        const std::string level = current->text_at(c_level);
        levels.PositionLevel(query.event_group, level);
        const CellContext context{settings, levels, query.event_group, level, group.two_score};
        ApparatusCells cells;
        for (int m = 1; m <= 4; ++m)
          if (query.present[static_cast<std::size_t>(m - 1)])
            AppendMultiMeetCells(m, two_attempt, *current, context, view, cells);
        row_template.SetValue("a", std::move(cells.a));
        row_template.SetValue("b", std::move(cells.b));
        row_template.SetValue("nd", std::move(cells.nd));
        row_template.SetValue("bns", std::move(cells.bns));
      }
      row_template.SetValue("event", FormatNumber(cut, kScore));
      row_template.SetValue("out", w1 == 0 ? std::string() : FormatNumber((top_score - cut) / w1, kScore));
    }

    previous_score = cut;
    previous_citizen = citizen;
    table_rows += row_template.Output();

    std::swap(current, next);
    has_current = has_next;
  }

  table.SetValue("table_row", std::move(table_rows));
  return table.Output();
}

}  // namespace galvora::results
