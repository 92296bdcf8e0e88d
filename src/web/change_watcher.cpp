#include "web/change_watcher.h"

namespace galvora::web {

ChangeWatcher::ChangeWatcher(std::string uri)
    : ChangeWatcher(uri, data::BackendOf(uri) == data::Backend::SQLite) {}

ChangeWatcher::ChangeWatcher(std::string uri, bool wait_in_thread)
    : uri_(std::move(uri)), wait_in_thread_(wait_in_thread), reuse_(TokenReuse::Open(uri_)) {}

ChangeWatcher::~ChangeWatcher() {
  std::thread replier;
  {
    MutexLock lock(replies_mutex_);
    stopping_ = true;
    replier = std::move(replier_);
  }
  replies_ready_.SignalAll();
  if (replier.joinable()) replier.join();
}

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

std::string ChangeWatcher::Current(std::chrono::steady_clock::time_point* as_of) {
  if (!reuse_) return Read(as_of);
  // A kept token holds every write completed before Reusable() was called.
  const auto called = std::chrono::steady_clock::now();
  TokenReuse::Ticket ticket;
  if (auto kept = reuse_->Reusable(ticket)) {
    if (as_of != nullptr) *as_of = called;
    return *std::move(kept);
  }
  try {
    std::string token = Read(as_of);
    reuse_->Keep(ticket, token);
    return token;
  } catch (...) {
    reuse_->Forget();
    throw;
  }
}

std::string ChangeWatcher::Read(std::chrono::steady_clock::time_point* as_of) {
  // Every poll numbered from `needed` on starts after this moment; a poll already running may
  // have read the token before this call began. Its failure counts, though: the database
  // was unreachable after the call began, and the caller is not kept waiting for another.
  const std::uint64_t seen = completed_.load();
  const std::uint64_t needed = started_.load() + 1;
  for (;;) {
    const std::uint64_t done = completed_.load();
    if (done >= needed || done > seen) {
      const auto result = result_.load();
      if (!result->ok()) throw data::DbError(result->error, result->sqlstate, result->session_lost);
      if (done >= needed) {
        if (as_of != nullptr) *as_of = result->polled;
        return result->token;
      }
    }
    bool idle = false;
    if (polling_.compare_exchange_strong(idle, true)) {
      const std::uint64_t number = started_.fetch_add(1) + 1;
      Reading result;
      // Taken after the poll was numbered: a caller that begins later waits for a later poll.
      result.polled = std::chrono::steady_clock::now();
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
      result_.store(std::make_shared<const Reading>(std::move(result)));
      completed_.store(number);
      polling_.store(false);
      completed_.notify_all();
      continue;
    }
    completed_.wait(done);
  }
}

void ChangeWatcher::WhenCurrent(Reply reply) {
  {
    MutexLock lock(replies_mutex_);
    if (!stopping_) {
      waiting_.push_back(std::move(reply));
      if (!replier_.joinable()) replier_ = std::thread([this] { RunReplies(); });
      if (waiting_.size() == 1) replies_ready_.Signal();
      return;
    }
  }
  Reading closing;
  closing.error = "the change watcher has stopped";
  reply(closing);
}

void ChangeWatcher::RunReplies() {
  std::vector<Reply> batch;
  MutexLock lock(replies_mutex_);
  for (;;) {
    while (!stopping_ && waiting_.empty()) replies_ready_.Wait(replies_mutex_);
    if (waiting_.empty()) return;  // stopping
    // Every caller in the batch asked before the poll below began.
    batch.swap(waiting_);
    lock.Unlock();
    Reading reading;
    try {
      reading.token = Current(&reading.polled);
    } catch (const data::DbError& e) {
      reading.error = e.what();
      reading.sqlstate = e.sqlstate();
      reading.session_lost = e.session_lost();
    }
    if (!reading.ok()) {
      // Callers that asked while the failing poll ran are answered by it too.
      MutexLock more(replies_mutex_);
      for (Reply& reply : waiting_) batch.push_back(std::move(reply));
      waiting_.clear();
    }
    for (Reply& reply : batch) reply(reading);
    batch.clear();
    lock.Lock();
  }
}

}  // namespace galvora::web
