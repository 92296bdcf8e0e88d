// A fixed set of threads that run queued jobs in order of arrival: the page builds that must
// not run on the HTTP event threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace galvora::web {

class BuildPool {
 public:
  explicit BuildPool(int threads);
  // Runs every job already queued, then ends the threads.
  ~BuildPool();
  BuildPool(const BuildPool&) = delete;
  BuildPool& operator=(const BuildPool&) = delete;

  // Queues `job`; a job must not throw.
  void Post(std::function<void()> job);
  int size() const { return static_cast<int>(threads_.size()); }

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace galvora::web
