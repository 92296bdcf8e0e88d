// A page's change stream through the real server: an event with the page's new tag when a
// commit changes the page's bytes and none when it does not, the comment line, the stream's
// headers, its exemption from the idle timeouts, the per-address limit, Stop, and many streams
// told of one commit.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "event_client.h"
#include "support/fixture_meet.h"
#include "web_harness.h"

namespace galvora::testing {
namespace {

using std::chrono::milliseconds;

void AddMeet(FixtureMeet& meet) {
  meet.AddMeet(1, "Spring Open");
  meet.AddEventGroup(1, {"Vault", "Bars"});
  meet.AddEventGroup(2, {"Vault", "Bars"});
  meet.AddGym(10, "Aces");
  meet.SetHost("1");
  meet.AddGymnast(1, 1, "Ann", "A", 10, 1, {{"E1S1", 9.0}, {"E1Final", 9.0}});
  meet.AddGymnast(1, 2, "Bea", "B", 10, 1, {{"E1S1", 8.5}, {"E1Final", 8.5}});
  // Of another event group: not on page 0.
  meet.AddGymnast(1, 3, "Cy", "C", 10, 2, {{"E1S1", 7.0}, {"E1Final", 7.0}});
}

std::string SetScore(int num, double score) {
  return "update gymnasts set e1s1 = " + std::to_string(score) + ", e1final = " + std::to_string(score) +
         " where meetid = 1 and num = " + std::to_string(num);
}

const std::string kGzip = "Accept-Encoding: gzip\r\n";

class EventStream : public ::testing::TestWithParam<bool> {
 protected:
  EventStream() : meet_(GetParam() ? FixtureMeet::OnPostgres() : std::make_unique<FixtureMeet>()) { AddMeet(*meet_); }
  std::unique_ptr<TestServer> Server(const std::function<void(web::HttpOptions&)>& adjust = {}) {
    return std::make_unique<TestServer>(meet_->uri(), std::vector<std::string>{RankingEntry("Vault", "1")},
                                        ShippedTemplates(), "Test Meet", std::nullopt, adjust);
  }
  // The ETag a plain request for `target` gets now.
  static std::string TagOf(TestServer& server, const std::string& target, const std::string& extra = "") {
    return HeaderValue(HttpGet(server.port(), target, extra).headers, "ETag");
  }
  std::unique_ptr<FixtureMeet> meet_;
};

TEST_P(EventStream, TellsTheNewTagWhenThePageChangesAndOnlyThen) {
  // Short idle and keep-alive limits: an open stream outlives both.
  const auto server = Server([](web::HttpOptions& options) {
    options.idle_timeout_ms = 300;
    options.keep_alive_ms = 300;
  });
  // The plain and the gzip form have tags of their own; each stream tells its own form's.
  EventClient plain(server->port(), "/?p=0&events");
  EventClient gzip(server->port(), "/?events&p=0", kGzip);
  struct Form {
    EventClient& client;
    std::string extra;
  };
  const std::vector<Form> forms = {{plain, ""}, {gzip, kGzip}};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.extra);
    ASSERT_TRUE(form.client.ReadHead());
    EXPECT_EQ(form.client.status(), 200);
    EXPECT_EQ(form.client.Header("Content-Type"), "text/event-stream");
    EXPECT_EQ(form.client.Header("Cache-Control"), "no-cache");
    EXPECT_EQ(form.client.Header("X-Accel-Buffering"), "no");
    EXPECT_EQ(form.client.Header("Content-Encoding"), "");
    // The first event is the tag current on opening.
    EXPECT_EQ(form.client.NextTag(), TagOf(*server, "/?p=0", form.extra));
  }
  ASSERT_NE(TagOf(*server, "/?p=0"), TagOf(*server, "/?p=0", kGzip));

  std::this_thread::sleep_for(milliseconds(1500));  // past the idle limits
  meet_->Exec(SetScore(3, 7.5));                    // another page's gymnast
  std::this_thread::sleep_for(milliseconds(600));   // time enough for a round
  meet_->Exec(SetScore(1, 9.65));
  for (const Form& form : forms) {
    SCOPED_TRACE(form.extra);
    // The next event is the change of page 0: the other commit told nothing.
    const std::string tag = form.client.NextTag();
    EXPECT_EQ(tag, TagOf(*server, "/?p=0", form.extra));
    EXPECT_EQ(form.client.Next(milliseconds(600)), std::nullopt) << "one change, one event";
    EXPECT_FALSE(form.client.ended());
  }
}

