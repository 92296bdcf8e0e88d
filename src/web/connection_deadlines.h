// Drops clients that are too slow: a connection that has not sent a whole request within the
// request timeout (counted from its opening, or on a kept connection from the start of the
// request), or that has sent nothing within the keep-alive wait after its last answer. A
// connection past its deadline has its socket shut down; the HTTP library then closes it.
// Near the connection limit the longest-idle connections (kept ones waiting for a request, new
// ones that have sent nothing) are closed the same way, to make room; and once a crowd of
// connections has gone, the memory it took is handed back to the system.
#pragma once

#include <chrono>
#include <cstddef>
#include <thread>
#include <unordered_set>

#include "base/mutex.h"

namespace galvora::web {

class ConnectionDeadlines {
 public:
  using Clock = std::chrono::steady_clock;
  struct Entry;  // one open connection

  ConnectionDeadlines(std::chrono::milliseconds request_timeout, std::chrono::milliseconds keep_alive);
  ~ConnectionDeadlines();
  ConnectionDeadlines(const ConnectionDeadlines&) = delete;
  ConnectionDeadlines& operator=(const ConnectionDeadlines&) = delete;

  // A connection on socket `fd` opened: its first request is due within the request timeout.
  Entry* Opened(int fd);
  // Its request line arrived: on a kept connection the rest is due within the request timeout.
  void RequestStarted(Entry* entry);
  // Its request arrived whole: no deadline while it is answered.
  void RequestReceived(Entry* entry);
  // Its answer has been sent: the next request must start within the keep-alive wait.
  void Answered(Entry* entry);
  // It closed (before its socket is closed): forgotten.
  void Closed(Entry* entry);

  // When more than `limit` connections are open (not counting those already being closed),
  // closes the longest-idle ones: as many as bring the count `batch` below `limit`, or every
  // idle one when there are fewer. Connections sending a request or being answered are left
  // alone. Returns the number closed.
  std::size_t KeepRoom(std::size_t limit, std::size_t batch);

 private:
  void Watch() EXCLUDES(mutex_);
  void Set(Entry* entry, int phase, Clock::time_point deadline) EXCLUDES(mutex_);

  const std::chrono::milliseconds request_timeout_;
  const std::chrono::milliseconds keep_alive_;
  // Guards the set and every entry's fields.
  Mutex mutex_;
  CondVar wake_;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::unordered_set<Entry*> entries_ GUARDED_BY(mutex_);
  std::size_t shut_ GUARDED_BY(mutex_) = 0;  // entries whose socket was shut down and that have not closed yet
  std::size_t peak_ GUARDED_BY(mutex_) = 0;  // the most entries since memory was last handed back
  std::thread watcher_;
};

}  // namespace galvora::web
