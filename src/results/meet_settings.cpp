#include "results/meet_settings.h"

#include <algorithm>

#include "web/html.h"

namespace galvora::results {

EventGroupRecord ReadEventGroup(data::Database& scoring, int event_group) {
  auto rows = scoring.query("select *\nfrom events\nwhere eventid = " + std::to_string(event_group));
  if (!rows->next()) {
    rows = scoring.query("select *\nfrom events\norder by " + data::Dialect::asc("eventid"));
    if (!rows->next()) return {};
  }
  EventGroupRecord record;
  for (int n = 1; n <= 6; ++n)
    record.names[static_cast<std::size_t>(n - 1)] = rows->get_text("event" + std::to_string(n));
  record.num_events = static_cast<int>(std::clamp<std::int64_t>(rows->get_int("numevents"), 0, 6));
  record.two_score = static_cast<int>(rows->get_int("twoscore"));
  record.high_score_limit = rows->get_double("highscorelimit");
  return record;
}

std::string EventHeaderCells(const EventGroupRecord& group) {
  std::string cells;
  for (int i = 0; i < group.num_events; ++i)
    cells += "<td align=\"right\"><b>" + web::HtmlEscape(group.names[static_cast<std::size_t>(i)]) + "</b></td>";
  return cells;
}

HostRecord ReadHost(data::Database& scoring) {
  auto rows = scoring.query("select tiebreak, averageall\nfrom host");
  if (!rows->next()) return {};
  return {rows->get_text(0), rows->get_bool(1)};
}

}  // namespace galvora::results
