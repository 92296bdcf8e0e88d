// The page renderers: each returns the HTML of one page body for the frame's "table" tag.
#pragma once

#include <string>
#include <string_view>

#include "results/connection.h"

namespace galvora::results {

// Individual rankings of one apparatus, the all-around or the meet; hands entries that
// name a second meet to the combined rankings.
std::string RenderEventsPage(std::string_view entry, RenderConnection& connection);
// Team rankings.
std::string RenderTeamPage(std::string_view entry, RenderConnection& connection);
// Rotation status, with the request's page number and its "r", "f" and "s" parameters.
std::string RenderRotationPage(std::string_view entry, RenderConnection& connection, int p, int r, int f,
                               int s);

}  // namespace galvora::results
