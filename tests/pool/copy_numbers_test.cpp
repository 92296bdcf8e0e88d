// The pool's counts and its connections' copy numbers across a clear.
#include <gtest/gtest.h>

#include "pool/nx_pool.h"
#include "support/fixture_meet.h"

namespace galvora::pool {
namespace {

// All three connections are held at once, so the third Acquire has to build a new one and gets
// number 3.
TEST(TNXPool, CopyNumbersGoOnCountingAfterAClear) {
  testing::FixtureMeet meet;
  TNXPool pool([&](int copy_number) { return std::make_unique<TnxDM>(meet.uri(), copy_number); });
  auto first = pool.Acquire();
  auto second = pool.Acquire();
  auto third = pool.Acquire();
  EXPECT_EQ(third->copy_name(), "GLGymnasts3");
  pool.Release(std::move(first));
  pool.Release(std::move(second));
  pool.Release(std::move(third));
  EXPECT_EQ(pool.GetCounts().created, 3);
  EXPECT_EQ(pool.GetCounts().available, 3);
  // All three are idle by now, so the clear brings both counts to zero.
  pool.Clear();
  EXPECT_EQ(pool.GetCounts().created, 0);
  EXPECT_EQ(pool.GetCounts().available, 0);
  pool.AddConnection();
  EXPECT_EQ(pool.GetCounts().created, 1);
  EXPECT_EQ(pool.GetCounts().available, 1);
  // Takes the idle connection just added. Its suffix is 4 although created is 1, so numbering
  // cannot be derived from the count.
  auto fourth = pool.Acquire();
  EXPECT_EQ(fourth->copy_name(), "GLGymnasts4");
  EXPECT_EQ(fourth->gym_table(), "GLGyms4");
  pool.Release(std::move(fourth));
}

}  // namespace
}  // namespace galvora::pool
