#include "web/connection_deadlines.h"

#include <sys/socket.h>

#include <algorithm>

namespace galvora::web {

namespace {
enum Phase { kFirstRequest, kRequest, kAnswering, kKept };
}  // namespace

struct ConnectionDeadlines::Entry {
  int fd;
  int phase;
  Clock::time_point deadline;
};

ConnectionDeadlines::ConnectionDeadlines(std::chrono::milliseconds request_timeout,
                                         std::chrono::milliseconds keep_alive)
    : request_timeout_(request_timeout), keep_alive_(keep_alive), watcher_([this] { Watch(); }) {}

ConnectionDeadlines::~ConnectionDeadlines() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  watcher_.join();
  for (Entry* entry : entries_) delete entry;
}

ConnectionDeadlines::Entry* ConnectionDeadlines::Opened(int fd) {
  auto* entry = new Entry{fd, kFirstRequest, Clock::now() + request_timeout_};
  std::lock_guard lock(mutex_);
  entries_.insert(entry);
  return entry;
}

void ConnectionDeadlines::Set(Entry* entry, int phase, Clock::time_point deadline) {
  std::lock_guard lock(mutex_);
  entry->phase = phase;
  entry->deadline = deadline;
}

void ConnectionDeadlines::RequestStarted(Entry* entry) {
  std::lock_guard lock(mutex_);
  if (entry->phase != kKept) return;  // a first request keeps the deadline counted from the opening
  entry->phase = kRequest;
  entry->deadline = Clock::now() + request_timeout_;
}

void ConnectionDeadlines::RequestReceived(Entry* entry) { Set(entry, kAnswering, Clock::time_point::max()); }

void ConnectionDeadlines::Answered(Entry* entry) { Set(entry, kKept, Clock::now() + keep_alive_); }

void ConnectionDeadlines::Closed(Entry* entry) {
  {
    std::lock_guard lock(mutex_);
    entries_.erase(entry);
  }
  delete entry;
}

void ConnectionDeadlines::Watch() {
  // Deadlines are met to within a tenth of the shorter timeout (at most a quarter second).
  const auto tick = std::clamp<std::chrono::milliseconds>(std::min(request_timeout_, keep_alive_) / 10,
                                                          std::chrono::milliseconds(10),
                                                          std::chrono::milliseconds(250));
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, tick, [&] { return stopping_; })) {
    const Clock::time_point now = Clock::now();
    for (Entry* entry : entries_) {
      if (entry->deadline > now) continue;
      // The socket stays open until Closed() has returned (the library closes it after telling
      // of the close, which waits for this lock), so `fd` is still this connection's.
      ::shutdown(entry->fd, SHUT_RDWR);
      entry->deadline = Clock::time_point::max();
    }
  }
}

}  // namespace galvora::web
