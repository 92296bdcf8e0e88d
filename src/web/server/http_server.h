// The HTTP service: civetweb worker threads answering "/" through the page service.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "web/server/page_service.h"

struct mg_context;
struct mg_connection;

namespace galvora::web {

struct HttpOptions {
  std::string bind = "0.0.0.0";
  int port = 8080;             // 0 picks a free port
  int threads = 64;            // worker threads: connections served at once
  int idle_timeout_ms = 60000; // a client that has not sent its whole request by then is dropped
  // An open connection waiting for its next request holds a worker thread: it is closed after
  // this (or the idle timeout when shorter), so browsers that keep connections open between
  // refreshes cannot take every worker. Short: a phone asks again only after the refresh
  // interval (5 s or more), while a client sending requests back to back keeps its connection;
  // 2,000 phones refreshing every 4 s need 500 answers/s from 64 workers.
  int keep_alive_ms = 100;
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
