// Tells whether the scoring database changed: a token read on a dedicated connection, by a
// poll that starts after the caller asked, shared by all callers waiting at that moment.
// Callers may wait without holding their thread: a watcher thread then runs polls back to
// back while anyone waits, and one poll answers every caller that asked before it began.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "data/database.h"
#include "web/token_reuse.h"

namespace galvora::web {

class ChangeWatcher {
 public:
  // `wait_in_thread`: whether callers are better served by reading the token on their own
  // thread (a cheap local read) than by waiting for the watcher thread (a round trip to a
  // server): see WaitsInThread(). Default: by the database's kind.
  explicit ChangeWatcher(std::string uri);
  ChangeWatcher(std::string uri, bool wait_in_thread);
  // Answers the callers still waiting and ends the watcher thread.
  ~ChangeWatcher();
  ChangeWatcher(const ChangeWatcher&) = delete;
  ChangeWatcher& operator=(const ChangeWatcher&) = delete;

  // The database's change token as of a moment after this call began: every commit made
  // before the call is reflected. Throws data::DbError when the database cannot be reached
  // (by the poll that ran when the call began, or a later one). On a SQLite file that nobody
  // wrote since the last poll, the token of that poll, without reading (see TokenReuse).
  // `as_of`, when given, receives that moment (never before the call began): the token holds
  // every commit made before it. A poll shared with other callers may begin well after the
  // call did, and commits made meanwhile are in the token too.
  std::string Current(std::chrono::steady_clock::time_point* as_of = nullptr);
  // How many calls of Current() answered without reading.
  std::uint64_t TokensReused() const { return reuse_ ? reuse_->reused() : 0; }

  // The outcome of a poll for WhenCurrent: the token, or the failure when the database could
  // not be reached.
  struct Reading {
    std::string token;
    std::chrono::steady_clock::time_point polled{};  // when the poll began (see Current's `as_of`)
    std::string error;  // empty when the token was read
    std::string sqlstate;
    bool session_lost = false;
    bool ok() const { return error.empty(); }
  };
  using Reply = std::function<void(const Reading&)>;
  // Calls `reply` once, on the watcher thread and with no lock held, with what Current() would
  // answer if called now: the token of a poll that started after this call (or the failure of
  // a poll running when it was made, or of a later one). `reply` must not block.
  void WhenCurrent(Reply reply);

  const std::string& uri() const { return uri_; }
  // True when callers should read the token with Current() on their own thread.
  bool WaitsInThread() const { return wait_in_thread_; }

  // True when a poll has completed and the last one read the token (false before the first).
  bool LastPollSucceeded() const {
    const auto result = result_.load();
    return result && result->ok();
  }

 private:
  std::string Poll() REQUIRES(poll_lock_);  // reconnects after a failure
  std::string Read(std::chrono::steady_clock::time_point* as_of);  // Current() without reuse
  void RunReplies() EXCLUDES(replies_mutex_);  // the watcher thread

  const std::string uri_;
  const bool wait_in_thread_;
  const std::unique_ptr<TokenReuse> reuse_;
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
  std::atomic<std::shared_ptr<const Reading>> result_;

  // Callers of WhenCurrent not yet answered; the watcher thread starts with the first.
  Mutex replies_mutex_;
  CondVar replies_ready_;
  std::vector<Reply> waiting_ GUARDED_BY(replies_mutex_);
  bool stopping_ GUARDED_BY(replies_mutex_) = false;
  std::thread replier_ GUARDED_BY(replies_mutex_);
};

}  // namespace galvora::web
