#include "web/build_pool.h"

namespace galvora::web {

BuildPool::BuildPool(int threads, std::chrono::milliseconds overdue, std::size_t max_waiting)
    : overdue_(overdue), max_waiting_(max_waiting), others_limit_(threads > 1 ? threads - 1 : 1) {
  threads_.reserve(static_cast<std::size_t>(threads));
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

BuildPool::~BuildPool() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  ready_.SignalAll();
  for (std::thread& thread : threads_) thread.join();
}

bool BuildPool::Post(Job job, std::string_view lane, bool urgent) {
  {
    MutexLock lock(mutex_);
    Lanes& lanes = urgent ? urgent_ : others_;
    auto [found, added] = lanes.jobs.try_emplace(std::string(lane));
    std::deque<Waiting>& queue = found->second;
    if (!urgent && (waiting_ >= max_waiting_ || (waiting_ >= max_waiting_ / 2 && queue.size() >= max_waiting_ / 4))) {
      if (queue.empty()) lanes.jobs.erase(found);
      return false;
    }
    if (queue.empty()) lanes.turn.push_back(found->first);
    queue.push_back({std::move(job), Clock::now()});
    ++waiting_;
  }
  ready_.Signal();
  return true;
}

bool BuildPool::Take(Lanes& lanes, Waiting& out) {
  if (lanes.turn.empty()) return false;
  const std::string lane = std::move(lanes.turn.front());
  lanes.turn.pop_front();
  const auto found = lanes.jobs.find(lane);
  out = std::move(found->second.front());
  found->second.pop_front();
  if (found->second.empty()) {
    lanes.jobs.erase(found);
  } else {
    lanes.turn.push_back(lane);  // its next job waits for the other lanes' turn
  }
  --waiting_;
  return true;
}

BuildPool::Clock::time_point BuildPool::NextDue(const Lanes& lanes) const {
  return lanes.jobs.find(lanes.turn.front())->second.front().posted + overdue_;
}

bool BuildPool::NextOverdue(const Lanes& lanes, Clock::time_point now) const {
  return !lanes.turn.empty() && now > NextDue(lanes);
}

bool BuildPool::TakeNext(Waiting& out, bool& other) {
  // An overdue job of the others goes before urgent jobs that are not, on any thread: it only
  // answers that it waited too long, which takes a moment.
  const auto now = Clock::now();
  const bool overdue_other = NextOverdue(others_, now);
  other = true;
  if (overdue_other && !NextOverdue(urgent_, now) && Take(others_, out)) return true;
  other = false;
  if (Take(urgent_, out)) return true;
  other = true;
  return (overdue_other || stopping_ || running_others_ < others_limit_) && Take(others_, out);
}

void BuildPool::Run() {
  for (;;) {
    Waiting next;
    bool other = false;
    {
      MutexLock lock(mutex_);
      while (!TakeNext(next, other)) {
        if (stopping_ && waiting_ == 0) return;
        // Jobs of the others wait for a thread of theirs to end its job, or for the next of them
        // to be overdue.
        if (others_.turn.empty()) ready_.Wait(mutex_);
        else ready_.WaitUntil(mutex_, NextDue(others_) + std::chrono::milliseconds(1));
      }
      if (other) ++running_others_;
    }
    next.job(Clock::now() - next.posted > overdue_);
    if (other) {
      {
        MutexLock lock(mutex_);
        --running_others_;
      }
      ready_.Signal();
    }
  }
}

}  // namespace galvora::web
