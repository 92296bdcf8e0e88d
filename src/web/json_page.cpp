/*
 * Turns result pages, the page queue, find results and build failures into compact JSON text. Each
 * public function starts an object with Head, adds its own fields and ends in Dump. Values arrive
 * as the text a page shows, so small parsers (Lines, Number, LineValue, CellValue) first turn that
 * text into numbers, nulls or arrays. For result pages ResultPageJson picks a RowWriter method by
 * row type and nests member rows under the team above them. Nothing is kept between calls.
 */
#include "web/json_page.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "queue/entry.h"

namespace galvora::web {
namespace {

using Json = nlohmann::ordered_json;
using results::PageRow;
using results::PageRows;

// The ordered JSON type writes keys in the order they are first assigned, so these five open every
// page and the caller's own keys follow.
Json Head(std::string_view meet, int p, std::string_view title, std::string_view kind) {
  Json page;
  page["version"] = kJsonVersion;
  page["meet"] = std::string(meet);
  page["page"] = p;
  page["title"] = std::string(title);
  page["kind"] = std::string(kind);
  return page;
}

// Indent -1 puts everything on one line. The replace handler swaps invalid UTF-8 for U+FFFD; the
// default handler would throw on a badly encoded name and lose the whole page.
std::string Dump(const Json& page) { return page.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The views point into `text`, which must outlive them. Empty text gives no lines, but a trailing
// newline gives a last empty one: "a\n" becomes "a" and "".
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  if (text.empty()) return lines;
  while (true) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

// Accepts an optional minus, digits, and optionally a point with at least one digit after it. "",
// "-", ".5", "5.", "+1" and "1e5" are all refused.
bool IsDecimal(std::string_view text) {
  std::size_t i = text.starts_with('-') ? 1 : 0;
  const std::size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digits) return false;
  if (i == text.size()) return true;
  if (text[i] != '.' || ++i == text.size()) return false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i == text.size();
}

// A shown number ("9.875", "-0.100", "12") as a JSON number; null when the text is none.
Json Number(std::string_view text) {
  // from_chars stops at the first character it cannot use and still reports success, so without
  // this check "12T" would pass as 12.
  if (!IsDecimal(text)) return nullptr;
  if (text.find('.') == std::string_view::npos) {
    long long whole = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), whole).ec == std::errc()) return whole;
    // Too many digits for a long long: null here, which makes LineValue keep the text as shown.
    return nullptr;
  }
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The mark of a routine not yet done.
constexpr std::string_view kNotDone = "__.___";

// A line as a number when it is one (null for a routine not yet done), else as the text shown.
Json LineValue(std::string_view line) {
  // Tested before Number, which would also give null for it, but then the placeholder would go out
  // as text.
  if (line == kNotDone) return nullptr;
  Json number = Number(line);
  return number.is_null() ? Json(std::string(line)) : number;
}

// A cell: null when blank, a number or text on one line, an array of them on several (one per meet).
Json CellValue(std::string_view shown) {
  const std::vector<std::string_view> lines = Lines(shown);
  if (lines.empty()) return nullptr;
  // A single line gives a bare value, not an array of one; Gymnast relies on telling the two
  // apart.
  if (lines.size() == 1) return LineValue(lines[0]);
  Json list = Json::array();
  // A blank line becomes null instead of being skipped, so positions hold: "9.5\n\n9.7" gives
  // [9.5, null, 9.7].
  for (const std::string_view line : lines) list.push_back(line.empty() ? Json(nullptr) : LineValue(line));
  return list;
}

