// The choices of a [Rotations] page entry, read and checked once per request: which meet,
// event group and gymnasts the rotation status page lists, and how its cells are written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace galvora::results {

struct RotationEntry {
  int event_group = 0;
  int meet_id = 0;
  std::string levels;                // single-quoted SQL literals joined by ",", or empty
  std::string sessions;              // single-quoted SQL literals joined by ",", or empty
  std::string latest_birth_dates;    // yyyy-mm-dd joined by ",", or empty
  std::string earliest_birth_dates;  // as many dates as latest_birth_dates
  bool ncaa = false;
  bool show_gym = false;
  bool method1 = false;
  bool international = false;
  bool by_squad = false;
  bool use_dbonus = false;
  std::string first_session;              // the first value of `sessions`, unquoted; empty when none
  std::vector<std::string> all_sessions;  // every checked session, in list order
};

// Reads the entry's fields. Throws std::invalid_argument for a non-integer event group or meet,
// a level or session list that is not made of quoted literals ('1','O''2'), a malformed date,
// or birth-date lists of different lengths.
RotationEntry ReadRotationEntry(std::string_view entry);

// The first literal of a checked quoted list ('O''1','2' gives O'1); empty for an empty list.
std::string FirstQuotedValue(std::string_view quoted_list);

// The values of a list written with each value between double-quote characters ("1","2");
// a value not so enclosed is taken as it is. An empty text gives no values.
std::vector<std::string> SplitDoubleQuotedList(std::string_view list);

// Checks that `dates` is empty or a comma-separated list of yyyy-mm-dd dates and returns how
// many there are. Throws std::invalid_argument otherwise.
int CountIsoDates(std::string_view dates);

}  // namespace galvora::results
