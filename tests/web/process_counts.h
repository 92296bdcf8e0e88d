// Test helper: the process's open file descriptors and threads, for checking that a run of
// requests leaves neither behind.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace galvora::testing {

inline int CountEntries(const char* dir) {
  int n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    ++n;
  return n;
}

struct ProcessCounts {
  int fds = 0;
  int threads = 0;
  friend bool operator==(const ProcessCounts&, const ProcessCounts&) = default;
};

inline ProcessCounts CurrentProcessCounts() { return {CountEntries("/proc/self/fd"), CountEntries("/proc/self/task")}; }

// Waits up to `limit` for `done` (sockets closed by the server's workers close a moment after
// the client saw its answer).
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace galvora::testing
