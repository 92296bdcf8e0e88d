#include "pool/nx_pool.h"

namespace galvora::pool {

TNXPool::TNXPool(Factory factory) : factory_(std::move(factory)) {}

TNXPool::~TNXPool() { Clear(); }

std::unique_ptr<TnxDM> TNXPool::NewConnection() {
  int copy_number;
  std::uint64_t clears;
  {
    MutexLock guard(lock_);
    copy_number = copy_sequence_++;
    clears = clears_;
  }
  std::unique_ptr<TnxDM> connection;
  try {
    connection = factory_(copy_number);
  } catch (...) {
    MutexLock guard(lock_);
    if (copy_sequence_ == copy_number + 1) copy_sequence_ = copy_number;  // nobody took a later one
    throw;
  }
  MutexLock guard(lock_);
  if (clears_ == clears) ++created_;
  return connection;
}

void TNXPool::AddConnection() {
  auto connection = NewConnection();
  MutexLock guard(lock_);
  idle_.push_back(std::move(connection));
}

std::unique_ptr<TnxDM> TNXPool::Acquire() {
  std::vector<std::unique_ptr<TnxDM>> broken;  // closed after the lock is let go
  {
    MutexLock guard(lock_);
    while (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      if (connection->healthy()) return connection;
      // The server closed this session while it was idle (a restart, a lost database): it is
      // dropped, never handed out.
      if (created_ > 0) --created_;
      broken.push_back(std::move(connection));
    }
  }
  broken.clear();
  return NewConnection();
}

void TNXPool::Release(std::unique_ptr<TnxDM> connection) {
  if (!connection) return;
  const bool usable = connection->healthy();
  {
    MutexLock guard(lock_);
    if (usable) {
      idle_.push_back(std::move(connection));
      return;
    }
    if (created_ > 0) --created_;
  }
  connection.reset();  // a broken session is never handed out again
}

void TNXPool::Clear() {
  std::vector<std::unique_ptr<TnxDM>> doomed;
  {
    MutexLock guard(lock_);
    doomed.swap(idle_);
    created_ = 0;
    ++clears_;
  }
  // connections are closed outside the lock, in list order
  for (auto& connection : doomed) connection.reset();
}

PoolCounts TNXPool::GetCounts() const {
  MutexLock guard(lock_);
  return {created_, static_cast<int>(idle_.size())};
}

}  // namespace galvora::pool
