// Kept pages never hide a change: a score committed before a request arrives is on that
// request's page, on both backends and under concurrent load, and a template edit applies from
// the next request on while the page is kept.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "support/fixture_meet.h"
#include "stepped_meet.h"
#include "web/build_pool.h"
#include "web/change_watcher.h"
#include "web/page_cache.h"
#include "html/template_file.h"
#include "web_harness.h"

namespace galvora::testing {
namespace {

namespace fs = std::filesystem;

// How a request waits for the database's change token.
enum class Waiting { kSQLiteInThread, kSQLiteSuspended, kPostgreSQL };

class Freshness : public ::testing::TestWithParam<Waiting> {
 protected:
  Freshness()
      : meet_(GetParam() == Waiting::kPostgreSQL ? FixtureMeet::OnPostgres() : std::make_unique<FixtureMeet>()) {
    AddTwoGymnastMeet(*meet_, 9.0, 8.5);
  }
  // The server over the meet, its requests waiting for the change token as the case says.
  std::unique_ptr<TestServer> Server() {
    std::optional<bool> in_thread;
    if (GetParam() != Waiting::kPostgreSQL) in_thread = GetParam() == Waiting::kSQLiteInThread;
    return std::make_unique<TestServer>(meet_->uri(), std::vector<std::string>{RankingEntry("Vault", "1")},
                                        ShippedTemplates(), "Test Meet", in_thread);
  }
  std::unique_ptr<FixtureMeet> meet_;
};

TEST_P(Freshness, ACommitBetweenTwoRequestsIsOnTheSecondPage) {
  const auto owned = Server();
  TestServer& server = *owned;
  ASSERT_EQ(ScoreOf(server.Get("/?p=0").body, "Ann A"), "9.000");
  const std::size_t hits = server.pages().CacheStats().hits;
  ASSERT_EQ(ScoreOf(server.Get("/?p=0").body, "Ann A"), "9.000");
  EXPECT_EQ(server.pages().CacheStats().hits, hits + 1) << "an unchanged database serves the kept page";

  struct Case {
    const char* what;
    std::string sql;
    std::function<void(const std::string&)> check;
  };
  const std::vector<Case> cases = {
      {"score corrected", SetAnnsStep(1650), [](const std::string& body) { EXPECT_EQ(ScoreOf(body, "Ann A"), "9.650"); }},
      {"gymnast added",
       "insert into gymnasts (meetid, num, first_name, last_name, " + data::Dialect::Ident("level") +
           ", session, gym, scratched, events, uscitizen, e1s1, e1final)\n"
           "values (1, 3, 'Cy', 'C', '4', '1', 10, FALSE, 1, TRUE, 9.9, 9.9)",
       [](const std::string& body) { EXPECT_EQ(ScoreOf(body, "Cy C"), "9.900"); }},
      {"gymnast scratched", "update gymnasts set scratched = TRUE where meetid = 1 and num = 2",
       [](const std::string& body) { EXPECT_EQ(ScoreOf(body, "Bea B"), ""); }},
      {"gym renamed",
       "update gyms set " + data::Dialect::Ident("short name") + " = 'Aces Club' where gymid = 10",
       [](const std::string& body) { EXPECT_NE(body.find("<td>Aces Club</td>"), std::string::npos); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    meet_->Exec(c.sql);
    const HttpResult page = server.Get("/?p=0");
    ASSERT_EQ(page.status, 200);
    c.check(page.body);
  }
}

// Changes of the database's change token that the test's own commits do not explain. On
// PostgreSQL the token is the server's snapshot: a transaction with an id that ends anywhere on
// the server (another test's database on the shared cluster, autovacuum's ANALYZE) moves it as
// a commit to the meet does, and each such move may rightly cost a build. Every transaction
// that can end between the constructor and Count() has an id from the oldest one running at
// the start (or the next one, with none running) to the one Count() takes: on a quiet server
// exactly the test's own commits. Nobody else writes a test's SQLite file.
class OtherTransactions {
 public:
  explicit OtherTransactions(FixtureMeet& meet)
      : meet_(meet), first_(Number("select pg_snapshot_xmin(pg_current_snapshot())::text")) {}
  // Those that may have ended since the constructor, besides the test's `own` commits.
  std::int64_t Count(int own) {
    if (meet_.db().backend() != data::Backend::PostgreSQL) return 0;
    return Number("select pg_current_xact_id()::text") - first_ - own;
  }

 private:
  std::int64_t Number(const std::string& sql) {
    if (meet_.db().backend() != data::Backend::PostgreSQL) return 0;
    const auto rows = meet_.db().Query(sql);
    rows->Next();
    return std::stoll(rows->GetText(0));
  }
  FixtureMeet& meet_;
  const std::int64_t first_;
};

// Readers keep asking for the page while commits come. No answer is older than its request,
// the writer's own request after each commit shows that commit, and however many requests wait
// and however late their turn comes, the page is built at most once per change of the token:
// each build after the first needs a change made after the previous build began reading it.
TEST_P(Freshness, ConcurrentReadersGetEveryCommitFromOneBuildPerChange) {
  // Enough gymnasts that a build is still running when the next commit arrives.
  meet_->Exec("begin");
  for (int num = 100; num < 400; ++num)
    meet_->AddGymnast(1, num, "Filler", std::to_string(num), 10, 1, {{"E1S1", 7.0}, {"E1Final", 7.0 + num / 1000.0}});
  meet_->Exec("commit");
  struct Load {
    const char* what;
    int readers;
    int commits;
    std::chrono::milliseconds pause;  // before each commit
    int min_requests;                 // by the readers: enough that many wait for each build
  };
  const std::vector<Load> loads = {
      {"4 readers, commits back to back", 4, 80, std::chrono::milliseconds(0), 80},
      {"16 readers (more than the build threads), a commit every 20 ms", 16, 25, std::chrono::milliseconds(20), 50},
  };
  for (const Load& load : loads) {
    SCOPED_TRACE(load.what);
    meet_->Exec(SetAnnsStep(0));
    const auto owned = Server();
    TestServer& server = *owned;
    OtherTransactions others(*meet_);
    StepReaders readers(server, load.readers);
    int own_stale = 0;
    for (int step = 1; step <= load.commits; ++step) {
      std::this_thread::sleep_for(load.pause);
      meet_->Exec(SetAnnsStep(step));
      readers.Committed(step);
      if (AnnsStep(server.Get("/?p=0").body) != step) ++own_stale;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    readers.Stop();
    EXPECT_EQ(own_stale, 0);
    EXPECT_EQ(readers.stale(), 0) << "of " << readers.requests();
    EXPECT_EQ(readers.failed(), 0);
    EXPECT_GT(readers.requests(), load.min_requests);
    // One build per commit, plus the first; a return of the waste this guards against (a build
    // per waiting request) counts hundreds.
    const std::int64_t others_ended = others.Count(load.commits);
    EXPECT_LE(static_cast<std::int64_t>(server.pages().CacheStats().builds), load.commits + 1 + others_ended)
        << others_ended << " other transactions ended meanwhile";
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, Freshness,
                         ::testing::Values(Waiting::kSQLiteInThread, Waiting::kSQLiteSuspended, Waiting::kPostgreSQL),
                         [](const auto& info) {
                           switch (info.param) {
                             case Waiting::kSQLiteInThread: return std::string("SQLite");
                             case Waiting::kSQLiteSuspended: return std::string("SQLiteSuspended");
                             case Waiting::kPostgreSQL: break;
                           }
                           return std::string("PostgreSQL");
                         });

TEST(TemplateFreshness, AnEditedTemplateAppliesFromTheNextRequestWhileThePageIsKept) {
  FixtureMeet meet;
  AddTwoGymnastMeet(meet, 9.0, 8.5);
  const fs::path dir = fs::temp_directory_path() / ("galvora-fresh-templates-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* file : {"body.htm", "event_table.htm", "event_table_row.htm"})
    fs::copy_file(ShippedTemplates() / file, dir / file);
  // Pages are kept only once their template files have not changed for a few seconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(3200));
  {
    TestServer server(meet.uri(), {RankingEntry("Vault", "1")}, dir);
    ASSERT_EQ(server.Get("/?p=0").status, 200);
    const std::size_t hits = server.pages().CacheStats().hits;
    ASSERT_EQ(server.Get("/?p=0").status, 200);
    ASSERT_EQ(server.pages().CacheStats().hits, hits + 1) << "the page is kept";

    for (const char* file : {"event_table_row.htm", "body.htm"}) {
      SCOPED_TRACE(file);
      const std::string marker = std::string("<!-- edited ") + file + " -->";
      std::ofstream(dir / file, std::ios::app) << marker;
      const HttpResult page = server.Get("/?p=0");
      EXPECT_EQ(page.status, 200);
      EXPECT_NE(page.body.find(marker), std::string::npos);
    }
  }
  fs::remove_all(dir);
}

// A request that arrives while its page is being built may take that build's page only when
// the template files the build read have not changed since.
TEST(TemplateFreshness, ARequestArrivingDuringABuildSeesATemplateEditedMeanwhile) {
  const fs::path dir = fs::temp_directory_path() / ("galvora-joined-build-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path row = dir / "event_table_row.htm";
  std::ofstream(row) << "first";

  web::PageCache cache;
  std::atomic<int> builds{0};
  std::promise<void> loaded, go;
  std::shared_future<void> released = go.get_future().share();
  const web::PageCache::Builder build = [&] {
    const int number = ++builds;
    web::BuiltPage page;
    page.token = "1";
    page.templates.push_back({row, html::StatTemplateFile(row)});
    std::ifstream in(row);
    page.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (number == 1) {
      loaded.set_value();
      released.wait();
    }
    return page;
  };

  auto first = std::async(std::launch::async, [&] { return cache.Get("0", "1", build); });
  loaded.get_future().wait();
  std::ofstream(row, std::ios::trunc) << "second edit";
  // Same page, same database state, while the first build is still running.
  auto second = std::async(std::launch::async, [&] { return cache.Get("0", "1", build); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  go.set_value();

  EXPECT_EQ(first.get()->body, "first");
  EXPECT_EQ(second.get()->body, "second edit");
  EXPECT_EQ(builds.load(), 2);
  fs::remove_all(dir);
}

// A request whose turn comes late takes a page built since it arrived, whatever token it read;
// a page whose build began before the request arrived serves it only after the same token.
TEST(PageCacheWaits, APageBuiltSinceARequestArrivedAnswersItWithoutAnotherBuild) {
  web::PageCache cache;
  std::string database = "1";  // the token a build reads as it begins
  int builds = 0;
  const web::PageCache::Builder build = [&] {
    ++builds;
    web::BuiltPage page;
    page.token = database;
    page.body = "after " + database;
    return page;
  };
  const auto arrived = web::PageCache::Clock::now();  // a request arrives and reads "1"...
  database = "2";                                      // ...a commit...
  EXPECT_EQ(cache.Get("0", "2", build)->body, "after 2");  // ...and a later request builds
  struct Case {
    const char* what;
    std::string token;
    web::PageCache::Clock::time_point arrived;
    std::string body;
    int builds;
  };
  const std::vector<Case> cases = {
      {"arrived before that build began, read an older token", "1", arrived, "after 2", 1},
      {"arrived after it began, read the same token", "2", web::PageCache::Clock::now(), "after 2", 1},
      {"arrived after it began, read a newer token", "3", web::PageCache::Clock::now(), "after 3", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    database = c.token;
    EXPECT_EQ(cache.Get("0", c.token, build, c.arrived)->body, c.body);
    EXPECT_EQ(builds, c.builds);
  }
}

// A build whose token read began late (it waited for a poll another caller started) dates its
// page from that read: a request that arrived after the build began but before the read, and
// read the token before a commit the build's read then saw, takes that page instead of building
// it again from the same token.
TEST(PageCacheWaits, ABuildDatedFromItsTokenReadAnswersRequestsThatArrivedBefore) {
  web::PageCache cache;
  int builds = 0;
  web::PageCache::Clock::time_point arrived{};
  const web::PageCache::Builder build = [&] {
    ++builds;
    arrived = web::PageCache::Clock::now();  // a request arrives and reads "1", a commit...
    web::BuiltPage page;
    page.began = web::PageCache::Clock::now();  // ...then the build's own read begins
    page.token = "2";
    page.body = "after 2";
    return page;
  };
  EXPECT_EQ(cache.Get("0", "2", build)->body, "after 2");
  EXPECT_EQ(cache.Get("0", "1", build, arrived)->body, "after 2");
  EXPECT_EQ(builds, 1);
}

// A request woken too late to wait on looks at the build that ended and takes its page when it
// may; otherwise it gets nothing (it is answered as overloaded) and no other build starts.
TEST(PageCacheWaits, ALateRequestOnlyLooksAtTheBuildThatEnded) {
  web::PageCache cache;
  std::promise<void> building, go;
  std::shared_future<void> released = go.get_future().share();
  std::atomic<int> builds{0};
  const web::PageCache::Builder build = [&] {
    if (++builds == 1) {
      building.set_value();
      released.wait();
    }
    web::BuiltPage page;
    page.token = "1";
    page.body = "built";
    return page;
  };
  const auto early = web::PageCache::Clock::now();  // arrived before the build began
  auto first = std::async(std::launch::async, [&] { return cache.Get("p", "1", build); });
  building.get_future().wait();
  struct Request {
    const char* what;
    std::string token;
    web::PageCache::Clock::time_point arrived;
    bool answered;
    web::PageCache::Wait wait;
  };
  std::vector<Request> requests = {{"arrived before the build began", "0", early, true, {}},
                                   {"arrived during it after a commit", "2", web::PageCache::Clock::now(), false, {}}};
  std::atomic<int> woken{0};
  for (Request& r : requests)
    ASSERT_EQ(cache.Start("p", r.token, r.arrived, build, r.wait, [&] { ++woken; }), nullptr) << r.what;
  go.set_value();
  EXPECT_EQ(first.get()->body, "built");
  ASSERT_EQ(woken.load(), 2);
  for (Request& r : requests) {
    SCOPED_TRACE(r.what);
    const auto page = cache.Resume(r.wait, r.token, build, [] {}, true);
    EXPECT_EQ(page != nullptr, r.answered);
  }
  EXPECT_EQ(builds.load(), 1);
}

// A request of the other kind that waited past the bound is answered before the fresh urgent
// jobs that keep coming: it is told it is overdue instead of waiting behind them for ever.
TEST(BuildPoolOrder, AnOverdueJobOfTheOthersGoesBeforeTheUrgentOnes) {
  std::vector<std::string> order;  // written by the pool's one thread, read once it has ended
  const auto record = [&](std::string what) { order.push_back(std::move(what)); };
  std::promise<void> go;  // outlives the pool, whose thread may still be leaving its wait
  std::shared_future<void> released = go.get_future().share();
  {
    web::BuildPool pool(1, std::chrono::milliseconds(50));
    pool.Post([&] { released.wait(); }, "a", true);
    pool.Post(web::BuildPool::Job([&](bool overdue) { record(overdue ? "other, overdue" : "other"); }), "b", false);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    for (int i = 0; i < 3; ++i) pool.Post([&, i] { record("urgent " + std::to_string(i)); }, "a", true);
    go.set_value();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"other, overdue", "urgent 0", "urgent 1", "urgent 2"}));
}

// With two threads or more, one is kept for urgent jobs: long jobs of the others cannot hold
// every thread while a page of the queue waits.
TEST(BuildPoolOrder, AnUrgentJobRunsWhileJobsOfTheOthersHoldTheRestOfTheThreads) {
  std::vector<std::string> order;
  Mutex order_lock;
  const auto record = [&](std::string what) {
    MutexLock lock(order_lock);
    order.push_back(std::move(what));
  };
  std::promise<void> a_started, go, urgent_ran;
  std::shared_future<void> released = go.get_future().share();
  {
    web::BuildPool pool(2, std::chrono::seconds(30));
    pool.Post([&] {
      a_started.set_value();
      released.wait();
      record("other a");
    }, "a");
    a_started.get_future().wait();
    pool.Post([&] {
      released.wait();
      record("other b");
    }, "b");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // time for a free thread to take b
    pool.Post([&] {
      record("urgent");
      urgent_ran.set_value();
    }, "c", true);
    const bool ran = urgent_ran.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    go.set_value();  // before the assertion, so that a failure cannot leave the threads waiting
    EXPECT_TRUE(ran) << "the urgent job waited for the others' jobs";
  }
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], "urgent");
}

// Requests for a page that another request is building wait without holding a thread: with
// more of them than build threads, another page is still built meanwhile, and the one build
// answers them all once it ends.
TEST(PageCacheWaits, WaitingRequestsHoldNoThreadAndShareTheBuild) {
  web::PageCache cache;
  web::BuildPool threads(2);
  std::promise<void> building, go;
  std::shared_future<void> released = go.get_future().share();
  std::atomic<int> slow_builds{0};
  const web::PageCache::Builder slow = [&] {
    if (++slow_builds == 1) building.set_value();
    released.wait();
    web::BuiltPage page;
    page.token = "1";
    page.body = "slow";
    return page;
  };
  const web::PageCache::Builder quick = [] {
    web::BuiltPage page;
    page.body = "quick";
    return page;
  };

  // One request of a page from its arrival to its answer, woken on the pool as the server does.
  struct Request {
    web::PageCache::Wait wait;
    std::promise<std::string> answer;
  };
  constexpr int kRequests = 6;
  std::vector<Request> requests(kRequests);
  std::function<void(Request&, bool)> step = [&](Request& r, bool resumed) {
    const auto wake = [&] { threads.Post([&] { step(r, true); }, {}, true); };
    const auto page = resumed ? cache.Resume(r.wait, "1", slow, wake) : cache.Start("slow", "1", web::PageCache::Clock::now(), slow, r.wait, wake);
    if (page) r.answer.set_value(page->body);
  };
  std::vector<std::future<std::string>> answers;
  for (Request& r : requests) answers.push_back(r.answer.get_future());
  threads.Post([&] { step(requests[0], false); }, {}, true);
  building.get_future().wait();
  for (int i = 1; i < kRequests; ++i) threads.Post([&, i] { step(requests[i], false); }, {}, true);

  std::promise<std::string> other;
  threads.Post([&] { other.set_value(cache.Get("other", "1", quick)->body); }, {}, true);
  auto other_answer = other.get_future();
  const bool other_ready = other_answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(other_ready) << "another page is built while one build is stuck and its waiters wait";
  if (other_ready) {
    EXPECT_EQ(other_answer.get(), "quick");
  }
  for (auto& answer : answers) EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  go.set_value();  // (the pool's threads end once the stuck build and the other page are done)
  for (auto& answer : answers) {
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(answer.get(), "slow");
  }
  EXPECT_EQ(slow_builds.load(), 1) << "the requests that waited take the page of the build they waited for";
}

// After the database could not be read for a moment, the watcher's new connection never
// repeats a token of the old one: a page kept before cannot pass for current.
TEST(ChangeWatcher, TokensAfterAReconnectNeverRepeatEarlierOnes) {
  const fs::path file = fs::temp_directory_path() / ("galvora-watcher-" + std::to_string(::getpid()) + ".sqlite");
  fs::remove(file);
  const auto commit = [&] {
    data::OpenDatabase(file.string(), {.read_only = false, .create = true})->Exec("insert into t values (1)");
  };
  data::OpenDatabase(file.string(), {.read_only = false, .create = true})->Exec("create table t (x integer)");

  web::ChangeWatcher watcher(file.string());
  // Read afresh or reused, a token holds every commit made before the moment it names, and that
  // moment is never before the call began.
  const auto current = [&] {
    const auto called = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point as_of{};
    std::string token = watcher.Current(&as_of);
    EXPECT_GE(as_of, called);
    EXPECT_LE(as_of, std::chrono::steady_clock::now());
    return token;
  };
  std::vector<std::string> seen = {current()};
  EXPECT_EQ(current(), seen[0]);
  commit();
  seen.push_back(current());
  ASSERT_NE(seen[0], seen[1]);

  // The file stops being a database for a moment (its header overwritten), then comes back.
  std::string header(100, '\0');
  {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.read(header.data(), static_cast<std::streamsize>(header.size()));
    f.seekp(0);
    f << std::string(16, 'X');
    f.seekp(24);
    f << std::string(4, '\x7f');
  }
  EXPECT_THROW(watcher.Current(), data::DbError);
  {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.write(header.data(), static_cast<std::streamsize>(header.size()));
  }

  for (int i = 0; i < 4; ++i) {
    const std::string token = current();
    for (const std::string& earlier : seen) EXPECT_NE(token, earlier) << "after " << i << " commits";
    seen.push_back(token);
    commit();
  }
  fs::remove(file);
}

// Callers that wait for the token without holding their thread see every commit made before
// they asked, many callers share a poll, and a database that cannot be reached answers them
// (it does not leave them waiting).
TEST(ChangeWatcher, WaitingCallersSeeEveryCommitMadeBeforeTheyAsked) {
  const fs::path file = fs::temp_directory_path() / ("galvora-when-" + std::to_string(::getpid()) + ".sqlite");
  fs::remove(file);
  const auto writer = data::OpenDatabase(file.string(), {.read_only = false, .create = true});
  writer->Exec("create table t (x integer)");
  web::ChangeWatcher watcher(file.string(), false);
  const auto when_current = [&] {
    auto reading = std::make_shared<std::promise<web::ChangeWatcher::Reading>>();
    watcher.WhenCurrent([reading](const web::ChangeWatcher::Reading& r) { reading->set_value(r); });
    return reading->get_future();
  };

  std::string last = when_current().get().token;
  for (int commit = 0; commit < 50; ++commit) {
    writer->Exec("insert into t values (1)");
    // Many callers ask at once: each sees the commit.
    std::vector<std::future<web::ChangeWatcher::Reading>> readings;
    for (int i = 0; i < 8; ++i) readings.push_back(when_current());
    for (auto& reading : readings) {
      ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
      const auto r = reading.get();
      ASSERT_TRUE(r.ok()) << r.error;
      EXPECT_NE(r.token, last) << "commit " << commit;
    }
    last = watcher.Current();
  }

  web::ChangeWatcher lost((fs::temp_directory_path() / "galvora-no-such-folder" / "meet.sqlite").string(), false);
  auto reading = std::make_shared<std::promise<web::ChangeWatcher::Reading>>();
  lost.WhenCurrent([reading](const web::ChangeWatcher::Reading& r) { reading->set_value(r); });
  auto answer = reading->get_future();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(answer.get().ok());
  fs::remove(file);
}

}  // namespace
}  // namespace galvora::testing
