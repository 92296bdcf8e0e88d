// The HTTP service: a few event threads (libmicrohttpd, epoll) multiplex every connection and
// answer "/" with kept pages; pages that must be built are built on a bounded pool of build
// threads while their connection waits, suspended, without holding an event thread (nor a
// build thread while another request builds the same page).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/mutex.h"
#include "web/build_pool.h"
#include "web/connection_deadlines.h"
#include "web/event_streams.h"
#include "web/page_service.h"
#include "web/write_waker.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace galvora::web {

struct HttpOptions {
  std::string bind = "0.0.0.0";
  int port = 8080;  // 0 picks a free port
  // Event threads that multiplex every open connection (0: one per core). An open connection
  // costs a socket and its request memory (about 33 KB), not a thread.
  int threads = 0;
  // Threads that build pages (0: two per core). They bound the pages built at once and so the
  // pooled database connections.
  int build_threads = 0;
  // A client that has not sent a whole request within this time (from connecting, or from
  // starting a request on a kept connection) is dropped.
  int idle_timeout_ms = 10000;
  // A kept connection waiting for its next request is closed after this.
  int keep_alive_ms = 60000;
  // Open connections allowed (0: the open-file limit less a reserve). A tenth of them is kept
  // free for new clients: beyond that the longest-idle connections are closed (a browser opens
  // a new one without a word); only when none is idle does a new client wait.
  int max_connections = 0;
  // Open connections allowed from one client address (0: no limit; phones behind one NAT
  // address share it).
  int max_per_address = 0;
  // An open change stream ("/?p=N&events") gets a comment line at least this often, so that
  // proxies keep it open: below their read timeouts (nginx's default is 60 s).
  int event_comment_ms = 25000;
  // A request whose build would wait too long (and that no page built since it arrived can
  // answer) gets the newest kept page of its key (or a 304 for it), its header "X-Galvora-Older"
  // giving the seconds since that page was built, instead of 503 with Retry-After. Off by
  // default: a page then always holds every commit made before its request.
  bool older_page_when_overloaded = false;
  // Called on an event thread with the new count whenever a connection opens or closes.
  std::function<void(int open_connections)> on_connections_changed;
};

class HttpServer {
 public:
  // Opens the listening port; throws std::runtime_error with the system's reason when it
  // cannot be opened.
  HttpServer(const HttpOptions& options, PageService& pages);
  // Stops taking connections, finishes the requests in flight (their pages are built and
  // sent), then closes every connection.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return port_; }
  // HTTP connections currently open ("Clients: N").
  int OpenConnections() const { return open_connections_.load(); }

 private:
  struct Request;
  struct Daemon {
    void operator()(MHD_Daemon* daemon) const;
  };

  struct Callbacks;  // the library's callbacks
  friend struct Callbacks;

  bool Answer(MHD_Connection* connection, Request& request);
  // Goes on with a request whose change token was read on the watcher thread.
  bool AnswerAfterToken(MHD_Connection* connection, Request& request);
  // Sends `page` when it is kept and current (and ready in the form asked for), else builds
  // the request's page elsewhere.
  bool SendOrBuild(MHD_Connection* connection, Request& request, std::shared_ptr<const BuiltPage> page);
  bool Stopping() const { return stopping_.load(std::memory_order_relaxed); }
  bool SendPage(MHD_Connection* connection, const Request& request, std::shared_ptr<const BuiltPage> page);
  // Answers the request with its page's change stream, whose page now has tag `etag`.
  bool OpenStream(MHD_Connection* connection, const Request& request, const std::string& etag);
  // `content_type`: that of the kept answer the 304 confirms; `older`: the seconds an older
  // answer's page is behind (header "X-Galvora-Older").
  bool SendNotModified(MHD_Connection* connection, const std::string& etag, std::string_view content_type,
                       std::optional<long long> older = std::nullopt);
  bool SendError(MHD_Connection* connection, int status, bool close);
  // 503 with Retry-After: the request's build would have waited too long (see BuildPool).
  bool SendOverloaded(MHD_Connection* connection);
  // Queues a build-thread step of `request` in its client's lane; when its lane or the waiting
  // list is full the request is answered 503 at once.
  void PostStep(MHD_Connection* connection, Request* request, BuildPool::Job step);
  // Answers a request that cannot wait for a build: with a kept page built since it arrived,
  // else 503 (or the newest kept page, when older ones are allowed).
  void Overloaded(MHD_Connection* connection, Request* request);
  // Builds the request's page, or goes on after the build it waited for (`resumed`).
  void Build(MHD_Connection* connection, Request* request, bool resumed);
  // Hands a built (or failed) request back to its event thread.
  void HandBack(MHD_Connection* connection, Request* request);
  bool StartBuild() EXCLUDES(flight_mutex_);  // false once the server is closing
  void BuildDone() EXCLUDES(flight_mutex_);

  PageService& pages_;
  HttpOptions options_;
  int port_ = 0;
  int listen_fd_ = -1;
  std::size_t roomy_connections_ = 0;  // above this many, idle connections are closed
  std::atomic<int> open_connections_{0};

  Mutex flight_mutex_;
  CondVar flight_changed_;
  int requests_in_flight_ GUARDED_BY(flight_mutex_) = 0;  // presented to the handler and not yet completed
  int builds_in_flight_ GUARDED_BY(flight_mutex_) = 0;    // connections suspended for a build
  std::atomic<bool> stopping_{false};  // answers close their connection
  bool closing_ GUARDED_BY(flight_mutex_) = false;  // no more builds start

  ConnectionDeadlines deadlines_;
  BuildPool builds_;
  // Wakes the streams on a write to a SQLite file (null: they poll the token on a timer).
  std::unique_ptr<WriteWaker> write_waker_;
  EventStreams streams_;  // after the build threads, before the library (its streams hold it)
  std::unique_ptr<MHD_Daemon, Daemon> daemon_;
};

}  // namespace galvora::web
