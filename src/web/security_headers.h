// The security headers of every answer: a Content-Security-Policy that allows only the page's own
// inline scripts and styles (by hash), no referrer, no type sniffing, framing only by the same
// site; JSON may be read by other sites' pages (public, read-only data).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/inline_hashes.h"

namespace galvora::web {

// The policy of answers without inline content of their own (JSON, errors, 304).
inline constexpr std::string_view kPlainPolicy =
    "default-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'self'";

// The policy of a page built from templates with these inline blocks (the menu's style
// attribute is always allowed).
std::string PagePolicy(const html::InlineHashes& hashes);

// The headers to add to an answer of this content type under this policy (empty: kPlainPolicy).
std::vector<std::pair<std::string, std::string>> SecurityHeaders(std::string_view content_type,
                                                                 std::string_view policy);

// The headers of a 304 answer confirming a kept answer of this content type. The policy is left
// out: the client's stored one stays in force, and a policy on a 304 would replace it.
std::vector<std::pair<std::string, std::string>> NotModifiedHeaders(std::string_view content_type);

}  // namespace galvora::web
