/*
 * One thread sleeps in poll on the write watch and an eventfd, and calls the wake callback after
 * writes. Stop makes the eventfd readable and joins, so no wake is running once it returns; the
 * callback itself must not call Stop, as the thread would join itself.
 */
#include "web/write_waker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "data/database.h"

namespace galvora::web {
namespace {
// How often a write still underway is looked at again.
constexpr int kSettleMs = 20;
}  // namespace

std::unique_ptr<WriteWaker> WriteWaker::Open(std::string_view uri, std::function<void()> wake) {
  if (data::BackendOf(uri) != data::Backend::SQLite) return nullptr;
  const std::string_view path = data::SqlitePath(uri);
  if (path.empty() || path == ":memory:" || path.starts_with("file:")) return nullptr;
  auto watch = data::WriteWatch::Open(std::filesystem::path(path));
  if (!watch) return nullptr;
  return std::make_unique<WriteWaker>(std::move(watch), std::move(wake));
}

WriteWaker::WriteWaker(std::unique_ptr<data::WriteWatch> watch, std::function<void()> wake)
    : watch_(std::move(watch)), wake_(std::move(wake)), stop_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (stop_fd_ < 0) throw std::runtime_error("eventfd failed");
}

WriteWaker::~WriteWaker() {
  Stop();
  ::close(stop_fd_);
}

void WriteWaker::Start() {
  if (thread_.joinable()) return;
  std::uint64_t drained = 0;
  // Takes out what an earlier Stop wrote, or the new thread would end at its first poll. The
  // descriptor does not block, so an empty one ends the loop.
  while (::read(stop_fd_, &drained, sizeof drained) > 0) {
  }
  thread_ = std::thread([this] { Run(); });
}

void WriteWaker::Stop() {
  if (!thread_.joinable()) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(stop_fd_, &one, sizeof one);
  thread_.join();
}

void WriteWaker::Run() {
  pollfd fds[2] = {{watch_->fd(), POLLIN, 0}, {stop_fd_, POLLIN, 0}};
  bool settling = false;  // a writer was busy at the last look
  for (;;) {
    const int ready = ::poll(fds, 2, settling ? kSettleMs : -1);
    if (ready < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    // Events queued before the thread started count as writes too: a harmless extra read.
    const bool wrote = watch_->Drain();
    if (!wrote && !settling) continue;
    // A writer busy now and done 20 ms later gives two wakes: the next poll times out with
    // settling still true, and this look then clears it.
    settling = watch_->WriteUnderway();
    wake_();
  }
}

}  // namespace galvora::web
