// Tells when the client of a connection has closed it (or reset it) while the server is not
// looking at that connection: the change streams' connections wait parked, unseen by the HTTP
// library, and would otherwise be noticed gone only at their next comment line. One thread
// waits on an epoll set (it starts with the first socket added); each socket is told of once.
#pragma once

#include <functional>
#include <thread>

#include "base/mutex.h"

namespace galvora::web {

class HangupWatch {
 public:
  // `on_hangup` is called on the watch's thread with the tag of a socket whose client hung up.
  explicit HangupWatch(std::function<void(void* tag)> on_hangup);
  ~HangupWatch();
  HangupWatch(const HangupWatch&) = delete;
  HangupWatch& operator=(const HangupWatch&) = delete;

  // Watches socket `fd` (still open) until Remove, or until told of its hangup once.
  void Add(int fd, void* tag) EXCLUDES(mutex_);
  // Stops watching `fd`; called before the socket is closed.
  void Remove(int fd);

 private:
  void Run();

  const std::function<void(void*)> on_hangup_;
  int epoll_fd_ = -1;
  int stop_fd_ = -1;  // an eventfd in the set: readable once the watch ends
  Mutex mutex_;
  std::thread thread_ GUARDED_BY(mutex_);
};

}  // namespace galvora::web
