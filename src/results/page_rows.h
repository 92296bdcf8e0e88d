// What a result page shows, as rows of shown texts: the one place that decides a page's
// content. The HTML page is written from it, and so is its JSON form.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace galvora::html {
class Template;
}

namespace galvora::results {

// A gymnast the page lists, for the search and the JSON form: number, name (as the page cuts it)
// and full name, gym (or country), and the place and score the page shows for them (empty where
// it shows none), each as shown on one line.
struct ListedGymnast {
  std::string number, name, gym, place, score;
  std::string full_name;  // first and last name as stored, uncut
  bool gym_is_country = false;  // `gym` holds the country code (international style)
};

// One shown value: plain text (escaped when written into HTML), or a score cell's markup made by
// the renderers themselves (line breaks, non-breaking spaces, bold, escaped text).
class ShownCell {
 public:
  ShownCell() = default;
  static ShownCell Text(std::string text) { return ShownCell(std::move(text), false); }
  static ShownCell Markup(std::string html) { return ShownCell(std::move(html), true); }

  // The cell as written into the page.
  std::string Html() const;
  // The text a reader sees: markup decoded (a line break is "\n", a non-breaking space a
  // blank), each line trimmed of blanks and blank lines at either end dropped; plain text
  // trimmed of blanks at either end ("1 ", a place without a tie, reads "1").
  std::string Shown() const;

  // Background colour of the cell on the page ("#FFFF00"), empty for none.
  std::string colour;
  // The gymnast a rotation cell shows (score empty while not scored); null in other cells.
  std::shared_ptr<const ListedGymnast> entrant;

 private:
  ShownCell(std::string value, bool markup) : value_(std::move(value)), markup_(markup) {}
  std::string value_;
  bool markup_ = false;
};

// The displayed text of a score cell's markup (see ShownCell::Shown).
std::string ShownText(std::string_view html);

// The key of apparatus column i (1-based): "e1", "e2", ...
std::string EventKey(int i);

struct PageColumn {
  std::string key;      // the row field under it ("rank", "num", "e1", ...)
  std::string heading;  // as the table head shows it
};

struct PageRow {
  std::string type;  // "gymnast", "team", "member" (a team's gymnast), "rotation", "message"
  // A gymnast row whose routine (or, for a total, any routine of it) is not yet scored: its
  // place stays as computed, the page shows it as not yet competed.
  bool pending = false;
  // The meets the row's gymnast is known by (gymnast and member rows): MeetIDs, blank-separated.
  std::string meets;
  std::vector<std::pair<std::string, ShownCell>> cells;  // by key, in the order shown
  std::string full_name;  // a gymnast's or member's first and last name, uncut ("name" is cut)

  void Add(std::string key, ShownCell cell) { cells.emplace_back(std::move(key), std::move(cell)); }
  // The cell of `key`; an empty cell when the row has none.
  const ShownCell& Get(std::string_view key) const;
  // The gymnast of a ranking row ("num", "name", "gym", "rank"), with the cell `score_key` as score.
  ListedGymnast Listed(std::string_view score_key) const;
};

struct PageRows {
  // "apparatus", "all-around", "meet", "combined-apparatus", "combined-all-around",
  // "combined-meet", "team" or "rotation".
  std::string kind;
  ShownCell caption;
  std::vector<std::pair<int, std::string>> notes;  // combined pages: meet m's line, m = 1..4
  std::vector<PageColumn> columns;
  std::vector<PageRow> rows;
  std::vector<ListedGymnast> gymnasts;  // everyone the rows show, in order

  // The heading of column `key`; empty when there is none.
  std::string Heading(std::string_view key) const;
  // The apparatus columns' header cells, each "<td align=\"right\"><b>NAME</b></td>".
  std::string EventHeaderHtml() const;
};

// Sets the row template's own tags where it has them (templates without them work as before):
// "state" = "pending" or "scored" on gymnast rows, "meet" = the row's meets.
void SetRowTags(html::Template& row, const PageRow& shown);

// The row's apparatus cells e1, e2, ... as "<td align=\"right\">CELL</td>" each.
std::string EventCellsHtml(const PageRow& row);

}  // namespace galvora::results
