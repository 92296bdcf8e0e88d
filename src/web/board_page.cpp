#include "web/board_page.h"

#include <algorithm>

#include "html/html.h"
#include "queue/entry.h"

namespace galvora::web {
namespace {

bool IsPage(const std::vector<std::string>& queue, int page) {
  return page >= 0 && static_cast<std::size_t>(page) < queue.size() &&
         !queue::EntryField(queue[static_cast<std::size_t>(page)], queue::events_field::kTitle).empty();
}

}  // namespace

std::vector<int> BoardPages(const std::vector<int>& listed, const std::vector<std::string>& queue) {
  std::vector<int> pages;
  if (listed.empty()) {
    for (int page = 0, count = static_cast<int>(queue.size()); page < count; ++page)
      if (IsPage(queue, page)) pages.push_back(page);
  } else {
    for (const int page : listed)
      if (IsPage(queue, page)) pages.push_back(page);
    // One board for every order and repetition of the same pages.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  }
  return pages;
}

std::string BoardQuery(const std::vector<int>& pages, std::size_t index) {
  std::string query = "?board=";
  for (std::size_t k = 0; k < pages.size(); ++k) {
    if (k > 0) query += ',';
    query += std::to_string(pages[k]);
  }
  return query + "&i=" + std::to_string(index);
}

std::string BuildBoardPage(html::Template board, const ConsoleSnapshot& console, const std::vector<int>& pages,
                           std::size_t index, const std::function<std::string(std::string_view, int)>& render) {
  const std::string meet = html::HtmlEscape(console.meet_name);
  board.SetValue("title", "Galvora Live! - " + meet);
  board.SetValue("meetname", meet);
  board.SetValue("refreshrate", std::to_string(console.refresh_rate));
  if (pages.empty()) {
    board.SetValue("pagetitle", "");
    board.SetValue("position", "");
    board.SetValue("next", BoardQuery(pages, 0));
    board.SetValue("table", "");
    return board.Output();
  }
  index %= pages.size();
  const int page = pages[index];
  const std::string& entry = console.queue[static_cast<std::size_t>(page)];
  board.SetValue("pagetitle", html::HtmlEscape(queue::EntryField(entry, queue::events_field::kTitle)));
  board.SetValue("position", pages.size() > 1 ? std::to_string(index + 1) + " / " + std::to_string(pages.size()) : "");
  board.SetValue("next", html::HtmlEscape(BoardQuery(pages, (index + 1) % pages.size())));
  board.SetValue("table", render(entry, page));
  return board.Output();
}

}  // namespace galvora::web
