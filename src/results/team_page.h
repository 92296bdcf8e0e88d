// The team page: the team ranking of one meet and event group as an HTML table, with the
// places under the meet's tie-break rule and, on request, each team's counted gymnasts.
#pragma once

#include "results/renderers.h"  // RenderTeamPage
