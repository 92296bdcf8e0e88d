// Comma-separated list items, descending selection sort, value comparison and tie codes.
#include "results/list_utils.h"

#include <stdexcept>
#include <utility>

namespace galvora::results {

bool NextListItem(std::string_view& list, std::string_view& item) {
  if (list.empty()) return false;
  const std::size_t comma = list.find(',');
  if (comma == std::string_view::npos) {
    item = list;
    list = {};
  } else {
    item = list.substr(0, comma);
    // A trailing comma adds no empty item: "A," yields "A" and then false, while ",A" yields an
    // empty item first.
    list.remove_prefix(comma + 1);
  }
  return true;
}

bool IsQuotedLiteralList(std::string_view list) {
  std::size_t i = 0;
  const std::size_t n = list.size();
  for (;;) {
    if (i >= n || list[i] != '\'') return false;
    ++i;  // opening quote
    for (;;) {
      if (i >= n) return false;  // unterminated literal
      const char c = list[i];
      if (c == '\0') return false;
      ++i;
      if (c != '\'') continue;
      // In 'O''1' the two middle quotes are skipped as a pair, and the quote after the 1 closes
      // the literal.
      if (i < n && list[i] == '\'') {
        ++i;  // doubled quote inside the literal
        continue;
      }
      break;  // closing quote
    }
    if (i == n) return true;
    if (list[i] != ',') return false;
    // After a comma the loop demands another opening quote, so a trailing comma makes the list
    // fail.
    ++i;
  }
}

bool IsIntegerList(std::string_view list) {
  std::size_t i = 0;
  const std::size_t n = list.size();
  for (;;) {
    if (i < n && (list[i] == '-' || list[i] == '+')) ++i;
    const std::size_t digits = i;
    while (i < n && list[i] >= '0' && list[i] <= '9') ++i;
    // No digit since the optional sign: this rejects "-", "1,,2" and a trailing comma.
    if (i == digits) return false;
    if (i == n) return true;
    if (list[i] != ',') return false;
    ++i;
  }
}

void SortDescending(std::span<double> values) {
  for (std::size_t p = 0; p < values.size(); ++p) {
    std::size_t best = p;
    for (std::size_t i = p + 1; i < values.size(); ++i)
      if (values[i] > values[best]) best = i;
    if (best != p) std::swap(values[p], values[best]);
  }
}

bool SameValues(std::span<const double> a, std::span<const double> b, std::size_t n) {
  // Checked before comparing, so a short span throws even when an early value already differs.
  if (n > a.size() || n > b.size()) throw std::out_of_range("SameValues: fewer values than compared");
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

int NextTieCode(int previous_code, bool same_score_as_next, bool same_tie_values_as_next) {
  // A negative code now says that the previous record was tied with this one.
  int c = previous_code > 0 ? -previous_code : 0;
  if (same_score_as_next) {
    // Only a preceding 2 leads to 3. Example: records 1 and 2 agree on everything, 2 and 3 on the
    // score only, and 4 differs. The codes are 2, 3, -3, shown as "*", "*", "T".
    c = c == -2 ? 3 : 1;
    if (same_tie_values_as_next) c = 2;
  }
  return c;
}

std::string_view TieMarkFor(int code) {
  switch (code) {
    case 1:
    case -1:
    case -3:
      return "T";
    case 2:
    case -2:
    case 3:
      return "*";
    default:
      return " ";
  }
}

}  // namespace galvora::results
