// Answers one page request: takes a pooled connection, fills the page frame and asks the
// results renderers for the body. Pages are kept while they are exactly current.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pool/nx_pool.h"
#include "results/render_context.h"
#include "results/renderers.h"
#include "web/change_watcher.h"
#include "web/console_state.h"
#include "web/find_page.h"
#include "web/query_params.h"
#include "web/page_cache.h"

namespace galvora::web {

class PageService {
 public:
  // Pages are built from the templates of `templates`. `watcher` (may be null: every request is
  // then built afresh) tells when the database changed. `on_status` is called (without any lock
  // held) after each acquire and release.
  PageService(ConsoleState& console, pool::TNXPool& pool, results::TemplateSource templates,
              ChangeWatcher* watcher = nullptr, std::function<void()> on_status = {});

  // A request whose page another request is building (see Serve).
  struct Pending {
    RequestParams params;
    ConsoleSnapshot console;
    std::string address;  // the QR page's address
    // A moment after the request arrived, before its change token was read (Serve takes it
    // when unset): a page whose build began after it holds every commit the request must see.
    PageCache::Clock::time_point arrived{};
    // The change token, read after the request arrived; Serve reads it when empty.
    std::string token;
    std::string key;
    PageCache::Wait wait;
    // A board: the pages it shows (see BoardPages) and the one this request shows (-1: none).
    std::vector<int> board_pages;
    int board_page = -1;
    results::PageRequest board_table;  // the shown page and the r, f and s of its table
  };

  // The page for a request for "/" with this query string: status 200; 500 with the frame filled
  // so far when a renderer failed; 503 with the error page when the database cannot be reached
  // (no connection could be had, or its change token could not be read). `host` is the
  // request's Host header (the QR page shows it when no public address is set).
  // May wait for the database: called from the build threads. It does not wait for another
  // request's build of the same page: it answers null then, and `wake` is called (once, on the
  // thread that ends that build) when the request may go on with Resume(pending, ...), which
  // may answer null again. `pending` must stay in place until the request has its page.
  std::shared_ptr<const BuiltPage> Serve(std::string_view query_string, std::string_view host, Pending& pending,
                                         PageCache::Wake wake);
  // `look_only`: only a build that has ended may answer; null then means none could.
  std::shared_ptr<const BuiltPage> Resume(Pending& pending, PageCache::Wake wake, bool look_only = false);

  // The kept page for this query string when it is current, without building or waiting for
  // a build; null when it must be built (or the database was unreachable at the last look).
  // `token`, when given, receives the change token read for the look (empty when none was
  // read): a build for the same request may start from it (see Pending::token).
  std::shared_ptr<const BuiltPage> TryKept(std::string_view query_string, std::string* token = nullptr);

  // Where the change token is better waited for without holding the caller's thread: the
  // watcher to ask (WhenCurrent) before KeptAfter; null when TryKept is the way (or when
  // no request for this query string is answered by a kept page).
  ChangeWatcher* AsynchronousWatcher(std::string_view query_string) const;
  // The kept page for this query string when it is current for `token` (read after the
  // request arrived); null when it must be built.
  std::shared_ptr<const BuiltPage> KeptAfter(std::string_view query_string, const std::string& token);
  // The kept page for this query string when its build began after `arrived`, without reading
  // the token: for a request that waited too long to build. Null when there is none (or for a
  // board or QR code, which are not kept as such).
  std::shared_ptr<const BuiltPage> KeptSince(std::string_view query_string, PageCache::Clock::time_point arrived);
  // The newest kept page for this query string whatever database state it holds (null when
  // none is kept): the answer to an overloaded request when older pages are allowed.
  std::shared_ptr<const BuiltPage> NewestKept(std::string_view query_string);
  // True for a request of a page of the queue (not a board, search, QR code or JSON form):
  // what every spectator's phone asks for, built before the other kinds.
  static bool QueuePage(std::string_view query_string);
  // The page for this query string holding every commit made before `token` was read (read
  // now when empty), as a request would get it; waits for the database and for another
  // request's build of the same page. For the change streams, on the build threads.
  std::shared_ptr<const BuiltPage> PageNow(std::string_view query_string, std::string_view host,
                                           const std::string& token);
  // The database's change token now (empty without a change watcher); throws data::DbError
  // when it cannot be read.
  std::string ChangeToken() { return watcher_ != nullptr ? watcher_->Current() : std::string(); }
  // The scoring database watched for changes (empty without a change watcher).
  std::string DatabaseUri() const { return watcher_ != nullptr ? watcher_->uri() : std::string(); }
  // The page that answers a request when the database cannot be reached (status 503).
  std::shared_ptr<const BuiltPage> UnreachablePage() const;

  PageCache::Stats CacheStats() const { return cache_.GetStats(); }
  // The auto-refresh interval in seconds (also used by the error page).
  int RefreshRate() const { return console_.GetRefreshRate(); }

 private:
  // The page for `params` holding every commit made before `arrived` (`token` read after it).
  std::shared_ptr<const BuiltPage> PageAfter(const RequestParams& params, const std::string& token,
                                             PageCache::Clock::time_point arrived, std::string_view host);
  // The page `build` makes from the change token read as the build begins (empty without a
  // watcher), dated from that read: every commit made before the moment it names is in the
  // token (see ChangeWatcher::Current and PageCache::Builder).
  BuiltPage AfterToken(const std::function<BuiltPage(const std::string& token)>& build);
  // Builds the page of a request after `token`, read when the build began (searches read the
  // queued pages through the cache).
  BuiltPage BuildRequest(const RequestParams& params, const ConsoleSnapshot& console, const std::string& token,
                         const std::string& address);
  // The console state, address and cache key a request's page is built from.
  void Prepare(Pending& pending, std::string_view host);
  // The stored page of a request, or the build that makes it (Start, or Resume when `resumed`).
  // A board is not stored: it is assembled from the stored table of the page it shows, so any
  // list of pages costs at most the builds of those pages.
  std::shared_ptr<const BuiltPage> Cached(Pending& pending, PageCache::Wake wake, bool resumed, bool look_only = false);
  // The table of queued page `p` (a board shows it), holding every commit made before `token`.
  BuiltPage BuildTable(const ConsoleSnapshot& console, const results::PageRequest& request, std::string token);
  // The board of `pending` around `table` (null: the board shows no page).
  std::shared_ptr<const BuiltPage> AssembleBoard(const Pending& pending, const BuiltPage* table);
  // Runs `serve`, answering a lost database with the 503 page.
  std::shared_ptr<const BuiltPage> Answering(const std::function<std::shared_ptr<const BuiltPage>()>& serve);
  // `address`: the QR page's address; `found`: the queued pages a search reads.
  BuiltPage Build(const RequestParams& params, const ConsoleSnapshot& console, std::string token,
                  const std::string& address, const std::vector<RenderedPage>& found);
  // The JSON form of the page (status 500 with an error object when its rows cannot be read).
  std::string PageJson(const RequestParams& params, const ConsoleSnapshot& console, pool::TnxDM& connection,
                       int& status);
  void FillFrame(html::Template& frame, pool::TnxDM& connection, results::RenderContext& context,
                 const RequestParams& params, const ConsoleSnapshot& console, const std::string& address,
                 const std::vector<RenderedPage>& found, std::vector<results::ListedGymnast>* gymnasts);

  ConsoleState& console_;
  pool::TNXPool& pool_;
  const results::TemplateSource templates_;
  ChangeWatcher* watcher_;
  std::function<void()> on_status_;
  PageCache cache_;
};

}  // namespace galvora::web
