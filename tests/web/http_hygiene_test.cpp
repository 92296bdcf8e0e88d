// The HTTP layer against clients that could hurt others: framing that hides a second request,
// targets that are not paths, crowds of stalled connections, kept connections, the per-address
// limit, builds bounded by their threads and a stop with requests in flight.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "process_counts.h"
#include "raw_client.h"
#include "support/fixture_meet.h"
#include "web/build_pool.h"
#include "web/request_check.h"
#include "web_harness.h"

namespace galvora::testing {
namespace {

using namespace std::chrono_literals;

// Runs each row through CheckRequest on its own, with no server, so a failure points at the
// decision and not at the socket code. The message names method and target because many rows
// differ only in their framing.
TEST(RequestCheck, DecidesFromTheRequestAsSent) {
  struct Case {
    std::string method, target;
    web::RequestFraming framing;
    int status;
    bool close;
  };
  // The rows also pin which check wins. CONNECT with a target that is no path gives 400, not 405,
  // so the target's form is judged before the method. POST with framing {2, false, true} gives
  // 400, while {1, false, true} gives 405. Every 400 closes the connection; a 405 closes it for
  // that POST but not for the DELETE without framing. Methods are case-sensitive, and "/%3Fp=0" is
  // 404 because an encoded question mark starts no query.
  const std::vector<Case> cases = {
      {"GET", "/", {}, 0, false},
      {"HEAD", "/?p=1&r=2", {}, 0, false},
      {"GET", "/?p=0", {1, false, false}, 0, false},  // "Content-Length: 0"
      {"GET", "/", {2, false, false}, 400, true},
      {"GET", "/", {1, true, true}, 400, true},
      {"GET", "/", {0, true, false}, 400, true},
      {"GET", "/", {1, false, true}, 400, true},
      {"HEAD", "/", {1, false, true}, 400, true},
      {"POST", "/", {2, false, true}, 400, true},
      {"GET", "http://127.0.0.1/?p=0", {}, 400, true},
      {"OPTIONS", "*", {}, 400, true},
      {"CONNECT", "127.0.0.1:22", {}, 400, true},
      {"GET", "", {}, 400, true},
      {"POST", "/", {1, false, true}, 405, true},
      {"DELETE", "/", {}, 405, false},
      {"get", "/", {}, 405, false},
      {"GET", "//", {}, 404, false},
      {"GET", "/%2F", {}, 404, false},
      {"GET", "/index.htm?p=0", {}, 404, false},
      {"GET", "/%3Fp=0", {}, 404, false},
  };
  for (const Case& c : cases) {
    const web::RequestVerdict verdict = web::CheckRequest(c.method, c.target, c.framing);
    EXPECT_EQ(verdict.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(verdict.close, c.close) << c.method << " " << c.target;
  }
  // Only the first question mark splits the target; a later one belongs to the query. A target
  // without one gives an empty query.
  EXPECT_EQ(web::QueryOf("/?p=1&r=2?x"), "p=1&r=2?x");
  EXPECT_EQ(web::QueryOf("/"), "");
}

// Fills the queue of a one-thread pool while its thread is held, then lets it run and reads the
// order in which the jobs ran. With one thread that order is fixed by the pool's choices alone.
TEST(BuildPool, TakesLanesInTurnUrgentJobsFirstAndTellsOverdueOnes) {
  std::mutex mutex;
  std::vector<std::string> order;
  // started reports that the thread is inside the first job, and release lets it go on. Both are
  // declared outside the pool's scope, because the blocking job uses them by reference until the
  // pool has ended.
  std::promise<void> started, release;
  std::shared_future<void> gate = release.get_future().share();
  {
    web::BuildPool pool(1, 50ms, 16);
    pool.Post([&](bool) {
      started.set_value();
      gate.wait();
    });
    started.get_future().wait();  // the only thread is busy: the jobs below wait
    // The name is copied into the returned job, since the parameter is gone by the time the job
    // runs. An overdue job leaves its name with "!" at the end.
    const auto job = [&](std::string name) {
      return [&, name](bool overdue) {
        std::lock_guard lock(mutex);
        order.push_back(name + (overdue ? "!" : ""));
      };
    };
    // With b0, u, d0 and d1 these make eight waiting jobs, half of the 16 places. Four of them are
    // in lane "a", a quarter of 16, so a4 is refused while e0 still finds room.
    for (const char* name : {"a0", "a1", "a2", "a3"}) EXPECT_TRUE(pool.Post(job(name), "a"));
    EXPECT_TRUE(pool.Post(job("b0"), "b"));
    EXPECT_TRUE(pool.Post(job("u"), "c", true));
    EXPECT_TRUE(pool.Post(job("d0"), "d"));
    EXPECT_TRUE(pool.Post(job("d1"), "d"));
    // Half of the waiting list is taken: lane "a" holds its quarter, other lanes still get in.
    EXPECT_FALSE(pool.Post(job("a4"), "a"));
    EXPECT_TRUE(pool.Post(job("e0"), "e"));
    // Longer than the 50 ms bound, so each waiting job must be told it is overdue.
    std::this_thread::sleep_for(80ms);
    release.set_value();
  }
  // The urgent job runs first although it was posted sixth. Then each lane gives one job per
  // round: a0 b0 d0 e0, then a1 d1, then a2, then a3. The list is read after the pool's scope, so
  // its destructor has to finish the waiting jobs first.
  EXPECT_EQ(order, (std::vector<std::string>{"u!", "a0!", "b0!", "d0!", "e0!", "a1!", "d1!", "a2!", "a3!"}));
  // A job that did not wait past the bound is not overdue.
  bool overdue = true;
  {
    web::BuildPool pool(1, 10s);
    // overdue starts as true, so the check below also fails if the job never runs.
    pool.Post([&](bool o) { overdue = o; });
  }
  EXPECT_FALSE(overdue);
}

// Everything the server sends on one connection until it closes it (or `limit` passes).
std::string ReadUntilClosed(ClientSocket& client, std::chrono::milliseconds limit, bool& closed) {
  // The limit applies to each Receive call, not to the whole read, so a server that keeps sending
  // can hold this longer than one limit.
  std::string data;
  bool timed_out = false;
  closed = false;
  while (!closed && !timed_out) data += client.Receive(limit, closed, timed_out);
  return data;
}

// Counts status lines: at the start of the data, after a line break, or right after the ">" that
// ends a page, where a second answer follows without a break. The same text elsewhere in a page is
// not counted.
int CountAnswers(const std::string& data) {
  int n = 0;
  for (size_t at = 0; (at = data.find("HTTP/1.", at)) != std::string::npos; ++at)
    if (at == 0 || data.compare(at - 2, 2, "\r\n") == 0 || data[at - 1] == '>') ++n;
  return n;
}

// Each test gets a new meet. As a member it outlives the servers, which are locals of the test
// bodies.
class HttpHygieneTest : public ::testing::Test {
 protected:
  HttpHygieneTest() {
    meet_.AddMeet(1, "Spring Open");
    meet_.SetHost("1");
  }
  FixtureMeet meet_;
};

TEST_F(HttpHygieneTest, FramingThatCouldHideASecondRequestIsRefusedAndTheConnectionClosed) {
  TestServer server(meet_.uri());
  // A complete request of 32 bytes. With the lengths 0 and 32 in the first case, a reader that
  // believes the first sees two requests and one that believes the second sees a single request
  // with a body. An extra answer would show that these bytes were run.
  const std::string smuggled = "GET /?p=-2 HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"two lengths", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: " +
                          std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled},
      {"length and chunked", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
                             "0\r\n\r\n" + smuggled},
      {"chunked", "GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled},
      {"body on GET", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n" +
                          smuggled},
      {"body on HEAD", "HEAD / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc" + smuggled},
  };
  for (const auto& [name, raw] : cases) {
    ClientSocket client(server.port());
    client.Send(raw);
    bool closed = false;
    // Reading to the close is what makes the count meaningful: a second answer could arrive after
    // the first.
    const std::string data = ReadUntilClosed(client, 5s, closed);
    EXPECT_TRUE(data.starts_with("HTTP/1.1 400 ")) << name << ": " << data.substr(0, 60);
    EXPECT_TRUE(closed) << name;
    EXPECT_EQ(CountAnswers(data), 1) << name << ": the rest was answered as a request of its own";
  }
  // A plain "Content-Length: 0" is no body.
  EXPECT_EQ(HttpGet(server.port(), "/", "Content-Length: 0\r\n").status, 200);
}

TEST_F(HttpHygieneTest, AnswersOddTargetsCleanlyAndNeverEchoesTheClient) {
  TestServer server(meet_.uri());
  const std::vector<std::pair<std::string, int>> cases = {
      {"GET http://127.0.0.1/?p=0 HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"GET / HTTP/HTTX/1.1\r\nHost: x\r\n\r\n", 400},
      {"GET / HTTQ/1.1\r\nHost: x\r\n\r\n", 400},
  };
  for (const auto& [raw, status] : cases) {
    const Exchange e = RawExchange(server.port(), raw);
    EXPECT_EQ(e.status, status) << raw;
  }
  ClientSocket client(server.port());
  // The marker HTTX stands in both the request line and a header, so an error text that quoted
  // either would be found below.
  client.Send("GET / HTTP/HTTX/1.1\r\nHost: x\r\nX-Echo: HTTX\r\n\r\n");
  bool closed = false;
  const std::string data = ReadUntilClosed(client, 5s, closed);
  EXPECT_TRUE(data.starts_with("HTTP/1.1 400 ")) << data.substr(0, 40);
  EXPECT_EQ(data.find("HTTX"), std::string::npos) << data;
}

TEST_F(HttpHygieneTest, HundredsOfStalledConnectionsDoNotDelayOthers) {
  TestServer server(meet_.uri());
  ASSERT_EQ(server.Get("/").status, 200);
  std::vector<std::unique_ptr<ClientSocket>> stalled;
  // Four ways to stall, 100 clients each: nothing sent, one byte, headers without the closing
  // blank line, and a request line cut in the middle.
  const char* halves[] = {"", "G", "GET /?p=0 HTTP/1.1\r\nHost: x\r\n", "GET /?p=0 HT"};
  for (int i = 0; i < 400; ++i) {
    stalled.push_back(std::make_unique<ClientSocket>(server.port()));
    stalled.back()->Send(halves[i % 4]);
  }
  // The crowd must be open on the server before the timing below means anything. The count may
  // exceed 400 if the connection of the first Get is still open.
  ASSERT_TRUE(WaitFor([&] { return server.server().OpenConnections() >= 400; }));
  for (const char* target : {"/", "/?p=-2", "/?p=1&r=2"}) {
    const Exchange e = RawExchange(server.port(), "GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n\r\n", 1500ms);
    EXPECT_EQ(e.status, 200) << target << (e.hung ? " (no answer while the stalled clients waited)" : "");
  }
}

// A server of its own with the options of a test.
struct SmallServer {
  // Port 0 lets the system pick a free port, so tests do not collide. The pages are those of the
  // base server, so base must be declared first and outlive this one. Holding the server by
  // pointer lets a test stop it early.
  SmallServer(TestServer& base, web::HttpOptions options) {
    options.bind = "127.0.0.1";
    options.port = 0;
    server = std::make_unique<web::HttpServer>(options, base.pages());
  }
  std::unique_ptr<web::HttpServer> server;
};

TEST_F(HttpHygieneTest, KeepsIdleConnectionsForTheKeepAliveWaitOnly) {
  TestServer base(meet_.uri());
  web::HttpOptions options;
  // The 1200 ms pause below lies between the two waits, so the second request succeeds only if an
  // idle connection is measured by keep_alive_ms.
  options.idle_timeout_ms = 500;
  options.keep_alive_ms = 2500;
  SmallServer small(base, options);
  ClientSocket client(small.server->port());
  const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  bool closed = false, timed_out = false;
  client.Send(request);
  EXPECT_TRUE(client.Receive(5s, closed, timed_out).starts_with("HTTP/1.1 200"));
  // Idle for longer than the request timeout: the connection is still kept.
  std::this_thread::sleep_for(1200ms);
  client.Send(request);
  std::string second = client.Receive(5s, closed, timed_out);
  EXPECT_TRUE(second.starts_with("HTTP/1.1 200")) << second.substr(0, 40);
  // Then it is closed once the keep-alive wait has passed.
  const auto answered = std::chrono::steady_clock::now();
  while (!closed && !timed_out) client.Receive(6s, closed, timed_out);
  EXPECT_TRUE(closed);
  // The clock starts when the client has the answer, slightly later than the server's own wait can
  // begin, hence 2 s and not the full 2.5 s.
  EXPECT_GE(std::chrono::steady_clock::now() - answered, 2s);
}

TEST_F(HttpHygieneTest, LimitsConnectionsPerAddressOnlyWhenAsked) {
  TestServer base(meet_.uri());
  web::HttpOptions options;
  options.max_per_address = 2;
  SmallServer small(base, options);
  ClientSocket a(small.server->port()), b(small.server->port());
  // Both silent connections must be counted before the third arrives, or the third might be let
  // in.
  ASSERT_TRUE(WaitFor([&] { return small.server->OpenConnections() == 2; }));
  const Exchange third = RawExchange(small.server->port(), "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 5s);
  // Status 0 with a closed connection means that the third client got no answer at all.
  EXPECT_EQ(third.status, 0);
  EXPECT_TRUE(third.closed);
  // The default has no limit.
  std::vector<std::unique_ptr<ClientSocket>> many;
  for (int i = 0; i < 20; ++i) many.push_back(std::make_unique<ClientSocket>(base.port()));
  EXPECT_EQ(RawExchange(base.port(), "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").status, 200);
}

TEST_F(HttpHygieneTest, NearTheConnectionLimitTheLongestIdleConnectionsMakeRoom) {
  TestServer base(meet_.uri());
  web::HttpOptions options;
  options.max_connections = 40;  // idle ones are closed beyond 36
  SmallServer small(base, options);
  const int port = small.server->port();
  const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  // A client in the middle of its request is not idle: it is never closed to make room.
  ClientSocket busy(port);
  // The blank line that ends the headers is held back until the end of the test, which keeps this
  // request unfinished while 60 other clients come and go.
  busy.Send("GET / HTTP/1.1\r\nHost: x\r\n");
  std::vector<std::unique_ptr<ClientSocket>> kept;
  for (int i = 0; i < 60; ++i) {
    kept.push_back(std::make_unique<ClientSocket>(port));
    kept.back()->Send(request);
    // The whole answer is read: bytes left in the socket would be taken for the next answer.
    EXPECT_EQ(ReadAnswer(*kept.back(), 5s).status, 200) << "client " << i;
  }
  EXPECT_LE(small.server->OpenConnections(), 40);
  // The longest idle went first; the latest is still kept and answers on its connection.
  bool closed = false, timed_out = false;
  kept.front()->Receive(2s, closed, timed_out);
  EXPECT_TRUE(closed);
  kept.back()->Send(request);
  EXPECT_EQ(ReadAnswer(*kept.back(), 5s).status, 200);
  busy.Send("Connection: close\r\n\r\n");
  EXPECT_TRUE(busy.Receive(5s, closed, timed_out).starts_with("HTTP/1.1 200"));
}

TEST_F(HttpHygieneTest, BuildsNeverTakeMoreDatabaseConnectionsThanBuildThreads) {
  TestServer base(meet_.uri());
  web::HttpOptions options;
  options.build_threads = 2;
  SmallServer small(base, options);
  // Every target a page of its own (r differs), all asked at once: each must be built.
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int i = 0; i < 24; ++i)
    clients.emplace_back([&, i] {
      if (HttpGet(small.server->port(), "/?p=-1&r=" + std::to_string(i)).status == 200) ++answered;
    });
  for (auto& client : clients) client.join();
  EXPECT_EQ(answered.load(), 24);
  // The base server gets no requests here, so the connections counted come from the small server's
  // builds.
  EXPECT_LE(base.pool().GetCounts().created, 2);
}

TEST_F(HttpHygieneTest, CountsConnectionsAndStopsAfterAnsweringTheRequestsInFlight) {
  TestServer base(meet_.uri());
  // Declared before the server, whose callback writes to it until the server is gone. It starts at
  // -1 so that the final 0 must have been reported.
  std::atomic<int> last_count{-1};
  web::HttpOptions options;
  options.on_connections_changed = [&](int open) { last_count = open; };
  SmallServer small(base, options);
  const int port = small.server->port();
  std::vector<std::unique_ptr<ClientSocket>> clients;
  for (int i = 0; i < 12; ++i) {
    clients.push_back(std::make_unique<ClientSocket>(port));
    clients.back()->Send("GET /?p=-1&s=" + std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n\r\n");
  }
  // A client not yet accepted when the stop begins could go unanswered, so all 12 must be counted
  // first.
  ASSERT_TRUE(WaitFor([&] { return last_count.load() == 12; }));
  small.server.reset();  // while those pages are built
  for (auto& client : clients) {
    bool closed = false;
    const std::string data = ReadUntilClosed(*client, 5s, closed);
    EXPECT_TRUE(data.starts_with("HTTP/1.1 200")) << data.substr(0, 40);
    EXPECT_TRUE(closed);
  }
  EXPECT_EQ(last_count.load(), 0);
}

}  // namespace
}  // namespace galvora::testing
