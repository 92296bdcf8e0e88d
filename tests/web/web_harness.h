// Test harness: the real page service and HTTP server on 127.0.0.1 over a scoring database,
// and a small blocking HTTP client with timeouts.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pool/nx_pool.h"
#include "web/console_state.h"
#include "web/http_server.h"
#include "web/page_service.h"
#include "html/template_cache.h"

namespace galvora::testing {

// Runs the page service and its HTTP server inside the test process and talks to them over
// blocking loopback sockets. TestServer builds the console state, pool, change watcher, page
// service and server in that order, each later step using what came before. A request goes from
// Get through HttpGet to HttpRaw, which opens a new connection per call and splits the answer into
// an HttpResult. RankingEntry makes strings for the queue that the TestServer constructor takes.
struct HttpResult {
  int status = 0;
  std::string headers;
  std::string body;
};

// Sends `raw` (a whole request) to 127.0.0.1:port and reads one response.
inline HttpResult HttpRaw(int port, const std::string& raw, int timeout_s = 10) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  // The limit applies to each socket call, not to the whole exchange, so an answer arriving in
  // slow pieces can take longer than timeout_s.
  timeval tv{timeout_s, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    throw std::runtime_error("connect failed");
  }
  ::send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
  std::string data;
  char buf[65536];
  HttpResult result;
  size_t header_end = std::string::npos, length = std::string::npos;
  // Ends when the announced body is complete, or on close, error or timeout. Without a
  // Content-Length only the last three end it, which is why HttpGet asks for Connection: close.
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
    // Searches everything received so far, so a blank line split between two reads is still found;
    // once found, the headers are not parsed again.
    if (header_end == std::string::npos && (header_end = data.find("\r\n\r\n")) != std::string::npos) {
      result.headers = data.substr(0, header_end);
      std::string lower = result.headers;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const size_t cl = lower.find("content-length:");
      // 15 is the length of "content-length:", and stoul skips the space after it:
      // "content-length: 42" gives 42.
      if (cl != std::string::npos) length = std::stoul(lower.substr(cl + 15));
      // A HEAD answer may announce a length but carries no body; waiting for one would last until
      // the close or the timeout.
      if (raw.rfind("HEAD ", 0) == 0) length = 0;
    }
    // The 4 is the blank line's "\r\n\r\n": with header_end 120 and length 30, reading stops at
    // 154 bytes.
    if (header_end != std::string::npos && length != std::string::npos && data.size() >= header_end + 4 + length)
      break;
  }
  ::close(fd);
  if (header_end == std::string::npos) return result;  // status 0: no answer
  // Skips the 9 characters of "HTTP/1.1 " and takes the three digits, so "HTTP/1.1 200 OK" gives
  // 200.
  result.status = std::stoi(data.substr(9, 3));
  result.body = data.substr(header_end + 4, length == std::string::npos ? std::string::npos : length);
  return result;
}

// Each line in extra_headers must end with its own "\r\n", because the blank line closing the
// request is added straight after it.
inline HttpResult HttpGet(int port, const std::string& target, const std::string& extra_headers = "") {
  return HttpRaw(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra_headers +
                           "\r\n");
}

inline std::filesystem::path ShippedTemplates() {
  return std::filesystem::path(GALVORA_SOURCE_DIR) / "templates" / "VendrelTemplates";
}

// The service over one scoring database, listening on a free loopback port.
class TestServer {
 public:
  // `wait_in_thread`: how requests wait for the change token (default: by the database's kind).
  // `adjust` changes the server's options before it starts.
  explicit TestServer(std::string db_uri, std::vector<std::string> queue = {},
                      std::filesystem::path templates = ShippedTemplates(), std::string meet_name = "Test Meet",
                      std::optional<bool> wait_in_thread = std::nullopt,
                      const std::function<void(web::HttpOptions&)>& adjust = {})
      : db_uri_(std::move(db_uri)),
        templates_dir_(std::move(templates)),
        pool_([this](int copy) { return std::make_unique<pool::TnxDM>(db_uri_, copy); }) {
    // The console is filled before the server exists, so the first request already finds the queue
    // and meet name.
    console_.SetQueue(std::move(queue));
    console_.SetMeetName(std::move(meet_name));
    console_.SetRefreshRate(5);
    pool_.AddConnection();
    watcher_ = wait_in_thread ? std::make_unique<web::ChangeWatcher>(db_uri_, *wait_in_thread)
                              : std::make_unique<web::ChangeWatcher>(db_uri_);
    pages_ = std::make_unique<web::PageService>(console_, pool_, results::TemplateSource{templates_dir_, &cache_},
                                                 watcher_.get());
    web::HttpOptions options;
    options.bind = "127.0.0.1";
    // Port 0 lets the system pick a free port, so servers in parallel tests don't collide; port()
    // tells which one it was.
    options.port = 0;
    options.threads = 2;
    options.build_threads = 4;
    options.idle_timeout_ms = 2000;
    if (adjust) adjust(options);
    server_ = std::make_unique<web::HttpServer>(options, *pages_);
  }
  ~TestServer() {
    // The server goes first, since its page service works from the pool being cleared next.
    server_.reset();
    pool_.Clear();
  }

  int port() const { return server_->port(); }
  HttpResult Get(const std::string& target) { return HttpGet(port(), target); }
  web::ConsoleState& console() { return console_; }
  pool::TNXPool& pool() { return pool_; }
  web::HttpServer& server() { return *server_; }
  web::PageService& pages() { return *pages_; }
  web::ChangeWatcher& watcher() { return *watcher_; }

 private:
  // Declaration order matters: the pool's connection factory reads db_uri_ through this, and the
  // page service is given the address of cache_, so both are declared before their users and
  // destroyed after them.
  std::string db_uri_;
  std::filesystem::path templates_dir_;
  html::TemplateCache cache_;
  web::ConsoleState console_;
  pool::TNXPool pool_;
  std::unique_ptr<web::ChangeWatcher> watcher_;
  std::unique_ptr<web::PageService> pages_;
  std::unique_ptr<web::HttpServer> server_;
};

// A ranking entry of meet 1, event group 1 ("Spring Open"), every gymnast listed: `selector`
// 1..4 an apparatus, -1 the all-around.
inline std::string RankingEntry(const std::string& title, const std::string& selector) {
  // The fields are positional, so an empty one still has to keep its place as "[]".
  // RankingEntry("Vault", "1") starts "[Vault][Events][Vault][1][1][]". Brackets inside a title
  // are not escaped.
  const std::vector<std::string> fields = {
      title, "Events", title, selector, "1", "", "", "", "", "", "0", "0", "0", "1", "-1", "-1", "-1",
      "1.00", "0.00", "0.00", "0.00", "0", "0", "0", "0", "0", "4", "Spring Open", "-1", "-1", "-1", "0", "0"};
  std::string entry;
  for (const auto& f : fields) entry += "[" + f + "]";
  return entry;
}

}  // namespace galvora::testing
