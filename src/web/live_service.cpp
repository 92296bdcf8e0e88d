#include "web/live_service.h"

#include <chrono>

#include "data/database.h"

namespace galvora::web {

LiveService::LiveService(LiveOptions options, StatusCallback on_status)
    : options_(std::move(options)),
      on_status_(std::move(on_status)),
      pool_([this](int copy_number) { return std::make_unique<pool::TnxDM>(options_.db_uri, copy_number); }),
      watcher_(options_.db_uri),
      pages_(console_, pool_, {options_.template_folder, &templates_}, &watcher_, [this] { Notify(); }) {}

LiveService::~LiveService() { Stop(); }

void LiveService::Notify() const {
  if (on_status_) on_status_();
}

void LiveService::Start(int port, const std::string& bind) {
  if (IsListening()) return;
  try {
    pool_.AddConnection();
  } catch (const data::DbError&) {
    // unreachable just now: the pool builds connections on demand once it is back
  }
  HttpOptions http = options_.http;
  http.port = port;
  http.bind = bind;
  http.on_connections_changed = [this, also = options_.http.on_connections_changed](int open) {
    connections_changed_.store(true);
    if (also) also(open);
  };
  std::unique_ptr<HttpServer> server;
  try {
    server = std::make_unique<HttpServer>(http, pages_);
  } catch (...) {
    pool_.Clear();
    Notify();
    throw;
  }
  {
    std::lock_guard guard(server_lock_);
    server_ = std::move(server);
  }
  {
    std::lock_guard guard(watch_lock_);
    watch_stop_ = false;
  }
  watch_thread_ = std::thread([this] { WatchConnections(); });
  Notify();
}

void LiveService::Stop() {
  std::unique_ptr<HttpServer> server;
  {
    std::lock_guard guard(server_lock_);
    server = std::move(server_);
  }
  if (!server) return;
  {
    std::lock_guard guard(watch_lock_);
    watch_stop_ = true;
  }
  watch_wake_.notify_all();
  watch_thread_.join();
  server.reset();  // closes the port and waits for the requests in flight
  pool_.Clear();
  Notify();
}

bool LiveService::IsListening() const {
  std::lock_guard guard(server_lock_);
  return server_ != nullptr;
}

int LiveService::port() const {
  std::lock_guard guard(server_lock_);
  return server_ ? server_->port() : 0;
}

int LiveService::OpenConnections() const {
  std::lock_guard guard(server_lock_);
  return server_ ? server_->OpenConnections() : 0;
}

void LiveService::WatchConnections() {
  std::unique_lock guard(watch_lock_);
  while (!watch_wake_.wait_for(guard, std::chrono::milliseconds(50), [this] { return watch_stop_; })) {
    guard.unlock();
    // Any opening or closing since the last look, also one that was undone before this look:
    // the callback then reads the count as it is now, after whatever it was last shown.
    if (connections_changed_.exchange(false)) Notify();
    guard.lock();
  }
}

}  // namespace galvora::web
