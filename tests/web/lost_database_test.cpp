// A lost PostgreSQL server while the service runs: requests get an error answer without
// hanging, broken pooled sessions are dropped, and pages come back by themselves when the server
// returns. Runs on a cluster of its own, so that stopping it disturbs no other test.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "security_headers_check.h"
#include "pool/nx_pool.h"
#include "queue/entry_builder.h"
#include "raw_client.h"
#include "support/fixture_meet.h"
#include "support/own_cluster.h"
#include "web_harness.h"

namespace galvora::testing {
namespace {

using namespace std::chrono_literals;

class LostDatabaseTest : public ::testing::Test {
 protected:
  LostDatabaseTest() : meet_(FixtureMeet::OnPostgres()) {
    meet_->AddMeet(1, "Spring Open");
    meet_->SetHost("1");
    meet_->AddEventGroup(1, {"Vault", "Bars", "Beam", "Floor"});
    meet_->AddGym(10, "Aces");
    meet_->AddGymnast(1, 101, "Ann", "Archer", 10, 1,
                      {{"E1Final", 9.5}, {"E2Final", 9.0}, {"E3Final", 9.1}, {"E4Final", 9.2}, {"AA", 36.8}});
    queue::PageSelections page;
    page.event_choice = "AA";
    page.event_group = {1, 4, 1, "Group 1"};
    page.meets[0].meet = {1, "Spring Open", 100, 0, false, 4, false};
    all_around_ = queue::BuildQueueItem(page);
  }

  OwnCluster cluster_{"lost-db"};
  UseClusterForFixtures use_{cluster_};  // the fixture creates its databases there
  std::unique_ptr<FixtureMeet> meet_;
  std::string all_around_;
};

std::string Request(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

TEST_F(LostDatabaseTest, AnswersWithAnErrorAndRecoversWhenTheServerReturns) {
  TestServer server(meet_->uri(), {all_around_});
  ASSERT_EQ(server.Get("/").status, 200);
  const HttpResult before = server.Get("/?p=0");
  ASSERT_EQ(before.status, 200);
  ASSERT_NE(before.body.find("Archer"), std::string::npos);

  cluster_.Stop();
  for (const char* target : {"/", "/?p=0", "/?p=0", "/"}) {
    const Exchange e = RawExchange(server.port(), Request(target), 20s);
    EXPECT_FALSE(e.hung) << target;
    EXPECT_GE(e.status, 500) << target;
    // Nothing about the database server is shown, and the page retries by itself.
    EXPECT_EQ(e.body.find("PostgreSQL"), std::string::npos) << e.body;
    EXPECT_EQ(e.body.find("Statement"), std::string::npos) << e.body;
    EXPECT_NE(e.body.find("http-equiv=\"refresh\""), std::string::npos) << e.body;
  }
  // Many requests waiting for the database at once are all answered, none left waiting.
  std::vector<std::future<Exchange>> burst;
  for (int i = 0; i < 24; ++i)
    burst.push_back(std::async(std::launch::async, [&, i] {
      return RawExchange(server.port(), Request(i % 2 ? "/?p=0" : "/"), 20s);
    }));
  for (auto& answer : burst) {
    const Exchange e = answer.get();
    EXPECT_FALSE(e.hung);
    EXPECT_EQ(e.status, 503);
  }

  // The error page carries the same security headers as every answer.
  const HttpResult unreachable = HttpGet(server.port(), "/?p=0");
  EXPECT_EQ(unreachable.status, 503);
  ExpectSecurityHeaders(unreachable, "503");

  cluster_.Start();
  // A score changes meanwhile, so the page must be built again on a pooled session.
  data::OpenDatabase(meet_->uri(), {.read_only = false})->Exec("update gymnasts set last_name = 'Zephyr'");
  // The first requests after the return already succeed: no broken session is handed out.
  const HttpResult home = server.Get("/");
  EXPECT_EQ(home.status, 200);
  const HttpResult after = server.Get("/?p=0");
  EXPECT_EQ(after.status, 200);
  EXPECT_NE(after.body.find("Zephyr"), std::string::npos);
  const pool::PoolCounts counts = server.pool().GetCounts();
  EXPECT_EQ(counts.created, counts.available);
  EXPECT_GE(counts.created, 1);
}

TEST_F(LostDatabaseTest, ThePoolDropsSessionsTheServerClosed) {
  pool::TNXPool pool([&](int n) { return std::make_unique<pool::TnxDM>(meet_->uri(), n); });
  {
    auto first = pool.Acquire();
    auto second = pool.Acquire();
    pool.Release(std::move(first));
    pool.Release(std::move(second));
  }
  ASSERT_EQ(pool.GetCounts().available, 2);
  auto in_use = pool.Acquire();

  cluster_.Stop();
  // Idle sessions are found broken and dropped; no new one can be built meanwhile.
  try {
    pool.Acquire();
    ADD_FAILURE() << "a connection was built while the server was down";
  } catch (const data::DbError& e) {
    EXPECT_TRUE(e.session_lost()) << e.what();
  }
  EXPECT_EQ(pool.GetCounts().available, 0);
  // A session that fails during a request is dropped when it comes back.
  try {
    in_use->scoring().Query("select 1");
    ADD_FAILURE() << "a statement ran while the server was down";
  } catch (const data::DbError& e) {
    EXPECT_TRUE(e.session_lost()) << e.what();
  }
  pool.Release(std::move(in_use));
  EXPECT_EQ(pool.GetCounts().created, 0);

  cluster_.Start();
  auto fresh = pool.Acquire();
  EXPECT_NO_THROW(fresh->scoring().Query("select 1"));
  pool.Release(std::move(fresh));
  EXPECT_EQ(pool.GetCounts().created, 1);
  EXPECT_EQ(pool.GetCounts().available, 1);
}

}  // namespace
}  // namespace galvora::testing
