// Response helpers: whether a client accepts gzip, the gzip form of a body, and the small page
// sent when no page could be produced.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace galvora::web {

// True when an Accept-Encoding header value admits gzip (and does not refuse it with q=0).
bool AcceptsGzip(std::string_view accept_encoding);

// The gzip form of `data`.
std::string Gzip(std::string_view data);

// The small page sent when no page could be produced (no database, an internal failure): it
// names no detail and loads itself again after `refresh_seconds`, so an unattended screen
// recovers by itself.
std::string ErrorPage(int refresh_seconds);

}  // namespace galvora::web
