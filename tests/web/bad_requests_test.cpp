// Hostile and malformed requests through the real server: every one is answered with a page or a
// 4xx (or, for broken HTTP, the connection is closed), the service keeps serving, and a long run
// of them leaves no thread, file descriptor or pool connection behind.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "process_counts.h"
#include "queue/entry_builder.h"
#include "raw_client.h"
#include "support/fixture_meet.h"
#include "web_harness.h"

namespace galvora::testing {
namespace {

using namespace std::chrono_literals;

// What a case may be answered with.
enum class Expect {
  kPage,          // 200
  kNotFound,      // 404
  kNotAllowed,    // 405, or another 4xx when the HTTP library refuses the method itself
  kPageOr4xx,     // 200 or a 4xx
  kMalformed,     // 200, a 4xx, or the connection closed without an answer
  kVersion,       // 505 (version not supported), a 4xx, or the connection closed
};

// One request and the answers it may get. `raw` is sent as it stands, so it can hold what an HTTP
// client would refuse to send. A request with a raw NUL byte must be built with an explicit
// length, since a plain literal ends at the first NUL.
struct Case {
  std::string name;
  std::string raw;
  Expect expect;
};

// `headers` must consist of whole lines that each end in CRLF, because the blank line that ends
// the request head follows directly. "Connection: close" asks the server to close after its answer
// instead of waiting for another request.
std::string Get(const std::string& target, const std::string& headers = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n";
}

// The explicit zero length makes the request complete without a body, so the answer depends on the
// method and not on missing data.
std::string Method(const std::string& method) {
  return method + " / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// Repeat("p=0&r=1&", 1000) gives 8,000 characters holding 2,000 parameters; a count of zero gives
// an empty string.
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Builds the same list in the same order on each call, so the tests can pick cases by index.
// Unreadable query values still expect a page, because they fall back to a default instead of
// causing an error. The wider expectations are for requests that the HTTP library may turn away
// before any page code runs.
std::vector<Case> Cases() {
  std::vector<Case> cases = {
      // Query strings: garbage, overlong values, huge numbers, signs, blanks and percent-encoding.
      {"letters", Get("/?p=abc"), Expect::kPage},
      {"bad escapes", Get("/?p=%zz&r=%%%&f=%&s=%4"), Expect::kPage},
      {"empty pairs", Get("/?&&&==&p&=&p="), Expect::kPage},
      {"huge numbers", Get("/?p=99999999999999999999&r=99999999999&f=-99999999999&s=2147483648"), Expect::kPage},
      {"32-bit limits", Get("/?p=-2147483648&r=2147483647&f=-2147483648&s=-1"), Expect::kPage},
      {"plus sign", Get("/?p=+0&r=+1"), Expect::kPage},
      {"encoded sign", Get("/?p=%2B0&r=%2D1&f=%2d5"), Expect::kPage},
      {"blank before", Get("/?p=%200&r=+1+"), Expect::kPage},
      {"encoded NUL", Get("/?p=0%00&r=%00"), Expect::kPage},
      {"repeated", Get("/?p=0&p=1&p=2"), Expect::kPage},
      {"exponent and hex", Get("/?p=1e3&r=0x10"), Expect::kPage},
      {"rotation numbers", Get("/?p=0&r=-5&f=2147483647&s=-2147483648"), Expect::kPage},
      {"long query", Get("/?" + Repeat("p=0&r=1&", 100)), Expect::kPage},
      // 2,000 parameters: more than a connection's request memory holds (closed at once).
      {"overlong query", Get("/?" + Repeat("p=0&r=1&", 1000)), Expect::kMalformed},
      {"overlong value", Get("/?p=0&r=" + std::string(6000, '9')), Expect::kPage},
      {"encoded text", Get("/?p=%3Cscript%3E&%3Cscript%3E=1"), Expect::kPage},
      {"dots in query", Get("/?p=0/../../etc/passwd"), Expect::kPage},
      {"huge request line", Get("/?" + std::string(200000, 'x')), Expect::kMalformed},
      // Paths other than "/".
      {"dot dot", Get("/.."), Expect::kNotFound},
      {"dot dot slash", Get("/../"), Expect::kNotFound},
      {"dot dot file", Get("/../../etc/passwd"), Expect::kNotFound},
      {"encoded dots", Get("/%2e%2e/%2e%2e/etc/passwd"), Expect::kNotFound},
      {"encoded slash", Get("/%2F"), Expect::kNotFound},
      {"encoded slash query", Get("/%2f?p=0"), Expect::kNotFound},
      {"double slash", Get("//?p=0"), Expect::kNotFound},
      {"dot", Get("/./"), Expect::kNotFound},
      {"encoded NUL path", Get("/%00"), Expect::kNotFound},
      {"encoded NUL after", Get("/%00/../?p=0"), Expect::kNotFound},
      {"backslash", Get("/..\\..\\"), Expect::kPageOr4xx},
      {"asterisk", Get("*"), Expect::kMalformed},
      {"absolute URI", Get("http://127.0.0.1/?p=0"), Expect::kMalformed},
      {"encoded question mark", Get("/%3Fp=0"), Expect::kNotFound},
      {"raw NUL in path", std::string("GET /\0/../ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 48),
       Expect::kMalformed},
      // Methods other than GET and HEAD.
      {"POST", Method("POST"), Expect::kNotAllowed},
      {"PUT", Method("PUT"), Expect::kNotAllowed},
      {"DELETE", Method("DELETE"), Expect::kNotAllowed},
      {"PATCH", Method("PATCH"), Expect::kNotAllowed},
      {"OPTIONS", Method("OPTIONS"), Expect::kNotAllowed},
      {"TRACE", Method("TRACE"), Expect::kNotAllowed},
      {"unknown method", Method("BREW"), Expect::kMalformed},
      {"lower-case get", Method("get"), Expect::kMalformed},
      {"CONNECT", "CONNECT 127.0.0.1:22 HTTP/1.1\r\nHost: 127.0.0.1:22\r\n\r\n", Expect::kMalformed},
      {"POST with body", "POST /?p=0 HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\nConnection: close\r\n\r\np=0&r=1&f=1",
       Expect::kNotAllowed},
      // Headers of many kilobytes.
      {"12 KB header", Get("/", "X-Big: " + std::string(12000, 'a') + "\r\n"), Expect::kPageOr4xx},
      {"64 KB header", Get("/", "X-Big: " + std::string(65536, 'a') + "\r\n"), Expect::kMalformed},
      {"many headers", Get("/", Repeat("X-Many: 0123456789\r\n", 300)), Expect::kMalformed},
      {"long cookie", Get("/?p=0", "Cookie: " + Repeat("a=b; ", 2000) + "\r\n"), Expect::kPageOr4xx},
      {"huge accept-encoding", Get("/", "Accept-Encoding: " + Repeat("gzip;q=0, ", 900) + "\r\n"),
       Expect::kPageOr4xx},
      // Broken HTTP.
      {"garbage", "GARBAGE\r\n\r\n", Expect::kMalformed},
      {"empty lines", "\r\n\r\n\r\n\r\n", Expect::kMalformed},
      {"no version", "GET /\r\n\r\n", Expect::kMalformed},
      {"future version", "GET / HTTP/9.9\r\nHost: x\r\n\r\n", Expect::kVersion},
      {"binary", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), Expect::kMalformed},
      {"negative length", Get("/", "Content-Length: -1\r\n"), Expect::kMalformed},
      {"huge length", Get("/", "Content-Length: 99999999999999999999\r\n"), Expect::kMalformed},
      {"chunked garbage", Get("/", "Transfer-Encoding: chunked\r\n") + "zz\r\nnot a chunk\r\n\r\n",
       Expect::kMalformed},
      {"header without colon", Get("/", "NoColonHere\r\n"), Expect::kMalformed},
      {"bare LF", "GET /?p=0 HTTP/1.1\nHost: x\nConnection: close\n\n", Expect::kMalformed},
  };
  return cases;
}

bool Acceptable(const Exchange& e, Expect expect) {
  // Tested before the status, so a connection that got a status but then hung still fails.
  if (e.hung) return false;
  // Covers 400 to 499. Of the 5xx codes only 505 is accepted, and only for kVersion, so a request
  // that provokes a 500 fails whatever its case allows.
  const bool is4xx = e.status >= 400 && e.status < 500;
  switch (expect) {
    case Expect::kPage: return e.status == 200;
    case Expect::kNotFound: return e.status == 404;
    case Expect::kNotAllowed: return is4xx;
    case Expect::kPageOr4xx: return e.status == 200 || is4xx;
    // Status 0 means that no answer was read, which passes only if the server also closed the
    // connection.
    case Expect::kMalformed: return e.status == 200 || is4xx || (e.status == 0 && e.closed);
    case Expect::kVersion: return e.status == 505 || is4xx || (e.status == 0 && e.closed);
  }
  // Reached only by a value outside the enumerators. Without a default label, compilers can warn
  // when a new enumerator has no case.
  return false;
}

// Meet 1 with one apparatus page queued as page 0.
class BadRequestsTest : public ::testing::Test {
 protected:
  BadRequestsTest() {
    meet_.AddMeet(1, "Spring Open");
    meet_.SetHost("1");
    meet_.AddEventGroup(1, {"Vault", "Bars", "Beam", "Floor"});
    meet_.AddGym(10, "Aces");
    meet_.AddGymnast(1, 101, "Ann", "Archer", 10, 1, {{"E1Final", 9.5}, {"E1Start", 10.0}});
    queue::PageSelections page;
    page.event_choice = "Vault";
    page.event_group = {1, 4, 1, "Group 1"};
    page.meets[0].meet = {1, "Spring Open", 100, 0, false, 4, false};
    entry_ = queue::BuildQueueItem(page);
    // Set only after entry_ is built, so both entries share every other selection and a test can
    // tell the two pages apart by title.
    page.suffix = "Second";
    second_ = queue::BuildQueueItem(page);
  }

  // The servers are local to the tests, so they are gone before this database is destroyed.
  FixtureMeet meet_;
  std::string entry_;
  std::string second_;  // "Vault Second"
};

TEST_F(BadRequestsTest, AnswersEveryCaseAndKeepsServing) {
  TestServer server(meet_.uri(), {entry_});
  // Shows that the page works before the first hostile request, so that a later failure can be put
  // down to a case.
  ASSERT_EQ(server.Get("/?p=0").status, 200);
  for (const Case& c : Cases()) {
    const Exchange e = RawExchange(server.port(), c.raw);
    EXPECT_TRUE(Acceptable(e, c.expect)) << c.name << ": status " << e.status << (e.hung ? " (hung)" : "")
                                         << (e.closed ? " (closed)" : "");
    EXPECT_EQ(e.body.find("Statement:"), std::string::npos) << c.name;
    const HttpResult next = server.Get("/?p=0");
    // A wrong answer above lets the loop go on to the other cases, but a server that no longer
    // serves the normal page ends the test here, with the case that came just before it in the
    // message.
    ASSERT_EQ(next.status, 200) << "after " << c.name;
  }
}

TEST_F(BadRequestsTest, RequestParametersNeverPickAnotherPage) {
  // Page 1 has to exist for the trap values to mean anything. 4294967297 is 2^32 + 1, so cut to 32
  // bits it would open page 1, and 4294967296 would open page 0. Reading only the leading digits
  // of "1e0" would also give 1.
  TestServer server(meet_.uri(), {entry_, second_});
  const std::string home = server.Get("/").body;
  // Checks the marker on a known Home page first; the checks below tell the pages apart by this
  // exact markup.
  ASSERT_NE(home.find("<a id=\"navbtnsel\" href=\"/\" aria-current=\"page\">Home</a>"), std::string::npos);
  // Numbers that are not exactly a page number fall back to the Home page, never to a page.
  for (const char* target : {"/?p=abc", "/?p=0x1", "/?p=1e0", "/?p=%201", "/?p=4294967296", "/?p=4294967297",
                             "/?p=1%00", "/?p=-0x1", "/?P=1", "/?pp=1"}) {
    const HttpResult page = server.Get(target);
    EXPECT_EQ(page.status, 200) << target;
    EXPECT_NE(page.body.find("<a id=\"navbtnsel\" href=\"/\" aria-current=\"page\">Home</a>"), std::string::npos) << target;
    // Links to queued pages begin with "?p=" while Home is "/", so this catches a queued page
    // marked as current alongside Home.
    EXPECT_EQ(page.body.find("navbtnsel\" href=\"?p="), std::string::npos) << target;
  }
  // A signed or encoded number reads as that number.
  for (const char* target : {"/?p=%2B1", "/?p=%31", "/?p=1&p=0", "/?p=0001"}) {
    // %2B decodes to a plus sign and %31 to the digit 1, leading zeros do not change the number,
    // and of two p values the first one counts.
    const HttpResult page = server.Get(target);
    EXPECT_NE(page.body.find("<a id=\"navbtnsel\" href=\"?p=1\" aria-current=\"page\">Vault Second</a>"), std::string::npos) << target;
  }
}

TEST_F(BadRequestsTest, DropsAStalledClientWithoutBlockingOthers) {
  TestServer server(meet_.uri(), {entry_});
  ASSERT_EQ(server.Get("/").status, 200);
  // Three clients send half a request each and then say nothing more.
  std::vector<std::unique_ptr<ClientSocket>> stalled;
  // The requests stop at three different points: after whole header lines but before the closing
  // blank line, inside the request line, and after a single byte.
  for (const char* half : {"GET /?p=0 HTTP/1.1\r\nHost: x\r\n", "GET /?p=0 HT", "G"}) {
    // Kept in the vector so that the socket stays open. Destroyed at the end of the turn, it would
    // be a client that hung up, not one that stalled.
    stalled.push_back(std::make_unique<ClientSocket>(server.port()));
    stalled.back()->Send(half);
  }
  const auto started = std::chrono::steady_clock::now();
  // Others are served meanwhile.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(server.Get("/?p=0").status, 200);
  const auto served = std::chrono::steady_clock::now();
  // The stalled clients are dropped once the idle timeout (2 s here) has passed.
  for (auto& client : stalled) {
    // The 15 s limit is far above the idle timeout, so running into it means the client was kept,
    // not that the drop was a little late.
    bool closed = false, timed_out = false;
    std::string answer;
    while (!closed && !timed_out) answer += client->Receive(15s, closed, timed_out);
    EXPECT_TRUE(closed) << "a stalled client was kept";
    // The server may close without a word or send a 4xx first. A page would mean that it had
    // treated half a request as a whole one.
    EXPECT_TRUE(answer.empty() || answer.starts_with("HTTP/1.1 4") || answer.starts_with("HTTP/1.0 4"))
        << answer.substr(0, 40);
  }
  const auto dropped = std::chrono::steady_clock::now();
  // The bound is lower than the 2 s timeout because the clients sent their last bytes before
  // `started` was read, so the measured time can be a little short.
  EXPECT_GE(dropped - started, 1500ms) << "dropped before the idle timeout";
  EXPECT_LT(served - started, dropped - started) << "the others waited for the stalled clients";
  EXPECT_EQ(server.Get("/").status, 200);
}

TEST_F(BadRequestsTest, IdleKeptAliveConnectionsDoNotTakeEveryWorker) {
  // Few workers and a long idle timeout: browsers that keep their connection open after a page
  // must not hold the workers for that long.
  TestServer server(meet_.uri(), {entry_});
  web::HttpOptions options;
  options.bind = "127.0.0.1";
  // Port 0 lets the system choose a free port; small.port() tells which one it was.
  options.port = 0;
  // There are as many workers as idle connections below, so if each connection held its worker,
  // none would be left for the third client.
  options.threads = 2;
  // Twice the 30 s that the last request may wait, so workers held until this timeout would show
  // as a hang and not just as a slow answer.
  options.idle_timeout_ms = 60000;
  // Declared after `server`, whose pages it uses, so it is destroyed first.
  web::HttpServer small(options, server.pages());
  std::vector<std::unique_ptr<ClientSocket>> idle;
  for (int i = 0; i < 2; ++i) {
    idle.push_back(std::make_unique<ClientSocket>(small.port()));
    // Written out by hand because Get() adds "Connection: close", while HTTP/1.1 without that
    // header keeps the connection open.
    idle.back()->Send("GET /?p=0 HTTP/1.1\r\nHost: x\r\n\r\n");
    bool closed = false, timed_out = false;
    // Waiting for the answer makes sure that the server has served this connection and that it is
    // now idle, not still queued.
    EXPECT_FALSE(idle.back()->Receive(10s, closed, timed_out).empty());
  }
  const Exchange next = RawExchange(small.port(), Get("/?p=0"), 30s);
  EXPECT_EQ(next.status, 200) << (next.hung ? "waited for the idle connections" : "");
}

TEST_F(BadRequestsTest, ClientsThatHangUpEarlyDoNotHurtTheService) {
  TestServer server(meet_.uri(), {entry_});
  ASSERT_EQ(server.Get("/").status, 200);
  // No client reads its answer: the socket closes at the end of each turn, while the server may
  // still be working on the page. Even turns, 25 of the 50, close with a reset and the rest close
  // normally.
  for (int i = 0; i < 50; ++i) {
    ClientSocket client(server.port());
    client.Send(Get("/?p=0"));
    if (i % 2 == 0) {
      linger reset{1, 0};  // close with a reset instead of a FIN
      ::setsockopt(client.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
  }
  EXPECT_EQ(server.Get("/?p=0").status, 200);
}

TEST_F(BadRequestsTest, ConcurrentHostileAndNormalClientsAreEachAnswered) {
  TestServer server(meet_.uri(), {entry_, second_});
  ASSERT_EQ(server.Get("/?p=0").status, 200);
  const std::vector<Case> cases = Cases();
  // The client threads only count their failures here; the total is judged once all of them have
  // been joined.
  std::atomic<int> wrong{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t) {
    // `t` is captured by value because the loop changes it while the thread runs. The other
    // captures are references, which is sound because they outlive the join below.
    clients.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        if (t % 2 == 0) {
          // Each hostile thread walks its own stretch of 40 positions, wrapped to the table size:
          // thread 0 takes 0 to 39, thread 2 takes 80 to 119. Different cases therefore overlap in
          // time.
          const Case& c = cases[static_cast<size_t>(t * 40 + i) % cases.size()];
          if (!Acceptable(RawExchange(server.port(), c.raw), c.expect)) ++wrong;
        } else {
          const std::string target = i % 3 == 0 ? "/" : i % 3 == 1 ? "/?p=0" : "/?p=1";
          if (HttpGet(server.port(), target).status != 200) ++wrong;
        }
      }
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(wrong.load(), 0);
  const pool::PoolCounts counts = server.pool().GetCounts();
  // Equal counts mean that every connection the pool created is back in it.
  EXPECT_EQ(counts.created, counts.available);
}

TEST_F(BadRequestsTest, AThousandBadRequestsLeaveNothingBehind) {
  TestServer server(meet_.uri(), {entry_});
  ASSERT_EQ(server.Get("/?p=0").status, 200);
  // The first request's own connection must be gone before the baseline is taken. Counted in, its
  // descriptor would make the later comparison fail or hide a leak of one.
  ASSERT_TRUE(WaitFor([&] { return server.server().OpenConnections() == 0; }));
  const pool::PoolCounts pool_before = server.pool().GetCounts();
  // Taken after a page has been served, so whatever the server opens on first use belongs to the
  // baseline and is not mistaken for a leak.
  const ProcessCounts before = CurrentProcessCounts();

  const std::vector<Case> cases = Cases();
  int answered = 0, closed = 0;
  for (int i = 0; i < 1000; ++i) {
    // Goes through the table in order and starts again at its end, so the requests are spread
    // evenly over the cases.
    const Case& c = cases[static_cast<size_t>(i) % cases.size()];
    const Exchange e = RawExchange(server.port(), c.raw);
    ASSERT_TRUE(Acceptable(e, c.expect)) << "request " << i << " (" << c.name << "): status " << e.status;
    (e.status != 0 ? answered : closed)++;
  }
  // Many cases also accept a close without an answer, so a server that just dropped connections
  // could pass them. This allows at most 99 such closes in 1,000 requests.
  EXPECT_GT(answered, 900);
  EXPECT_EQ(server.Get("/?p=0").status, 200);

  const pool::PoolCounts pool_after = server.pool().GetCounts();
  EXPECT_EQ(pool_after.created, pool_after.available);
  // The requests came one after another, so the connections from before were enough; a higher
  // count would mean that some were lost and replaced.
  EXPECT_EQ(pool_after.created, pool_before.created);
  EXPECT_TRUE(WaitFor([&] { return server.server().OpenConnections() == 0; }));
  // Polled because the server may still be closing sockets and ending threads after the client has
  // read its last answer.
  EXPECT_TRUE(WaitFor([&] { return CurrentProcessCounts() == before; }))
      << "fds " << before.fds << " -> " << CurrentProcessCounts().fds << ", threads " << before.threads << " -> "
      << CurrentProcessCounts().threads;
}

}  // namespace
}  // namespace galvora::testing
