#include "web/http_server.h"

#include <microhttpd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "web/entity_tag.h"
#include "web/http_response.h"
#include "web/query_params.h"
#include "web/request_check.h"
#include "web/security_headers.h"

namespace galvora::web {
namespace {

// Pages go out as the bytes their templates hold: the template's own <meta charset> decides.
constexpr const char* kHtml = "text/html";
constexpr const char* kText = "text/plain; charset=utf-8";
// Query parameters a request may carry (the connection's request memory holds about 250).
constexpr long kMaxParameters = 200;
// A request whose build has waited this long for a build thread is answered 503 instead, with
// this Retry-After. A quarter second short of 2 s, so that every answer, a page or a "busy", is
// out within 2 s of the request's arrival (the rest is for a thread to get the processor and send).
constexpr auto kBuildWaitBound = std::chrono::milliseconds(1750);
constexpr int kRetryAfterSeconds = 2;
// While change streams are open the change token is read this often (when no write watch wakes
// them: kWatchedPoll).
constexpr std::chrono::milliseconds kEventPoll(100);
constexpr std::chrono::milliseconds kWatchedPoll(1000);
// Marks an answer that may be older than its request (HttpOptions::older_page_when_overloaded).
constexpr const char* kOlderHeader = "X-Galvora-Older";
// How long a stop waits for answers still being sent once every build has ended.
constexpr auto kSendGrace = std::chrono::seconds(5);

int Cores() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

// The soft limit on open files raised to the hard one: each connection holds a socket.
rlim_t RaiseFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur;
}

std::runtime_error ListenError(const std::string& where, int error) {
  return std::runtime_error("Cannot listen on " + where + ": " + std::strerror(error));
}

// A listening TCP socket on address:port (port 0: any free port).
int OpenListener(const std::string& address, int port, int backlog) {
  const std::string where = address + ":" + std::to_string(port);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (address.empty()) {
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
  } else if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
    throw std::runtime_error("Cannot listen on " + where + ": not an IPv4 address");
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw ListenError(where, errno);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0) {
    const int error = errno;
    ::close(fd);
    throw ListenError(where, error);
  }
  return fd;
}

int BoundPort(int fd) {
  sockaddr_in addr{};
  socklen_t length = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) return 0;
  return ntohs(addr.sin_port);
}

// Each connection's kernel send buffer (the kernel doubles it for its own bookkeeping): enough
// for a page to go out at full speed on a hall's network, small enough that thousands of
// clients that do not read cannot fill the machine's TCP memory.
constexpr int kSendBuffer = 32 * 1024;

// The buffer must also hold two of the connection's segments. On loopback (a proxy on this
// machine) segments are tens of kilobytes (TCP_MAXSEG reports about 32 KB, and up to 64 KB go
// at once): a 32 KB buffer left one segment in flight, which the receiver acknowledges only when
// its delayed-acknowledgement timer fires, so every page larger than the buffer waited 40 ms a
// segment (a 200 KB page: 550 answers/s instead of 6,700). On an Ethernet hall network a
// segment is 1,448 bytes and the 32 KB stands.
int SendBufferFor(int fd) {
  int segment = 0;
  socklen_t length = sizeof segment;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, &length) != 0 || segment <= 0) return kSendBuffer;
  return std::max(kSendBuffer, 2 * segment);
}

// Two segments cost more than 32 KB only on loopback. While more connections are open than that
// larger size allows within this budget (about 1,500), a new connection gets the 32 KB alone: a
// crowd of clients that do not read then holds at most 64 KB of kernel memory each (as the kernel
// counts it; 4,000 such clients about 256 MB), and its large pages go out more slowly.
constexpr long kSendBufferBudget = 96L * 1024 * 1024;

void TuneSocket(int fd, int open_connections) {
  int size = SendBufferFor(fd);
  if (static_cast<long>(size) * open_connections > kSendBufferBudget) size = kSendBuffer;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

// The client's address as text ("" when unknown): requests from one address share one lane
// of the build threads.
std::string ClientAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return {};
  char text[INET6_ADDRSTRLEN] = {};
  const sockaddr* addr = info->client_addr;
  if (addr->sa_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, text, sizeof text);
  else if (addr->sa_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, text, sizeof text);
  return text;
}

