// The statement of a combined ranking over two to four meets: one row per gymnast present in
// every selected meet, with each meet's scores and the weighted combined score, best first.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"

namespace galvora::results {

// The combined ranking's views.
inline constexpr int kMeetView = -2;
inline constexpr int kAllAroundView = -1;

struct MultiMeetQuery {
  int view = 0;         // kMeetView, kAllAroundView or an apparatus 1..6
  int event_group = 0;  // Events.EventID
  // MeetIDs of meets 1..4; meets 1 and 2 are always used, meets 3 and 4 only when present.
  std::array<int, 4> meets{};
  std::array<bool, 4> present{true, true, false, false};
  std::array<double, 4> weights{};  // the meets' shares of the combined score
  std::string_view gyms;      // decimal integers joined by ",": 12,15
  std::string_view levels;    // single-quoted SQL literals joined by ","
  std::string_view sessions;  // single-quoted SQL literals joined by ","
  std::string_view latest_birth_dates;    // yyyy-mm-dd joined by ","
  std::string_view earliest_birth_dates;  // same count, pairwise with the latest dates
  bool ncaa = false;
  bool only_two_attempts = false;
  bool include_exhibition = false;
};

// The statement lines, one clause per line. Throws std::invalid_argument for a view other
// than -2, -1 or 1..6, for a malformed gym, level or session list, for birth-date lists of
// different lengths, and for a weight that is not a finite number.
std::vector<std::string> BuildMultiMeetSql(const MultiMeetQuery& query, const data::Dialect& dialect);

// A meet weight as the page entry writes it: digits with at most one decimal separator, "."
// or "," ("0.55", "1.00", "0,50", "1"). Throws std::invalid_argument for anything else.
double ParseWeight(std::string_view text);

// A non-negative finite number as an SQL numeric literal with "." as the decimal separator,
// in the shortest form that reads back to the same double (0.55 -> "0.55", 1 -> "1").
// Throws std::invalid_argument for a negative, NaN or infinite value.
std::string SqlNumber(double value);

}  // namespace galvora::results