// Runs of blanks count as one separator, and blanks at either end add no empty word. The words are
// copies, so they do not depend on `text` staying alive.
std::vector<std::string> SplitBlanks(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(' ', at)) != std::string_view::npos) {
    // After the last word find gives npos; min turns that into the text's end, so the next search
    // starts there and ends the loop.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    words.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// Only the first two characters are looked at: "e1" and "e12" pass, "e0" does not. The digit test
// also keeps out the key "event", which Gymnast reads as a score.
bool IsEventKey(std::string_view key) {
  return key.size() >= 2 && key[0] == 'e' && key[1] >= '1' && key[1] <= '9';
}

// "12T" -> place 12, mark "T"; "" -> null place, no mark.
void AddPlace(std::string_view rank, Json& row) {
  std::string mark;
  if (!rank.empty() && std::string_view("T*=F").find(rank.back()) != std::string_view::npos) {
    mark = rank.back();
    rank.remove_suffix(1);
  }
  Json place = Number(rank);
  // What is left must be a whole number. A lone "F" therefore gives mark "F" with a null place.
  row["place"] = place.is_number_integer() ? place : Json(nullptr);
  row["mark"] = mark;
}

// Writes both keys every time, at most one of them non-null, so a reader can tell a country from a
// club without knowing the page's heading.
void AddGym(std::string gym, bool country, Json& row) {
  row["gym"] = country || gym.empty() ? Json(nullptr) : Json(gym);
  row["country"] = !country || gym.empty() ? Json(nullptr) : Json(gym);
}

void AddName(const PageRow& row, Json& item) {
  const Json number = Number(row.Get("num").Shown());
  item["number"] = number.is_number_integer() ? number : Json(nullptr);
  item["name"] = row.Get("name").Shown();
  // Falls back to the shown name, so "name" has to be set before this.
  item["full_name"] = row.full_name.empty() ? item["name"] : Json(row.full_name);
}

// An apparatus cell of a meet or team view: its score, each meet's score on a combined page,
// and the labelled parts of a detailed cell ("D: 5.0", "E: 8.500", "B: 0.1", "ND: 0.3").
Json EventCell(std::string_view heading, std::string_view shown, bool combined) {
  Json cell;
  cell["event"] = std::string(heading);
  Json scores = Json::array();
  Json parts = Json::object();
  for (const std::string_view line : Lines(shown)) {
    const std::size_t colon = line.find(": ");
    // A line with ": " is a labelled part and never a score; one with a label not listed below is
    // dropped.
    if (colon != std::string_view::npos) {
      const std::string_view label = line.substr(0, colon);
      const std::string key = label == "D" ? "d" : label == "E" ? "e" : label == "B" ? "bonus" : label == "ND" ? "nd" : "";
      if (!key.empty()) parts[key] = LineValue(line.substr(colon + 2));
      continue;
    }
    if (!line.empty()) scores.push_back(LineValue(line));
  }
  if (combined) {
    cell["score"] = nullptr;
    cell["scores"] = std::move(scores);
  } else {
    // The last unlabelled line is the score: "D: 5.0\nE: 8.500\n13.500" gives score 13.5, d 5.0
    // and e 8.5.
    cell["score"] = scores.empty() ? Json(nullptr) : scores.back();
  }
  for (auto& [key, value] : parts.items()) cell[key] = value;
  return cell;
}

// Writes the rows of one page, with the two facts that hold for all its rows worked out once:
// whether it combines meets, and whether its "gym" column holds countries. It keeps a reference to
// the page, which must outlive it.
class RowWriter {
 public:
  explicit RowWriter(const PageRows& page)
      : page_(page),
        combined_(page.kind.starts_with("combined")),
        country_(page.Heading("gym") == "Country") {}

  // The row's own cells decide its shape. With apparatus cells it is an all-around row and gets
  // "events"; without them it is a one-apparatus row and gets "behind".
  Json Gymnast(const PageRow& row) const {
    Json item;
    item["type"] = row.type;
    AddPlace(row.Get("rank").Shown(), item);
    bool has_events = false;
    for (const auto& [key, cell] : row.cells) has_events = has_events || IsEventKey(key);
    // The page's own score: the apparatus or all-around score, the meet's total, or the combined one.
    const std::string_view score_key = combined_ ? (has_events ? "combined" : "event") : has_events ? "aa" : "event";
    const std::string score = row.Get(score_key).Shown();
    // Not yet scored is the row model's own fact (a routine without its first judge's entry), as
    // the page's muted rows show it; a total of the routines so far is still given.
    item["scored"] = !row.pending;
    AddName(row, item);
    AddGym(row.Get("gym").Shown(), country_, item);
    // Number, not LineValue, so "score" is a number or null and never text.
    item["score"] = score.empty() ? Json(nullptr) : Number(score);
    if (combined_) {
      // Each meet's score, in the order of `notes`.
      Json scores = CellValue(row.Get(has_events ? "aa" : "score").Shown());
      // CellValue gives a bare value for one line and null for none; both are wrapped here so that
      // "scores" is an array in every case.
      if (!scores.is_array()) scores = scores.is_null() ? Json::array() : Json::array({scores});
      item["scores"] = std::move(scores);
    }
    if (!has_events) item["behind"] = row.pending ? Json(nullptr) : Number(row.Get("out").Shown());
    // Column keys on the left, JSON keys on the right. A key is written only if the row has that
    // cell, and in this table's order whatever the column order.
    for (const auto& [from, to] : {std::pair{"a", "d"}, {"b", "e"}, {"bns", "bonus"}, {"nd", "nd"}})
      for (const auto& [key, cell] : row.cells)
        if (key == from) item[to] = CellValue(cell.Shown());
    if (has_events) item["events"] = Events(row);
    return item;
  }

  Json Team(const PageRow& row) const {
    Json item;
    item["type"] = "team";
    AddPlace(row.Get("rank").Shown(), item);
    item["team"] = row.Get("team").Shown();
    AddGym(row.Get("gym").Shown(), country_, item);
    // "avg\n(n) total"
    const std::string shown = row.Get("score").Shown();
    // These views point into `shown`, which is why it is held in a variable. For "9.512\n(4)
    // 38.050" the average is 9.512, counted is 4 and the total 38.05.
    const std::vector<std::string_view> lines = Lines(shown);
    Json total = nullptr, counted = nullptr;
    if (lines.size() == 2 && lines[1].starts_with('(')) {
      const std::size_t close = lines[1].find(") ");
      if (close != std::string_view::npos) {
        counted = Number(lines[1].substr(1, close - 1));
        total = Number(lines[1].substr(close + 2));
      }
    }
    item["score"] = std::move(total);
    item["average"] = lines.empty() ? Json(nullptr) : Number(lines[0]);
    item["counted"] = std::move(counted);
    item["events"] = Events(row);
    // Starts empty; ResultPageJson appends the member rows that follow this team.
    item["members"] = Json::array();
    return item;
  }

  Json Member(const PageRow& row) const {
    Json item;
    item["type"] = "member";
    AddName(row, item);
    item["events"] = Events(row);
    return item;
  }

  // Gives one entry for each cell of the row, null where nobody is listed, so an entry's index
  // matches its cell's position.
  Json Rotation(const PageRow& row) const {
    Json item;
    item["type"] = "rotation";
    Json cells = Json::array();
    for (const auto& [key, cell] : row.cells) {
      if (!IsEventKey(key) || !cell.entrant) {
        cells.push_back(nullptr);
        continue;
      }
      const results::ListedGymnast& who = *cell.entrant;
      Json entry;
      entry["event"] = page_.Heading(key);
      const Json number = Number(who.number);
      entry["number"] = number.is_number_integer() ? number : Json(nullptr);
      entry["name"] = who.name;
      entry["full_name"] = who.full_name;
      AddGym(who.gym, who.gym_is_country, entry);
      entry["scored"] = !who.score.empty();
      entry["score"] = Number(who.score);
      cells.push_back(std::move(entry));
    }
    item["events"] = std::move(cells);
    return item;
  }

 private:
  Json Events(const PageRow& row) const {
    Json events = Json::array();
    for (const auto& [key, cell] : row.cells)
      if (IsEventKey(key)) events.push_back(EventCell(page_.Heading(key), cell.Shown(), combined_));
    return events;
  }

  const PageRows& page_;
  const bool combined_;
  const bool country_;
};

}  // namespace