ConnectionDeadlines::Entry* EntryOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? static_cast<ConnectionDeadlines::Entry*>(info->socket_context) : nullptr;
}

RequestFraming FramingOf(MHD_Connection* connection) {
  RequestFraming framing;
  MHD_get_connection_values_n(
      connection, MHD_HEADER_KIND,
      [](void* cls, MHD_ValueKind, const char* key, std::size_t, const char* value, std::size_t length) {
        auto& f = *static_cast<RequestFraming*>(cls);
        if (::strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) {
          ++f.content_lengths;
          if (std::string_view(value, length).find_first_not_of('0') != std::string_view::npos) f.body = true;
        } else if (::strcasecmp(key, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0) {
          f.transfer_encoding = true;
        }
        return MHD_YES;
      },
      &framing);
  return framing;
}

void AddSecurityHeaders(MHD_Response* response, std::string_view content_type, std::string_view policy) {
  for (const auto& [name, value] : SecurityHeaders(content_type, policy))
    MHD_add_response_header(response, name.c_str(), value.c_str());
}

// The header fields of a request and how they were sent (see ReadHeaderSyntax). The head the
// library keeps is looked at only where it is laid out as this library's versions lay it out:
// the request line in place at its start.
HeaderSyntax HeaderSyntaxOf(MHD_Connection* connection, const char* method, const char* url) {
  std::vector<HeaderField> fields;
  MHD_get_connection_values_n(
      connection, MHD_HEADER_KIND,
      [](void* cls, MHD_ValueKind, const char* key, std::size_t key_size, const char* value, std::size_t value_size) {
        static_cast<std::vector<HeaderField>*>(cls)->push_back(
            {std::string_view(key, key_size), std::string_view(value ? value : "", value ? value_size : 0)});
        return MHD_YES;
      },
      &fields);
  std::string_view head;
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
  if (info != nullptr && method != nullptr && url == method + std::strlen(method) + 1)
    head = std::string_view(method, info->header_size);
  return ReadHeaderSyntax(fields, head);
}

void AddCommonHeaders(MHD_Response* response, const char* content_type, bool close, std::string_view policy = {}) {
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, content_type);
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
  AddSecurityHeaders(response, content_type, policy);
  if (close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
}

// Queues `body` (copied) with status `status`.
MHD_Result Queue(MHD_Connection* connection, unsigned status, std::string_view body, const char* content_type,
                 bool close) {
  MHD_Response* response =
      MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  AddCommonHeaders(response, content_type, close);
  if (status == MHD_HTTP_METHOD_NOT_ALLOWED) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return queued;
}

std::string_view RefusalText(int status) {
  switch (status) {
    case 404: return "Not found\n";
    case 405: return "Method not allowed\n";
    case 414: return "Too many query parameters\n";
    default: return "Bad request\n";
  }
}

}  // namespace

// One request, from its request line to its answer.
struct HttpServer::Request {
  enum class Stage { kHeaders, kReceiving, kWaiting, kTokenRead, kBuilding, kBuilt } stage = Stage::kHeaders;
  std::string target;  // the request target exactly as sent
  bool head = false;
  bool gzip = false;
  std::string host;         // the Host header (the QR page may show it)
  std::string none_match;   // the If-None-Match header: the tags of the client's copies
  // While its page is built elsewhere: where the request stands.
  PageService::Pending pending;
  // Set by the build thread before the connection is resumed.
  std::shared_ptr<const BuiltPage> page;
  int failure = 0;  // 503 (no database) or 500 when no page could be built
  bool unreachable = false;  // the database could not be reached for the change token
  bool too_many_parameters = false;  // answered 414 (its query was not read)
  bool overloaded = false;  // its build would have waited too long: answered 503
  bool older = false;       // (when allowed) answered instead with the newest kept page, marked older
  std::string lane;         // the client's address: its share of the build threads
  bool queue_page = false;  // a page of the queue: built before other kinds
  bool events = false;      // the page's change stream is asked for
};

void HttpServer::Daemon::operator()(MHD_Daemon* daemon) const { MHD_stop_daemon(daemon); }

