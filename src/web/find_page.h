// Follow a gymnast: the gymnasts whose name contains the search text (ASCII letters compared
// without regard to case, other letters as written) or whose number is the text, each with the
// queued pages where they are ranked, their place and score there, and a link to their row.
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

// True when a gymnast with this name and number matches the search `text`.
bool FindMatches(std::string_view text, std::string_view name, std::string_view number);

// The body of the search page for `text` over the queued `pages`: empty text gives a short hint.
std::string FindPageBody(std::string_view text, const std::vector<RenderedPage>& pages);

}  // namespace galvora::web
