#include "pool/nx_pool.h"

namespace galvora::pool {

TNXPool::TNXPool(Factory factory) : factory_(std::move(factory)) {}

TNXPool::~TNXPool() { Clear(); }

std::unique_ptr<TnxDM> TNXPool::NewConnection() {
  auto connection = factory_(copy_sequence_);  // throws: counts unchanged
  ++copy_sequence_;
  ++created_;
  return connection;
}

void TNXPool::AddConnection() {
  std::lock_guard guard(lock_);
  idle_.push_back(NewConnection());
}

std::unique_ptr<TnxDM> TNXPool::Acquire() {
  std::vector<std::unique_ptr<TnxDM>> broken;  // closed after the lock is let go
  std::unique_lock guard(lock_);
  while (!idle_.empty()) {
    auto connection = std::move(idle_.back());
    idle_.pop_back();
    if (connection->healthy()) return connection;
    // The server closed this session while it was idle (a restart, a lost database): it is
    // dropped, never handed out.
    if (created_ > 0) --created_;
    broken.push_back(std::move(connection));
  }
  auto connection = NewConnection();
  guard.unlock();
  return connection;
}

void TNXPool::Release(std::unique_ptr<TnxDM> connection) {
  if (!connection) return;
  const bool usable = connection->healthy();
  std::unique_lock guard(lock_);
  if (usable) {
    idle_.push_back(std::move(connection));
    return;
  }
  if (created_ > 0) --created_;
  guard.unlock();
  connection.reset();  // a broken session is never handed out again
}

void TNXPool::Clear() {
  std::vector<std::unique_ptr<TnxDM>> doomed;
  {
    std::lock_guard guard(lock_);
    doomed.swap(idle_);
    created_ = 0;
  }
  // connections are closed outside the lock, in list order
  for (auto& connection : doomed) connection.reset();
}

PoolCounts TNXPool::GetCounts() const {
  std::lock_guard guard(lock_);
  return {created_, static_cast<int>(idle_.size())};
}

}  // namespace galvora::pool
