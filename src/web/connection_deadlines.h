// Drops clients that are too slow: a connection that has not sent a whole request within the
// request timeout (counted from its opening, or on a kept connection from the start of the
// request), or that has sent nothing within the keep-alive wait after its last answer. A
// connection past its deadline has its socket shut down; the HTTP library then closes it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>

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

 private:
  void Watch();
  void Set(Entry* entry, int phase, Clock::time_point deadline);

  const std::chrono::milliseconds request_timeout_;
  const std::chrono::milliseconds keep_alive_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::unordered_set<Entry*> entries_;
  std::thread watcher_;
};

}  // namespace galvora::web
