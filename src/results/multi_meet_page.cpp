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
#include <unordered_set>

#include "results/level_lookup.h"
#include "results/numbers.h"
#include "results/page_rows.h"
#include "results/panel.h"
#include "results/placing.h"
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
    // emplace keeps the first column when two names differ only in case.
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
      // The cell may still hold the previous row's value, because the two row buffers are reused.
      // Number and text are therefore reset before the switch; otherwise a NULL would show an old
      // score.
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
          // Text that begins with a number also gets a numeric value, so "9.50" reads 9.5; other
          // text leaves the 0 set before.
          std::from_chars(cell.text.data(), cell.text.data() + cell.text.size(), cell.number);
          break;
        }
      }
    }
  }

  bool null_at(int col) const { return at(col).kind == data::ValueKind::Null; }
  double number_at(int col) const { return at(col).number; }
  // A numeric flag is true when it is not 0, and NULL is false because its number is 0. Text
  // counts as true only for "1", "t" or "true" in any case.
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
      // Read stored the integer as a double, which is exact up to 2^53; converting back prints 12
      // without a decimal point.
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
  // at() throws std::out_of_range for a position the row does not have, including any read before
  // the first Read.
  const Cell& at(int col) const { return cells_.at(static_cast<std::size_t>(col)); }

  // Held by reference, so the ResultColumns object must outlive its rows. The reference also makes
  // the class unassignable, which is why ListRows swaps pointers.
  const ResultColumns& columns_;
  std::vector<Cell> cells_;
};



std::string JoinSql(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  // The extra 1 is the newline added after each line, so the string is allocated once.
  for (const auto& line : lines) size += line.size() + 1;
  std::string sql;
  sql.reserve(size);
  for (const auto& line : lines) {
    sql += line;
    sql += '\n';
  }
  return sql;
}

// WriteTable derives both template names from this base, adding ".htm" for the page and "_row.htm"
// for a row. The first method flag matters for the apparatus views only.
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
    // -1 marks a meet that is not part of the query; it is skipped without leaving an empty line.
    if (col < 0) continue;
    if (!out.empty()) out += kBreak;
    out += FormatNumber(row.number_at(col), kScore);
  }
  return out;
}

// Compares the formatted texts instead of the doubles, so differences beyond the third decimal do
// not split a tie: 37.12501 and 37.12502 count as the same score.
bool SameRounded(double a, double b) { return FormatRound(a, kScore) == FormatRound(b, kScore); }

// The columns of the combined statement that the rows read.
struct CombinedColumns {
  int num, first, last, short_name, citizen, country, level, score;
  std::array<int, 4> meet_score{-1, -1, -1, -1};  // s<m> or s<m>aa of present meets
  std::array<int, 4> presence{-1, -1, -1, -1};    // apparatus view: s<m>s1 of present meets
  std::array<std::array<int, 4>, 7> event{};       // meet view: s<m>e<i>, i = 1..7

  // Resolves the columns before a row is read, so a missing one throws MissingField even when the
  // result set is empty.
  CombinedColumns(const ResultColumns& columns, const MultiMeetQuery& query)
      : num(columns.Require("num")),
        first(columns.Require("first_name")),
        last(columns.Require("last_name")),
        short_name(columns.Require("short name")),
        citizen(columns.Require("uscitizen")),
        country(columns.Require("country")),
        level(columns.Require("level")),
        score(columns.Require("score")) {
    // The brace initialiser leaves zeros, and 0 is a valid column position, so the entries are set
    // to -1 before the present meets fill in theirs.
    for (auto& e : event) e.fill(-1);
    for (int m = 1; m <= 4; ++m) {
      const auto i = static_cast<std::size_t>(m - 1);
      if (!query.present[i]) continue;
      const std::string s = "s" + std::to_string(m);
      if (query.view == kMeetView) {
        // For meet 2 the meet view reads s2aa and s2e1 to s2e7, seven event columns although there
        // are at most six apparatus; WriteMeetView uses the seventh for the two-attempt apparatus.
        meet_score[i] = columns.Require(s + "aa");
        for (int e = 1; e <= 7; ++e) event[static_cast<std::size_t>(e - 1)][i] = columns.Require(s + "e" + std::to_string(e));
      } else {
        meet_score[i] = columns.Require(s);
        // For meet 2 this is s2s1. RowWriter::Write treats a NULL there as a routine not yet
        // scored. The all-around view has no such column here and relies on UnscoredNumbers
        // instead.
        if (query.view >= 1) presence[i] = columns.Require(s + "s1");
      }
    }
  }
};

