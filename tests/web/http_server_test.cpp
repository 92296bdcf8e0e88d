// The HTTP layer: paths, methods, HEAD, gzip, keep-alive and the open-connection count.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/fixture_meet.h"
#include "web/http_response.h"
#include "web_harness.h"

namespace galvora::testing {
namespace {

// Unpacks in a single call into a buffer of 1 MiB, so it suits only pages up to that size;
// anything beyond would be missing from the result.
std::string Gunzip(const std::string& data) {
  z_stream zs{};
  // 15 is the largest window, and adding 16 makes zlib accept only the gzip wrapper, so a bare
  // zlib stream would not pass as gzip.
  inflateInit2(&zs, 15 + 16);
  std::string out(1 << 20, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  inflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

// The angle brackets in the meet's name are there for the escaping check on the home page.
class HttpServerTest : public ::testing::Test {
 protected:
  HttpServerTest() {
    meet_.AddMeet(1, "Spring <Open>");
    meet_.SetHost("1");
  }
  FixtureMeet meet_;
};

TEST_F(HttpServerTest, ServesOnlyTheRootPath) {
  TestServer server(meet_.uri(), {}, ShippedTemplates(), "Spring <Open>");
  const HttpResult home = server.Get("/");
  EXPECT_EQ(home.status, 200);
  // Sent as the template's bytes: its own <meta charset> names their encoding.
  EXPECT_NE((home.headers + "\r\n").find("\r\nContent-Type: text/html\r\n"), std::string::npos) << home.headers;
  for (const char* header : {"Cache-Control: no-cache", "X-Content-Type-Options: nosniff", "Vary: Accept-Encoding"})
    EXPECT_NE(home.headers.find(header), std::string::npos) << header;
  // The name given to the server holds raw brackets; finding them as entities shows that it is
  // escaped on its way into the page.
  EXPECT_NE(home.body.find("Galvora Live! - Spring &lt;Open&gt;"), std::string::npos);
  EXPECT_NE(home.body.find("<a id=\"navbtnsel\" href=\"/\" aria-current=\"page\">Home</a>"), std::string::npos);
  // Dot segments are neither resolved nor decoded into the root, and a query does not help a path
  // that is not "/".
  for (const char* path : {"/index.htm", "/../etc/passwd", "/%2e%2e/", "//", "/x?p=1"})
    EXPECT_EQ(server.Get(path).status, 404) << path;
  EXPECT_EQ(HttpRaw(server.port(), "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                .status,
            405);
  const HttpResult head = HttpRaw(server.port(), "HEAD / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
}

// Fetches the same page with and without gzip. The unpacked body must equal the plain one byte for
// byte, so compression may change only the transfer. A quality of 0 is a refusal, although the
// header names gzip.
TEST_F(HttpServerTest, CompressesForClientsThatAcceptGzip) {
  TestServer server(meet_.uri());
  const HttpResult plain = server.Get("/");
  const HttpResult zipped = HttpGet(server.port(), "/", "Accept-Encoding: gzip, deflate\r\n");
  EXPECT_NE(zipped.headers.find("Content-Encoding: gzip"), std::string::npos);
  EXPECT_LT(zipped.body.size(), plain.body.size());
  EXPECT_EQ(Gunzip(zipped.body), plain.body);
  const HttpResult refused = HttpGet(server.port(), "/", "Accept-Encoding: gzip;q=0\r\n");
  EXPECT_EQ(refused.headers.find("Content-Encoding"), std::string::npos);
}

TEST(AcceptEncoding, ReadsTheHeader) {
  // The coding name must match as a whole, in either case: "gzipx" does not count. Zero is read as
  // a number, so "q=0.0" refuses just as "q=0" does.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"gzip", true},         {"deflate, gzip", true}, {"GZIP;q=0.5", true}, {"gzip;q=0", false},
      {"gzip; q=0.0", false}, {"identity", false},     {"gzipx", false},     {"", false},
  };
  for (const auto& [header, accepts] : cases) EXPECT_EQ(web::AcceptsGzip(header), accepts) << header;
}

TEST_F(HttpServerTest, KeepsConnectionsAliveAndCountsThem) {
  TestServer server(meet_.uri());
  // Both requests leave in one write, so the second is already waiting while the first is
  // answered. Only the second asks for a close, and that close ends the read loop below.
  const std::string two = "GET / HTTP/1.1\r\nHost: x\r\n\r\nGET /?p=-2 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(server.port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // If the server failed to close, recv would give up after 10 s and return -1, which ends the
  // loop instead of hanging the test.
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::send(fd, two.data(), two.size(), MSG_NOSIGNAL);
  std::string data;
  char buf[65536];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) data.append(buf, static_cast<size_t>(n));
  ::close(fd);
  size_t responses = 0;
  for (size_t at = 0; (at = data.find("HTTP/1.1 200", at)) != std::string::npos; ++at) ++responses;
  EXPECT_EQ(responses, 2u);
  // Once every client has gone, the count returns to zero.
  for (int i = 0; i < 100 && server.server().OpenConnections() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The server notices a closed client a little later, so the loop above allows it up to 100 times
  // 20 ms, about 2 s.
  EXPECT_EQ(server.server().OpenConnections(), 0);
}

// The meet and the queue supply data for the pages, so the empty bodies come from the missing
// templates and not from a lack of content.
TEST_F(HttpServerTest, AnEmptyTemplateFolderGivesEmptyPagesWithoutError) {
  meet_.AddEventGroup(1, {"Vault", "Bars"});
  meet_.AddGym(10, "Aces");
  meet_.AddGymnast(1, 1, "Ann", "A", 10, 1, {{"E1S1", 9.0}, {"E1Final", 9.0}});
  // The process id keeps test runs that happen at the same time out of each other's folder.
  const std::filesystem::path empty =
      std::filesystem::temp_directory_path() / ("galvora-no-templates-" + std::to_string(::getpid()));
  std::filesystem::create_directories(empty);
  const std::vector<std::string> queue = {
      "[Vault][Events][Vault][1][1][][][][][][0][0][0][1][-1][-1][-1][1.00][0.00][0.00][0.00][0][0][0][0][0][4]"
      "[Spring Open][-1][-1][-1][0][0]",
      "[Teams][Team][1][][][][][0][-1][][0][0][0][][0][0][0][1][0][2][0][0]",
      "[Rotations][Rotations][1][][][][][1][0][0][0][0][1][][0]"};
  {
    // The inner scope stops the server before its template folder is removed.
    TestServer server(meet_.uri(), queue, empty);
    for (const char* target : {"/", "/?p=0", "/?p=1", "/?p=2", "/?p=3"}) {
      const HttpResult page = server.Get(target);
      EXPECT_EQ(page.status, 200) << target;
      EXPECT_EQ(page.body, "") << target;
    }
  }
  std::filesystem::remove_all(empty);
}

// The first server holds its port for the whole test. The second is built from its own console,
// pool and pages, so the port is all that the two compete for.
TEST_F(HttpServerTest, RefusesAPortInUse) {
  TestServer first(meet_.uri());
  web::ConsoleState console;
  pool::TNXPool pool([&](int n) { return std::make_unique<pool::TnxDM>(meet_.uri(), n); });
  web::PageService pages(console, pool, {ShippedTemplates()});
  web::HttpOptions options;
  options.bind = "127.0.0.1";
  options.port = first.port();
  // The failure has to come from the constructor: a caller learns at once that the port is taken
  // and never holds a server that cannot listen.
  EXPECT_THROW(web::HttpServer(options, pages), std::runtime_error);
}

}  // namespace
}  // namespace galvora::testing
