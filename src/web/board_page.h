// The hall scoreboard: the listed pages of the queue shown one after another, each a page at a
// time from the server; the page's own script shows long tables some rows at a time ("rows 13-24
// of 178") and then asks for the next page. A rotation page steps through its squads (or
// rotations) and flights A and B, one a screen, unless the board names r, f or s.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "html/template.h"
#include "web/console_state.h"
#include "web/query_params.h"

namespace galvora::web {

// The rotation page's flights a board steps through: A and B.
inline constexpr int kBoardFlights = 2;

// The pages a board shows: the listed numbers that name a page of `queue`, in the queue's order
// and each once, or every page of the queue when none are listed.
std::vector<int> BoardPages(const std::vector<int>& listed, const std::vector<std::string>& queue);

// What a board shows and how: the board's parameters with `pages` the pages it shows.
struct BoardRequest {
  std::vector<int> pages;
  std::size_t index = 0;  // "i"
  int step = 0;           // "k": the rotation page's step, squad or rotation (k / 2 + 1) and flight (k % 2 + 1)
  int rows = 0, secs = 0;  // 0: defaults
  bool rotation_given = false;
  int r = 1, f = 1, s = 0;
};

BoardRequest BoardRequestOf(const RequestParams& params, const std::vector<std::string>& queue);

// The query string of the board showing `index` of its pages at rotation step `step`, with the
// request's other parameters.
std::string BoardQuery(const BoardRequest& board, std::size_t index, int step = 0);

// Renders queued page `page` (entry `entry`) for r, f and s; `empty` is set when its table has no rows.
using BoardRender = std::function<std::string(std::string_view entry, int page, int r, int f, int s, bool& empty)>;
// The number of squads or rotations of a rotation page (-1: none).
using BoardSteps = std::function<int(std::string_view entry)>;

// Fills the board template `board` for page `index` (modulo their number) of the request.
std::string BuildBoardPage(html::Template board, const ConsoleSnapshot& console, const BoardRequest& request,
                           const BoardRender& render, const BoardSteps& steps);

}  // namespace galvora::web
