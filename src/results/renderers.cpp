/*
 * Picks the page by the entry's kind field and hands the work to that page's own functions, either
 * as HTML or as rows. Both functions test the kinds in the same order and must stay in step, or
 * the two forms of one entry would show different pages.
 */
#include "results/renderers.h"

#include "queue/entry.h"
#include "results/events_params.h"
#include "results/multi_meet_page.h"
#include "results/rotation_page.h"
#include "results/single_meet_page.h"

namespace galvora::results {

std::string RenderPage(std::string_view entry, RenderConnection& connection, RenderContext& context,
                       const PageRequest& request, std::vector<ListedGymnast>* gymnasts) {
  const std::string kind = queue::EntryField(entry, queue::events_field::kKind);
  if (kind == queue::kRotationsKind)
    return RenderRotationPage(entry, connection, context, request.p, request.r, request.f, request.s, gymnasts);
  // Rotation and team entries leave before ReadEventsPageParams, so its field checks do not apply
  // to them here.
  if (kind == queue::kTeamKind) return RenderTeamPage(entry, connection, context, gymnasts);
  // Fields 3 to 33 are read first (a non-integer in field 4, 11, 23 or 27 throws
  // std::invalid_argument whatever the page); field 15 exactly "-1" gives the single-meet
  // rankings, anything else the combined rankings.
  const EventsPageParams params = ReadEventsPageParams(entry);
  if (params.IsMultiMeet()) return RenderMultiMeetPage(params, connection, context, gymnasts);
  return RenderSingleMeetRankings(params, connection, context, gymnasts);
}

PageRows ReadPageRows(std::string_view entry, RenderConnection& connection, const PageRequest& request) {
  const std::string kind = queue::EntryField(entry, queue::events_field::kKind);
  // The page number is not passed on, so it has no effect on the rotation rows.
  if (kind == queue::kRotationsKind) return ReadRotationRows(entry, connection, request.r, request.f, request.s);
  if (kind == queue::kTeamKind) return ReadTeamRows(entry, connection);
  const EventsPageParams params = ReadEventsPageParams(entry);
  if (params.IsMultiMeet()) return ReadMultiMeetRows(params, connection);
  return ReadSingleMeetRows(params, connection);
}

}  // namespace galvora::results