struct HttpServer::Callbacks {
  // The library records every query parameter in the connection's request memory, right after
  // this callback, from the query in its own copy of the request line: a query of more
  // parameters than that memory holds could not even be answered. Such a query is emptied
  // there (the request keeps its own copy of the target) and the request is answered 414.
  static void SkipQuery(const char* uri) {
    if (uri == nullptr) return;
    if (char* mark = const_cast<char*>(std::strchr(uri, '?'))) mark[1] = '\0';
  }

  static void* RequestLine(void* cls, const char* uri, MHD_Connection* connection) {
    auto* self = static_cast<HttpServer*>(cls);
    if (ConnectionDeadlines::Entry* entry = EntryOf(connection)) self->deadlines_.RequestStarted(entry);
    auto* request = new Request;
    request->target = uri ? uri : "";
    if (std::count(request->target.begin(), request->target.end(), '&') > kMaxParameters) {
      request->too_many_parameters = true;
      SkipQuery(uri);
    }
    return request;
  }

  static void Connection(void* cls, MHD_Connection* connection, void** socket_context,
                         MHD_ConnectionNotificationCode code) {
    auto* self = static_cast<HttpServer*>(cls);
    int open = 0;
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      *socket_context = self->deadlines_.Opened(info ? info->connect_fd : -1);
      open = self->open_connections_.fetch_add(1) + 1;
      if (info != nullptr) TuneSocket(info->connect_fd, open);
      self->deadlines_.KeepRoom(self->roomy_connections_, std::max<std::size_t>(1, self->roomy_connections_ / 32));
    } else {
      if (*socket_context == nullptr) return;
      self->deadlines_.Closed(static_cast<ConnectionDeadlines::Entry*>(*socket_context));
      *socket_context = nullptr;
      open = self->open_connections_.fetch_sub(1) - 1;
    }
    if (self->options_.on_connections_changed) self->options_.on_connections_changed(open);
  }

  static void Completed(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode) {
    auto* self = static_cast<HttpServer*>(cls);
    auto* done = static_cast<Request*>(*context);
    *context = nullptr;
    if (done == nullptr) return;
    const bool presented = done->stage != Request::Stage::kHeaders;
    delete done;
    if (ConnectionDeadlines::Entry* entry = EntryOf(connection)) self->deadlines_.Answered(entry);
    if (!presented) return;
    {
      MutexLock lock(self->flight_mutex_);
      --self->requests_in_flight_;
    }
    self->flight_changed_.SignalAll();
  }

  static MHD_Result Access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                           const char* version, const char*, std::size_t* upload_size, void** context) {
    auto* self = static_cast<HttpServer*>(cls);
    auto* request = static_cast<Request*>(*context);
    if (request == nullptr) return MHD_NO;  // every request line makes one
    switch (request->stage) {
      case Request::Stage::kHeaders: {
        // The headers are complete: the request is checked before anything else is read.
        if (ConnectionDeadlines::Entry* entry = EntryOf(connection)) self->deadlines_.RequestReceived(entry);
        {
          MutexLock lock(self->flight_mutex_);
          ++self->requests_in_flight_;
        }
        request->stage = Request::Stage::kReceiving;
        const std::string_view verb = method ? method : "";
        RequestVerdict verdict = CheckHeaderSyntax(HeaderSyntaxOf(connection, method, url),
                                                   version != nullptr && std::string_view(version) == "HTTP/1.1");
        if (verdict.status == 0) verdict = CheckRequest(verb, request->target, FramingOf(connection));
        if (verdict.status == 0 && request->too_many_parameters) verdict = {MHD_HTTP_URI_TOO_LONG, false};
        if (verdict.status != 0)
          return Queue(connection, static_cast<unsigned>(verdict.status), RefusalText(verdict.status), kText,
                       verdict.close);
        request->head = verb == "HEAD";
        request->lane = ClientAddress(connection);
        request->queue_page = PageService::QueuePage(QueryOf(request->target));
        // (HEAD asks for the headers of the page, not for a stream.)
        request->events = !request->head && ParseRequestParams(QueryOf(request->target)).events;
        const char* accept =
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT_ENCODING);
        request->gzip = accept != nullptr && AcceptsGzip(accept);
        if (const char* host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST))
          request->host = host;
        if (const char* tags =
                MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_NONE_MATCH))
          request->none_match = tags;
        return MHD_YES;  // answered once the library has the whole request
      }
      case Request::Stage::kReceiving:
        if (*upload_size != 0) return MHD_NO;  // a body its framing did not announce: the connection is dropped
        return self->Answer(connection, *request) ? MHD_YES : MHD_NO;
      case Request::Stage::kWaiting:
      case Request::Stage::kBuilding:
        return MHD_YES;  // not called while suspended
      case Request::Stage::kTokenRead:
        return self->AnswerAfterToken(connection, *request) ? MHD_YES : MHD_NO;
      case Request::Stage::kBuilt:
        if (request->page) return self->SendPage(connection, *request, request->page) ? MHD_YES : MHD_NO;
        if (request->overloaded) return self->SendOverloaded(connection) ? MHD_YES : MHD_NO;
        return self->SendError(connection, request->failure, false) ? MHD_YES : MHD_NO;
    }
    return MHD_NO;
  }
};

