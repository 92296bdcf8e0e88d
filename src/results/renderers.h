// The page renderers: each returns the HTML of one page body for the frame's "table" tag.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "results/connection.h"
#include "results/page_rows.h"
#include "results/render_context.h"

namespace galvora::results {

// The request parameters a page body depends on besides its entry: the page number and the
// rotation page's "r", "f" and "s".
struct PageRequest {
  int p = -1;
  int r = 1;
  int f = 1;
  int s = 0;
};

// The body of the page `entry` describes, by its kind: "Rotations" the rotation status,
// "Team" the team rankings, anything else the individual rankings (an entry that names a
// second meet gives the combined rankings). `gymnasts`, when given, receives everyone the page
// lists (each Render function below takes it alike).
std::string RenderPage(std::string_view entry, RenderConnection& connection, RenderContext& context,
                       const PageRequest& request, std::vector<ListedGymnast>* gymnasts = nullptr);

// What that page shows, as rows: the data its body is written from (same errors as RenderPage,
// template errors aside).
PageRows ReadPageRows(std::string_view entry, RenderConnection& connection, const PageRequest& request);

// Team rankings.
std::string RenderTeamPage(std::string_view entry, RenderConnection& connection, RenderContext& context,
                           std::vector<ListedGymnast>* gymnasts = nullptr);
PageRows ReadTeamRows(std::string_view entry, RenderConnection& connection);
// Rotation status, with the request's page number and its "r", "f" and "s" parameters.
std::string RenderRotationPage(std::string_view entry, RenderConnection& connection, RenderContext& context,
                               int p, int r, int f, int s, std::vector<ListedGymnast>* gymnasts = nullptr);

}  // namespace galvora::results
