/*
 * Searches the listed gymnasts of the rendered pages and writes the result as an HTML section. The
 * text is folded once into words, each page row is tested against them, and matching rows are
 * grouped by folded name and number in a sorted map, whose order becomes the order of the list.
 * The result holds pointers into the pages passed in, so those must stay alive and unchanged while
 * it is used.
 */
#include "web/find_page.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/text.h"
#include "html/html.h"
#include "web/search_fold.h"

namespace galvora::web {
namespace {

// Bytes outside the letters, digits and "-_.~" become a percent sign and two hex digits, so "12/3"
// gives "12%2F3". Without the unsigned cast a byte above 127 could be negative and index outside
// kHex.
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

SearchText::SearchText(std::string_view text) : text_(text), words_(SearchWords(FoldForSearch(text))) {}

bool SearchText::Matches(const results::ListedGymnast& gymnast) const {
  if (text_.empty()) return false;
  // The number is compared with the text as typed, before the word check, so a text that folds to
  // no words can still find a number.
  if (gymnast.number == text_) return true;
  // With no words the loop below would reject nobody and every gymnast would match.
  if (words_.empty()) return false;
  // The newline keeps the end of the name and the start of the gym from joining into a false
  // match.
  const std::string haystack =
      FoldForSearch((gymnast.full_name.empty() ? gymnast.name : gymnast.full_name) + "\n" + gymnast.gym);
  for (const std::string& word : words_)
    if (haystack.find(word) == std::string::npos) return false;
  return true;
}

bool FindMatches(std::string_view text, std::string_view name, std::string_view number) {
  results::ListedGymnast gymnast;
  gymnast.name = name;
  gymnast.number = number;
  return SearchText(text).Matches(gymnast);
}

FoundGymnasts FindGymnasts(std::string_view text, const std::vector<RenderedPage>& pages) {
  FoundGymnasts out;
  const SearchText search(text);
  // One gymnast: the same full name and number, wherever listed (by gym or by country).
  std::map<std::pair<std::string, std::string>, FoundGymnast> found;
  for (const RenderedPage& page : pages) {
    for (const results::ListedGymnast& row : page.gymnasts) {
      if (!search.Matches(row)) continue;
      auto key = std::make_pair(FoldForSearch(row.full_name.empty() ? row.name : row.full_name), row.number);
      auto it = found.find(key);
      if (it == found.end()) {
        // The limit stops new gymnasts only: the scan goes on, so those already found still
        // collect their later rows. The 51st distinct match sets more.
        if (found.size() >= kMaxFoundGymnasts) {
          out.more = true;
          continue;
        }
        it = found.emplace(std::move(key), FoundGymnast{&row, {}, {}, {}}).first;
      }
      std::string& place = row.gym_is_country ? it->second.country : it->second.gym;
      if (place.empty()) place = row.gym;
      it->second.rows.emplace_back(&page, &row);
    }
  }
  for (auto& [key, gymnast] : found) out.gymnasts.push_back(std::move(gymnast));
  return out;
}

std::string FindPageBody(std::string_view text, const std::vector<RenderedPage>& pages) {
  if (text.empty()) return "<section class=\"results\"><h2>Find a gymnast</h2><p class=\"legend\">Type part of a name, a "
                           "gym or a competitor number in the box above.</p></section>";
  const FoundGymnasts found = FindGymnasts(text, pages);
  const bool more = found.more;
  const std::string shown = html::HtmlEscape(text);
  std::string out = "<section class=\"results\"><h2>Gymnasts matching &ldquo;" + shown + "&rdquo;</h2>";
  if (found.gymnasts.empty()) return out + "<p class=\"legend\">No gymnast on the pages matches.</p></section>";
  out += "<ul class=\"found\">";
  for (const FoundGymnast& gymnast : found.gymnasts) {
    const results::ListedGymnast& who = *gymnast.who;
    out += "<li><strong>" + html::HtmlEscape(who.number) + " &ndash; " +
           html::HtmlEscape(who.full_name.empty() ? who.name : who.full_name) + "</strong>";
    for (const std::string* place : {&gymnast.gym, &gymnast.country})
      if (!place->empty()) out += " <span class=\"gym\">" + html::HtmlEscape(*place) + "</span>";
    out += "<ul>";
    for (const auto& [page, row] : gymnast.rows) {
      // The number is percent-encoded for the link first, then escaped for the attribute.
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
