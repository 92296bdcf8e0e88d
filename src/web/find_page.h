// Follow a gymnast: the gymnasts whose full name, gym or country holds every word of the search
// text (in any order, letters compared without case or accents), or whose number is the text,
// each with the queued pages where they are listed, their place and score there, and a link to
// their row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "results/page_rows.h"

namespace galvora::web {

struct RenderedPage {
  int page = 0;
  std::string title;  // the queue's title of the page (plain text)
  std::vector<results::ListedGymnast> gymnasts;  // everyone the page lists, as it shows them
};

inline constexpr std::size_t kMaxFoundGymnasts = 50;

// The search text made ready for matching: folded and split into words.
class SearchText {
 public:
  explicit SearchText(std::string_view text);
  // True when the gymnast has this number, or every word is in their full name (or the page's
  // name when there is none), gym or country.
  bool Matches(const results::ListedGymnast& gymnast) const;

 private:
  std::string text_;
  std::vector<std::string> words_;
};

// One gymnast found, with each page row that lists them.
struct FoundGymnast {
  const results::ListedGymnast* who = nullptr;  // as first found
  std::string gym, country;                     // as the pages show them (empty where none does)
  std::vector<std::pair<const RenderedPage*, const results::ListedGymnast*>> rows;
};

struct FoundGymnasts {
  std::vector<FoundGymnast> gymnasts;  // by name, then number; at most kMaxFoundGymnasts
  bool more = false;                   // more gymnasts matched than are listed
};

// The gymnasts of `pages` matching `text` (none for an empty text).
FoundGymnasts FindGymnasts(std::string_view text, const std::vector<RenderedPage>& pages);

// True when a gymnast with this name and number matches the search `text`.
bool FindMatches(std::string_view text, std::string_view name, std::string_view number);

// The body of the search page for `text` over the queued `pages`: empty text gives a short hint.
std::string FindPageBody(std::string_view text, const std::vector<RenderedPage>& pages);

}  // namespace galvora::web
