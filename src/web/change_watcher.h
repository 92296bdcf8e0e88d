// Tells whether the scoring database changed: a token read on a dedicated connection, by a
// poll that starts after the caller asked, shared by all callers waiting at that moment.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/mutex.h"
#include "data/database.h"

namespace galvora::web {

class ChangeWatcher {
 public:
  explicit ChangeWatcher(std::string uri) : uri_(std::move(uri)) {}

  // The database's change token as of a moment after this call began: every commit made
  // before the call is reflected. Throws data::DbError when the database cannot be reached.
  std::string Current();
  // True when a poll has completed and the last one read the token (false before the first).
  bool LastPollSucceeded() const {
    const auto result = result_.load();
    return result && result->error.empty();
  }

 private:
  struct PollResult {
    std::string token;
    std::string error;  // the failure of the poll, empty when it succeeded
    std::string sqlstate;
    bool session_lost = false;
  };
  std::string Poll() REQUIRES(poll_lock_);  // reconnects after a failure

  const std::string uri_;
  // Held by the one running poll (the caller that set `polling_`), so never waited for.
  Mutex poll_lock_;
  std::unique_ptr<data::Database> db_ GUARDED_BY(poll_lock_);
  // Connections opened so far; part of every token, because a new connection may start its
  // count where an earlier one already was (SQLite's data_version starts again at 1).
  std::uint64_t connections_ GUARDED_BY(poll_lock_) = 0;
  // Callers that find a poll running wait on `completed_`: when it moves they read the result
  // without taking a lock (many callers wake at once under load).
  std::atomic<bool> polling_{false};
  std::atomic<std::uint64_t> started_{0};    // polls started
  std::atomic<std::uint64_t> completed_{0};  // number of the last poll completed (successfully or not)
  std::atomic<std::shared_ptr<const PollResult>> result_;
};

}  // namespace galvora::web
