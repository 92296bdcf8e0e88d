// Answers one page request: takes a pooled connection, fills the page frame and asks the
// renderer of the page's kind for the body.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "data/pool/nx_pool.h"
#include "web/server/console_state.h"

namespace galvora::web {

struct PageResponse {
  int status = 200;  // 200, or 500 when the page ended with an error
  std::string body;  // the frame filled so far
  std::string error; // the error's message when status is 500
};

class PageService {
 public:
  // `on_status` is called (without any lock held) after each acquire and release.
  PageService(ConsoleState& console, pool::TNXPool& pool, std::function<void()> on_status = {});

  // Handles a request for "/" with this query string. Throws when no connection can be built.
  PageResponse Handle(std::string_view query_string);

 private:
  ConsoleState& console_;
  pool::TNXPool& pool_;
  std::function<void()> on_status_;
};

}  // namespace galvora::web