// Rows are taken in page order, which matters because a member row carries no team of its own and
// belongs to the team before it.
std::string ResultPageJson(std::string_view meet, int p, std::string_view title, const PageRows& rows) {
  Json page = Head(meet, p, title, rows.kind);
  page["caption"] = rows.caption.Shown();
  Json notes = Json::array();
  for (const auto& [m, line] : rows.notes) notes.push_back(line);
  page["notes"] = std::move(notes);
  Json events = Json::array();
  for (const results::PageColumn& column : rows.columns)
    if (IsEventKey(column.key)) events.push_back(column.heading);
  page["events"] = std::move(events);
  const RowWriter writer(rows);
  Json list = Json::array();
  for (const PageRow& row : rows.rows) {
    if (row.type == "team") {
      list.push_back(writer.Team(row));
    } else if (row.type == "member") {
      // Members go inside the team object, so it stays last in the list and takes the next member
      // too. Any other row ends the team; a member with no team before it is left out. The empty
      // test must come first, as back() needs an element.
      if (!list.empty() && list.back()["type"] == "team") list.back()["members"].push_back(writer.Member(row));
    } else if (row.type == "rotation") {
      list.push_back(writer.Rotation(row));
    } else if (row.type == "message") {
      list.push_back({{"type", "message"}, {"message", row.Get("message").Shown()}});
    } else {
      // Any other type is treated as a gymnast row, and its type string is passed through as it
      // is.
      list.push_back(writer.Gymnast(row));
    }
  }
  page["rows"] = std::move(list);
  return Dump(page);
}

