// Individual rankings of one meet: the ranking table of one apparatus, of the all-around or
// of the whole meet, with places assigned under the meet's tie-break rule.
#pragma once

#include <string>

#include "results/connection.h"
#include "results/render_context.h"
#include "results/events_params.h"

namespace galvora::results {

// The HTML of the filled ranking table for the page's selector (-2 meet, -1 all-around,
// 1..6 apparatus). Throws std::invalid_argument for another selector or a malformed list,
// and propagates database and template errors.
std::string RenderSingleMeetRankings(const EventsPageParams& params, RenderConnection& connection,
                                     RenderContext& context);

}  // namespace galvora::results
