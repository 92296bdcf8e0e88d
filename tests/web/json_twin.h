// Compares a page's JSON form with its HTML page: the result table read the way a reader sees
// it (tags dropped, line breaks as "\n", character references decoded) against the JSON's
// caption, column headings and rows.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace galvora::testing {

// `text` with each line trimmed of blanks and blank lines at either end dropped; bytes that
// are not UTF-8 read as U+FFFD.
inline std::string Normalized(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    line.erase(0, line.find_first_not_of(' '));
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string shown;
  bool first = true;
  for (const std::string& line : lines) {
    if (first && line.empty()) continue;
    shown += (first ? "" : "\n") + line;
    first = false;
  }
  const std::string dumped = nlohmann::json(shown).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return nlohmann::json::parse(dumped).get<std::string>();
}

// The text a reader sees in an HTML fragment of a table cell (normalized as above).
inline std::string ReaderText(std::string_view html) {
  std::string text;
  for (std::size_t i = 0; i < html.size();) {
    if (html.compare(i, 4, "<br>") == 0) {
      text += '\n';
      i += 4;
    } else if (html[i] == '<') {
      i = html.find('>', i) + 1;
    } else if (html[i] == '&') {
      const std::size_t end = html.find(';', i);
      const std::string_view ref = html.substr(i + 1, end - i - 1);
      text += ref == "amp" ? "&" : ref == "lt" ? "<" : ref == "gt" ? ">" : ref == "quot" ? "\"" : ref == "#39" ? "'"
              : ref == "nbsp" ? " " : "?";
      i = end + 1;
    } else {
      text += html[i++];
    }
  }
  return Normalized(text);
}

// The contents of each `open ... close` element between `from` and `to` (a cell: "<td", "</td>").
inline std::vector<std::string> Elements(std::string_view html, std::string_view open, std::string_view close) {
  std::vector<std::string> found;
  for (std::size_t at = html.find(open); at != std::string_view::npos; at = html.find(open, at)) {
    const std::size_t body = html.find('>', at) + 1;
    const std::size_t end = html.find(close, body);
    found.emplace_back(html.substr(body, end - body));
    at = end + close.size();
  }
  return found;
}

inline std::string_view Between(std::string_view html, std::string_view from, std::string_view to) {
  const std::size_t start = html.find(from);
  if (start == std::string_view::npos) return {};
  const std::size_t end = html.find(to, start);
  return html.substr(start, end - start);
}

// Cells of a head or body row: <th> and <td> alike, in order.
inline std::vector<std::string> RowCells(std::string_view row) {
  std::vector<std::string> cells;
  for (std::size_t at = row.find("<t"); at != std::string_view::npos; at = row.find("<t", at)) {
    const char kind = row[at + 2];
    if (kind != 'd' && kind != 'h') {
      at += 2;
      continue;
    }
    const std::size_t body = row.find('>', at) + 1;
    const std::size_t end = row.find(kind == 'd' ? "</td>" : "</th>", body);
    cells.push_back(ReaderText(row.substr(body, end - body)));
    at = end + 5;
  }
  return cells;
}

// Checks the JSON form `json` of a result page against its HTML page `html`.
inline void ExpectJsonTwin(const std::string& json, const std::string& html, const std::string& what) {
  SCOPED_TRACE(what);
  const nlohmann::ordered_json page = nlohmann::ordered_json::parse(json);
  const std::string_view section = Between(html, "<section class=\"results", "</section>");
  ASSERT_FALSE(section.empty());
  const auto captions = Elements(section, "<h2", "</h2>");
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_EQ(Normalized(page.at("caption").get<std::string>()), ReaderText(captions[0]));

  std::vector<std::string> headings;
  for (const auto& column : page.at("columns")) headings.push_back(Normalized(column.at("heading").get<std::string>()));
  const auto head_rows = Elements(Between(section, "<thead>", "</thead>"), "<tr", "</tr>");
  ASSERT_EQ(head_rows.size(), 1u);
  EXPECT_EQ(RowCells(head_rows[0]), headings);

  const auto rows = Elements(Between(section, "<tbody>", "</tbody>"), "<tr", "</tr>");
  ASSERT_EQ(rows.size(), page.at("rows").size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const nlohmann::ordered_json& row = page.at("rows")[k];
    std::vector<std::string> values;
    for (const auto& [key, value] : row.items())
      if (key != "type") values.push_back(Normalized(value.get<std::string>()));
    std::vector<std::string> cells = RowCells(rows[k]);
    // A team's gymnast row leaves the place column blank.
    if (row.at("type") == "member" && !cells.empty() && cells.front().empty()) cells.erase(cells.begin());
    EXPECT_EQ(cells, values) << "row " << k;
  }
}

}  // namespace galvora::testing
