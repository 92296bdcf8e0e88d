/*
 * Turns the cells of a page row into plain text, listing entries and HTML table cells. A cell's
 * value is either markup or plain text, and its flag decides whether HTML output escapes it and
 * whether text output decodes it. The event header and the event cells pick their columns with the
 * same key test but walk separate lists, so headings line up with scores only if both lists hold
 * the event keys in the same order.
 */
#include "results/page_rows.h"

#include <algorithm>
#include <array>

#include "html/html.h"
#include "html/template.h"

namespace galvora::results {
namespace {

struct Replacement {
  std::string_view from;
  std::string_view to;
};

// The markup the renderers write into score cells, and the character references of escaping.
constexpr std::array<Replacement, 11> kMarkup = {{{"<br>", "\n"},
                                                  {"&nbsp;", " "},
                                                  {"<strong>", ""},
                                                  {"</strong>", ""},
                                                  {"<b>", ""},
                                                  {"</b>", ""},
                                                  {"&amp;", "&"},
                                                  {"&lt;", "<"},
                                                  {"&gt;", ">"},
                                                  {"&quot;", "\""},
                                                  {"&#39;", "'"}}};

// Only the first two characters are tested, so "e10" counts as an event key and "e0" does not.
bool IsEventKey(std::string_view key) {
  return key.size() >= 2 && key[0] == 'e' && key[1] >= '1' && key[1] <= '9';
}

// Strips spaces only, not tabs. The result points into the argument's text, which must outlive it.
std::string_view TrimBlanks(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return line;
}

}  // namespace

// Decoding is a single pass that does not look again at what it has written, so "&amp;lt;" shows
// as "&lt;" and not as "<". Replacing one entry after another over the whole text could decode
// twice.
std::string ShownText(std::string_view html) {
  std::string decoded;
  decoded.reserve(html.size());
  for (std::size_t i = 0; i < html.size();) {
    bool replaced = false;
    for (const Replacement& r : kMarkup) {
      if (html.compare(i, r.from.size(), r.from) != 0) continue;
      decoded += r.to;
      i += r.from.size();
      replaced = true;
      break;
    }
    if (!replaced) decoded += html[i++];
  }
  // Lines trimmed; blank lines at either end dropped.
  std::vector<std::string_view> lines;
  // The collected lines are views into the decoded string, so it must not change from here on.
  std::string_view rest = decoded;
  while (true) {
    const std::size_t end = rest.find('\n');
    lines.push_back(TrimBlanks(rest.substr(0, end)));
    // The last line has no line break after it and is stored before leaving, so empty input yields
    // one empty line and an empty result.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  std::size_t first = 0;
  std::size_t last = lines.size();
  while (first < last && lines[first].empty()) ++first;
  while (last > first && lines[last - 1].empty()) --last;
  std::string shown;
  // Blank lines between others survive: "<br>9.5<br><br> 9.6" shows as 9.5, an empty line and 9.6.
  for (std::size_t k = first; k < last; ++k) {
    if (k > first) shown += '\n';
    shown += lines[k];
  }
  return shown;
}

std::string ShownCell::Html() const { return markup_ ? value_ : html::HtmlEscape(value_); }

// Plain text is not decoded, so a literal "&amp;" in it stays as typed.
std::string ShownCell::Shown() const { return markup_ ? ShownText(value_) : std::string(TrimBlanks(value_)); }

// The first cell with the key wins, and an absent key gives a shared default cell, so callers need
// no check. A returned reference to a real cell lasts only while the row's cells stay unchanged.
const ShownCell& PageRow::Get(std::string_view key) const {
  static const ShownCell kEmpty;
  for (const auto& [k, cell] : cells)
    if (k == key) return cell;
  return kEmpty;
}

ListedGymnast PageRow::Listed(std::string_view score_key) const {
  std::string score = Get(score_key).Shown();
  std::replace(score.begin(), score.end(), '\n', ' ');
  return {Get("num").Shown(), Get("name").Shown(), Get("gym").Shown(), Get("rank").Shown(), std::move(score), full_name};
}

std::string EventKey(int i) { return "e" + std::to_string(i); }

std::string PageRows::Heading(std::string_view key) const {
  for (const PageColumn& column : columns)
    if (column.key == key) return column.heading;
  return {};
}

std::string PageRows::EventHeaderHtml() const {
  std::string cells;
  for (const PageColumn& column : columns)
    if (IsEventKey(column.key)) cells += "<td align=\"right\"><b>" + html::HtmlEscape(column.heading) + "</b></td>";
  return cells;
}

// Rows of another type get no state, so the tag is set for gymnasts only.
void SetRowTags(html::Template& row, const PageRow& shown) {
  if (shown.type == "gymnast") row.SetIfPresent("state", shown.pending ? "pending" : "scored");
  row.SetIfPresent("meet", shown.meets);
}

// The cells come out in the row's stored order, not sorted by event number.
std::string EventCellsHtml(const PageRow& row) {
  std::string cells;
  for (const auto& [key, cell] : row.cells) {
    if (!IsEventKey(key)) continue;
    cells += "<td align=\"right\">";
    cells += cell.Html();
    cells += "</td>";
  }
  return cells;
}

}  // namespace galvora::results
