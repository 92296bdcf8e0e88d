// Entity tags of pages: a strong tag made from the bytes of one representation, and the
// If-None-Match test that lets a client keep its copy while the page is unchanged.
#pragma once

#include <string>
#include <string_view>

namespace galvora::web {

// The quoted strong tag of `bytes`: its 128-bit XXH3 hash in hex, with `suffix` appended
// inside the quotes (so one page's plain and gzip forms get distinct tags). Depends on the
// bytes alone: every server gives the same tag for the same page.
std::string EntityTag(std::string_view bytes, std::string_view suffix = {});

// True when an If-None-Match header value names `tag` (weak comparison, as for GET: W/"x"
// matches "x") or is "*". A malformed value matches nothing.
bool NoneMatchHits(std::string_view if_none_match, std::string_view tag);

}  // namespace galvora::web
