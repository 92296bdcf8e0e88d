/*
 * Assembles HTTP/1.1 answers as strings: the head, the head with its body, the bodiless 304 and a
 * self-refreshing error page. The functions share no state, and compression is a separate step:
 * the caller checks the client's header with AcceptsGzip, compresses with Gzip and passes the
 * result on as the body with gzipped set, since BuildResponse only labels it.
 */
#include "web/http_response.h"

#include "base/text.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace galvora::web {
namespace {

std::string_view Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

}  // namespace

// Takes the comma-separated items in turn, and the first that passes as gzip decides. For "br,
// gzip;q=0.5" the second item leaves ";q=0.5", whose value holds a 5, so the answer is true;
// "gzip;q=0.0" leaves only zeros and a dot and is refused.
bool AcceptsGzip(std::string_view accept) {
  size_t pos = 0;
  while (pos < accept.size()) {
    size_t end = accept.find(',', pos);
    if (end == std::string_view::npos) end = accept.size();
    std::string item = AsciiLower(accept.substr(pos, end - pos));
    pos = end + 1;
    const size_t first = item.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    item.erase(0, first);
    if (item.rfind("gzip", 0) != 0) continue;
    const std::string rest = item.substr(4);
    if (!rest.empty() && rest.find_first_not_of(" \t") != std::string::npos && rest.find(';') == std::string::npos)
      continue;  // "gzipx" or similar
    const size_t q = rest.find("q=");
    if (q != std::string::npos) {
      const std::string value = rest.substr(q + 2);
      if (value.find_first_not_of("0. \t") == std::string::npos) return false;  // q=0
    }
    return true;
  }
  return false;
}

std::string Gzip(std::string_view data) {
  z_stream zs{};
  // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
  // own format.
  if (deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: cannot initialise");
  // Worst-case size for this stream's settings, so one deflate call with Z_FINISH can complete;
  // the surplus is cut off below.
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  // Checked after deflateEnd, so the stream's memory is released on failure too.
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip: compression failed");
  return out;
}

std::string ErrorPage(int refresh_seconds) {
  // Kept within 2 to 99: 0 gives 2 and 500 gives 99.
  const std::string seconds = std::to_string(std::clamp(refresh_seconds, 2, 99));
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta http-equiv=\"refresh\" content=\"" + seconds + "\">\n<title>Galvora Live!</title>\n</head>\n"
         "<body>\n<h1>Results are not available at the moment</h1>\n"
         "<p>This page tries again every " + seconds + " seconds.</p>\n</body>\n</html>\n";
}

std::string BuildHead(int status, std::string_view content_type, std::size_t content_length, bool gzipped,
                      std::string_view etag) {
  std::string out;
  out.reserve(256);
  out += "HTTP/1.1 " + std::to_string(status) + " ";
  out += Reason(status);
  out += "\r\nContent-Type: ";
  out += content_type;
  out += "\r\nContent-Length: " + std::to_string(content_length);
  out += "\r\nCache-Control: no-cache\r\nX-Content-Type-Options: nosniff\r\nVary: Accept-Encoding\r\n";
  if (gzipped) out += "Content-Encoding: gzip\r\n";
  if (!etag.empty()) {
    out += "ETag: ";
    out += etag;
    out += "\r\n";
  }
  out += "\r\n";
  return out;
}

std::string BuildResponse(int status, std::string_view content_type, std::string_view body, bool gzipped,
                          bool head_only, std::string_view etag) {
  // The length sent is that of the body even when head_only leaves the body itself out.
  std::string out = BuildHead(status, content_type, body.size(), gzipped, etag);
  if (!head_only) out += body;
  return out;
}

std::string BuildNotModified(std::string_view etag) {
  std::string out = "HTTP/1.1 304 Not Modified\r\nETag: ";
  out += etag;
  out += "\r\nCache-Control: no-cache\r\nVary: Accept-Encoding\r\n\r\n";
  return out;
}

}  // namespace galvora::web