bool HttpServer::Answer(MHD_Connection* connection, Request& request) {
  // Taken before the change token is read: a page whose build began after it holds every
  // commit made before the request arrived, however long the request then waits.
  request.pending.arrived = PageCache::Clock::now();
  if (ChangeWatcher* watcher = pages_.AsynchronousWatcher(QueryOf(request.target))) {
    // The change token takes a round trip to read: the connection waits for it suspended,
    // and one read serves every request that arrived before it began.
    if (!StartBuild()) return SendError(connection, MHD_HTTP_SERVICE_UNAVAILABLE, true);
    request.stage = Request::Stage::kWaiting;
    MHD_suspend_connection(connection);
    watcher->WhenCurrent([this, connection, r = &request](const ChangeWatcher::Reading& reading) {
      r->pending.token = reading.token;
      r->unreachable = !reading.ok();
      r->stage = Request::Stage::kTokenRead;
      MHD_resume_connection(connection);
      // (a client gone meanwhile closes its connection without the request going on)
      BuildDone();
    });
    return true;
  }
  // A page that is kept and current goes out from this thread; any other is built elsewhere.
  return SendOrBuild(connection, request, pages_.TryKept(QueryOf(request.target), &request.pending.token));
}

bool HttpServer::AnswerAfterToken(MHD_Connection* connection, Request& request) {
  // The database was unreachable after the request arrived: no other poll is waited for.
  if (request.unreachable) return SendPage(connection, request, pages_.UnreachablePage());
  return SendOrBuild(connection, request, pages_.KeptAfter(QueryOf(request.target), request.pending.token));
}

bool HttpServer::SendOrBuild(MHD_Connection* connection, Request& request, std::shared_ptr<const BuiltPage> page) {
  if (page && (!request.gzip || page->gzipped())) return SendPage(connection, request, std::move(page));
  if (!StartBuild()) return SendError(connection, MHD_HTTP_SERVICE_UNAVAILABLE, true);
  request.stage = Request::Stage::kBuilding;
  MHD_suspend_connection(connection);
  if (page) {
    // A kept page that no client has asked for in gzip yet: compressed on a build thread.
    request.page = std::move(page);
    PostStep(connection, &request, [this, connection, r = &request](bool overdue) {
      try {
        if (overdue) {
          r->gzip = false;  // no time to compress: the page goes out as it is
        } else {
          r->page->Gzipped();
        }
      } catch (...) {
        r->page.reset();
        r->failure = MHD_HTTP_INTERNAL_SERVER_ERROR;
      }
      HandBack(connection, r);
    });
    return true;
  }
  PostStep(connection, &request, [this, connection, r = &request](bool overdue) {
    if (overdue) return Overloaded(connection, r);
    Build(connection, r, false);
  });
  return true;
}

void HttpServer::Overloaded(MHD_Connection* connection, Request* request) {
  // A page built since the request arrived answers it exactly, and costs nothing more.
  const std::string_view query = QueryOf(request->target);
  request->page = pages_.KeptSince(query, request->pending.arrived);
  if (!request->page && options_.older_page_when_overloaded) {
    request->page = pages_.NewestKept(query);
    request->older = request->page != nullptr;
  }
  if (request->page) {
    if (!request->page->gzipped()) request->gzip = false;  // no time to compress it
  } else {
    request->overloaded = true;
  }
  HandBack(connection, request);
}

