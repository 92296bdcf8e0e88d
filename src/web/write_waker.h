// Wakes the change streams when a SQLite scoring file is written, instead of a timer: a write
// watch of its own (never the one requests drain) waited on by one thread, and only while
// streams are open. A write seen while a WAL writer is still inside its transaction (whose
// commit becomes visible later, without an event) wakes again every few milliseconds until the
// writer is done, and once more after that: the last wake always follows a look that found no
// writer busy, so the token read after it holds every commit whose writes were seen.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "data/write_watch.h"

namespace galvora::web {

class WriteWaker {
 public:
  // Null where no write watch can vouch for the file (PostgreSQL, in-memory databases, "file:"
  // URIs, file systems inotify cannot see other writers on): the streams then poll on a timer.
  // `wake` is called on the waker's thread for each write seen.
  static std::unique_ptr<WriteWaker> Open(std::string_view uri, std::function<void()> wake);
  WriteWaker(std::unique_ptr<data::WriteWatch> watch, std::function<void()> wake);
  ~WriteWaker();
  WriteWaker(const WriteWaker&) = delete;
  WriteWaker& operator=(const WriteWaker&) = delete;

  // Starts and stops the waiting thread; called from one thread at a time. Start does nothing
  // while it runs, Stop nothing while it does not.
  void Start();
  void Stop();

 private:
  void Run();

  const std::unique_ptr<data::WriteWatch> watch_;
  const std::function<void()> wake_;
  int stop_fd_ = -1;  // an eventfd: readable once Stop has asked the thread to end
  std::thread thread_;
};

}  // namespace galvora::web
