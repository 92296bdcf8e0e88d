/*
 * Loads the event group and host settings, falling back to another row or to default values when
 * the wanted row is missing.
 */
#include "results/meet_settings.h"

#include <algorithm>


namespace galvora::results {

EventGroupRecord ReadEventGroup(data::Database& scoring, int event_group) {
  auto rows = scoring.Query("select *\nfrom events\nwhere eventid = " + std::to_string(event_group));
  if (!rows->Next()) {
    rows = scoring.Query("select *\nfrom events\norder by " + data::Dialect::Asc("eventid"));
    if (!rows->Next()) return {};
  }
  EventGroupRecord record;
  for (int n = 1; n <= 6; ++n)
    record.names[static_cast<std::size_t>(n - 1)] = rows->GetText("event" + std::to_string(n));
  // Limited as a 64-bit value before narrowing, so a stored 9 becomes 6 and -1 becomes 0, and
  // loops over 1..num_events stay within names.
  record.num_events = static_cast<int>(std::clamp<std::int64_t>(rows->GetInt("numevents"), 0, 6));
  record.two_score = static_cast<int>(rows->GetInt("twoscore"));
  record.high_score_limit = rows->GetDouble("highscorelimit");
  return record;
}

HostRecord ReadHost(data::Database& scoring) {
  auto rows = scoring.Query("select tiebreak, averageall\nfrom host");
  if (!rows->Next()) return {};
  return {ParseTieRule(rows->GetText(0)), rows->GetBool(1)};
}

}  // namespace galvora::results
