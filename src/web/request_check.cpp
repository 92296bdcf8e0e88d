#include "web/request_check.h"

namespace galvora::web {

RequestVerdict CheckRequest(std::string_view method, std::string_view target, const RequestFraming& framing) {
  const bool read_only = method == "GET" || method == "HEAD";
  if (framing.content_lengths > 1 || framing.transfer_encoding || (read_only && framing.body)) return {400, true};
  // Only the origin form ("/path?query") names a page; absolute URIs, "*" and authorities do not.
  if (!target.starts_with('/')) return {400, true};
  if (!read_only) return {405, framing.body};  // a body left unread ends the connection
  const std::string_view path = target.substr(0, target.find('?'));
  if (path != "/") return {404, false};
  return {};
}

std::string_view QueryOf(std::string_view target) {
  const std::size_t mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

}  // namespace galvora::web
