// "serve" on a PostgreSQL hot standby: pages as fresh as what the standby has replayed, the
// same bytes as on the primary, and recovery from a standby restarted while phones ask. Each
// test runs on a primary and a standby of its own, made by a base backup and streaming on
// 127.0.0.1; both are stopped when the test ends, whatever its outcome.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_process.h"
#include "data/database.h"
#include "queue/queue_file.h"
#include "support/own_cluster.h"
#include "web/raw_client.h"
#include "web/web_harness.h"

namespace galvora::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kDatabase = "galvora_standby";

std::string Request(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

class StandbyTest : public ::testing::Test {
 protected:
  StandbyTest() : scratch_(fs::temp_directory_path() / ("galvora-standby-" + std::to_string(::getpid()))) {
    fs::create_directories(scratch_);
    data::OpenDatabase(primary_.conninfo(), {.read_only = false})->Exec(std::string("create database ") + kDatabase);
    AppProcess writer({"demo-db", "--pg", Primary(), "--pages", Queue().string(), "--gymnasts", "50"},
                      scratch_ / "demo-db");
    if (writer.Wait(60s) != 0) throw std::runtime_error("demo-db failed: " + writer.Stderr());
    WaitForReplay();
  }
  ~StandbyTest() override {
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }

  std::string Primary() const { return primary_.Database(kDatabase); }
  std::string Standby() const { return standby_.Database(kDatabase); }
  fs::path Queue() const { return scratch_ / "pages.txt"; }

  // Waits until the standby has replayed everything the primary has written so far.
  void WaitForReplay() {
    const std::string lsn = Value(Primary(), "select pg_current_wal_lsn()::text");
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      try {
        if (Value(Standby(), "select pg_last_wal_replay_lsn() >= '" + lsn + "'::pg_lsn") == "t") return;
      } catch (const data::DbError&) {
        // still starting
      }
      std::this_thread::sleep_for(20ms);
    }
    throw std::runtime_error("the standby did not replay up to " + lsn + " within 30 s");
  }

  static std::string Value(const std::string& uri, const std::string& sql) {
    auto db = data::OpenDatabase(uri);
    auto rows = db->Query(sql);
    return rows->Next() ? rows->GetText(0) : std::string();
  }

  // Renames every gymnast on the primary in one committed transaction.
  void Rename(const std::string& last_name) {
    data::OpenDatabase(Primary(), {.read_only = false})->Exec("update gymnasts set last_name = '" + last_name + "'");
  }

  // "serve" on `uri`; returns its port.
  int Serve(std::unique_ptr<AppProcess>& app, const std::string& uri, const std::string& name) {
    app = std::make_unique<AppProcess>(
        std::vector<std::string>{"serve", "--db", uri, "--queue", Queue().string(), "--port", "0", "--bind", "127.0.0.1"},
        scratch_ / name);
    if (!app->WaitForOutput("Galvora Live serving")) throw std::runtime_error("serve failed: " + app->Stderr());
    std::smatch match;
    const std::string out = app->Stdout();
    if (!std::regex_search(out, match, std::regex("http://127\\.0\\.0\\.1:([0-9]+)/")))
      throw std::runtime_error("no port in: " + out);
    return std::stoi(match[1]);
  }

  OwnCluster primary_{"primary"};
  OwnCluster standby_{"standby", primary_};
  fs::path scratch_;
};

// Each step commits on the primary, waits until the standby has replayed the commit, and the
// very next request to the server on the standby must show it.
TEST_F(StandbyTest, TheFirstRequestAfterReplayShowsTheCommit) {
  std::unique_ptr<AppProcess> app;
  const int port = Serve(app, Standby(), "serve");
  EXPECT_EQ(HttpGet(port, "/?p=0").status, 200);

  Rename("Zephyra");
  WaitForReplay();
  HttpResult page = HttpGet(port, "/?p=0");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Zephyra"), std::string::npos) << "a plain commit";

  {
    // A commit that ends while an older transaction is still open, after a younger one has
    // ended: a standby's snapshot (lowest running, next unused) does not tell this one apart.
    auto older = data::OpenDatabase(Primary(), {.read_only = false});
    auto renaming = data::OpenDatabase(Primary(), {.read_only = false});
    older->Exec("begin");
    older->Exec("update meets set name = name where meetid = 3");
    renaming->Exec("begin");
    renaming->Exec("update gymnasts set last_name = 'Zephyrb'");
    data::OpenDatabase(Primary(), {.read_only = false})->Exec("update meets set name = name where meetid = 1");
    WaitForReplay();
    page = HttpGet(port, "/?p=0");
    EXPECT_NE(page.body.find("Zephyra"), std::string::npos);
    renaming->Exec("commit");
    WaitForReplay();
    page = HttpGet(port, "/?p=0");
    EXPECT_NE(page.body.find("Zephyrb"), std::string::npos) << "a commit that ends before an older transaction";
    older->Exec("rollback");
  }

  // What a long quiet spell brings to a standby: checkpoints, restart points and new WAL files.
  {
    auto admin = data::OpenDatabase(Primary(), {.read_only = false});
    admin->Exec("checkpoint");
    admin->Query("select pg_switch_wal()");
    WaitForReplay();
    data::OpenDatabase(Standby())->Exec("checkpoint");  // a restart point
    EXPECT_NE(HttpGet(port, "/?p=0").body.find("Zephyrb"), std::string::npos);
    Rename("Zephyrc");
    WaitForReplay();
    page = HttpGet(port, "/?p=0");
    EXPECT_NE(page.body.find("Zephyrc"), std::string::npos) << "after a quiet spell";
  }

  // The standby restarts, and the primary commits while it is down.
  standby_.Stop();
  Rename("Zephyrd");
  standby_.Start();
  WaitForReplay();
  page = HttpGet(port, "/?p=0");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Zephyrd"), std::string::npos) << "after the standby restarted";
  app->Signal(SIGTERM);
  EXPECT_EQ(app->Wait(), 0);
}

