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

// True when the host of `address` ("http://HOST[:PORT]/...") can only be reached from this
// computer or this link: localhost, 127.0.0.0/8, ::1, 169.254.0.0/16, fe80::/10.
bool LocalOnlyAddress(std::string_view address);

// The body of the poster page for `address` (escaped) under the meet's name: a short note when
// the address is empty, and in place of the code a warning with the way out when phones cannot
// reach it (LocalOnlyAddress).
std::string QrPageBody(std::string_view address, std::string_view meet_name = {});

}  // namespace galvora::web
