#include "web/page_service.h"

#include <exception>

#include "data/database.h"
#include "queue/entry.h"
#include "results/renderers.h"
#include "html/html.h"
#include "web/query_params.h"
#include "web/http_response.h"

namespace galvora::web {
PageService::PageService(ConsoleState& console, pool::TNXPool& pool, results::TemplateSource templates,
                         ChangeWatcher* watcher, std::function<void()> on_status)
    : console_(console),
      pool_(pool),
      templates_(std::move(templates)),
      watcher_(watcher),
      on_status_(std::move(on_status)) {}

BuiltPage PageService::Build(const RequestParams& params, const ConsoleSnapshot& console, std::string token) {
  BuiltPage page;
  page.token = std::move(token);
  results::RenderContext context(templates_);
  {
    pool::PoolLease connection(pool_);  // an Acquire failure ends the request here
    if (on_status_) on_status_();
    connection->BeginRequest();
    html::Template frame = context.LoadTemplate("body.htm");
    try {
      const std::string meet = html::HtmlEscape(console.meet_name);
      frame.SetValue("title", "Galvora Live! - " + meet);
      frame.SetValue("refreshrate", std::to_string(console.refresh_rate));
      frame.SetValue("meetname", meet);
      frame.SetValue("menu", console.menu);
      frame.SetValue("table", "");
      if (params.p >= 0 && params.p <= 99 && !queue::EntryField(console.entry, queue::events_field::kTitle).empty())
        frame.SetValue("table", results::RenderPage(console.entry, *connection, context,
                                                    {params.p, params.r, params.f, params.s}));
    } catch (const std::exception&) {
      page.status = 500;  // the frame filled so far is still sent
    }
    page.body = frame.Output();
  }
  if (on_status_) on_status_();
  page.templates = context.TemplatesUsed();
  page.gzip_body = Gzip(page.body);
  return page;
}

std::shared_ptr<const BuiltPage> PageService::Serve(std::string_view query_string) {
  const RequestParams params = ParseRequestParams(query_string);
  // The page is built from one version of the console state, the one its cache key names.
  const ConsoleSnapshot console = console_.Snapshot(params.p);
  try {
    return ServeFromDatabase(params, console);
  } catch (const data::DbError&) {
    // No connection to the scoring database (renderers' own failures are answered with 500
    // inside Build): nothing about it is shown to clients, and the page retries by itself.
    auto page = std::make_shared<BuiltPage>();
    page->status = 503;
    page->body = ErrorPage(console.refresh_rate);
    page->gzip_body = Gzip(page->body);
    return page;
  }
}

std::shared_ptr<const BuiltPage> PageService::ServeFromDatabase(const RequestParams& params,
                                                                const ConsoleSnapshot& console) {
  if (watcher_ == nullptr) return std::make_shared<const BuiltPage>(Build(params, console, {}));
  // The token is read after the request arrived and before its page is built: a page kept
  // under it holds every commit made before this request.
  const std::string token = watcher_->Current();
  return cache_.Get(KeyOf(params, console.version), token, [&] { return Build(params, console, token); });
}

std::shared_ptr<const BuiltPage> PageService::TryKept(std::string_view query_string) {
  // While the database is unreachable a look could wait for its timeouts: such requests go
  // to the build threads, which wait for it and answer.
  if (watcher_ == nullptr || !watcher_->LastPollSucceeded()) return nullptr;
  const RequestParams params = ParseRequestParams(query_string);
  const std::uint64_t version = console_.Version();
  std::string token;
  try {
    token = watcher_->Current();  // read after the request arrived, as for a build
  } catch (const data::DbError&) {
    return nullptr;
  }
  return cache_.Kept(KeyOf(params, version), token);
}

std::string PageService::KeyOf(const RequestParams& params, std::uint64_t console_version) {
  return std::to_string(params.p) + "|" + std::to_string(params.r) + "|" + std::to_string(params.f) + "|" +
         std::to_string(params.s) + "|" + std::to_string(console_version);
}

}  // namespace galvora::web
