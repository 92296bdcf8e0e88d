// The pool's counts and copy numbers, and connections built without holding up the pool.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <utility>

#include "pool/nx_pool.h"
#include "support/fixture_meet.h"

namespace galvora::pool {
namespace {

using namespace std::chrono_literals;

// Connections on a fixture meet; the build of one chosen copy number waits until let go.
class PoolTest : public ::testing::Test {
 protected:
  TNXPool::Factory Factory() {
    return [this](int copy_number) {
      if (copy_number == blocked_copy_) {
        entered_.set_value();
        let_go_.wait();
      }
      if (failures_left_ > 0) {
        --failures_left_;
        throw std::runtime_error("cannot connect");
      }
      return std::make_unique<TnxDM>(meet_.uri(), copy_number);
    };
  }
  // Makes the build of `copy_number` wait; returns what tells that it has begun.
  std::future<void> Block(int copy_number) {
    blocked_copy_ = copy_number;
    return entered_.get_future();
  }
  void LetGo() { let_go_promise_.set_value(); }

  testing::FixtureMeet meet_;
  int blocked_copy_ = 0;
  int failures_left_ = 0;  // touched by one build at a time in these tests
  std::promise<void> entered_;
  std::promise<void> let_go_promise_;
  std::shared_future<void> let_go_ = let_go_promise_.get_future().share();
};

TEST_F(PoolTest, ABuildInProgressHoldsUpNoOtherAcquireOrRelease) {
  TNXPool pool(Factory());
  pool.AddConnection();
  auto first = pool.Acquire();
  const std::future<void> entered = Block(2);
  // No idle connection: this Acquire builds copy 2, which waits in the factory.
  auto builder = std::async(std::launch::async, [&] { return pool.Acquire(); });
  entered.wait();

  auto other = std::async(std::launch::async, [&] {
    pool.Release(std::move(first));
    auto again = pool.Acquire();
    std::string table = again->copy_name();
    pool.Release(std::move(again));
    return std::make_pair(table, pool.GetCounts());
  });
  const std::future_status status = other.wait_for(10s);
  LetGo();  // before any assertion, so that a failure cannot leave the threads waiting
  ASSERT_EQ(status, std::future_status::ready) << "Acquire and Release waited for another thread's build";

  const auto [table, counts] = other.get();
  EXPECT_EQ(table, "GLGymnasts1");
  EXPECT_EQ(counts.created, 1);  // the connection being built is counted once it is built
  EXPECT_EQ(counts.available, 1);

  auto second = builder.get();
  EXPECT_EQ(second->copy_name(), "GLGymnasts2");
  EXPECT_EQ(pool.GetCounts().created, 2);
  pool.Release(std::move(second));
  EXPECT_EQ(pool.GetCounts().available, 2);
}

TEST_F(PoolTest, AFailedBuildLeavesCountsAndCopyNumbersAsTheyWere) {
  TNXPool pool(Factory());
  pool.AddConnection();
  auto first = pool.Acquire();
  failures_left_ = 1;
  EXPECT_THROW(pool.Acquire(), std::runtime_error);
  EXPECT_EQ(pool.GetCounts().created, 1);
  EXPECT_EQ(pool.GetCounts().available, 0);
  auto second = pool.Acquire();
  EXPECT_EQ(second->copy_name(), "GLGymnasts2");  // the failed build's number is used again
  EXPECT_EQ(pool.GetCounts().created, 2);
  pool.Release(std::move(first));
  pool.Release(std::move(second));
  EXPECT_EQ(pool.GetCounts().available, 2);
}

TEST_F(PoolTest, ABuildThatAClearOvertakesCountsAsBuiltBeforeIt) {
  TNXPool pool(Factory());
  pool.AddConnection();
  const std::future<void> entered = Block(2);
  auto first = pool.Acquire();
  auto builder = std::async(std::launch::async, [&] { return pool.Acquire(); });
  entered.wait();
  pool.Release(std::move(first));
  pool.Clear();  // does not wait for the build
  EXPECT_EQ(pool.GetCounts().created, 0);
  EXPECT_EQ(pool.GetCounts().available, 0);
  LetGo();
  auto held = builder.get();
  EXPECT_EQ(pool.GetCounts().created, 0);  // like a connection a request held during the Clear
  pool.Release(std::move(held));           // it still serves later requests
  EXPECT_EQ(pool.GetCounts().available, 1);
  pool.AddConnection();
  auto next = pool.Acquire();
  EXPECT_EQ(next->copy_name(), "GLGymnasts3");  // copy numbers never start again
  pool.Release(std::move(next));
}

}  // namespace
}  // namespace galvora::pool
