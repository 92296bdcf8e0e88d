#include "web/server/change_watcher.h"

namespace galvora::web {

std::string ChangeWatcher::Poll() {
  try {
    if (!db_ || !db_->healthy()) db_ = data::open_database(uri_);
    return db_->change_token();
  } catch (...) {
    db_.reset();
    throw;
  }
}

std::string ChangeWatcher::Current() {
  std::unique_lock lock(mutex_);
  // A poll already running may have read the token before this call began: wait for the next.
  const std::uint64_t needed = started_ + 1;
  while (completed_ < needed) {
    if (polling_) {
      done_.wait(lock);
      continue;
    }
    polling_ = true;
    const std::uint64_t number = ++started_;
    lock.unlock();
    std::string token, error;
    try {
      token = Poll();
    } catch (const std::exception& e) {
      error = e.what();
    }
    lock.lock();
    token_ = std::move(token);
    error_ = std::move(error);
    completed_ = number;
    polling_ = false;
    done_.notify_all();
  }
  if (!error_.empty()) throw data::DbError(error_);
  return token_;
}

}  // namespace galvora::web
