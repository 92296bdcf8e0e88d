// Tells whether the scoring database changed: a token read on a dedicated connection, by a
// poll that starts after the caller asked, shared by all callers waiting at that moment.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "data/database.h"

namespace galvora::web {

class ChangeWatcher {
 public:
  explicit ChangeWatcher(std::string uri) : uri_(std::move(uri)) {}

  // The database's change token as of a moment after this call began: every commit made
  // before the call is reflected. Throws data::DbError when the database cannot be reached.
  std::string Current();

 private:
  std::string Poll();  // the poller only; reconnects after a failure

  const std::string uri_;
  std::unique_ptr<data::Database> db_;  // used by the one running poll only
  std::mutex mutex_;
  std::condition_variable done_;
  std::uint64_t started_ = 0;    // polls started
  std::uint64_t completed_ = 0;  // polls completed (successfully or not)
  bool polling_ = false;
  std::string token_;
  std::string error_;  // the failure of the last completed poll, empty when it succeeded
};

}  // namespace galvora::web
