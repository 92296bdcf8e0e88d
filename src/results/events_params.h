// The parameters of an [Events] page (individual or combined rankings), read from the page
// entry once, with the integer fields already converted.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace galvora::results {

struct EventsPageParams {
  std::string event_choice;          // field 3: an apparatus name, "AA" or "Meet" (as shown)
  int selector = 0;                  // field 4: -2 meet table, -1 all-around, 1..6 apparatus
  std::string event_group;           // field 5: Events.EventID as text (EventGroupId converts)
  std::string levels;                // field 6: single-quoted literals joined by ","
  std::string gyms;                  // field 7: GymIDs joined by ","
  std::string sessions;              // field 8: single-quoted literals joined by ","
  std::string latest_birth_dates;    // field 9: yyyy-mm-dd joined by ","
  std::string earliest_birth_dates;  // field 10: pairwise with the latest dates
  int places = 0;                    // field 11: places to show, 0 = all
  bool fa_rule = false;              // field 12: foreign athletes cannot take a place
  bool ncaa = false;                 // field 13
  std::array<std::string, 4> meet_ids;    // fields 14..17: MeetIDs as text, "-1" for an unused meet
  std::array<std::string, 4> weights;     // fields 18..21: "1.00", "0.55", "0.00" for an unused meet
  bool only_two_attempts = false;    // field 22
  int two_score = 0;                 // field 23: the two-attempt apparatus (Events.TwoScore)
  bool method1 = false;              // field 24: meet 1 scores by difficulty plus execution
  bool international = false;        // field 25: meet 1 shows countries instead of gyms
  bool method2 = false;              // field 26: meet 1 scores by start value minus deductions
  int judges = 0;                    // field 27: meet 1's number of judges
  std::array<std::string, 4> meet_names;  // fields 28..31: "-1" for an unused meet
  bool include_exhibition = false;   // field 32
  bool use_dbonus = false;           // field 33: meet 1 awards the difficulty bonus

  // The entry's fields as written: raw[n] is field n (1..33); raw[0] is unused.
  std::array<std::string, 34> raw;

  // Field 5 as an integer; throws std::invalid_argument when it is not one.
  int EventGroupId() const;
  // MeetID of meet m (1..4) as an integer; throws std::invalid_argument when it is not one.
  int MeetId(int m) const;
  // True when the entry names a second meet (field 15 is anything but exactly "-1").
  bool IsMultiMeet() const { return meet_ids[1] != "-1"; }
};

// Reads fields 3 to 33 of an [Events] entry. Throws std::invalid_argument when field 4, 11,
// 23 or 27 is not a decimal integer.
EventsPageParams ReadEventsPageParams(std::string_view entry);

}  // namespace galvora::results
