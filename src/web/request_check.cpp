#include "web/request_check.h"

#include <strings.h>

#include <algorithm>
#include <functional>

namespace galvora::web {
namespace {

// A token character of a field name (RFC 9110, 5.6.2).
bool TokenChar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

// `inner` lies wholly inside `outer`.
bool Within(std::string_view inner, std::string_view outer) {
  const std::less_equal<const char*> le;
  return le(outer.data(), inner.data()) && le(inner.data() + inner.size(), outer.data() + outer.size());
}

// The bytes from `from` to `to` are blanks and exactly `line_ends` line ends (two NULs each: the
// library overwrote CR and LF with them).
bool OnlyLineEnds(const char* from, const char* to, int line_ends) {
  if (std::greater<const char*>()(from, to)) return false;
  int nuls = 0;
  for (const char* c = from; c != to; ++c) {
    if (*c == '\0') {
      ++nuls;
    } else if (!Blank(*c)) {
      return false;
    }
  }
  return nuls == 2 * line_ends;
}

}  // namespace

HeaderSyntax ReadHeaderSyntax(const std::vector<HeaderField>& fields, std::string_view head) {
  HeaderSyntax syntax;
  for (const HeaderField& field : fields) {
    if (field.name.empty() || !std::all_of(field.name.begin(), field.name.end(), TokenChar) ||
        field.value.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
      syntax.malformed = true;
    if (field.name.size() == 4 && ::strncasecmp(field.name.data(), "host", 4) == 0) ++syntax.hosts;
  }
  if (head.empty() || syntax.malformed) return syntax;
  // Each field in order: its name, the colon (a NUL) and blanks, its value (an empty one is kept
  // at its line end), blanks and CRLF; the section ends with an empty line.
  const char* at = nullptr;  // the end of the previous field's line, once there is one
  for (const HeaderField& field : fields) {
    if (!Within(field.name, head)) return {syntax.hosts, true};
    if (at != nullptr && !OnlyLineEnds(at, field.name.data(), 1)) return {syntax.hosts, true};
    const char* name_end = field.name.data() + field.name.size();
    if (!Within(field.value, head)) return {syntax.hosts, true};
    if (!std::less<const char*>()(name_end, field.value.data()) || *name_end != '\0' ||
        !std::all_of(name_end + 1, field.value.data(), Blank))
      return {syntax.hosts, true};
    at = field.value.data() + field.value.size();
  }
  if (at != nullptr && !OnlyLineEnds(at, head.data() + head.size(), 2)) return {syntax.hosts, true};
  return syntax;
}

RequestVerdict CheckHeaderSyntax(const HeaderSyntax& syntax, bool http11) {
  if (syntax.malformed || syntax.hosts > 1 || (http11 && syntax.hosts == 0)) return {400, true};
  return {};
}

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
