// The JSON form of a page ("format=json"), version 1: the meet, the page's title and kind and
// one object per row, written from the rows the HTML page is written from. Places and scores are
// numbers (null where the page shows none), a place's tie mark has a key of its own, and every
// key means the same on every kind of page (the README describes each).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "results/page_rows.h"
#include "web/find_page.h"

namespace galvora::web {

inline constexpr int kJsonVersion = 1;

// A result page `p` titled `title`. Text that is not valid UTF-8 is written with U+FFFD in place
// of each bad byte.
std::string ResultPageJson(std::string_view meet, int p, std::string_view title, const results::PageRows& rows);

// The home page (and a page number that names no queued page): the queued pages by number.
std::string HomePageJson(std::string_view meet, int p, const std::vector<std::string>& queue);

// The search for `text` ("find=TEXT&format=json"): the gymnasts found, each with the pages that
// list them.
std::string FindPageJson(std::string_view meet, std::string_view text, const FoundGymnasts& found);

// A page whose rows could not be read.
std::string FailedPageJson(std::string_view meet, int p, std::string_view title);

}  // namespace galvora::web
