// A fixed set of threads that run queued jobs: the page builds that must not run on the HTTP
// event threads. Jobs wait in lanes, one per client address, and the threads take one job from
// each waiting lane in turn, urgent jobs (requests that only take a page already built, pages
// of the queue) before the others: one client cannot keep the others' builds waiting behind
// its own. A job that waited longer than the overdue bound is told so when it runs (it may then
// answer at once instead of building); such a job of the others goes before urgent jobs that
// are not overdue, so a steady stream of urgent jobs cannot keep it waiting on. With two threads
// or more, one is kept for urgent jobs: the others run on the rest (overdue ones excepted), so
// an urgent job never waits for a long build of the others to end.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/mutex.h"

namespace galvora::web {

class BuildPool {
 public:
  using Clock = std::chrono::steady_clock;
  // A job; `overdue`: it waited longer than the bound. It must not throw.
  using Job = std::function<void(bool overdue)>;

  // `max_waiting`: jobs that may wait at once; once half of them wait, one lane may hold at
  // most a quarter.
  explicit BuildPool(int threads, std::chrono::milliseconds overdue = std::chrono::seconds(2),
                     std::size_t max_waiting = 4096);
  // Runs every job already queued, then ends the threads.
  ~BuildPool();
  BuildPool(const BuildPool&) = delete;
  BuildPool& operator=(const BuildPool&) = delete;

  // Queues `job` in `lane`; false (and nothing queued) when the waiting list is full or the
  // lane holds its share of it. Urgent jobs are always queued.
  bool Post(Job job, std::string_view lane = {}, bool urgent = false);
  // A job that runs however long it waited.
  bool Post(std::function<void()> job, std::string_view lane = {}, bool urgent = false) {
    return Post(Job([job = std::move(job)](bool) { job(); }), lane, urgent);
  }
  int size() const { return static_cast<int>(threads_.size()); }

 private:
  struct Waiting {
    Job job;
    Clock::time_point posted;
  };
  // The lanes of one kind of job, taken in turn.
  struct Lanes {
    std::unordered_map<std::string, std::deque<Waiting>> jobs;
    std::deque<std::string> turn;  // lanes with jobs waiting, the next first
  };
  void Run() EXCLUDES(mutex_);
  bool Take(Lanes& lanes, Waiting& out) REQUIRES(mutex_);
  // When the job whose turn is next in `lanes` is past the overdue bound (`lanes` not empty).
  Clock::time_point NextDue(const Lanes& lanes) const REQUIRES(mutex_);
  // True when the job whose turn is next in `lanes` has waited past the overdue bound.
  bool NextOverdue(const Lanes& lanes, Clock::time_point now) const REQUIRES(mutex_);
  // Takes the job to run next into `out` (false: none may run now); `other`: it is of the others.
  bool TakeNext(Waiting& out, bool& other) REQUIRES(mutex_);

  const std::chrono::milliseconds overdue_;
  const std::size_t max_waiting_;
  const int others_limit_;  // threads that may run jobs of the others at once
  Mutex mutex_;
  CondVar ready_;
  Lanes urgent_ GUARDED_BY(mutex_);
  Lanes others_ GUARDED_BY(mutex_);
  std::size_t waiting_ GUARDED_BY(mutex_) = 0;
  int running_others_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::vector<std::thread> threads_;
};

}  // namespace galvora::web