// The page's kind, caption, meet lines and columns; no rows yet.
PageRows PageHead(const EventsPageParams& params, const MultiMeetQuery& query, const EventGroupRecord& group) {
  PageRows page;
  static constexpr std::array<std::string_view, 4> kLineNames = {"1st Line = ", "2nd Line = ", "3rd Line = ",
                                                                 "4th Line = "};
  for (int m = 1; m <= 4; ++m) {
    const auto i = static_cast<std::size_t>(m - 1);
    if (!query.present[i]) continue;
    // The note keeps the meet number, which WriteTable turns into the value name meet1 to meet4.
    // The text is stored unescaped, since WriteTable escapes it.
    page.notes.emplace_back(m, std::string(kLineNames[i]) + params.meet_names[i] + " (" +
                                   FormatPercent(query.weights[i]) + ")");
  }
  // The keys tie headings to cells: RowWriter adds its cells under the same keys, so a key changed
  // here must be changed there and in the templates too.
  page.columns = {{"rank", "Rank"}, {"num", "No."}, {"name", "Name"}, {"gym", params.international ? "Country" : "Gym"}};
  if (query.view == kMeetView) {
    page.kind = "combined-meet";
    page.caption = ShownCell::Text("Combined Meet Rankings");
    for (int i = 1; i <= group.num_events; ++i)
      page.columns.push_back({EventKey(i), group.names[static_cast<std::size_t>(i - 1)]});
    page.columns.insert(page.columns.end(), {{"aa", "AA"}, {"combined", "Combined"}});
    return page;
  }
  if (query.view == kAllAroundView) {
    page.kind = "combined-all-around";
    page.caption = ShownCell::Text("Combined All-Around Rankings");
    page.columns.push_back({"score", "AA"});
  } else {
    page.kind = "combined-apparatus";
    // In this branch the selector is the apparatus number counted from 1, so view 3 takes
    // names[2].
    const std::string& name = group.names[static_cast<std::size_t>(query.view - 1)];
    page.caption = ShownCell::Text(name + " Rankings");
    if (params.method1)
      page.columns.insert(page.columns.end(), {{"a", "D"}, {"b", "E"}, {"bns", "Bonus"}, {"nd", "ND"}});
    page.columns.push_back({"score", name});
  }
  // "event" carries the combined score, whereas "score" carries the separate meet lines. "out" is
  // the gap to the top score.
  page.columns.insert(page.columns.end(), {{"event", "Combined"}, {"out", "Behind"}});
  return page;
}

// The table's HTML from the page's rows.
std::string WriteTable(const EventsPageParams& params, const MultiMeetQuery& query, const PageRows& page,
                       RenderContext& context) {
  html::Template table = context.LoadTemplate(TemplateBase(params) + ".htm");
  for (const auto& [m, line] : page.notes) table.SetValue("meet" + std::to_string(m), html::HtmlEscape(line) + "<br>");
  table.SetValue("gym", html::HtmlEscape(page.Heading("gym")));
  // Only the apparatus views set a caption and a score heading; the other two templates are given
  // neither value.
  if (query.view >= 1) {
    table.SetValue("caption", page.caption.Html());
    table.SetValue("event", html::HtmlEscape(page.Heading("score")));
  }
  if (query.view == kMeetView) table.SetValue("events", page.EventHeaderHtml());
  table.SetValue("table_row", "");
  html::Template row = context.LoadTemplate(TemplateBase(params) + "_row.htm");
  std::string rows;
  // One row template serves the whole table. RowWriter adds the same keys to each row of a page,
  // an empty text included, so each value is set anew before the row is output.
  for (const PageRow& shown : page.rows) {
    // Keys beginning with "e" are held back, because the meet view writes its apparatus cells
    // together as the "events" value. "event" begins with the same letter but is an ordinary
    // value, so it is let through.
    for (const auto& [key, cell] : shown.cells)
      if (key[0] != 'e' || key == "event") row.SetValue(key, cell.Html());
    if (query.view == kMeetView) row.SetValue("events", EventCellsHtml(shown));
    SetRowTags(row, shown);
    rows += row.Output();
  }
  table.SetValue("table_row", std::move(rows));
  return table.Output();
}

