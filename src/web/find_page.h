// Follow a gymnast: the gymnasts whose name contains the search text (ASCII letters compared
// without regard to case, other letters as written) or whose number is the text, each with the
// queued pages where they are ranked, their place and score there, and a link to their row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace galvora::web {

// One ranked row of a rendered page, its text as shown (unescaped).
struct RankedRow {
  std::string place, number, name, gym, score;
};

// The individual ranking rows (those with a place and a number) of a rendered page body.
std::vector<RankedRow> ReadRankedRows(std::string_view body);

struct RenderedPage {
  int page = 0;
  std::string title;  // the queue's title of the page (plain text)
  std::string body;   // its rendered body
};

inline constexpr std::size_t kMaxFoundGymnasts = 50;

// True when a gymnast with this name and number matches the search `text`.
bool FindMatches(std::string_view text, std::string_view name, std::string_view number);

// The body of the search page for `text` over the queued `pages`: empty text gives a short hint.
std::string FindPageBody(std::string_view text, const std::vector<RenderedPage>& pages);

}  // namespace galvora::web
