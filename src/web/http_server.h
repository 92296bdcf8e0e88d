// The HTTP service: civetweb worker threads answering "/" through the page service.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "web/page_service.h"

struct mg_context;
struct mg_connection;

namespace galvora::web {

struct HttpOptions {
  std::string bind = "0.0.0.0";
  int port = 8080;             // 0 picks a free port
  // Worker threads: connections served at once. A connection holds its worker while it waits
  // for its next request (see keep_alive_ms), so phones that refresh every few seconds need
  // many: 2,000 phones at 4 s are 500 requests/s, each holding a worker for about a second.
  // An idle worker costs a sleeping thread.
  int threads = 1024;
  int idle_timeout_ms = 60000; // a client that has not sent its whole request by then is dropped
  // An open connection waiting for its next request holds a worker thread: it is closed after
  // this (or the idle timeout when shorter), so browsers that keep connections open between
  // refreshes cannot take every worker. Not much shorter: at 100 ms, clients reading large
  // pages under load had their kept-alive connections closed in the middle of a page.
  int keep_alive_ms = 1000;
};

class HttpServer {
 public:
  // Opens the listening port; throws std::runtime_error when it cannot be bound.
  HttpServer(const HttpOptions& options, PageService& pages);
  // Closes the port and waits for the requests in flight.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return port_; }
  // HTTP connections currently open ("Clients: N").
  int OpenConnections() const { return open_connections_.load(); }

 private:
  static int OnRequest(::mg_connection* conn);
  static int OnConnect(const ::mg_connection* conn, void** data);
  static void OnClose(const ::mg_connection* conn);

  PageService& pages_;
  std::atomic<int> open_connections_{0};
  struct ContextStopper {
    void operator()(mg_context* ctx) const;
  };
  std::unique_ptr<mg_context, ContextStopper> context_;
  int port_ = 0;
  std::string knock_address_;
};

}  // namespace galvora::web
