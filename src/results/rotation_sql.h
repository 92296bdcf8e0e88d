// The statement of one rotation status column: the gymnasts of one squad on one apparatus,
// with their scores on it, in running order. Also the letters that name squads and flights.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"

namespace galvora::results {

// The character with code 64 + value (1 gives "A", 0 gives "@") when that is a printable ASCII
// character (codes 33 to 126); "?" for any other value. Never overflows.
std::string CodeLetter(int value);

struct RotationSqlParams {
  int meet_id = 0;
  int event_group = 0;
  int apparatus = 1;              // 1..6
  std::string_view squad_letter;  // written as a quoted literal
  int flight = 0;                 // 1 flight A, 2 flight B, anything else no restriction
  bool missing_only = false;      // only gymnasts without a first judge's score
  bool ncaa = false;              // NCAA line-up: apparatus running order and team flag
  std::string_view levels;        // single-quoted SQL literals joined by ",", or empty
  std::string_view sessions;      // single-quoted SQL literals joined by ",", or empty
  std::string_view latest_birth_dates;    // yyyy-mm-dd joined by ","
  std::string_view earliest_birth_dates;  // same count, pairwise with the latest dates
};

// Result columns of the statement, by position.
namespace rotation_col {
inline constexpr int kOrder = 0;
inline constexpr int kNum = 1;
inline constexpr int kFirstName = 2;
inline constexpr int kLastName = 3;
inline constexpr int kShortName = 4;
inline constexpr int kCountry = 5;
inline constexpr int kSession = 6;
inline constexpr int kFlight = 7;
inline constexpr int kFinal = 8;
inline constexpr int kS1 = 9;
inline constexpr int kStart = 10;
inline constexpr int kBScore = 11;
inline constexpr int kDBonus = 12;
inline constexpr int kAdj = 13;
}  // namespace rotation_col

// The statement lines, one clause per line, for the scoring database of `dialect`. Throws
// std::invalid_argument for an apparatus outside 1..6, a malformed level or session list, or
// birth-date lists of different lengths.
std::vector<std::string> BuildRotationSql(const RotationSqlParams& p, const data::Dialect& dialect);

}  // namespace galvora::results
