// The selection statement of an individual ranking: which gymnasts of one meet are listed
// on an apparatus, all-around or meet table, and in which order the workspace returns them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"

namespace galvora::results {

// What is ranked: one apparatus by its final ("E") or the all-around total ("A").
enum class RankingKind { Event, AllAround };

// The parameters of one ranking, as carried by an [Events] page entry.
struct RankEventParams {
  RankingKind kind = RankingKind::Event;
  int meet_id = 0;
  int event_group = 0;
  int selector = 0;           // the ranked apparatus, 1..6, for RankingKind::Event
  int two_attempt_event = 0;  // the apparatus with a second attempt (Events.TwoScore)
  std::string_view gyms;      // decimal integers joined by ",": 12,15
  std::string_view sessions;  // single-quoted SQL literals joined by ",": '1','2'
  std::string_view levels;    // single-quoted SQL literals joined by ",": '5','O''1'
  std::string_view latest_birth_dates;    // yyyy-mm-dd joined by ","
  std::string_view earliest_birth_dates;  // same count, pairwise with the latest dates
  bool ncaa = false;
  bool method1 = false;
  bool only_two_attempts = false;
  bool include_exhibition = false;
};

// True when the ranked apparatus is the one with a second attempt.
inline bool RanksTwoAttemptEvent(const RankEventParams& p) { return p.two_attempt_event == p.selector; }

// The statement lines, one clause per line, against the given gymnast table. Dates become
// literals of the dialect; the gym, session and level lists are placed as given after being
// checked. Throws std::invalid_argument for a malformed gym, session or level list, or when
// the two birth-date lists hold different numbers of dates.
std::vector<std::string> BuildRankEventSql(const RankEventParams& p, std::string_view gymnast_table,
                                           const data::Dialect& dialect);

}  // namespace galvora::results
