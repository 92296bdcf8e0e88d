#include "web/find_page.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "base/text.h"
#include "html/html.h"

namespace galvora::web {
namespace {

// The text of an HTML fragment as written by the renderers: tags dropped ("<br>" reads as a
// blank), the character references that escaping makes turned back into characters.
std::string TextOf(std::string_view fragment) {
  std::string out;
  for (std::size_t i = 0; i < fragment.size(); ++i) {
    const char c = fragment[i];
    if (c == '<') {
      const std::size_t end = fragment.find('>', i);
      if (end == std::string_view::npos) break;
      if (fragment.substr(i, 3) == "<br" && !out.empty() && out.back() != ' ') out += ' ';
      i = end;
    } else if (c == '&') {
      static constexpr std::pair<std::string_view, char> kRefs[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '}};
      bool replaced = false;
      for (const auto& [ref, ch] : kRefs) {
        if (fragment.substr(i, ref.size()) == ref) {
          out += ch;
          i += ref.size() - 1;
          replaced = true;
          break;
        }
      }
      if (!replaced) out += c;
    } else {
      out += c;
    }
  }
  return std::string(TrimBlankAndControl(out));
}

struct Cell {
  std::string_view cls;
  std::string_view inner;
};

std::vector<Cell> CellsOf(std::string_view row) {
  std::vector<Cell> cells;
  std::size_t pos = 0;
  while ((pos = row.find("<td", pos)) != std::string_view::npos) {
    const std::size_t open_end = row.find('>', pos);
    if (open_end == std::string_view::npos) break;
    const std::string_view open = row.substr(pos, open_end - pos);
    std::string_view cls;
    if (const std::size_t c = open.find("class=\""); c != std::string_view::npos) {
      const std::size_t q = open.find('"', c + 7);
      if (q != std::string_view::npos) cls = open.substr(c + 7, q - c - 7);
    }
    const std::size_t close = row.find("</td>", open_end);
    if (close == std::string_view::npos) break;
    cells.push_back({cls, row.substr(open_end + 1, close - open_end - 1)});
    pos = close + 5;
  }
  return cells;
}

std::string UrlComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

}  // namespace

std::vector<RankedRow> ReadRankedRows(std::string_view body) {
  std::vector<RankedRow> rows;
  std::size_t pos = 0;
  while ((pos = body.find("<tr", pos)) != std::string_view::npos) {
    const std::size_t end = body.find("</tr>", pos);
    if (end == std::string_view::npos) break;
    const std::vector<Cell> cells = CellsOf(body.substr(pos, end - pos));
    pos = end + 5;
    RankedRow row;
    bool ranked = false, numbered = false;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const std::string_view cls = cells[k].cls;
      if (cls == "rank") {
        row.place = TextOf(cells[k].inner);
        ranked = true;
      } else if (cls == "num") {
        row.number = TextOf(cells[k].inner);
        numbered = true;
      } else if (cls == "name" && row.name.empty()) {
        row.name = TextOf(cells[k].inner);
        if (k + 1 < cells.size() && cells[k + 1].cls.empty()) row.gym = TextOf(cells[k + 1].inner);
      } else if (cls == "total") {
        row.score = TextOf(cells[k].inner);
      }
    }
    if (ranked && numbered) rows.push_back(std::move(row));
  }
  return rows;
}

bool FindMatches(std::string_view text, std::string_view name, std::string_view number) {
  if (text.empty()) return false;
  if (number == text) return true;
  return AsciiLower(name).find(AsciiLower(text)) != std::string::npos;
}

std::string FindPageBody(std::string_view text, const std::vector<RenderedPage>& pages) {
  if (text.empty()) return "<section class=\"results\"><h2>Find a gymnast</h2><p class=\"legend\">Type part of a name or a "
                           "competitor number in the box above.</p></section>";
  struct Found {
    std::string number, name, gym;
    std::vector<std::pair<const RenderedPage*, RankedRow>> rows;
  };
  // One gymnast: the same number, name and gym (numbers may repeat across meets).
  std::map<std::tuple<std::string, std::string, std::string>, Found> found;
  bool more = false;
  for (const RenderedPage& page : pages) {
    for (RankedRow& row : ReadRankedRows(page.body)) {
      if (!FindMatches(text, row.name, row.number)) continue;
      auto key = std::make_tuple(AsciiLower(row.name), row.number, row.gym);
      auto it = found.find(key);
      if (it == found.end()) {
        if (found.size() >= kMaxFoundGymnasts) {
          more = true;
          continue;
        }
        it = found.emplace(std::move(key), Found{row.number, row.name, row.gym, {}}).first;
      }
      it->second.rows.emplace_back(&page, std::move(row));
    }
  }
  const std::string shown = html::HtmlEscape(text);
  std::string out = "<section class=\"results\"><h2>Gymnasts matching &ldquo;" + shown + "&rdquo;</h2>";
  if (found.empty()) return out + "<p class=\"legend\">No gymnast on the pages matches.</p></section>";
  out += "<ul class=\"found\">";
  for (const auto& [key, gymnast] : found) {
    out += "<li><strong>" + html::HtmlEscape(gymnast.number) + " &ndash; " + html::HtmlEscape(gymnast.name) +
           "</strong>";
    if (!gymnast.gym.empty()) out += " <span class=\"gym\">" + html::HtmlEscape(gymnast.gym) + "</span>";
    out += "<ul>";
    for (const auto& [page, row] : gymnast.rows) {
      out += "<li><a href=\"?p=" + std::to_string(page->page) + "#n=" + html::HtmlEscape(UrlComponent(row.number)) +
             "\">" + html::HtmlEscape(page->title) + "</a>: place " + html::HtmlEscape(row.place.empty() ? "-" : row.place);
      if (!row.score.empty()) out += ", " + html::HtmlEscape(row.score);
      out += "</li>";
    }
    out += "</ul></li>";
  }
  out += "</ul>";
  if (more)
    out += "<p class=\"legend\">More than " + std::to_string(kMaxFoundGymnasts) +
           " gymnasts match: type more of the name.</p>";
  return out + "</section>";
}

}  // namespace galvora::web