// The tie code of a row from the previous row's: 1 when the next row's score is the same to
// three decimals, else -1 after a 1 and 0 otherwise.
int CombinedTieCode(int previous, bool same_as_next) {
  // Three equal scores followed by a different one give 1, 1, -1, and then 0. A negative code is
  // not carried further, because only a positive previous code is negated.
  if (same_as_next) return 1;
  return previous > 0 ? -previous : 0;
}

// The shown cells of one listed row.
class RowWriter {
 public:
  RowWriter(const EventsPageParams& params, const MultiMeetQuery& query, const EventGroupRecord& group,
            const HostRecord& host, const CombinedColumns& col, LevelLookup& levels)
      : params_(params),
        query_(query),
        meets_(MeetIds(query)),
        group_(group),
        col_(col),
        levels_(levels),
        settings_{.judges = params.judges,
                  .method1 = params.method1,
                  .method2 = params.method2,
                  .average_all = host.average_all,
                  .score_limit = group.high_score_limit,
                  .meet_bonus = params.use_dbonus} {}

  // The all-around and meet views' gymnasts (by number) with a routine not yet scored in a meet.
  void SetUnscored(std::unordered_set<std::string> numbers) { unscored_ = std::move(numbers); }

  // The row: its rank text, gymnast, meet lines and combined score (cut), and how far meet 1's
  // score is from the top score.
  PageRow Write(const ResultRow& current, const std::string& rank, double cut, double top) {
    PageRow row;
    row.type = "gymnast";
    row.meets = meets_;
    if (query_.view >= 1) {
      // One present meet without its first judge's entry is enough to make the row pending;
      // positions of -1 belong to absent meets and are skipped.
      for (const int col : col_.presence) row.pending = row.pending || (col >= 0 && current.null_at(col));
    } else {
      // The set holds numbers as decimal text, the same form text_at gives for an integer column.
      row.pending = unscored_.contains(current.text_at(col_.num));
    }
    row.Add("rank", ShownCell::Text(rank));
    row.Add("num", ShownCell::Text(current.text_at(col_.num)));
    row.full_name = current.text_at(col_.first) + " " + current.text_at(col_.last);
    // The shown name is limited to 29 by Utf8Prefix, while full_name keeps the whole name.
    row.Add("name", ShownCell::Text(html::Utf8Prefix(row.full_name, 29)));
    row.Add("gym", ShownCell::Text(current.text_at(params_.international ? col_.country : col_.short_name)));
    if (query_.view == kMeetView)
      WriteMeetView(current, cut, row);
    else
      WriteScoreView(current, cut, top, row);
    return row;
  }

 private:
  void WriteMeetView(const ResultRow& current, double cut, PageRow& row) {
    for (int i = 1; i <= group_.num_events; ++i) {
      // The two-attempt apparatus takes its lines from the seventh event column. With two_score 1,
      // the first cell reads s2e7 for meet 2 instead of s2e1. A two_score of 0 matches nothing,
      // since i starts at 1.
      const int e = i == group_.two_score ? 7 : i;
      row.Add(EventKey(i), ShownCell::Markup(MeetLines(current, col_.event[static_cast<std::size_t>(e - 1)])));
    }
    // MeetLines joins its values with a break tag, so the cell is passed as markup; the combined
    // score is a single plain value and goes in as text.
    row.Add("aa", ShownCell::Markup(MeetLines(current, col_.meet_score)));
    row.Add("combined", ShownCell::Text(FormatNumber(cut, kScore)));
  }

