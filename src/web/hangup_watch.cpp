/*
 * Waits on an epoll set for peers closing their connection and passes the tag of each to a
 * callback. Add puts a socket in the set and starts the thread if none runs; Run blocks there
 * until the destructor makes the eventfd readable. The null tag marks that eventfd, so a socket's
 * tag must not be null.
 */
#include "web/hangup_watch.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace galvora::web {

HangupWatch::HangupWatch(std::function<void(void* tag)> on_hangup)
    : on_hangup_(std::move(on_hangup)),
      epoll_fd_(::epoll_create1(EPOLL_CLOEXEC)),
      stop_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  epoll_event stop{};
  stop.events = EPOLLIN;
  stop.data.ptr = nullptr;
  if (epoll_fd_ < 0 || stop_fd_ < 0 || ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, stop_fd_, &stop) != 0) {
    // The destructor does not run when a constructor throws, so whichever descriptor was opened is
    // closed here.
    if (epoll_fd_ >= 0) ::close(epoll_fd_);
    if (stop_fd_ >= 0) ::close(stop_fd_);
    throw std::runtime_error("the hang-up watch could not be set up");
  }
}

HangupWatch::~HangupWatch() {
  std::thread thread;
  {
    MutexLock lock(mutex_);
    thread = std::move(thread_);
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(stop_fd_, &one, sizeof one);
  // Run uses both descriptors, so it must have returned before they are closed.
  if (thread.joinable()) thread.join();
  ::close(epoll_fd_);
  ::close(stop_fd_);
}

void HangupWatch::Add(int fd, void* tag) {
  if (fd < 0) return;
  // Only the hang-up: what the client sends is the HTTP library's to read. Told once.
  epoll_event event{};
  event.events = EPOLLRDHUP | EPOLLONESHOT;
  event.data.ptr = tag;
  if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0) return;  // noticed at its next write instead
  MutexLock lock(mutex_);
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void HangupWatch::Remove(int fd) {
  if (fd >= 0) ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
}

void HangupWatch::Run() {
  epoll_event events[64];
  for (;;) {
    const int count = ::epoll_wait(epoll_fd_, events, 64, -1);
    // An interrupted wait gives a count of -1, skips the loop below and waits again.
    if (count < 0 && errno != EINTR) return;
    for (int i = 0; i < count; ++i) {
      if (events[i].data.ptr == nullptr) return;  // the watch ends
      on_hangup_(events[i].data.ptr);
    }
  }
}

}  // namespace galvora::web
