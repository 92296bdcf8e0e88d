// What the service answers before any page is looked at: the request as sent (its framing,
// the form of its target, its method and path) decides whether it reaches the page service.
#pragma once

#include <string_view>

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

// The query string of a request target: what follows the first "?", or nothing.
std::string_view QueryOf(std::string_view target);

}  // namespace galvora::web
