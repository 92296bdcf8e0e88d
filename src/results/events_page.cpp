/*
 * Converts the entry before choosing a renderer, so a malformed integer field throws while the
 * connection is still untouched, and both pages receive the same parameters.
 */
#include "results/events_page.h"

#include "results/events_params.h"
#include "results/multi_meet_page.h"
#include "results/renderers.h"
#include "results/single_meet_page.h"

namespace galvora::results {

std::string RenderEventsPage(std::string_view entry, RenderConnection& connection) {
  const EventsPageParams params = ReadEventsPageParams(entry);
  if (params.IsMultiMeet()) return RenderMultiMeetPage(params, connection);
  return RenderSingleMeetRankings(params, connection);
}

}  // namespace galvora::results