void HttpServer::Build(MHD_Connection* connection, Request* request, bool resumed) {
  // A request whose page another request is building waits for that build without holding
  // this thread: the connection stays suspended and the build's end posts the next step.
  // (Going on takes a page already built: such steps go first, however long they waited.)
  auto wake = [this, connection, request] {
    builds_.Post([=, this] { Build(connection, request, true); }, request->lane, true);
  };
  // A request that has waited past the bound since it arrived takes a build that has ended
  // when it may, and starts or waits for no other.
  const bool late = resumed && PageCache::Clock::now() - request->pending.arrived > kBuildWaitBound;
  try {
    // The page service answers a lost database with its own 503 page.
    request->page = resumed ? pages_.Resume(request->pending, wake, late)
                            : pages_.Serve(QueryOf(request->target), request->host, request->pending, wake);
    if (!request->page) {
      if (late) Overloaded(connection, request);
      return;
    }
    if (request->gzip) request->page->Gzipped();
  } catch (...) {
    request->page.reset();
    request->failure = MHD_HTTP_INTERNAL_SERVER_ERROR;
  }
  HandBack(connection, request);
}

void HttpServer::HandBack(MHD_Connection* connection, Request* request) {
  request->stage = Request::Stage::kBuilt;
  MHD_resume_connection(connection);
  BuildDone();
}

void HttpServer::PostStep(MHD_Connection* connection, Request* request, BuildPool::Job step) {
  if (builds_.Post(std::move(step), request->lane, request->queue_page)) return;
  if (!request->page) return Overloaded(connection, request);
  request->gzip = false;  // a kept page waiting to be compressed goes out as it is
  HandBack(connection, request);
}

bool HttpServer::SendOverloaded(MHD_Connection* connection) {
  // The page's script keeps the page it shows and asks again at its next refresh.
  const std::string body = ErrorPage(pages_.RefreshRate());
  MHD_Response* response =
      MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return false;
  AddCommonHeaders(response, kHtml, Stopping());
  MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER, std::to_string(kRetryAfterSeconds).c_str());
  const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_SERVICE_UNAVAILABLE, response);
  MHD_destroy_response(response);
  return queued == MHD_YES;
}

bool HttpServer::SendError(MHD_Connection* connection, int status, bool close) {
  close = close || Stopping();
  return Queue(connection, static_cast<unsigned>(status), ErrorPage(pages_.RefreshRate()), kHtml, close) == MHD_YES;
}

bool HttpServer::SendPage(MHD_Connection* connection, const Request& request, std::shared_ptr<const BuiltPage> page) {
  // Each representation has its own tag; pages that are not a success have none.
  // (The gzip form was made on a build thread before this.)
  const BuiltPage::Compressed* gzipped = request.gzip ? &page->Gzipped() : nullptr;
  const std::string etag = page->status != 200 ? std::string() : gzipped ? gzipped->etag : page->etag;
  // A stream is opened on a page that is a success; any other answer goes out as the page's.
  if (request.events && page->status == 200) return OpenStream(connection, request, etag);
  // Seconds since the build of an older answer's page began: it may miss commits made since.
  // A 304 says so too (the client's copy is that page).
  std::optional<long long> older;
  if (request.older) older = std::chrono::duration_cast<std::chrono::seconds>(PageCache::Clock::now() - page->began).count();
  if (!request.none_match.empty() && NoneMatchHits(request.none_match, etag))
    return SendNotModified(connection, etag, page->content_type, older);
  const std::string& body = gzipped ? gzipped->body : page->body;
  // The kept page's bytes are sent as they are; the response holds the page until it is sent.
  auto* holder = new std::shared_ptr<const BuiltPage>(std::move(page));
  MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
      body.size(), const_cast<char*>(body.data()),
      [](void* cls) { delete static_cast<std::shared_ptr<const BuiltPage>*>(cls); }, holder);
  if (response == nullptr) {
    delete holder;
    return false;
  }
  AddCommonHeaders(response, (*holder)->content_type.c_str(), Stopping(), (*holder)->csp);
  MHD_add_response_header(response, MHD_HTTP_HEADER_VARY, "Accept-Encoding");
  if (request.gzip) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
  if (!etag.empty()) MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, etag.c_str());
  if (older) MHD_add_response_header(response, kOlderHeader, std::to_string(*older).c_str());
  const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>((*holder)->status), response);
  MHD_destroy_response(response);
  return queued == MHD_YES;
}

