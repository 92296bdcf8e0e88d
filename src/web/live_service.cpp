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
    MutexLock guard(server_lock_);
    server_ = std::move(server);
  }
  {
    MutexLock guard(watch_lock_);
    watch_stop_ = false;
  }
  watch_thread_ = std::thread([this] { WatchConnections(); });
  Notify();
}

void LiveService::Stop() {
  std::unique_ptr<HttpServer> server;
  {
    MutexLock guard(server_lock_);
    server = std::move(server_);
  }
  if (!server) return;
  {
    MutexLock guard(watch_lock_);
    watch_stop_ = true;
  }
  watch_wake_.SignalAll();
  watch_thread_.join();
  server.reset();  // closes the port and waits for the requests in flight
  pool_.Clear();
  Notify();
}

bool LiveService::IsListening() const {
  MutexLock guard(server_lock_);
  return server_ != nullptr;
}

int LiveService::port() const {
  MutexLock guard(server_lock_);
  return server_ ? server_->port() : 0;
}

int LiveService::OpenConnections() const {
  MutexLock guard(server_lock_);
  return server_ ? server_->OpenConnections() : 0;
}

void LiveService::WatchConnections() {
  MutexLock guard(watch_lock_);
  for (;;) {
    const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (!watch_stop_ && watch_wake_.WaitUntil(watch_lock_, next)) {
    }
    if (watch_stop_) return;
    guard.Unlock();
    // Any opening or closing since the last look, also one that was undone before this look:
    // the callback then reads the count as it is now, after whatever it was last shown.
    if (connections_changed_.exchange(false)) Notify();
    guard.Lock();
  }
}

}  // namespace galvora::web
