// The connection pool: idle connections kept for reuse, one per request at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/mutex.h"
#include "pool/tnx_dm.h"

namespace galvora::pool {

struct PoolCounts {
  int created = 0;    // "# in Pool"
  int available = 0;  // "Avail in Pool"
};

class TNXPool {
 public:
  // Builds a connection given its copy number (names its workspace table "GLGymnasts<n>").
  using Factory = std::function<std::unique_ptr<TnxDM>(int copy_number)>;

  explicit TNXPool(Factory factory);
  ~TNXPool();
  TNXPool(const TNXPool&) = delete;
  TNXPool& operator=(const TNXPool&) = delete;

  // Builds one connection and adds it to the idle list.
  void AddConnection() EXCLUDES(lock_);
  // The most recently released idle connection, or a new one. Idle connections whose session
  // has failed meanwhile are dropped on the way. Throws when building fails. A new connection
  // is built outside the pool lock, so a slow connect holds up no other Acquire or Release.
  std::unique_ptr<TnxDM> Acquire() EXCLUDES(lock_);
  // Takes a connection back. A connection whose database session has failed is dropped.
  void Release(std::unique_ptr<TnxDM> connection) EXCLUDES(lock_);
  // Frees the idle connections and resets the created count (not the copy sequence).
  void Clear() EXCLUDES(lock_);
  PoolCounts GetCounts() const EXCLUDES(lock_);

 private:
  // Builds a connection with the next copy number, taken under the lock; the build itself runs
  // without it. Counted as created once built (unless a Clear came in between, which counts it
  // as built before). A failed build leaves the counts as they were and gives its copy number
  // back when no later number has been taken meanwhile.
  std::unique_ptr<TnxDM> NewConnection() EXCLUDES(lock_);

  const Factory factory_;
  mutable Mutex lock_;
  std::vector<std::unique_ptr<TnxDM>> idle_ GUARDED_BY(lock_);
  int created_ GUARDED_BY(lock_) = 0;
  int copy_sequence_ GUARDED_BY(lock_) = 1;  // the copy number of the next connection; never reset
  std::uint64_t clears_ GUARDED_BY(lock_) = 0;
};

// Holds an acquired connection for one request and releases it on every way out.
class PoolLease {
 public:
  explicit PoolLease(TNXPool& pool) : pool_(pool), connection_(pool.Acquire()) {}
  ~PoolLease() { pool_.Release(std::move(connection_)); }
  PoolLease(const PoolLease&) = delete;
  PoolLease& operator=(const PoolLease&) = delete;
  TnxDM& operator*() const { return *connection_; }
  TnxDM* operator->() const { return connection_.get(); }

 private:
  TNXPool& pool_;
  std::unique_ptr<TnxDM> connection_;
};

}  // namespace galvora::pool
