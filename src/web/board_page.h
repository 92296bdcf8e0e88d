// The hall scoreboard: the listed pages of the queue shown one after another, each a page at a
// time from the server; the page's own script shows long tables a screenful at a time and then
// asks for the next page.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "html/template.h"
#include "web/console_state.h"

namespace galvora::web {

// The pages a board shows: the listed numbers that name a page of `queue`, in the queue's order
// and each once, or every page of the queue when none are listed.
std::vector<int> BoardPages(const std::vector<int>& listed, const std::vector<std::string>& queue);

// The query string of the board of `pages` showing its `index`th page.
std::string BoardQuery(const std::vector<int>& pages, std::size_t index);

// Fills the board template `board` for the `index`th (modulo their number) of `pages` of the
// snapshot's queue; `render` gives the body of a queued page from its entry and number.
std::string BuildBoardPage(html::Template board, const ConsoleSnapshot& console, const std::vector<int>& pages,
                           std::size_t index, const std::function<std::string(std::string_view, int)>& render);

}  // namespace galvora::web
