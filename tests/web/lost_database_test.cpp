// A lost PostgreSQL server while the service runs: requests get an error answer without
// hanging, broken pooled sessions are dropped, and pages come back by themselves when the server
// returns. Runs on a cluster of its own, so that stopping it disturbs no other test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "pool/nx_pool.h"
#include "queue/entry_builder.h"
#include "raw_client.h"
#include "support/fixture_meet.h"
#include "web_harness.h"

namespace galvora::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string ReadLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// A throwaway cluster started by the project's script, which can be stopped and started again
// on the same port and data folder.
class OwnCluster {
 public:
  OwnCluster() : state_(fs::temp_directory_path() / ("galvora-lost-db-" + std::to_string(::getpid()))) {
    Run(Script() + " start " + state_.string() + " >/dev/null");
    cluster_dir_ = ReadLine(state_ / "datadir");
    conninfo_ = ReadLine(state_ / "conninfo");
    const auto at = conninfo_.find("port=");
    port_ = conninfo_.substr(at + 5, conninfo_.find(' ', at) - at - 5);
    // The fixture creates its databases in the cluster named by this file.
    if (const char* previous = std::getenv("GALVORA_TEST_PG_FILE")) previous_pg_file_ = previous;
    ::setenv("GALVORA_TEST_PG_FILE", (state_ / "conninfo").c_str(), 1);
  }
  ~OwnCluster() {
    if (previous_pg_file_.empty()) ::unsetenv("GALVORA_TEST_PG_FILE");
    else ::setenv("GALVORA_TEST_PG_FILE", previous_pg_file_.c_str(), 1);
    std::system((Script() + " stop " + state_.string() + " >/dev/null 2>&1").c_str());
    fs::remove_all(state_);
  }
  OwnCluster(const OwnCluster&) = delete;
  OwnCluster& operator=(const OwnCluster&) = delete;

  // Stops the server as an operator or a crash would (open sessions are cut off).
  void Stop() { PgCtl("-m fast -w stop"); }
  // Starts it again on the same port with the same data.
  void Start() {
    PgCtl("-w -t 30 -l " + cluster_dir_ + "/server.log -o \"-p " + port_ + " -k " + cluster_dir_ +
          " -c listen_addresses=127.0.0.1 -c fsync=off\" start");
  }

 private:
  static std::string Script() { return std::string(GALVORA_SOURCE_DIR) + "/scripts/test-pg.sh"; }
  static void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  }
  void PgCtl(const std::string& arguments) {
    const std::string pg_ctl = "/usr/lib/postgresql/15/bin/pg_ctl -D " + cluster_dir_ + "/data " + arguments;
    Run((::getuid() == 0 ? "runuser -u postgres -- " : "") + pg_ctl + " >/dev/null");
  }

  fs::path state_;
  std::string cluster_dir_;
  std::string conninfo_;
  std::string port_;
  std::string previous_pg_file_;
};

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

  OwnCluster cluster_;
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
