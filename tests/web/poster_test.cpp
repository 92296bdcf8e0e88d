// The QR poster only ever carries an address phones can reach, and `serve` says which addresses
// those are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixture_meet.h"
#include "web/listen_addresses.h"
#include "web/qr_page.h"
#include "web_harness.h"

namespace galvora::testing {
namespace {

using namespace galvora::web;

// Each address is checked twice: once through LocalOnlyAddress, and once through the page body,
// which must agree with it.
TEST(Poster, AddressesOnlyThisComputerOrLinkReachesGetNoCode) {
  struct Case {
    const char* address;
    bool local;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/", true},      {"http://127.8.9.1/", true},
      {"http://localhost:8080/", true},      {"http://LocalHost./", true},
      {"http://app.localhost/", true},       {"http://[::1]:8080/", true},
      {"http://169.254.10.20/", true},       {"http://[fe80::1]/", true},
      {"http://[febf::1]/", true},           {"http://[::ffff:127.0.0.1]/", true},
      {"http://192.168.1.20:8080/", false},  {"http://10.0.0.5/", false},
      {"https://results.example.org/", false}, {"http://hall.local:8080/", false},
      {"http://[fec0::1]/", false},          {"http://128.0.0.1/", false},
      {"http://169.255.0.1/", false},        {"http://localhost.example/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocalOnlyAddress(c.address), c.local) << c.address;
    // The angle brackets in the title make the escaping check below cover both forms of the page,
    // the one with a code and the one with a warning.
    const std::string body = QrPageBody(c.address, "Spring <Open>");
    // Comparing both searches with c.local makes code and warning exclusive: a local address must
    // lose the drawing and gain the text, any other the reverse.
    EXPECT_EQ(body.find("<svg") == std::string::npos, c.local) << c.address;
    EXPECT_EQ(body.find("Phones cannot reach this address") != std::string::npos, c.local) << c.address;
    EXPECT_NE(body.find("Spring &lt;Open&gt;"), std::string::npos);
  }
  const std::string warning = QrPageBody("http://127.0.0.1:8080/");
  EXPECT_NE(warning.find("--public-url"), std::string::npos);
  EXPECT_NE(warning.find("hall network"), std::string::npos);
}

TEST(Poster, ServeNamesTheAddressesPhonesUse) {
  // A fixed list stands in for the computer's own addresses, so the expected lines don't depend on
  // where the test runs.
  const std::vector<std::string> machine = {"192.168.1.20", "10.0.0.5"};
  EXPECT_EQ(ListenNotice("0.0.0.0", 8080, "", machine),
            (std::vector<std::string>{"Spectators' address: http://192.168.1.20:8080/",
                                      "Spectators' address: http://10.0.0.5:8080/"}));
  // A specific listen address is the only one named, although the machine has two, and port 80 is
  // still written out.
  EXPECT_EQ(ListenNotice("10.0.0.5", 80, "", machine), (std::vector<std::string>{"Spectators' address: http://10.0.0.5:80/"}));
  // A public URL replaces the whole list and is printed unchanged, without port 8080 added.
  EXPECT_EQ(ListenNotice("0.0.0.0", 8080, "https://results.example.org/", machine),
            (std::vector<std::string>{"Spectators' address: https://results.example.org/"}));
  const auto proxied = ListenNotice("127.0.0.1", 8080, "", machine);
  // ASSERT stops the test here on a wrong size, because the next line reads proxied[0].
  ASSERT_EQ(proxied.size(), 1u);
  EXPECT_NE(proxied[0].find("only through the proxy"), std::string::npos);
  // With no machine address to name, one line must still come out.
  EXPECT_EQ(ListenNotice("0.0.0.0", 8080, "", {}).size(), 1u);
  // This call reads the real machine, so only the absence of 127.x addresses can be expected; an
  // empty list passes too.
  for (const std::string& address : MachineAddresses()) EXPECT_FALSE(address.starts_with("127.")) << address;
}

TEST(Poster, APosterOpenedFromLoopbackExplainsTheFix) {
  FixtureMeet meet;
  meet.AddMeet(1, "Spring Open");
  TestServer server(meet.uri(), {});
  // Sends a hand-written Host header, so one server can be asked as if it had been opened under
  // different addresses.
  const auto poster = [&](const std::string& host) {
    return HttpRaw(server.port(), "GET /?qr HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
  };
  for (const char* host : {"127.0.0.1:8080", "localhost", "[::1]:8080", "169.254.3.4"}) {
    const HttpResult page = poster(host);
    EXPECT_EQ(page.status, 200) << host;
    EXPECT_EQ(page.body.find("<svg"), std::string::npos) << host;
    EXPECT_NE(page.body.find("Phones cannot reach this address"), std::string::npos) << host;
  }
  // Same server and same connection path, but a different Host: the header alone turns the warning
  // into a code.
  EXPECT_NE(poster("192.168.1.20:8080").body.find("<svg"), std::string::npos);
  // A public address set by the operator wins over the Host header.
  server.console().SetPublicUrl("http://192.168.1.20:8080/");
  // This must stay last: once the public URL is set, a loopback Host no longer brings up the
  // warning checked in the loop above.
  EXPECT_NE(poster("127.0.0.1:8080").body.find("<svg"), std::string::npos);
}

}  // namespace
}  // namespace galvora::testing
