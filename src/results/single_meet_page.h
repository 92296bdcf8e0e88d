// Individual rankings of one meet: the ranking table of one apparatus, of the all-around or
// of the whole meet, with places assigned under the meet's tie-break rule.
#pragma once

#include <string>

#include "results/connection.h"
#include "results/render_context.h"
#include "results/events_params.h"
#include "results/page_rows.h"

namespace galvora::results {

// The HTML of the filled ranking table for the page's selector (-2 meet, -1 all-around,
// 1..6 apparatus). Throws std::invalid_argument for another selector or a malformed list,
// and propagates database and template errors.
std::string RenderSingleMeetRankings(const EventsPageParams& params, RenderConnection& connection,
                                     RenderContext& context, std::vector<ListedGymnast>* gymnasts = nullptr);

// The rows of that table, as shown (same errors as RenderSingleMeetRankings).
PageRows ReadSingleMeetRows(const EventsPageParams& params, RenderConnection& connection);
// The HTML of the table from its rows.
std::string WriteSingleMeetHtml(const EventsPageParams& params, const PageRows& page, RenderContext& context);

}  // namespace galvora::results
