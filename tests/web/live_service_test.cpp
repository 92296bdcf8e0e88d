// The live service as its owners drive it: start and stop with the pool's counts, a port that
// cannot be opened, and the status callback (called with no lock held, so it may ask for counts).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "raw_client.h"
#include "support/fixture_meet.h"
#include "web/live_service.h"
#include "web_harness.h"

namespace galvora::testing {
namespace {

using namespace std::chrono_literals;

web::LiveOptions Options(const FixtureMeet& meet) {
  web::LiveOptions options{meet.uri(), ShippedTemplates(), {}};
  options.http.threads = 8;
  options.http.idle_timeout_ms = 2000;
  return options;
}

class LiveServiceTest : public ::testing::Test {
 protected:
  LiveServiceTest() {
    meet_.AddMeet(1, "Spring Open");
    meet_.SetHost("1");
  }
  FixtureMeet meet_;
};

TEST_F(LiveServiceTest, StartServesWithOneConnectionReadyAndStopClearsThePool) {
  web::LiveService service(Options(meet_));
  service.console().SetMeetName("Spring Open");
  EXPECT_FALSE(service.IsListening());
  for (int round = 0; round < 2; ++round) {
    service.Start(0, "127.0.0.1");
    ASSERT_TRUE(service.IsListening());
    const int port = service.port();
    ASSERT_GT(port, 0);
    EXPECT_EQ(service.PoolCounts().created, 1);
    EXPECT_EQ(service.PoolCounts().available, 1);
    const HttpResult home = HttpGet(port, "/");
    EXPECT_EQ(home.status, 200);
    EXPECT_NE(home.body.find("Spring Open"), std::string::npos);
    EXPECT_EQ(service.PoolCounts().created, 1);  // the ready connection served it
    service.Stop();
    EXPECT_FALSE(service.IsListening());
    EXPECT_EQ(service.port(), 0);
    EXPECT_EQ(service.PoolCounts().created, 0);
    EXPECT_EQ(service.PoolCounts().available, 0);
    EXPECT_THROW(HttpGet(port, "/"), std::runtime_error);  // the port is closed
  }
  service.Stop();  // stopping twice does nothing
}

TEST_F(LiveServiceTest, APortThatCannotBeOpenedGivesTheSystemsReasonAndLeavesThePoolCleared) {
  web::LiveService first(Options(meet_));
  first.Start(0, "127.0.0.1");
  web::LiveService second(Options(meet_));
  const std::vector<std::pair<std::string, int>> refused = {
      {"Address already in use", first.port()},
      {"Cannot assign requested address", 0},  // 192.0.2.1 is no address of this machine
  };
  for (const auto& [reason, port] : refused) {
    try {
      second.Start(port, port == 0 ? "192.0.2.1" : "127.0.0.1");
      ADD_FAILURE() << "started on a port that cannot be opened: " << reason;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
    EXPECT_FALSE(second.IsListening());
    EXPECT_EQ(second.PoolCounts().created, 0);
    EXPECT_EQ(second.PoolCounts().available, 0);
  }
  EXPECT_EQ(HttpGet(first.port(), "/").status, 200);  // the first service is undisturbed
}

TEST_F(LiveServiceTest, TheStatusCallbackRunsWithoutLocksHeld) {
  web::LiveService* service = nullptr;
  std::mutex lock;
  std::vector<std::thread> probes;
  int calls = 0, blocked = 0, most_clients = 0;
  pool::PoolCounts last_counts;
  // Each call asks for every count from another thread: a lock the calling thread held would
  // keep that thread waiting.
  auto on_status = [&] {
    auto done = std::make_shared<std::promise<std::pair<pool::PoolCounts, int>>>();
    auto answer = done->get_future();
    std::thread probe([service, done] {
      service->IsListening();
      service->port();
      done->set_value({service->PoolCounts(), service->OpenConnections()});
    });
    const bool answered = answer.wait_for(5s) == std::future_status::ready;
    std::lock_guard guard(lock);
    ++calls;
    if (!answered) {
      ++blocked;
    } else {
      const auto [counts, clients] = answer.get();
      last_counts = counts;
      most_clients = std::max(most_clients, clients);
    }
    probes.push_back(std::move(probe));  // joined once the service is stopped
  };
  {
    web::LiveService live(Options(meet_), on_status);
    service = &live;
    live.Start(0, "127.0.0.1");
    EXPECT_EQ(HttpGet(live.port(), "/").status, 200);  // acquire and release
    // A client that keeps its connection open is counted.
    {
      ClientSocket client(live.port());
      client.Send("GET / HTTP/1.1\r\n");  // half a request: the connection stays open
      for (int i = 0; i < 100; ++i) {
        {
          std::lock_guard guard(lock);
          if (most_clients >= 1) break;
        }
        std::this_thread::sleep_for(20ms);
      }
    }
    live.Stop();
  }
  for (auto& probe : probes) probe.join();
  EXPECT_EQ(blocked, 0);
  EXPECT_GE(calls, 4);  // start, acquire, release, stop (and the client's connection)
  EXPECT_GE(most_clients, 1);
  EXPECT_EQ(last_counts.created, 0);  // the last call came after the stop cleared the pool
  EXPECT_EQ(last_counts.available, 0);
}

// Each status call shows the open connections it reads, as the window's "Clients:" does. Short
// requests open and close their connections between two of the service's looks at the count;
// the count shown must still come back to the true one.
TEST_F(LiveServiceTest, TheShownClientCountComesBackToZeroAfterShortRequests) {
  std::atomic<int> shown{-1};
  std::atomic<int> calls{0};
  web::LiveService* service = nullptr;
  web::LiveService live(Options(meet_), [&] {
    shown.store(service->OpenConnections());
    ++calls;
  });
  service = &live;
  live.console().SetMeetName("Spring Open");
  live.Start(0, "127.0.0.1");
  for (int i = 0; i < 200; ++i) {
    live.console().SetRefreshRate(5 + i % 2);  // each page is built afresh, with its own status calls
    ASSERT_EQ(HttpGet(live.port(), "/").status, 200);
  }
  EXPECT_GE(calls.load(), 200);
  for (int i = 0; i < 300 && shown.load() != 0; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(shown.load(), 0) << "\"Clients:\" stays at the count a request saw while it was open";
  EXPECT_EQ(live.OpenConnections(), 0);
  live.Stop();
}

}  // namespace
}  // namespace galvora::testing
