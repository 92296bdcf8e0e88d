// The connection pool: idle connections kept for reuse, one per request at a time.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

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
  void AddConnection();
  // The most recently released idle connection, or a new one. Idle connections whose session
  // has failed meanwhile are dropped on the way. Throws when building fails.
  std::unique_ptr<TnxDM> Acquire();
  // Takes a connection back. A connection whose database session has failed is dropped.
  void Release(std::unique_ptr<TnxDM> connection);
  // Frees the idle connections and resets the created count (not the copy sequence).
  void Clear();
  PoolCounts GetCounts() const;

 private:
  std::unique_ptr<TnxDM> NewConnection();  // pool lock held

  Factory factory_;
  mutable std::mutex lock_;
  std::vector<std::unique_ptr<TnxDM>> idle_;
  int created_ = 0;
  int copy_sequence_ = 1;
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