  void WriteScoreView(const ResultRow& current, double cut, double top, PageRow& row) {
    const int view = query_.view;
    row.Add("score", ShownCell::Markup(MeetLines(current, col_.meet_score)));
    if (view >= 1 && params_.method1) {
      const std::string level = current.text_at(col_.level);
      // The lookup keeps a current row, so it has to be moved to this gymnast's level before the
      // cells are built with it. For a level without a row, the row of an earlier gymnast stays
      // current.
      levels_.PositionLevel(query_.event_group, level);
      const CellContext context{settings_, levels_, query_.event_group, level, group_.two_score};
      const bool two_attempt = group_.two_score == view;
      ApparatusCells cells;
      // The meets are appended in ascending order to the same cells, which keeps these lines in
      // the order MeetLines uses for the scores.
      for (int m = 1; m <= 4; ++m)
        if (query_.present[static_cast<std::size_t>(m - 1)])
          AppendMultiMeetCells(m, two_attempt, current, context, view, cells);
      row.Add("a", ShownCell::Markup(std::move(cells.a)));
      row.Add("b", ShownCell::Markup(std::move(cells.b)));
      row.Add("bns", ShownCell::Markup(std::move(cells.bns)));
      row.Add("nd", ShownCell::Markup(std::move(cells.nd)));
    }
    row.Add("event", ShownCell::Text(FormatNumber(cut, kScore)));
    const double w1 = query_.weights[0];
    // Dividing by the weight expresses the gap in points of meet 1: with a top of 9.500, a cut
    // score of 9.225 and a weight of 0.55, 0.275 / 0.55 gives 0.500. A weight of 0 leaves the cell
    // empty instead of dividing by zero.
    row.Add("out", ShownCell::Text(w1 == 0 ? std::string() : FormatNumber((top - cut) / w1, kScore)));
  }

  static std::string MeetIds(const MultiMeetQuery& query) {
    std::string ids;
    for (std::size_t i = 0; i < query.meets.size(); ++i)
      if (query.present[i]) ids += (ids.empty() ? "" : " ") + std::to_string(query.meets[i]);
    return ids;
  }

  // The reference members point at objects owned by the caller, so the writer must not outlive
  // them. The meet ids and panel settings are built once because they are the same for each row.
  const EventsPageParams& params_;
  const MultiMeetQuery& query_;
  const std::string meets_;
  std::unordered_set<std::string> unscored_;
  const EventGroupRecord& group_;
  const CombinedColumns& col_;
  LevelLookup& levels_;
  const PanelSettings settings_;
};

// The listed rows of the result set in order, read one row ahead: each row's tie code comes
// from the next row's score, its place from the placing of the meet's tie rule.
void ListRows(data::Rows& rows, const ResultColumns& columns, const CombinedColumns& col,
              const Placing::Options& options, int view, RowWriter& writer, std::vector<PageRow>& listed,
              std::vector<ListedGymnast>& gymnasts) {
  Placing placing(options);
  // Two buffers behind pointers let the loop exchange rows by swapping addresses, without copying
  // cells.
  auto current = std::make_unique<ResultRow>(columns);
  auto next = std::make_unique<ResultRow>(columns);
  bool has_current = rows.Next();
  if (has_current) current->Read(rows);

  int tie_code = 0;
  double top_score = 0;
  while (has_current) {
    // Next moves the cursor off the current row, which is why that row was copied beforehand. At
    // the end of the result set the next buffer still holds an older row, so has_next must be
    // tested before it is used.
    const bool has_next = rows.Next();
    if (has_next) next->Read(rows);

    const double score = current->number_at(col.score);
    tie_code = CombinedTieCode(tie_code, has_next && SameRounded(next->number_at(col.score), score));
    // The cut value is what gets placed and shown, while the tie test works on the full score.
    const double cut = CutRound(score);
    const bool citizen = current->flag_at(col.citizen);
    // When Place refuses a row, the listing ends before that row is written, and the remaining
    // rows are not listed.
    if (!placing.Place({cut, citizen, tie_code, tie_code == 0 ? "" : "T"})) break;
    // Set after Place, which updates the position, and before Write, which needs it for this row's
    // own gap.
    if (placing.position() == 1) top_score = score;

    listed.push_back(writer.Write(*current, placing.rank(), cut, top_score));
    // Taken from the row just stored. The key names the cell with the combined score, which is
    // "combined" in the meet view and "event" in the others.
    gymnasts.push_back(listed.back().Listed(view == kMeetView ? "combined" : "event"));
    std::swap(current, next);
    // The row read ahead is now the current one, so the loop still handles the last row after Next
    // has returned false.
    has_current = has_next;
  }
}

