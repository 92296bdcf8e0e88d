#include "web/change_watcher.h"

namespace galvora::web {

std::string ChangeWatcher::Poll() {
  try {
    if (!db_ || !db_->healthy()) {
      db_.reset();
      db_ = data::OpenDatabase(uri_);
      ++connections_;
    }
    return std::to_string(connections_) + ":" + db_->ChangeToken();
  } catch (...) {
    db_.reset();
    throw;
  }
}

std::string ChangeWatcher::Current() {
  // Every poll numbered from `needed` on starts after this moment; a poll already running may
  // have read the token before this call began.
  const std::uint64_t needed = started_.load() + 1;
  for (;;) {
    const std::uint64_t done = completed_.load();
    if (done >= needed) {
      const auto result = result_.load();
      if (!result->error.empty()) throw data::DbError(result->error, result->sqlstate, result->session_lost);
      return result->token;
    }
    bool idle = false;
    if (polling_.compare_exchange_strong(idle, true)) {
      const std::uint64_t number = started_.fetch_add(1) + 1;
      PollResult result;
      try {
        MutexLock poller(poll_lock_);
        result.token = Poll();
      } catch (const data::DbError& e) {
        result.error = e.what();
        result.sqlstate = e.sqlstate();
        result.session_lost = e.session_lost();
      } catch (const std::exception& e) {
        result.error = e.what();
      } catch (...) {
        result.error = "the change token could not be read";
      }
      result_.store(std::make_shared<const PollResult>(std::move(result)));
      completed_.store(number);
      polling_.store(false);
      completed_.notify_all();
      continue;
    }
    completed_.wait(done);
  }
}

}  // namespace galvora::web