bool HttpServer::OpenStream(MHD_Connection* connection, const Request& request, const std::string& etag) {
  std::shared_ptr<EventStreams::Stream> stream =
      streams_.Open({request.target, request.gzip, request.host}, etag,
                    [connection] { MHD_suspend_connection(connection); },
                    [connection] { MHD_resume_connection(connection); },
                    [connection] {
                      const MHD_ConnectionInfo* info =
                          MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
                      return info != nullptr ? info->connect_fd : -1;
                    }());
  if (!stream) return SendError(connection, MHD_HTTP_SERVICE_UNAVAILABLE, true);  // the server is stopping
  struct Held {
    HttpServer* server;
    std::shared_ptr<EventStreams::Stream> stream;
  };
  auto* held = new Held{this, std::move(stream)};
  // The reader parks the connection (suspended, costing no thread nor poll) while the stream
  // has nothing to send; an event or a comment resumes it.
  MHD_Response* response = MHD_create_response_from_callback(
      MHD_SIZE_UNKNOWN, 1024,
      [](void* cls, std::uint64_t, char* buffer, std::size_t max) -> ssize_t {
        const ssize_t count = EventStreams::Read(*static_cast<Held*>(cls)->stream, buffer, max);
        return count < 0 ? MHD_CONTENT_READER_END_OF_STREAM : count;
      },
      held,
      [](void* cls) {
        auto* done = static_cast<Held*>(cls);
        done->server->streams_.Close(*done->stream);
        delete done;
      });
  if (response == nullptr) {
    streams_.Close(*held->stream);
    delete held;
    return false;
  }
  constexpr const char* kEventStream = "text/event-stream";
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, kEventStream);
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
  // A proxy passes each event on at once instead of buffering the answer.
  MHD_add_response_header(response, "X-Accel-Buffering", "no");
  AddSecurityHeaders(response, kEventStream, {});
  // A stream is quiet between comments: the library's inactivity limit for it is two comment
  // intervals (a client that takes nothing for that long is gone), not the idle timeouts.
  const unsigned quiet = static_cast<unsigned>(2 * std::max(1, options_.event_comment_ms) / 1000 + 5);
  MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, quiet);
  const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
  MHD_destroy_response(response);
  return queued == MHD_YES;
}

bool HttpServer::SendNotModified(MHD_Connection* connection, const std::string& etag, std::string_view content_type,
                                 std::optional<long long> older) {
  // The client's copy is the page: the answer is the tag alone (and how much older than the
  // request the page is, when it is not current).
  MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
  if (response == nullptr) return false;
  MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, etag.c_str());
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
  MHD_add_response_header(response, MHD_HTTP_HEADER_VARY, "Accept-Encoding");
  for (const auto& [name, value] : NotModifiedHeaders(content_type))
    MHD_add_response_header(response, name.c_str(), value.c_str());
  if (older) MHD_add_response_header(response, kOlderHeader, std::to_string(*older).c_str());
  if (Stopping()) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_NOT_MODIFIED, response);
  MHD_destroy_response(response);
  return queued == MHD_YES;
}

bool HttpServer::StartBuild() {
  MutexLock lock(flight_mutex_);
  if (closing_) return false;
  ++builds_in_flight_;
  return true;
}

void HttpServer::BuildDone() {
  // Signalled with the lock held: the change watcher's thread calls this too, and the server
  // may be destroyed the moment the last build is seen done.
  MutexLock lock(flight_mutex_);
  --builds_in_flight_;
  flight_changed_.SignalAll();
}

