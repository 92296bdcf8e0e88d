// A busy server that may answer with older pages (`older_page_when_overloaded`): a request whose
// build waited past the bound gets the newest kept page of its key, marked "X-Galvora-Older" with
// the seconds it is behind, as a 304 as well as a 200 (a client that holds that page must not be
// told it is current); the server no longer busy answers current pages, unmarked.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "event_client.h"
#include "support/fixture_meet.h"
#include "web_harness.h"

namespace galvora::testing {
namespace {

using namespace std::chrono_literals;

// Waits (at most 10 s) until a session of the database waits for a lock.
bool SomeoneWaitsForALock(data::Database& db) {
  for (int i = 0; i < 200; ++i) {
    const auto rows = db.Query("select count(*) from pg_locks where not granted");
    if (rows->Next() && rows->GetText(0) != "0") return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

TEST(BusyOlder, ARequestPastTheBoundGetsTheKeptPageMarkedOlderAsA200OrA304) {
  const auto meet = FixtureMeet::OnPostgres();
  meet->AddMeet(1, "Spring Open");
  meet->AddEventGroup(1, {"Vault", "Bars"});
  meet->AddGym(10, "Aces");
  meet->SetHost("1");
  meet->AddGymnast(1, 1, "Ann", "A", 10, 1, {{"E1S1", 9.0}, {"E1Final", 9.0}, {"E2S1", 8.0}, {"E2Final", 8.0}});
  TestServer server(meet->uri(), {RankingEntry("Vault", "1"), RankingEntry("Bars", "2")}, ShippedTemplates(),
                    "Test Meet", std::nullopt, [](web::HttpOptions& options) {
                      options.build_threads = 1;
                      options.older_page_when_overloaded = true;
                    });
  const std::string tag = HeaderValue(server.Get("/?p=1").headers, "ETag");
  ASSERT_FALSE(tag.empty());
  ASSERT_EQ(server.Get("/?p=0").status, 200);
  meet->Exec("update gymnasts set e1s1 = 9.5, e1final = 9.5 where meetid = 1 and num = 1");  // no page is current

  // Another session holds the gymnasts table, so the Vault page's build holds the only build
  // thread; the Bars requests wait for it past the bound (1.75 s).
  const auto holder = data::OpenDatabase(meet->uri(), {.read_only = false});
  holder->Exec("begin");
  holder->Exec("lock table gymnasts in access exclusive mode");
  auto building = std::async(std::launch::async, [&server] { return server.Get("/?p=0"); });
  ASSERT_TRUE(SomeoneWaitsForALock(meet->db()));
  struct Case {
    const char* what;
    std::string headers;
    int status;
  };
  const std::vector<Case> cases = {{"asked with the kept page's tag", "If-None-Match: " + tag + "\r\n", 304},
                                   {"asked plainly", "", 200}};
  std::vector<std::future<HttpResult>> answers;
  for (const Case& c : cases)
    answers.push_back(std::async(std::launch::async, [&server, &c] { return HttpGet(server.port(), "/?p=1", c.headers); }));
  std::this_thread::sleep_for(3s);
  holder->Exec("rollback");
  EXPECT_EQ(building.get().status, 200);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const HttpResult answer = answers[i].get();
    EXPECT_EQ(answer.status, cases[i].status);
    EXPECT_EQ(HeaderValue(answer.headers, "ETag"), tag);
    const std::string older = HeaderValue(answer.headers, "X-Galvora-Older");
    ASSERT_FALSE(older.empty()) << answer.headers;
    EXPECT_GE(std::stoi(older), 1) << "whole seconds since the kept page's build began, past the bound";
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", not busy");
    const HttpResult answer = HttpGet(server.port(), "/?p=1", c.headers);
    EXPECT_EQ(HeaderValue(answer.headers, "X-Galvora-Older"), "") << answer.headers;
  }
}

}  // namespace
}  // namespace galvora::testing
