// What the service answers before any page is looked at: the request as sent (its framing,
// the form of its target, its method and path) decides whether it reaches the page service.
#pragma once

#include <string_view>
#include <vector>

namespace galvora::web {

// The message framing a request announced in its headers.
struct RequestFraming {
  int content_lengths = 0;         // Content-Length headers
  bool transfer_encoding = false;  // any Transfer-Encoding header
  bool body = false;               // a Content-Length other than 0
};

struct RequestVerdict {
  int status = 0;      // 0: the request goes to the page service; else the status to answer
  bool close = false;  // the connection is closed after the answer
};

// GET and HEAD of exactly "/" (with any query) go on; a request whose framing could hide a
// second request (several lengths, a transfer coding, a body on GET or HEAD) or whose target
// is not a path gets 400 and the connection is closed; other methods get 405, other paths 404.
RequestVerdict CheckRequest(std::string_view method, std::string_view target, const RequestFraming& framing);

// One header field as the HTTP library read it. `name` and `value` point into the library's copy
// of the request head when `head` (below) is given.
struct HeaderField {
  std::string_view name;
  std::string_view value;
};

// What the header section shows of how the request would be read by another server in front of
// this one (a proxy): a doubtful section could be read there as other requests than here.
struct HeaderSyntax {
  int hosts = 0;           // Host fields
  bool malformed = false;  // a field no two readers are sure to read alike
};

// Reads the fields of one request. A field is malformed when its name is not a token (a blank
// before its colon, say) or its value holds NUL, CR or LF. `head`, when not empty, is the
// request head as the HTTP library keeps it (request line, then the fields in order, its line
// ends and each field's colon overwritten with NUL bytes): then a field read from anywhere else
// (a folded line), text left over after a value (it held a NUL) or a line not ended by CRLF
// (a bare LF or CR) is malformed too.
HeaderSyntax ReadHeaderSyntax(const std::vector<HeaderField>& fields, std::string_view head = {});

// 400 and close for a malformed field, several Host fields, or no Host in HTTP/1.1.
RequestVerdict CheckHeaderSyntax(const HeaderSyntax& syntax, bool http11);

// The query string of a request target: what follows the first "?", or nothing.
std::string_view QueryOf(std::string_view target);

}  // namespace galvora::web
