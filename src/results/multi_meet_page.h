// Combined rankings over two to four meets: the weighted sum of each gymnast's scores on one
// apparatus, the all-around or the whole meet, ranked and written into the result templates.
#pragma once

#include <string>
#include <vector>

#include "data/database.h"
#include "results/connection.h"
#include "results/render_context.h"
#include "results/events_params.h"
#include "results/multi_meet_sql.h"
#include "results/page_rows.h"

namespace galvora::results {

// The query parameters of a combined-ranking page. Throws std::invalid_argument when a meet
// number, the event group or a used meet's weight is not a valid value.
MultiMeetQuery MultiMeetQueryOf(const EventsPageParams& params);

// The page's statement lines on a database of the given dialect (BuildMultiMeetSql).
std::vector<std::string> MultiMeetStatement(const EventsPageParams& params, const data::Dialect& dialect);

// The HTML of the filled combined-ranking table for the page frame's "table" tag. Reads the
// scoring database of the connection; errors propagate as exceptions.
std::string RenderMultiMeetPage(const EventsPageParams& params, RenderConnection& connection,
                                RenderContext& context, std::vector<ListedGymnast>* gymnasts = nullptr);
// The rows of that table, as shown (same errors as RenderMultiMeetPage).
PageRows ReadMultiMeetRows(const EventsPageParams& params, RenderConnection& connection);

}  // namespace galvora::results
