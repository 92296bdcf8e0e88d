#include "web/find_page.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "base/text.h"
#include "html/html.h"

namespace galvora::web {
namespace {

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
    std::vector<std::pair<const RenderedPage*, const results::ListedGymnast*>> rows;
  };
  // One gymnast: the same number, name and gym (numbers may repeat across meets).
  std::map<std::tuple<std::string, std::string, std::string>, Found> found;
  bool more = false;
  for (const RenderedPage& page : pages) {
    for (const results::ListedGymnast& row : page.gymnasts) {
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
      it->second.rows.emplace_back(&page, &row);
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
      out += "<li><a href=\"?p=" + std::to_string(page->page) + "#n=" + html::HtmlEscape(UrlComponent(row->number)) +
             "\">" + html::HtmlEscape(page->title) + "</a>: place " + html::HtmlEscape(row->place.empty() ? "-" : row->place);
      if (!row->score.empty()) out += ", " + html::HtmlEscape(row->score);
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
