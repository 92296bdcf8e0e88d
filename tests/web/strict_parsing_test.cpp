// Requests whose header block one server could read differently from another (a proxy in front,
// say) are refused with 400 and their connection closed, so nothing after them is read as a
// request; a query of too many parameters is answered, not dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "raw_client.h"
#include "support/fixture_meet.h"
#include "web_harness.h"

namespace galvora::testing {
namespace {

using namespace std::chrono_literals;

// Everything the server sends on one connection until it closes it (or `limit` passes).
std::string ReadAll(ClientSocket& client, std::chrono::milliseconds limit, bool& closed) {
  std::string data;
  bool timed_out = false;
  closed = false;
  while (!closed && !timed_out) data += client.Receive(limit, closed, timed_out);
  return data;
}

int Answers(const std::string& data) {
  int n = 0;
  for (std::size_t at = 0; (at = data.find("HTTP/1.1 ", at)) != std::string::npos; ++at) ++n;
  return n;
}

class StrictParsingTest : public ::testing::Test {
 protected:
  StrictParsingTest() {
    meet_.AddMeet(1, "Spring Open");
    meet_.SetHost("1");
  }
  FixtureMeet meet_;
};

TEST_F(StrictParsingTest, AmbiguousHeaderBlocksAreRefusedAndTheConnectionClosed) {
  TestServer server(meet_.uri());
  // What a lax reader would take for a second request: it must never be answered.
  const std::string smuggled = "GET /?p=-2 HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string length = std::to_string(smuggled.size());
  using namespace std::string_literals;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"blank before the colon", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length : " + length + "\r\n\r\n" + smuggled},
      {"tab before the colon", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length\t: " + length + "\r\n\r\n" + smuggled},
      {"blank before the colon of Host", "GET / HTTP/1.1\r\nHost : x\r\n\r\n" + smuggled},
      {"obs-fold", "GET / HTTP/1.1\r\nHost: x\r\nX-Note: a\r\n b\r\n\r\n" + smuggled},
      {"obs-fold by tab", "GET / HTTP/1.1\r\nHost: x\r\nX-Note: a\r\n\tb\r\n\r\n" + smuggled},
      {"NUL in a value", "GET / HTTP/1.1\r\nHost: x\r\nX-Note: a\0b\r\n\r\n"s + smuggled},
      {"CR in a value", "GET / HTTP/1.1\r\nHost: x\r\nX-Note: a\rb\r\n\r\n" + smuggled},
      {"LF in a value", "GET / HTTP/1.1\r\nHost: x\r\nX-Note: a\nContent-Length: " + length + "\r\n\r\n" + smuggled},
      {"no Host in HTTP/1.1", "GET / HTTP/1.1\r\nX-Note: a\r\n\r\n" + smuggled},
      {"two Hosts", "GET / HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n" + smuggled},
      {"two Hosts, one empty", "GET / HTTP/1.1\r\nHost: \r\nHost: y\r\n\r\n" + smuggled},
  };
  for (const auto& [name, raw] : cases) {
    ClientSocket client(server.port());
    client.Send(raw);
    bool closed = false;
    const std::string data = ReadAll(client, 5s, closed);
    EXPECT_TRUE(data.starts_with("HTTP/1.1 400 ")) << name << ": " << data.substr(0, 60);
    EXPECT_TRUE(closed) << name;
    EXPECT_EQ(Answers(data), 1) << name << ": the rest was answered as a request of its own";
  }
  // What stays accepted: HTTP/1.0 without Host, blanks around a value, an empty Host.
  const std::vector<std::pair<std::string, int>> accepted = {
      {"GET / HTTP/1.0\r\n\r\n", 200},
      {"GET / HTTP/1.1\r\nHost:x\r\nConnection: close\r\n\r\n", 200},
      {"GET / HTTP/1.1\r\nHost: \t x \t\r\nX-Note:\r\nConnection: close\r\n\r\n", 200},
      {"GET / HTTP/1.1\r\nHost:\r\nConnection: close\r\n\r\n", 200},
  };
  for (const auto& [raw, status] : accepted) EXPECT_EQ(RawExchange(server.port(), raw).status, status) << raw;
}

TEST_F(StrictParsingTest, TooManyQueryParametersAreAnsweredWithABody) {
  TestServer server(meet_.uri());
  for (const int count : {150, 201, 202, 300, 2000}) {
    std::string target = "/?p=0";
    for (int k = 1; k < count; ++k) target += "&x" + std::to_string(k) + "=1";
    const Exchange e = RawExchange(server.port(), "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
    if (count <= 201) {
      EXPECT_EQ(e.status, 200) << count;
      continue;
    }
    EXPECT_TRUE(e.status == 414 || e.status == 400) << count << ": " << e.status;
    EXPECT_FALSE(e.body.empty()) << count;
  }
}

}  // namespace
}  // namespace galvora::testing
