// Builds the bytes of one HTTP response (headers and body together for a single write, or the
// headers alone), compressing the body with gzip when the client accepts it.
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

// Status line and headers of a response whose body has `content_length` bytes (with an ETag
// header when `etag` is not empty). Clients may keep the body but must ask again before using it.
std::string BuildHead(int status, std::string_view content_type, std::size_t content_length, bool gzipped,
                      std::string_view etag = {});

// Status line, headers and (unless `head_only`) the body.
std::string BuildResponse(int status, std::string_view content_type, std::string_view body, bool gzipped,
                          bool head_only, std::string_view etag = {});

// The whole "304 Not Modified" answer for a client whose copy has the tag `etag`.
std::string BuildNotModified(std::string_view etag);

}  // namespace galvora::web