HttpServer::HttpServer(const HttpOptions& options, PageService& pages)
    : pages_(pages),
      options_(options),
      deadlines_(std::chrono::milliseconds(std::max(1, options.idle_timeout_ms)),
                 std::chrono::milliseconds(std::max(1, options.keep_alive_ms))),
      builds_(options.build_threads > 0 ? options.build_threads : 2 * Cores(), kBuildWaitBound),
      write_waker_(WriteWaker::Open(pages.DatabaseUri(), [this] { streams_.Changed(); })),
      // Woken by writes, the streams still read the token now and then: a watch that ends (its
      // folder removed) tells nothing more.
      streams_({.comment_interval = std::chrono::milliseconds(std::max(1, options.event_comment_ms)),
                .poll_interval = write_waker_ ? kWatchedPoll : kEventPoll},
               [this] { return pages_.ChangeToken(); },
               [this](const StreamPage& page, const std::string& token) -> std::string {
                 const auto built = pages_.PageNow(QueryOf(page.target), page.host, token);
                 if (!built || built->status != 200) return {};
                 return page.gzip ? built->Gzipped().etag : built->etag;
               },
               [this](std::function<void()> job) {
                 return builds_.Post(std::move(job), "events", true);
               },
               [this](bool watching) {
                 if (!write_waker_) return;
                 if (watching) write_waker_->Start();
                 else write_waker_->Stop();
               }) {
  const rlim_t files = RaiseFileLimit();
  listen_fd_ = OpenListener(options.bind == "0.0.0.0" ? "" : options.bind, options.port, 4096);
  port_ = BoundPort(listen_fd_);
  // Every open file but a reserve for the database connections, template files and the like.
  const unsigned connections =
      options.max_connections > 0 ? static_cast<unsigned>(options.max_connections)
                                  : static_cast<unsigned>(std::max<rlim_t>(64, files > 256 ? files - 256 : 64));
  roomy_connections_ = connections - std::max(1u, connections / 10);
  const unsigned threads = static_cast<unsigned>(options.threads > 0 ? options.threads : Cores());
  // The library's own inactivity limit backs up the deadlines (a client that stops reading
  // its answer, for one): the longer of the two waits, in whole seconds.
  const unsigned inactivity =
      static_cast<unsigned>((std::max(options.idle_timeout_ms, options.keep_alive_ms) + 999) / 1000);
  MHD_Daemon* daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr,
      nullptr, &Callbacks::Access, this,
      MHD_OPTION_LISTEN_SOCKET, listen_fd_,
      MHD_OPTION_THREAD_POOL_SIZE, threads,
      MHD_OPTION_CONNECTION_LIMIT, connections,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(std::max(0, options.max_per_address)),
      MHD_OPTION_CONNECTION_TIMEOUT, inactivity,
      // The library keeps a request, its header lines and each of its query parameters (as
      // records) in a memory area of its connection, cleared after every request: 32 KB keeps a
      // kept-alive phone cheap. A request that does not fit (more than kMaxParameters query
      // parameters, headers of about 16 KB) is refused or its connection closed.
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<std::size_t>(32 * 1024),
      MHD_OPTION_URI_LOG_CALLBACK, &Callbacks::RequestLine, this,
      MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::Connection, this,
      MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::Completed, this,
      // The target is read as sent ("/%2e" or "/%3F" must not read as "/"): no unescaping.
      MHD_OPTION_UNESCAPE_CALLBACK,
      +[](void*, MHD_Connection*, char* text) { return std::strlen(text); }, nullptr,
      MHD_OPTION_END);
  if (daemon == nullptr) {
    const int error = errno;
    ::close(listen_fd_);
    throw std::runtime_error("Cannot start the HTTP service on port " + std::to_string(port_) + ": " +
                             std::strerror(error));
  }
  daemon_.reset(daemon);
}

HttpServer::~HttpServer() {
  // No new connections; answers from now on close their connection.
  const MHD_socket listener = MHD_quiesce_daemon(daemon_.get());
  // Open streams end (and are refused from now on): they are answers in flight.
  streams_.EndAll();
  MutexLock lock(flight_mutex_);
  stopping_ = true;
  // Every build runs to its end (a suspended connection must be resumed before the stop), and
  // the answers in flight are given a moment to be sent.
  const auto grace = std::chrono::steady_clock::now() + kSendGrace;
  while ((requests_in_flight_ != 0 || builds_in_flight_ != 0) && flight_changed_.WaitUntil(flight_mutex_, grace)) {
  }
  while (builds_in_flight_ != 0) flight_changed_.Wait(flight_mutex_);
  closing_ = true;
  lock.Unlock();
  daemon_.reset();
  if (listener != MHD_INVALID_SOCKET) ::close(listener);
}

}  // namespace galvora::web
