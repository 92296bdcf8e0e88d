#include "web/page_service.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

#include "data/database.h"
#include "queue/entry.h"
#include "results/renderers.h"
#include "results/rotation_page.h"
#include "html/html.h"
#include "web/board_page.h"
#include "web/entity_tag.h"
#include "web/find_page.h"
#include "web/http_response.h"
#include "web/json_page.h"
#include "web/qr_page.h"
#include "web/query_params.h"
#include "web/security_headers.h"

namespace galvora::web {
namespace {

// A frame variable that older template folders may lack.
void SetIfPresent(html::Template& frame, std::string_view tag, std::string value) {
  try {
    frame.SetValue(tag, std::move(value));
  } catch (const std::runtime_error&) {
  }
}

// The cache key of a request: everything its page depends on besides the data.
std::string CacheKey(const RequestParams& params, const std::string& address, std::uint64_t version) {
  std::string key = std::to_string(version) + "|";
  switch (params.kind) {
    case RequestKind::kPage:
      return key + (params.json ? "json|" : "") + std::to_string(params.p) + "|" + std::to_string(params.r) + "|" + std::to_string(params.f) + "|" +
             std::to_string(params.s);
    case RequestKind::kBoard: return key + "board";  // see Prepare: a board keeps only its shown table
    case RequestKind::kQr: return key + "qr|" + address;
    case RequestKind::kFind: return key + (params.json ? "find|json|" : "find|") + params.find;
  }
  return key;
}

results::PageRequest PageRequestOf(const RequestParams& params) { return {params.p, params.r, params.f, params.s}; }

}  // namespace

PageService::PageService(ConsoleState& console, pool::TNXPool& pool, results::TemplateSource templates,
                         ChangeWatcher* watcher, std::function<void()> on_status)
    : console_(console),
      pool_(pool),
      templates_(std::move(templates)),
      watcher_(watcher),
      on_status_(std::move(on_status)) {}

void PageService::FillFrame(html::Template& frame, pool::TnxDM& connection, results::RenderContext& context,
                            const RequestParams& params, const ConsoleSnapshot& console, const std::string& address,
                            const std::vector<RenderedPage>& found, std::vector<results::ListedGymnast>* gymnasts) {
  const std::string meet = html::HtmlEscape(console.meet_name);
  const std::string title = "Galvora Live! - " + meet;
  frame.SetValue("title", title);
  frame.SetValue("refreshrate", std::to_string(console.refresh_rate));
  frame.SetValue("meetname", meet);
  frame.SetValue("menu", console.menu);
  // Tags of our own, for tabs, bookmarks and link previews: the page's own title (empty on Home),
  // and the browser's title: "page · meet", or the frame's title where no page is shown.
  const bool queued = params.kind == RequestKind::kPage && params.p >= 0 && params.p <= 99;
  const std::string page_title =
      queued ? html::HtmlEscape(queue::EntryField(console.entry, queue::events_field::kTitle)) : std::string();
  frame.SetIfPresent("pagetitle", page_title);
  frame.SetIfPresent("headtitle", page_title.empty() ? title
                                  : meet.empty()     ? page_title
                                                     : page_title + " \u00b7 " + meet);
  frame.SetValue("table", "");
  switch (params.kind) {
    case RequestKind::kPage:
      if (params.p >= 0 && params.p <= 99 && !queue::EntryField(console.entry, queue::events_field::kTitle).empty())
        frame.SetValue("table",
                       results::RenderPage(console.entry, connection, context, PageRequestOf(params), gymnasts));
      break;
    case RequestKind::kQr:
      frame.SetValue("table", QrPageBody(address, console.meet_name));
      break;
    case RequestKind::kFind:
      SetIfPresent(frame, "find", html::HtmlEscape(params.find));
      frame.SetValue("table", FindPageBody(params.find, found));
      break;
    case RequestKind::kBoard: break;
  }
}

std::string PageService::PageJson(const RequestParams& params, const ConsoleSnapshot& console,
                                  pool::TnxDM& connection, int& status) {
  const std::string title = queue::EntryField(console.entry, queue::events_field::kTitle);
  if (params.p < 0 || params.p > 99 || title.empty()) return HomePageJson(console.meet_name, params.p, console.queue);
  try {
    return ResultPageJson(console.meet_name, params.p, title,
                          results::ReadPageRows(console.entry, connection, PageRequestOf(params)));
  } catch (const std::exception&) {
    status = 500;  // as the HTML page: a renderer's failure is answered with 500
    return FailedPageJson(console.meet_name, params.p, title);
  }
}

BuiltPage PageService::Build(const RequestParams& params, const ConsoleSnapshot& console, std::string token,
                             const std::string& address, const std::vector<RenderedPage>& found) {
  BuiltPage page;
  page.token = std::move(token);
  results::RenderContext context(templates_);
  {
    pool::PoolLease connection(pool_);  // an Acquire failure ends the request here
    if (on_status_) on_status_();
    connection->BeginRequest();
    if (params.kind == RequestKind::kFind && params.json) {
      page.content_type = "application/json; charset=utf-8";
      page.body = FindPageJson(console.meet_name, params.find, FindGymnasts(params.find, found));
    } else if (params.kind == RequestKind::kPage && params.json) {
      page.content_type = "application/json; charset=utf-8";
      page.body = PageJson(params, console, *connection, page.status);
    } else {
      html::Template frame = context.LoadTemplate("body.htm");
      try {
        FillFrame(frame, *connection, context, params, console, address, found, &page.gymnasts);
      } catch (const std::exception&) {
        page.status = 500;  // the frame filled so far is still sent
      }
      page.body = frame.Output();
    }
  }
  if (on_status_) on_status_();
  page.templates = context.TemplatesUsed();
  if (page.content_type == "text/html") page.csp = PagePolicy(context.InlineHashes());
  // The gzip form is made when a client first asks for it.
  page.etag = EntityTag(page.body);
  return page;
}

BuiltPage PageService::BuildRequest(const RequestParams& params, const ConsoleSnapshot& console,
                                   const std::string& token, const std::string& address) {
  if (params.kind != RequestKind::kFind || params.find.empty()) return Build(params, console, token, address, {});
  // The search reads the queued pages as they are served (kept ones where current), and is
  // kept while they and its own frame are.
  std::vector<RenderedPage> found;
  std::vector<html::TemplateUse> used;
  const auto began = PageCache::Clock::now();  // (the queued pages read from here on are as new as `token`)
  for (std::size_t p = 0; p < console.queue.size() && p <= 99; ++p) {
    const std::string title = queue::EntryField(console.queue[p], queue::events_field::kTitle);
    if (title.empty()) continue;
    RequestParams page_params;
    page_params.p = static_cast<int>(p);
    const auto page = PageAfter(page_params, token, began, {});
    found.push_back({page_params.p, title, page->gymnasts});
    used.insert(used.end(), page->templates.begin(), page->templates.end());
  }
  BuiltPage page = Build(params, console, token, address, found);
  page.templates.insert(page.templates.end(), used.begin(), used.end());
  return page;
}

void PageService::Prepare(Pending& pending, std::string_view host) {
  const RequestParams& params = pending.params;
  // The page is built from one version of the console state, the one its cache key names.
  // Pages other than a queued page have no page selected in their menu.
  const bool extra = params.kind != RequestKind::kPage;
  pending.console = console_.Snapshot(extra ? -2 : params.p, extra || params.json);
  // Only the QR page shows an address; no other page depends on the Host header.
  pending.address = params.kind == RequestKind::kQr ? SpectatorAddress(pending.console.public_url, host)
                                                      : std::string();
  pending.key = CacheKey(params, pending.address, pending.console.version);
  if (params.kind == RequestKind::kBoard) {
    pending.board_pages = BoardPages(params.board, pending.console.queue);
    pending.board_page = pending.board_pages.empty()
                             ? -1
                             : pending.board_pages[static_cast<std::size_t>(params.i) % pending.board_pages.size()];
    // A rotation page shows the squad (or rotation) and flight the board asks for, or those of
    // its step k; every other page ignores them.
    pending.board_table = {pending.board_page, 1, 1, 0};
    if (pending.board_page >= 0 &&
        queue::EntryField(pending.console.queue[static_cast<std::size_t>(pending.board_page)],
                          queue::events_field::kKind) == queue::kRotationsKind) {
      if (params.rotation_given) pending.board_table = {pending.board_page, params.r, params.f, params.s};
      else pending.board_table = {pending.board_page, params.k / kBoardFlights + 1, params.k % kBoardFlights + 1, 0};
    }
    // The stored piece is the shown page's table, whatever the list, rows or seconds.
    const results::PageRequest& t = pending.board_table;
    pending.key = std::to_string(pending.console.version) + "|table|" + std::to_string(t.p) + "|" + std::to_string(t.r) +
                  "|" + std::to_string(t.f) + "|" + std::to_string(t.s);
  }
}

BuiltPage PageService::BuildTable(const ConsoleSnapshot& console, const results::PageRequest& request,
                                  std::string token) {
  BuiltPage page;
  page.token = std::move(token);
  results::RenderContext context(templates_);
  {
    pool::PoolLease connection(pool_);
    if (on_status_) on_status_();
    connection->BeginRequest();
    const std::string& entry = console.queue[static_cast<std::size_t>(request.p)];
    try {
      page.body = results::RenderPage(entry, *connection, context, request, &page.gymnasts);
      if (queue::EntryField(entry, queue::events_field::kKind) == queue::kRotationsKind)
        page.rotation_steps = results::ReadRotationSteps(entry, *connection);
    } catch (const std::exception&) {
      page.status = 500;
    }
  }
  if (on_status_) on_status_();
  page.templates = context.TemplatesUsed();
  page.hashes = context.InlineHashes();
  return page;
}

std::shared_ptr<const BuiltPage> PageService::AssembleBoard(const Pending& pending, const BuiltPage* table) {
  auto page = std::make_shared<BuiltPage>();
  results::RenderContext context(templates_);
  BoardRequest request = BoardRequestOf(pending.params, pending.console.queue);
  request.pages = pending.board_pages;
  page->body = BuildBoardPage(
      context.LoadTemplate("board.htm"), pending.console, request,
      [&](std::string_view, int, int, int, int, bool& empty) {
        empty = table == nullptr || table->gymnasts.empty();
        return table != nullptr ? table->body : std::string();
      },
      [&](std::string_view) { return table != nullptr ? table->rotation_steps : -1; });
  page->templates = context.TemplatesUsed();
  html::InlineHashes hashes = context.InlineHashes();
  if (table != nullptr) {
    page->status = table->status;
    page->token = table->token;
    page->templates.insert(page->templates.end(), table->templates.begin(), table->templates.end());
    for (auto [to, from] : {std::pair{&hashes.scripts, &table->hashes.scripts}, {&hashes.styles, &table->hashes.styles},
                            {&hashes.style_attributes, &table->hashes.style_attributes}})
      to->insert(to->end(), from->begin(), from->end());
  } else {
    page->token = pending.token;
  }
  page->csp = PagePolicy(hashes);
  page->etag = EntityTag(page->body);
  return page;
}

std::shared_ptr<const BuiltPage> PageService::Cached(Pending& pending, PageCache::Wake wake, bool resumed,
                                                     bool look_only) {
  const bool board = pending.params.kind == RequestKind::kBoard;
  if (board && pending.board_page < 0) return AssembleBoard(pending, nullptr);
  // A build reads its own token as it begins, not the request's: the page then serves every
  // request that arrived before the token was read, and is kept under the newest state it can
  // name.
  const auto build = [&] {
    return AfterToken([&](const std::string& token) {
      return board ? BuildTable(pending.console, pending.board_table, token)
                   : BuildRequest(pending.params, pending.console, token, pending.address);
    });
  };
  std::shared_ptr<const BuiltPage> page;
  if (watcher_ == nullptr) {
    page = std::make_shared<const BuiltPage>(build());
  } else {
    page = resumed ? cache_.Resume(pending.wait, pending.token, build, std::move(wake), look_only)
                   : cache_.Start(pending.key, pending.token, pending.arrived, build, pending.wait, std::move(wake));
  }
  return board && page ? AssembleBoard(pending, page.get()) : page;
}

BuiltPage PageService::AfterToken(const std::function<BuiltPage(const std::string& token)>& build) {
  PageCache::Clock::time_point as_of{};
  BuiltPage page = build(watcher_ != nullptr ? watcher_->Current(&as_of) : std::string());
  page.began = as_of;  // (PageCache keeps the build's start when it is later)
  return page;
}

std::shared_ptr<const BuiltPage> PageService::PageAfter(const RequestParams& params, const std::string& token,
                                                        PageCache::Clock::time_point arrived, std::string_view host) {
  Pending pending;
  pending.params = params;
  pending.token = token;
  Prepare(pending, host);
  const auto build = [&] {
    return AfterToken(
        [&](const std::string& token) { return BuildRequest(params, pending.console, token, pending.address); });
  };
  if (watcher_ == nullptr) return std::make_shared<const BuiltPage>(build());
  return cache_.Get(pending.key, token, build, arrived);
}

std::shared_ptr<const BuiltPage> PageService::Answering(
    const std::function<std::shared_ptr<const BuiltPage>()>& serve) {
  try {
    return serve();
  } catch (const data::DbError&) {
    // No connection to the scoring database (renderers' own failures are answered with 500
    // inside Build): nothing about it is shown to clients, and the page retries by itself.
    return UnreachablePage();
  }
}

std::shared_ptr<const BuiltPage> PageService::UnreachablePage() const {
  auto page = std::make_shared<BuiltPage>();
  page->status = 503;
  page->body = ErrorPage(console_.GetRefreshRate());
  return page;
}

std::shared_ptr<const BuiltPage> PageService::Serve(std::string_view query_string, std::string_view host,
                                                    Pending& pending, PageCache::Wake wake) {
  pending.params = ParseRequestParams(query_string);
  return Answering([&]() -> std::shared_ptr<const BuiltPage> {
    // The token is read after the request arrived and before its page is built: a page kept
    // under it holds every commit made before this request.
    // (A token read by TryKept for this request counts: it too was read after the request arrived.)
    if (pending.arrived == PageCache::Clock::time_point{}) pending.arrived = PageCache::Clock::now();
    if (pending.token.empty()) pending.token = watcher_ != nullptr ? watcher_->Current() : std::string();
    Prepare(pending, host);
    return Cached(pending, std::move(wake), false);
  });
}

std::shared_ptr<const BuiltPage> PageService::Resume(Pending& pending, PageCache::Wake wake, bool look_only) {
  return Answering(
      [&]() -> std::shared_ptr<const BuiltPage> { return Cached(pending, std::move(wake), true, look_only); });
}

std::shared_ptr<const BuiltPage> PageService::TryKept(std::string_view query_string, std::string* token_read) {
  // While the database is unreachable a look could wait for its timeouts: such requests go
  // to the build threads, which wait for it and answer.
  if (watcher_ == nullptr || !watcher_->LastPollSucceeded()) return nullptr;
  const RequestParams params = ParseRequestParams(query_string);
  // The QR page's key holds the address it shows, read with the console state: built elsewhere.
  if (params.kind == RequestKind::kQr) return nullptr;
  const std::uint64_t version = console_.Version();
  std::string token;
  try {
    token = watcher_->Current();  // read after the request arrived, as for a build
  } catch (const data::DbError&) {
    return nullptr;
  }
  if (token_read != nullptr) *token_read = token;
  return cache_.Kept(CacheKey(params, std::string(), version), token);
}

std::shared_ptr<const BuiltPage> PageService::PageNow(std::string_view query_string, std::string_view host,
                                                      const std::string& token) {
  Pending pending;
  pending.params = ParseRequestParams(query_string);
  return Answering([&]() -> std::shared_ptr<const BuiltPage> {
    pending.token = token.empty() && watcher_ != nullptr ? watcher_->Current() : token;
    Prepare(pending, host);
    const bool board = pending.params.kind == RequestKind::kBoard;
    if (board && pending.board_page < 0) return AssembleBoard(pending, nullptr);
    const auto build = [&] {
      return board ? BuildTable(pending.console, pending.board_table, pending.token)
                   : BuildRequest(pending.params, pending.console, pending.token, pending.address);
    };
    const std::shared_ptr<const BuiltPage> page = watcher_ == nullptr ? std::make_shared<const BuiltPage>(build())
                                                                      : cache_.Get(pending.key, pending.token, build);
    return board && page ? AssembleBoard(pending, page.get()) : page;
  });
}

bool PageService::QueuePage(std::string_view query_string) {
  const RequestParams params = ParseRequestParams(query_string);
  return params.kind == RequestKind::kPage && !params.json;
}

ChangeWatcher* PageService::AsynchronousWatcher(std::string_view query_string) const {
  if (watcher_ == nullptr || watcher_->WaitsInThread()) return nullptr;
  return ParseRequestParams(query_string).kind == RequestKind::kQr ? nullptr : watcher_;
}

std::shared_ptr<const BuiltPage> PageService::KeptSince(std::string_view query_string,
                                                        PageCache::Clock::time_point arrived) {
  const RequestParams params = ParseRequestParams(query_string);
  if (watcher_ == nullptr || params.kind == RequestKind::kQr || params.kind == RequestKind::kBoard) return nullptr;
  return cache_.KeptSince(CacheKey(params, std::string(), console_.Version()), arrived);
}

std::shared_ptr<const BuiltPage> PageService::NewestKept(std::string_view query_string) {
  const RequestParams params = ParseRequestParams(query_string);
  if (watcher_ == nullptr || params.kind == RequestKind::kQr || params.kind == RequestKind::kBoard) return nullptr;
  return cache_.Newest(CacheKey(params, std::string(), console_.Version()));
}

std::shared_ptr<const BuiltPage> PageService::KeptAfter(std::string_view query_string, const std::string& token) {
  const RequestParams params = ParseRequestParams(query_string);
  if (params.kind == RequestKind::kQr) return nullptr;
  return cache_.Kept(CacheKey(params, std::string(), console_.Version()), token);
}

}  // namespace galvora::web
