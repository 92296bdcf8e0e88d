#include "web/json_page.h"

#include <nlohmann/json.hpp>

#include "queue/entry.h"

namespace galvora::web {
namespace {

using Json = nlohmann::ordered_json;

Json Head(std::string_view meet, int p, std::string_view title, std::string_view kind) {
  Json page;
  page["meet"] = std::string(meet);
  page["page"] = p;
  page["title"] = std::string(title);
  page["kind"] = std::string(kind);
  return page;
}

std::string Dump(const Json& page) { return page.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string ResultPageJson(std::string_view meet, int p, std::string_view title, const results::PageRows& rows) {
  Json page = Head(meet, p, title, rows.kind);
  page["caption"] = rows.caption.Shown();
  if (!rows.notes.empty()) {
    Json notes = Json::array();
    for (const auto& [m, line] : rows.notes) notes.push_back(line);
    page["notes"] = std::move(notes);
  }
  Json columns = Json::array();
  for (const results::PageColumn& column : rows.columns) columns.push_back({{"key", column.key}, {"heading", column.heading}});
  page["columns"] = std::move(columns);
  Json list = Json::array();
  for (const results::PageRow& row : rows.rows) {
    Json item;
    item["type"] = row.type;
    for (const auto& [key, cell] : row.cells) item[key] = cell.Shown();
    list.push_back(std::move(item));
  }
  page["rows"] = std::move(list);
  return Dump(page);
}

std::string HomePageJson(std::string_view meet, int p, const std::vector<std::string>& queue) {
  Json page = Head(meet, p, "", "home");
  page["columns"] = Json::array({{{"key", "page"}, {"heading", "Page"}}, {{"key", "title"}, {"heading", "Title"}}});
  Json list = Json::array();
  for (std::size_t i = 0; i < queue.size(); ++i)
    list.push_back({{"type", "page"}, {"page", std::to_string(i)}, {"title", queue::EntryField(queue[i], 1)}});
  page["rows"] = std::move(list);
  return Dump(page);
}

std::string FailedPageJson(std::string_view meet, int p, std::string_view title) {
  Json page = Head(meet, p, title, "error");
  page["error"] = "The page could not be built.";
  return Dump(page);
}

}  // namespace galvora::web