TEST_F(StandbyTest, PagesAreByteIdenticalOnThePrimaryAndTheStandby) {
  // The live meet goes on meanwhile.
  AppProcess scorer({"demo-score", "--db", Primary(), "--rate", "50"}, scratch_ / "score");
  std::unique_ptr<AppProcess> on_primary, on_standby;
  const int primary_port = Serve(on_primary, Primary(), "serve-primary");
  const int standby_port = Serve(on_standby, Standby(), "serve-standby");
  std::this_thread::sleep_for(1s);
  scorer.Signal(SIGTERM);
  ASSERT_EQ(scorer.Wait(), 0);
  ASSERT_NE(scorer.Stdout().find("routines scored"), std::string::npos);
  WaitForReplay();

  const int pages = static_cast<int>(queue::ReadQueueFile(Queue()).size());
  ASSERT_GT(pages, 5);
  for (int p = -1; p < pages; ++p) {
    const std::string target = p < 0 ? "/" : "/?p=" + std::to_string(p);
    const HttpResult a = HttpGet(primary_port, target);
    const HttpResult b = HttpGet(standby_port, target);
    EXPECT_EQ(a.status, 200) << target;
    EXPECT_EQ(b.status, 200) << target;
    EXPECT_FALSE(a.body.empty()) << target;
    EXPECT_EQ(a.body, b.body) << target;
  }
}

// Phones keep asking while the standby stops and starts again: they get error answers, never a
// hang, and the pages come back by themselves with what the standby replayed meanwhile.
TEST_F(StandbyTest, RecoversFromAStandbyRestartedUnderLoad) {
  std::unique_ptr<AppProcess> app;
  const int port = Serve(app, Standby(), "serve");
  const int pages = static_cast<int>(queue::ReadQueueFile(Queue()).size());
  AppProcess scorer({"demo-score", "--db", Primary(), "--rate", "20"}, scratch_ / "score");

  struct Phones {  // four phones asking in turn for every page until the test ends, however it ends
    std::atomic<bool> stop{false};
    std::atomic<int> hung{0}, answered{0}, failed{0};
    std::vector<std::thread> threads;
    Phones(int port, int pages) {
      for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, port, pages, t] {
          for (int n = 0; !stop; ++n) {
            const Exchange e = RawExchange(port, Request("/?p=" + std::to_string((t + n) % pages)), 20s);
            if (e.hung) ++hung;
            else if (e.status == 200) ++answered;
            else ++failed;
          }
        });
      }
    }
    void Finish() {
      stop = true;
      for (auto& thread : threads) thread.join();
      threads.clear();
    }
    ~Phones() { Finish(); }
  };
  int hung = 0, failed = 0, answered_after = 0;
  {
    Phones phones(port, pages);
    std::this_thread::sleep_for(500ms);
    standby_.Stop();
    std::this_thread::sleep_for(1s);
    standby_.Start();
    Rename("Zephyre");
    WaitForReplay();
    const int answered_before = phones.answered;
    std::this_thread::sleep_for(1s);
    answered_after = phones.answered - answered_before;
    phones.Finish();
    hung = phones.hung;
    failed = phones.failed;
  }
  scorer.Signal(SIGTERM);
  EXPECT_EQ(scorer.Wait(), 0);

  EXPECT_EQ(hung, 0);
  EXPECT_GT(failed, 0) << "the standby was down for a second";
  EXPECT_GT(answered_after, 0) << "pages answer again once the standby is back";
  const HttpResult page = HttpGet(port, "/?p=0");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Zephyre"), std::string::npos);
  app->Signal(SIGTERM);
  EXPECT_EQ(app->Wait(), 0);
}

}  // namespace
}  // namespace galvora::testing
