// The live results service as one object: the console state, the template cache, the connection
// pool, the change watcher, the page service and the HTTP server, wired together once and started
// and stopped at will. `galvora-live serve` and the operator window both drive it.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/mutex.h"
#include "html/template_cache.h"
#include "pool/nx_pool.h"
#include "web/change_watcher.h"
#include "web/console_state.h"
#include "web/http_server.h"
#include "web/page_service.h"

namespace galvora::web {

struct LiveOptions {
  std::string db_uri;                     // the scoring database, already opened and checked by the owner
  std::filesystem::path template_folder;  // where body.htm and the other page templates are read
  HttpOptions http;                       // worker threads and timeouts (Start sets the port and address)
};

class LiveService {
 public:
  // Called without any lock held, on whichever thread made the change: after each acquire and
  // release of a pooled connection, when the number of open HTTP connections has changed
  // (noticed within 50 ms), and after each Start and Stop. It may call the accessors below.
  using StatusCallback = std::function<void()>;

  explicit LiveService(LiveOptions options, StatusCallback on_status = {});
  // Stops first.
  ~LiveService();
  LiveService(const LiveService&) = delete;
  LiveService& operator=(const LiveService&) = delete;

  // The page queue, the meet name and the refresh interval the pages show; may be changed at any
  // time, also while listening.
  ConsoleState& console() { return console_; }

  // Adds one connection to the pool (when the database cannot be reached just now, connections
  // are built on demand later), then listens on `bind`:`port` (port 0 picks a free one).
  // Throws std::runtime_error with the operating system's cause (address already in use,
  // permission denied for a port below 1024, an address that is not this machine's) and leaves
  // the pool cleared. Does nothing while already listening. Start and Stop are called from
  // the owner's thread only.
  void Start(int port, const std::string& bind = "0.0.0.0");
  // Closes the port and finishes the requests in flight, then clears the pool (the copy numbers
  // of later connections go on counting). Does nothing when not listening.
  void Stop();

  bool IsListening() const;
  // The port listened on (the one picked for port 0); 0 when not listening.
  int port() const;
  // Connections created since the pool was last cleared ("# in Pool") and idle ("Avail in Pool").
  pool::PoolCounts PoolCounts() const { return pool_.GetCounts(); }
  // HTTP connections open now ("Clients"); 0 when not listening.
  int OpenConnections() const;

 private:
  void Notify() const;
  void WatchConnections() EXCLUDES(watch_lock_);

  const LiveOptions options_;
  const StatusCallback on_status_;
  ConsoleState console_;
  html::TemplateCache templates_;
  pool::TNXPool pool_;
  ChangeWatcher watcher_;
  PageService pages_;

  mutable Mutex server_lock_;  // not held while the server is built or stopped
  std::unique_ptr<HttpServer> server_ GUARDED_BY(server_lock_);

  // Tells the status callback when the number of open HTTP connections changes.
  Mutex watch_lock_;
  CondVar watch_wake_;
  bool watch_stop_ GUARDED_BY(watch_lock_) = false;
  std::thread watch_thread_;
  std::atomic<bool> connections_changed_{false};  // a connection opened or closed since the last look
};

}  // namespace galvora::web
