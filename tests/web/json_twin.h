// Compares a page's JSON form with its HTML page: the result table read the way a reader sees
// it (tags dropped, line breaks as "\n", character references decoded) against the JSON's
// caption, column headings and rows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>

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

// The numbers a reader sees in `text` ("9.875", "(12)", "0.0").
inline std::vector<double> NumbersIn(std::string_view text) {
  std::vector<double> numbers;
  for (std::size_t i = 0; i < text.size();) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
    const bool negative = i > 0 && text[i - 1] == '-';
    const double value = std::stod(std::string(text.substr(i, end - i)));
    numbers.push_back(negative ? -value : value);
    i = end;
  }
  return numbers;
}

// Every number of a JSON value (objects and arrays walked), left out the keys in `skip`.
inline void JsonNumbers(const nlohmann::ordered_json& value, std::vector<double>& out) {
  if (value.is_number()) out.push_back(value.get<double>());
  if (value.is_array())
    for (const auto& item : value) JsonNumbers(item, out);
  if (value.is_object())
    for (const auto& [key, item] : value.items())
      if (key != "members") JsonNumbers(item, out);
}

inline std::string Joined(const std::vector<std::string>& cells) {
  std::string all;
  for (const std::string& cell : cells) all += cell + "\n";
  return all;
}

// A JSON row against the HTML row's cells: its place (with mark), number, names, gym or country
// are shown as they are, and each of its numbers is a number the row shows.
inline void ExpectRowTwin(const nlohmann::ordered_json& row, const std::vector<std::string>& cells,
                          const std::string& what) {
  SCOPED_TRACE(what);
  const std::string all = Joined(cells);
  const std::string type = row.at("type");
  if (type == "gymnast" || type == "team") {
    ASSERT_FALSE(cells.empty());
    const std::string place = row.at("place").is_null() ? "" : std::to_string(row.at("place").get<int>());
    EXPECT_EQ(cells.front(), place + row.at("mark").get<std::string>());
  }
  for (const char* key : {"name", "gym", "country", "team"}) {
    if (!row.contains(key) || row.at(key).is_null()) continue;
    const std::string text = Normalized(row.at(key).get<std::string>());
    EXPECT_NE(std::find(cells.begin(), cells.end(), text), cells.end()) << key << ": " << text;
  }
  if (row.contains("full_name")) {
    EXPECT_TRUE(Normalized(row.at("full_name").get<std::string>()).starts_with(Normalized(row.at("name").get<std::string>())));
  }
  // Not yet scored: the score is null where the page shows none; a total (all-around, meet,
  // combined) still counts the routines scored so far, and is checked as every number below.
  if (row.contains("scored") && !row.at("scored").get<bool>() && !row.at("score").is_null()) {
    EXPECT_FALSE(NumbersIn(all).empty());
  }
  if (type == "rotation") {
    const auto& events = row.at("events");
    ASSERT_EQ(events.size(), cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (events[i].is_null()) {
        EXPECT_EQ(cells[i], "");
        continue;
      }
      const auto& cell = events[i];
      const std::string who = std::to_string(cell.at("number").get<int>()) + " - " +
                              Normalized(cell.at("full_name").get<std::string>());
      EXPECT_NE(cells[i].find(who), std::string::npos) << cells[i];
      EXPECT_EQ(cells[i].starts_with("__.___"), !cell.at("scored").get<bool>()) << cells[i];
    }
  }
  std::vector<double> shown = NumbersIn(all);
  std::vector<double> given;
  JsonNumbers(row, given);
  for (const double number : given) {
    const auto near = std::find_if(shown.begin(), shown.end(), [&](double s) { return std::abs(s - number) < 0.0005; });
    EXPECT_NE(near, shown.end()) << number << " not in: " << all;
  }
}

// Checks the JSON form `json` of a result page against its HTML page `html`: the caption, the
// apparatus headings and every row (a team's members follow it, as on the page).
inline void ExpectJsonTwin(const std::string& json, const std::string& html, const std::string& what) {
  SCOPED_TRACE(what);
  const nlohmann::ordered_json page = nlohmann::ordered_json::parse(json);
  EXPECT_EQ(page.at("version"), 1);
  const std::string_view section = Between(html, "<section class=\"results", "</section>");
  ASSERT_FALSE(section.empty());
  const auto captions = Elements(section, "<h2", "</h2>");
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_EQ(Normalized(page.at("caption").get<std::string>()), ReaderText(captions[0]));

  const auto head_rows = Elements(Between(section, "<thead>", "</thead>"), "<tr", "</tr>");
  ASSERT_EQ(head_rows.size(), 1u);
  const std::vector<std::string> headings = RowCells(head_rows[0]);
  for (const auto& event : page.at("events"))
    EXPECT_NE(std::find(headings.begin(), headings.end(), Normalized(event.get<std::string>())), headings.end());

  std::vector<const nlohmann::ordered_json*> flat;
  for (const auto& row : page.at("rows")) {
    flat.push_back(&row);
    if (row.contains("members"))
      for (const auto& member : row.at("members")) flat.push_back(&member);
  }
  const auto rows = Elements(Between(section, "<tbody>", "</tbody>"), "<tr", "</tr>");
  ASSERT_EQ(rows.size(), flat.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    std::vector<std::string> cells = RowCells(rows[k]);
    const nlohmann::ordered_json& row = *flat[k];
    if (row.at("type") == "message") {
      EXPECT_EQ(Joined(cells), Normalized(row.at("message").get<std::string>()) + "\n");
      continue;
    }
    ExpectRowTwin(row, cells, "row " + std::to_string(k));
  }
}

}  // namespace galvora::testing
