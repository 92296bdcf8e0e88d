#include "web/http_server.h"

#include <civetweb.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "web/entity_tag.h"
#include "web/http_response.h"

namespace galvora::web {
namespace {

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kText = "text/plain; charset=utf-8";
// Bodies up to this size are copied behind the head and sent in one write.
constexpr std::size_t kCopyLimit = 32 * 1024;

// The first message civetweb reported while starting (it starts one server at a time): the
// cause ("cannot bind ...: Address already in use"), not the summary that follows it.
std::string& StartupError() {
  thread_local std::string message;
  return message;
}

void Send(mg_connection* conn, const std::string& bytes) {
  mg_write(conn, bytes.data(), bytes.size());
}

}  // namespace

void HttpServer::ContextStopper::operator()(mg_context* ctx) const { mg_stop(ctx); }

int HttpServer::OnConnect(const mg_connection* conn, void**) {
  auto* self = static_cast<HttpServer*>(mg_get_user_data(mg_get_context(conn)));
  self->open_connections_.fetch_add(1);
  return 0;
}

void HttpServer::OnClose(const mg_connection* conn) {
  auto* self = static_cast<HttpServer*>(mg_get_user_data(mg_get_context(conn)));
  self->open_connections_.fetch_sub(1);
}

int HttpServer::OnRequest(mg_connection* conn) {
  auto* self = static_cast<HttpServer*>(mg_get_user_data(mg_get_context(conn)));
  const mg_request_info* info = mg_get_request_info(conn);
  const std::string_view method = info->request_method ? info->request_method : "";
  const bool head = method == "HEAD";
  if (method != "GET" && !head) {
    Send(conn, BuildResponse(405, kText, "Method not allowed\n", false, head));
    return 405;
  }
  // The path exactly as sent (not decoded; civetweb's cleaned form would turn "//" into "/").
  std::string_view path = info->request_uri ? info->request_uri : "";
  if (const size_t query = path.find('?'); query != std::string_view::npos) path = path.substr(0, query);
  if (path != "/") {
    Send(conn, BuildResponse(404, kText, "Not found\n", false, head));
    return 404;
  }
  const char* accept = mg_get_header(conn, "Accept-Encoding");
  const bool gzip = accept != nullptr && AcceptsGzip(accept);
  try {
    const char* host = mg_get_header(conn, "Host");
    const auto page = self->pages_.Serve(info->query_string ? info->query_string : "", host ? host : "");
    const std::string& body = gzip ? page->gzip_body : page->body;
    // Pages that failed to build carry no tag: they are always sent in full.
    const std::string_view etag = page->status != 200 ? std::string_view() : gzip ? page->gzip_etag : page->etag;
    if (const char* none_match = mg_get_header(conn, "If-None-Match");
        none_match != nullptr && NoneMatchHits(none_match, etag)) {
      Send(conn, BuildNotModified(etag));  // the client's copy is the current page
      return 304;
    }
    if (head || body.size() <= kCopyLimit) {
      Send(conn, BuildResponse(page->status, kHtml, body, gzip, head, etag));
    } else {
      // A large kept page is written as it is, after its head: no copy of it per request.
      Send(conn, BuildHead(page->status, kHtml, body.size(), gzip, etag));
      mg_write(conn, body.data(), body.size());
    }
    return page->status;
  } catch (const std::exception&) {
    Send(conn, BuildResponse(500, kHtml, ErrorPage(self->pages_.RefreshRate()), false, head));
    return 500;
  }
}

HttpServer::HttpServer(const HttpOptions& options, PageService& pages) : pages_(pages) {
  const std::string ports = options.bind + ":" + std::to_string(options.port);
  const std::string threads = std::to_string(options.threads);
  const std::string timeout = std::to_string(options.idle_timeout_ms);
  const std::string keep_alive = std::to_string(std::min(options.keep_alive_ms, options.idle_timeout_ms));
  const char* config[] = {"listening_ports", ports.c_str(),
                          "num_threads", threads.c_str(),
                          "request_timeout_ms", timeout.c_str(),
                          "keep_alive_timeout_ms", keep_alive.c_str(),
                          "enable_keep_alive", "yes",
                          // The path is checked as sent: "/%00" or "/%3F" must not read as "/".
                          "decode_url", "no",
                          "tcp_nodelay", "1",
                          "listen_backlog", "1024",
                          nullptr};
  mg_callbacks callbacks{};
  callbacks.begin_request = &HttpServer::OnRequest;
  callbacks.init_connection = &HttpServer::OnConnect;
  callbacks.connection_close = &HttpServer::OnClose;
  callbacks.log_message = [](const mg_connection*, const char* message) {
    if (StartupError().empty() && message) StartupError() = message;
    return 1;  // the service keeps no log
  };
  StartupError().clear();
  context_.reset(mg_start(&callbacks, this, config));
  if (!context_)
    throw std::runtime_error("Cannot listen on " + ports + ": " +
                             (StartupError().empty() ? std::string("unknown error") : StartupError()));
  mg_server_port server_ports[4]{};
  const int n = mg_get_server_ports(context_.get(), 4, server_ports);
  port_ = n > 0 ? server_ports[0].port : options.port;
  knock_address_ = options.bind == "0.0.0.0" || options.bind.empty() ? "127.0.0.1" : options.bind;
}

HttpServer::~HttpServer() {
  // civetweb's listener notices the stop only between polls of up to two seconds, or when a
  // connection arrives: knock on the port until the stop completes.
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    context_.reset();
    stopped = true;
  });
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port_));
  if (inet_pton(AF_INET, knock_address_.c_str(), &addr.sin_addr) != 1) addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < 200 && !stopped; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (stopped) break;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::close(fd);
  }
  stopper.join();
}

}  // namespace galvora::web
