#include "web/connection_deadlines.h"

#include <malloc.h>
#include <sys/socket.h>

#include <algorithm>
#include <vector>

namespace galvora::web {

namespace {
// kFirstRequest: opened, no request line yet; kKept: answered, waiting for the next request.
enum Phase { kFirstRequest, kRequest, kAnswering, kKept };

// A crowd this large that has shrunk to half gives its memory back.
constexpr std::size_t kStorm = 1000;
}  // namespace

struct ConnectionDeadlines::Entry {
  int fd;
  int phase;
  Clock::time_point deadline;
  Clock::time_point idle_since;  // for kFirstRequest and kKept
  bool shut = false;             // its socket was shut down
};

ConnectionDeadlines::ConnectionDeadlines(std::chrono::milliseconds request_timeout,
                                         std::chrono::milliseconds keep_alive)
    : request_timeout_(request_timeout), keep_alive_(keep_alive), watcher_([this] { Watch(); }) {}

ConnectionDeadlines::~ConnectionDeadlines() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  wake_.SignalAll();
  watcher_.join();
  MutexLock lock(mutex_);
  for (Entry* entry : entries_) delete entry;
}

ConnectionDeadlines::Entry* ConnectionDeadlines::Opened(int fd) {
  const Clock::time_point now = Clock::now();
  auto* entry = new Entry{fd, kFirstRequest, now + request_timeout_, now};
  MutexLock lock(mutex_);
  entries_.insert(entry);
  peak_ = std::max(peak_, entries_.size());
  return entry;
}

void ConnectionDeadlines::Set(Entry* entry, int phase, Clock::time_point deadline) {
  MutexLock lock(mutex_);
  entry->phase = phase;
  entry->deadline = deadline;
}

void ConnectionDeadlines::RequestStarted(Entry* entry) {
  MutexLock lock(mutex_);
  if (entry->phase == kFirstRequest) {
    entry->phase = kRequest;  // a first request keeps the deadline counted from the opening
    return;
  }
  if (entry->phase != kKept) return;
  entry->phase = kRequest;
  entry->deadline = Clock::now() + request_timeout_;
}

void ConnectionDeadlines::RequestReceived(Entry* entry) { Set(entry, kAnswering, Clock::time_point::max()); }

void ConnectionDeadlines::Answered(Entry* entry) {
  const Clock::time_point now = Clock::now();
  MutexLock lock(mutex_);
  entry->phase = kKept;
  entry->deadline = now + keep_alive_;
  entry->idle_since = now;
}

void ConnectionDeadlines::Closed(Entry* entry) {
  {
    MutexLock lock(mutex_);
    entries_.erase(entry);
    if (entry->shut) --shut_;
  }
  delete entry;
}

std::size_t ConnectionDeadlines::KeepRoom(std::size_t limit, std::size_t batch) {
  MutexLock lock(mutex_);
  const std::size_t live = entries_.size() - shut_;
  if (live <= limit) return 0;
  std::vector<Entry*> idle;
  for (Entry* entry : entries_)
    if (!entry->shut && (entry->phase == kKept || entry->phase == kFirstRequest)) idle.push_back(entry);
  const std::size_t count = std::min(idle.size(), live - limit + batch);
  const auto idlest = [](const Entry* a, const Entry* b) { return a->idle_since < b->idle_since; };
  std::nth_element(idle.begin(), idle.begin() + static_cast<std::ptrdiff_t>(count), idle.end(), idlest);
  for (std::size_t k = 0; k < count; ++k) {
    // As for a deadline: the socket stays this connection's until Closed() has returned.
    ::shutdown(idle[k]->fd, SHUT_RDWR);
    idle[k]->shut = true;
    idle[k]->deadline = Clock::time_point::max();
  }
  shut_ += count;
  return count;
}

void ConnectionDeadlines::Watch() {
  // Deadlines are met to within a tenth of the shorter timeout (at most a quarter second).
  const auto tick = std::clamp<std::chrono::milliseconds>(std::min(request_timeout_, keep_alive_) / 10,
                                                          std::chrono::milliseconds(10),
                                                          std::chrono::milliseconds(250));
  MutexLock lock(mutex_);
  for (;;) {
    const Clock::time_point next = Clock::now() + tick;
    while (!stopping_ && wake_.WaitUntil(mutex_, next)) {
    }
    if (stopping_) return;
    const Clock::time_point now = Clock::now();
    for (Entry* entry : entries_) {
      if (entry->deadline > now) continue;
      // The socket stays open until Closed() has returned (the library closes it after telling
      // of the close, which waits for this lock), so `fd` is still this connection's.
      ::shutdown(entry->fd, SHUT_RDWR);
      entry->deadline = Clock::time_point::max();
    }
    if (peak_ >= kStorm && entries_.size() <= peak_ / 2) {
      // The connections' buffers came from the heap in small pieces the allocator keeps: the
      // free memory goes back to the system (outside the lock: it takes a while).
      peak_ = entries_.size();
      lock.Unlock();
      ::malloc_trim(0);
      lock.Lock();
    }
  }
}

}  // namespace galvora::web
