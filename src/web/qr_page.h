// The poster page: the spectators' address as a QR code (inline SVG, nothing fetched) and as text.
#pragma once

#include <string>
#include <string_view>

namespace galvora::web {

// The address a QR code shows: `public_url` when set, else "http://HOST/" from the request's
// Host header when that is a plain host name or address with an optional port; empty when
// there is neither.
std::string SpectatorAddress(std::string_view public_url, std::string_view host_header);

// True for a spectators' address the poster may carry: an http:// or https:// URL of at most
// 2000 characters, with a host, without blanks, control characters, quotes or angle brackets.
bool IsPublicUrl(std::string_view text);

// An SVG image of `text` as a QR code (error correction level M, a four-module quiet zone),
// scaled by its container. Throws std::runtime_error when the text cannot be encoded.
std::string QrSvg(std::string_view text);

// The body of the poster page for `address` (escaped); a short note when it is empty.
std::string QrPageBody(std::string_view address);

}  // namespace galvora::web
