/*
 * Turns a board request into one screen of the hall scoreboard plus the query string of the screen
 * after it. The request's page numbers are first filtered against the queue; the page builder then
 * picks one entry, has the caller's render callback make its table and fills the template. No
 * position is kept here between requests: page index and rotation step travel in the query string.
 */
#include "web/board_page.h"

#include <algorithm>
#include <stdexcept>

#include "html/html.h"
#include "queue/entry.h"

namespace galvora::web {
namespace {

// The range test must come first, since the title lookup subscripts the queue. An entry with an
// empty title does not count as a page.
bool IsPage(const std::vector<std::string>& queue, int page) {
  return page >= 0 && static_cast<std::size_t>(page) < queue.size() &&
         !queue::EntryField(queue[static_cast<std::size_t>(page)], queue::events_field::kTitle).empty();
}

// A board variable that older board templates may lack.
void SetIfPresent(html::Template& board, std::string_view tag, std::string value) {
  try {
    board.SetValue(tag, std::move(value));
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

std::vector<int> BoardPages(const std::vector<int>& listed, const std::vector<std::string>& queue) {
  std::vector<int> pages;
  if (listed.empty()) {
    // Counting up already gives queue order without repeats, so this branch needs no sort.
    for (int page = 0, count = static_cast<int>(queue.size()); page < count; ++page)
      if (IsPage(queue, page)) pages.push_back(page);
  } else {
    for (const int page : listed)
      if (IsPage(queue, page)) pages.push_back(page);
    // One board for every order and repetition of the same pages.
    std::sort(pages.begin(), pages.end());
    // std::unique drops only neighbouring repeats, so it relies on the sort: 5,2,5 becomes 2,5,5
    // and then 2,5.
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  }
  return pages;
}

BoardRequest BoardRequestOf(const RequestParams& params, const std::vector<std::string>& queue) {
  BoardRequest board;
  board.pages = BoardPages(params.board, queue);
  // Not checked against the page count here; BuildBoardPage reduces it modulo that count.
  board.index = static_cast<std::size_t>(params.i);
  board.step = params.k;
  board.rows = params.rows;
  board.secs = params.secs;
  board.rotation_given = params.rotation_given;
  board.r = params.r;
  board.f = params.f;
  board.s = params.s;
  return board;
}

// The ampersands are left raw, so the result must be escaped before it goes into HTML.
std::string BoardQuery(const BoardRequest& board, std::size_t index, int step) {
  std::string query = "?board=";
  for (std::size_t k = 0; k < board.pages.size(); ++k) {
    if (k > 0) query += ',';
    query += std::to_string(board.pages[k]);
  }
  query += "&i=" + std::to_string(index);
  if (step > 0) query += "&k=" + std::to_string(step);
  if (board.rows > 0) query += "&rows=" + std::to_string(board.rows);
  if (board.secs > 0) query += "&secs=" + std::to_string(board.secs);
  if (board.rotation_given)
    query += "&r=" + std::to_string(board.r) + "&f=" + std::to_string(board.f) + "&s=" + std::to_string(board.s);
  return query;
}

std::string BuildBoardPage(html::Template board, const ConsoleSnapshot& console, const BoardRequest& request,
                           const BoardRender& render, const BoardSteps& steps) {
  const std::string meet = html::HtmlEscape(console.meet_name);
  board.SetValue("title", "Galvora Live! - " + meet);
  board.SetValue("meetname", meet);
  board.SetValue("refreshrate", std::to_string(console.refresh_rate));
  SetIfPresent(board, "rows", request.rows > 0 ? std::to_string(request.rows) : "");
  SetIfPresent(board, "secs", request.secs > 0 ? std::to_string(request.secs) : "");
  const std::vector<int>& pages = request.pages;
  // Must return before the modulo below, which would divide by zero. The next link still asks for
  // the same board at index 0.
  if (pages.empty()) {
    board.SetValue("pagetitle", "");
    board.SetValue("position", "");
    board.SetValue("next", html::HtmlEscape(BoardQuery(request, 0)));
    board.SetValue("table", "");
    return board.Output();
  }
  // With 3 pages, index 7 shows page 1 and links to page 2, which links back to 0.
  const std::size_t index = request.index % pages.size();
  const std::size_t next_index = (index + 1) % pages.size();
  const int page = pages[index];
  // The subscript is unchecked, so the request's pages must have been filtered against this same
  // queue.
  const std::string& entry = console.queue[static_cast<std::size_t>(page)];
  board.SetValue("pagetitle", html::HtmlEscape(queue::EntryField(entry, queue::events_field::kTitle)));
  board.SetValue("position", pages.size() > 1 ? std::to_string(index + 1) + " / " + std::to_string(pages.size()) : "");

  bool empty = false;
  std::string next = BoardQuery(request, next_index);
  std::string table;
  const bool rotation = queue::EntryField(entry, queue::events_field::kKind) == queue::kRotationsKind;
  if (!rotation || request.rotation_given) {
    table = render(entry, page, request.r, request.f, request.s, empty);
  } else {
    // Each squad (or rotation) and flight in turn, one a screen; after the last, the next page.
    const int count = std::max(steps(entry), 1) * kBoardFlights;
    const int step = request.step;
    // Flights change fastest: step 3 gives squad 2, flight 2. With 3 squads there are 6 screens,
    // so step 4 links to step 5, and step 5 keeps the link to the next page.
    table = render(entry, page, step / kBoardFlights + 1, step % kBoardFlights + 1, 0, empty);
    if (step + 1 < count) next = BoardQuery(request, index, step + 1);
  }
  board.SetValue("next", html::HtmlEscape(next));
  board.SetValue("table", std::move(table));
  return board.Output();
}

}  // namespace galvora::web