// Numbers of the gymnasts who have, in one of the combined meets, a routine of the all-around
// not yet scored (its first judge's entry empty) or no all-around score.
std::unordered_set<std::string> UnscoredNumbers(data::Database& scoring, const MultiMeetQuery& query, int num_events) {
  std::string meets;
  // Meets 1 and 2 are present in each query built by MultiMeetQueryOf, so the list inside "in
  // (...)" is not empty.
  for (std::size_t i = 0; i < query.meets.size(); ++i)
    if (query.present[i]) meets += (meets.empty() ? "" : ", ") + std::to_string(query.meets[i]);
  std::string unscored = "aa is null";
  // With two apparatus the condition becomes "aa is null or e1s1 is null or e2s1 is null".
  for (int e = 1; e <= std::min(num_events, 6); ++e) unscored += " or e" + std::to_string(e) + "s1 is null";
  const auto rows = scoring.Query("select num\nfrom gymnasts\nwhere meetid in (" + meets + ")\nand (" + unscored + ")");
  // A gymnast unscored in several meets is kept once, and one such meet is enough to mark the
  // combined row as pending.
  std::unordered_set<std::string> numbers;
  while (rows->Next()) numbers.insert(std::to_string(rows->GetInt(0)));
  return numbers;
}

}  // namespace

MultiMeetQuery MultiMeetQueryOf(const EventsPageParams& params) {
  MultiMeetQuery q;
  q.view = params.selector;
  q.event_group = params.EventGroupId();
  for (int m = 1; m <= 4; ++m) {
    const auto i = static_cast<std::size_t>(m - 1);
    // Meets 1 and 2 count as present whatever their id says; meets 3 and 4 drop out when theirs is
    // exactly "-1". Later loops test this flag, not the id.
    q.present[i] = m <= 2 || params.meet_ids[i] != "-1";
    if (!q.present[i]) continue;
    // Throws std::invalid_argument when the id of a present meet is not an integer; an absent
    // meet's id is not converted.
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

// Builds the statement from the same query and builder as ReadMultiMeetRows, but does not run it.
std::vector<std::string> MultiMeetStatement(const EventsPageParams& params, const data::Dialect& dialect) {
  return BuildMultiMeetSql(MultiMeetQueryOf(params), dialect);
}

PageRows ReadMultiMeetRows(const EventsPageParams& params, RenderConnection& connection) {
  const MultiMeetQuery query = MultiMeetQueryOf(params);
  data::Database& scoring = connection.scoring();
  const std::string sql = JoinSql(BuildMultiMeetSql(query, scoring.dialect()));
  const EventGroupRecord group = ReadEventGroup(scoring, query.event_group);
  const HostRecord host = ReadHost(scoring);

  PageRows page = PageHead(params, query, group);
  auto rows = scoring.Query(sql);
  // The rows, writer and column positions refer to this object and to each other, so they are
  // declared in order of dependence and live until the listing is done.
  const ResultColumns columns(*rows);
  const CombinedColumns col(columns, query);
  RowWriter writer(params, query, group, host, col, connection.Levels());
  // The apparatus views see a missing routine in their own result row; the all-around and meet
  // views need this second query. It has to run before ListRows, which writes the pending state
  // into each row.
  if (query.view < 1) writer.SetUnscored(UnscoredNumbers(scoring, query, group.num_events));
  const Placing::Options placing{.rule = host.tie_rule, .fa_rule = params.fa_rule, .places = params.places};
  ListRows(*rows, columns, col, placing, query.view, writer, page.rows, page.gymnasts);
  for (ListedGymnast& gymnast : page.gymnasts) gymnast.gym_is_country = params.international;
  return page;
}

std::string RenderMultiMeetPage(const EventsPageParams& params, RenderConnection& connection,
                                RenderContext& context, std::vector<ListedGymnast>* gymnasts) {
  PageRows page = ReadMultiMeetRows(params, connection);
  // The query is rebuilt from the same parameters, so its view matches the one the rows were read
  // with.
  std::string html = WriteTable(params, MultiMeetQueryOf(params), page, context);
  // Moved out only after the HTML is written, when the page is no longer needed. A caller that
  // passes nullptr gets the HTML alone.
  if (gymnasts != nullptr) *gymnasts = std::move(page.gymnasts);
  return html;
}

}  // namespace galvora::results
