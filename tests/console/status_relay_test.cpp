// Status notices from many request threads reach the window's thread as few calls.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <thread>
#include <vector>

#include "console/status_relay.h"

namespace galvora::console {
namespace {

TEST(StatusRelay, BurstsFromManyThreadsBecomeOneCallOnTheWindowThread) {
  int calls = 0;
  bool on_window_thread = true;
  StatusRelay relay([&] {
    ++calls;
    on_window_thread = on_window_thread && QThread::currentThread() == QCoreApplication::instance()->thread();
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) relay.Post();
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(calls, 0) << "posted, never called from the posting thread";
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(on_window_thread);

  relay.Post();  // a notice after the call asks for another one
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace galvora::console
