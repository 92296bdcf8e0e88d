// The JSON form of a page ("format=json"): the meet, the page's title and kind, its column
// headings and one object per row with the texts the HTML page shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "results/page_rows.h"

namespace galvora::web {

// A result page `p` titled `title`. Text that is not valid UTF-8 is written with U+FFFD in place
// of each bad byte.
std::string ResultPageJson(std::string_view meet, int p, std::string_view title, const results::PageRows& rows);

// The home page (and a page number that names no queued page): the queued pages by number.
std::string HomePageJson(std::string_view meet, int p, const std::vector<std::string>& queue);

// A page whose rows could not be read.
std::string FailedPageJson(std::string_view meet, int p, std::string_view title);

}  // namespace galvora::web
