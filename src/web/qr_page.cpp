/*
 * Builds the poster that sends spectators' phones to the live results. The address is a configured
 * URL or, failing that, one made from the request's Host header. QrPageBody then chooses between a
 * note, a warning and the code, and asks LocalOnlyAddress before it calls QrSvg. The functions
 * share no state.
 */
#include "web/qr_page.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <qrencode.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "base/text.h"
#include "html/html.h"

namespace galvora::web {
namespace {

struct QrFree {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

bool HostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == ':' || c == '[' || c == ']' || c == '_';
}

}  // namespace

// The configured URL is returned as it is; only the Host header, which the client chooses, is
// checked here. A host with a slash, an "@" or a blank gives an empty result.
std::string SpectatorAddress(std::string_view public_url, std::string_view host) {
  if (!public_url.empty()) return std::string(public_url);
  if (host.empty() || host.size() > 255) return {};
  for (const char c : host)
    if (!HostChar(c)) return {};
  return "http://" + std::string(host) + "/";
}

bool IsPublicUrl(std::string_view text) {
  const bool scheme = text.starts_with("http://") || text.starts_with("https://");
  // The cast matters where char is signed: bytes of 0x80 and above would be negative there and
  // fail the comparison with 0x20.
  const bool plain = text.size() <= 2000 && std::all_of(text.begin(), text.end(), [](char c) {
                       return static_cast<unsigned char>(c) > 0x20 && c != 0x7f && c != '"' && c != '<' && c != '>';
                     });
  return scheme && plain && text.size() > 8;
}

std::string QrSvg(std::string_view text) {
  // Version 0 lets the library choose the symbol size. A failure gives a null pointer, so the test
  // below must come before any use of the code.
  const std::unique_ptr<QRcode, QrFree> code(QRcode_encodeData(static_cast<int>(text.size()),
                                                               reinterpret_cast<const unsigned char*>(text.data()),
                                                               0, QR_ECLEVEL_M));
  if (!code) throw std::runtime_error("The address is too long for a QR code");
  const int width = code->width;
  constexpr int kQuiet = 4;
  const std::string size = std::to_string(width + 2 * kQuiet);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + size + " " + size +
                    "\" shape-rendering=\"crispEdges\" role=\"img\" aria-label=\"QR code of the address below\">"
                    "<rect width=\"" + size + "\" height=\"" + size + "\" fill=\"#fff\"/><path fill=\"#000\" d=\"";
  // One rectangle per horizontal run of dark modules.
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width;) {
      // Only the lowest bit of a module's byte tells dark from light; the other bits describe its
      // role in the symbol.
      if ((code->data[y * width + x] & 1) == 0) {
        ++x;
        continue;
      }
      int run = 1;
      while (x + run < width && (code->data[y * width + x + run] & 1)) ++run;
      // Seven dark modules from x = 0 in row 0 become "M4 4h7v1h-7z": right, down one, back,
      // closed.
      svg += "M" + std::to_string(x + kQuiet) + " " + std::to_string(y + kQuiet) + "h" + std::to_string(run) +
             "v1h-" + std::to_string(run) + "z";
      x += run;
    }
  }
  svg += "\"/></svg>";
  return svg;
}

bool LocalOnlyAddress(std::string_view address) {
  if (const std::size_t scheme = address.find("://"); scheme != std::string_view::npos) address.remove_prefix(scheme + 3);
  // The path is cut off before the "@" is looked for, so an "@" in a path or query is not taken
  // for the end of user information.
  address = address.substr(0, address.find_first_of("/?#"));
  if (const std::size_t at = address.rfind('@'); at != std::string_view::npos) address.remove_prefix(at + 1);
  std::string host;
  if (address.starts_with('[')) {
    // "[::1]:8080" has its "]" at index 4, so three characters from index 1 give "::1".
    host = address.substr(1, address.find(']') - 1);
  } else {
    host = address.substr(0, address.find(':'));
  }
  host = AsciiLower(host);
  while (host.ends_with('.')) host.pop_back();
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    const std::uint32_t a = ntohl(v4.s_addr);
    return (a >> 24) == 127 || (a >> 16) == 0xA9FE;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_LINKLOCAL(&v6)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
      const std::uint8_t* b = v6.s6_addr;
      return b[12] == 127 || (b[12] == 169 && b[13] == 254);
    }
  }
  return false;
}

std::string QrPageBody(std::string_view address, std::string_view meet_name) {
  if (address.empty())
    return "<section class=\"qr\"><h2>Live results</h2><p>The address of this server is not known.</p></section>";
  // The escaped text is for the markup only; QrSvg gets the raw address, since a phone does not
  // undo HTML escapes.
  const std::string text = html::HtmlEscape(address);
  std::string out = "<section class=\"qr\">";
  if (!meet_name.empty()) out += "<p class=\"qrmeet\">" + html::HtmlEscape(meet_name) + "</p>";
  if (LocalOnlyAddress(address))
    return out + "<h2>Phones cannot reach this address</h2><p class=\"qrwarn\">" + text +
           " only works on this computer, so this poster has no code.</p><p class=\"qrfix\">To print a poster "
           "that works, open it from this computer's address on the hall network (the addresses the server "
           "prints when it starts, followed by <code>/?qr</code>), or start the server with <code>--public-url</code> "
           "and the address phones use.</p></section>";
  return out + "<h2>Live results on your phone</h2>" + QrSvg(address) + "<p><a href=\"" + text + "\">" + text +
         "</a></p></section>";
}

}  // namespace galvora::web