TEST_P(EventStream, FiveHundredStreamsAreEachToldOfACommit) {
  const auto server = Server();
  std::vector<std::unique_ptr<EventClient>> clients;
  for (int i = 0; i < 500; ++i) clients.push_back(std::make_unique<EventClient>(server->port(), "/?p=0&events"));
  const std::string before = TagOf(*server, "/?p=0");
  for (auto& client : clients) ASSERT_EQ(client->NextTag(), before);
  meet_->Exec(SetScore(2, 9.9));
  const std::string after = TagOf(*server, "/?p=0");
  ASSERT_NE(after, before);
  int told = 0;
  for (auto& client : clients) told += client->NextTag() == after ? 1 : 0;
  EXPECT_EQ(told, 500);
}

INSTANTIATE_TEST_SUITE_P(Backends, EventStream, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "PostgreSQL" : "SQLite"); });

class EventStreamSQLite : public ::testing::Test {
 protected:
  EventStreamSQLite() { AddMeet(meet_); }
  std::unique_ptr<TestServer> Server(const std::function<void(web::HttpOptions&)>& adjust = {}) {
    return std::make_unique<TestServer>(meet_.uri(), std::vector<std::string>{RankingEntry("Vault", "1")},
                                        ShippedTemplates(), "Test Meet", std::nullopt, adjust);
  }
  FixtureMeet meet_;
};

TEST_F(EventStreamSQLite, ABoardsStreamTellsTheBoardsTag) {
  const auto server = Server();
  const std::string board = "/?board=0&rows=5";
  EventClient client(server->port(), board + "&events");
  const std::string before = HeaderValue(HttpGet(server->port(), board).headers, "ETag");
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(client.NextTag(), before);
  meet_.Exec(SetScore(1, 9.4));
  const std::string after = client.NextTag();
  EXPECT_NE(after, before);
  EXPECT_EQ(after, HeaderValue(HttpGet(server->port(), board).headers, "ETag"));
}

TEST_F(EventStreamSQLite, ACommentLineComesAtEveryInterval) {
  const auto server = Server([](web::HttpOptions& options) { options.event_comment_ms = 200; });
  EventClient client(server->port(), "/?p=0&events");
  ASSERT_FALSE(client.NextTag().empty());
  for (int i = 0; i < 2; ++i) EXPECT_EQ(client.Next(milliseconds(2000)), ": keep-alive");
}

TEST_F(EventStreamSQLite, StopEndsOpenStreamsAtOnce) {
  auto server = Server();
  std::vector<std::unique_ptr<EventClient>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<EventClient>(server->port(), "/?p=0&events"));
    ASSERT_FALSE(clients.back()->NextTag().empty());
  }
  const auto start = std::chrono::steady_clock::now();
  server.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(2000));
  for (auto& client : clients) {
    EXPECT_EQ(client->Next(milliseconds(2000)), std::nullopt);
    EXPECT_TRUE(client->ended());
  }
}

TEST_F(EventStreamSQLite, OnlyAPageThatIsASuccessOpensAStream) {
  const auto server = Server();
  struct Case {
    const char* raw;
    int status;
  };
  const std::vector<Case> cases = {
      {"GET /other?p=0&events HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 404},
      {"POST /?p=0&events HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", 405},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(RawExchange(server->port(), c.raw).status, c.status);
  }
  // HEAD asks for the page's headers.
  const HttpResult head = HttpRaw(server->port(), "HEAD /?p=0&events HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(HeaderValue(head.headers, "Content-Type"), "text/html");
}

TEST_F(EventStreamSQLite, StreamsCountTowardsTheLimitPerAddress) {
  const auto server = Server([](web::HttpOptions& options) {
    options.max_per_address = 2;
    options.event_comment_ms = 200;
  });
  auto first = std::make_unique<EventClient>(server->port(), "/?p=0&events");
  EventClient second(server->port(), "/?p=0&events");
  ASSERT_FALSE(first->NextTag().empty());
  ASSERT_FALSE(second.NextTag().empty());
  EXPECT_EQ(RawExchange(server->port(), "GET /?p=0 HTTP/1.1\r\nHost: x\r\n\r\n").status, 0) << "a third connection";
  first.reset();
  // The server notices the closed stream when it writes to it (here, the comment lines).
  int status = 0;
  for (int tries = 0; tries < 50 && status != 200; ++tries) {
    std::this_thread::sleep_for(milliseconds(50));
    status = RawExchange(server->port(), "GET /?p=0 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").status;
  }
  EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace galvora::testing
