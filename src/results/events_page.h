// The individual-rankings page: reads an [Events] entry and renders it as a single-meet
// ranking or, when the entry names a second meet, as combined rankings.
#pragma once

#include <string>
#include <string_view>

#include "results/connection.h"

namespace galvora::results {

// Reads fields 3 to 33 (a non-integer in field 4, 11, 23 or 27 throws std::invalid_argument
// whatever the page), then renders: field 15 exactly "-1" gives the single-meet rankings,
// anything else the combined rankings.
std::string RenderEventsPage(std::string_view entry, RenderConnection& connection);

}  // namespace galvora::results