// An entry's index in the queue is its page number, so the order of `queue` must be the one pages
// are numbered by.
std::string HomePageJson(std::string_view meet, int p, const std::vector<std::string>& queue) {
  Json page = Head(meet, p, "", "home");
  Json list = Json::array();
  for (std::size_t i = 0; i < queue.size(); ++i)
    list.push_back({{"type", "page"}, {"page", i}, {"title", queue::EntryField(queue[i], 1)}});
  page["rows"] = std::move(list);
  return Dump(page);
}

// Results belong to no single page, hence page -1. The pointers in `found` are followed unchecked,
// so they must be set and their targets alive during the call.
std::string FindPageJson(std::string_view meet, std::string_view text, const FoundGymnasts& found) {
  Json page = Head(meet, -1, "", "find");
  page["find"] = std::string(text);
  Json list = Json::array();
  for (const FoundGymnast& gymnast : found.gymnasts) {
    const results::ListedGymnast& who = *gymnast.who;
    Json item;
    item["type"] = "gymnast";
    const Json number = Number(who.number);
    item["number"] = number.is_number_integer() ? number : Json(nullptr);
    item["name"] = who.name;
    item["full_name"] = who.full_name.empty() ? who.name : who.full_name;
    item["gym"] = gymnast.gym.empty() ? Json(nullptr) : Json(gymnast.gym);
    item["country"] = gymnast.country.empty() ? Json(nullptr) : Json(gymnast.country);
    Json pages = Json::array();
    for (const auto& [shown, row] : gymnast.rows) {
      Json listed;
      listed["page"] = shown->page;
      listed["title"] = shown->title;
      AddPlace(row->place, listed);
      // A score of each meet on a combined page, one score elsewhere.
      Json scores = Json::array();
      for (const std::string& word : SplitBlanks(row->score)) scores.push_back(LineValue(word));
      // One score is enough: "9.5 __.___" gives scored true, a null "score" and "scores" [9.5,
      // null]. A lone "9.5" gives score 9.5 and no "scores" key.
      listed["scored"] = !scores.empty() && std::any_of(scores.begin(), scores.end(), [](const Json& s) { return !s.is_null(); });
      listed["score"] = scores.size() == 1 ? scores[0] : Json(nullptr);
      // Moves the array away, so it has to come after the two lines that read it.
      if (scores.size() > 1) listed["scores"] = std::move(scores);
      pages.push_back(std::move(listed));
    }
    item["pages"] = std::move(pages);
    list.push_back(std::move(item));
  }
  page["rows"] = std::move(list);
  page["more"] = found.more;
  return Dump(page);
}

// Keeps the usual head, so a client can read "kind" first and find "error" there. The text is
// fixed and carries no cause.
std::string FailedPageJson(std::string_view meet, int p, std::string_view title) {
  Json page = Head(meet, p, title, "error");
  page["error"] = "The page could not be built.";
  return Dump(page);
}

}  // namespace galvora::web
