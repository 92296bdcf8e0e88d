/*
 * Turns a query string into one page: a pooled connection is leased, body.htm is loaded as the
 * frame, and the entry of page p is rendered into its table field. The lease lives in an inner
 * block, so it has ended before the second status call. Exceptions while the fields are filled
 * become a 500 with the frame as far as it got; one from the lease or from loading body.htm
 * reaches the caller.
 */
#include "web/server/page_service.h"

#include <exception>

#include "queue/entry.h"
#include "results/renderers.h"
#include "web/html.h"
#include "web/query_params.h"

namespace galvora::web {
namespace {

// A kind that is neither Rotations nor Team, even an empty one, gets the events page.
std::string Render(std::string_view entry, results::RenderConnection& connection, const RequestParams& params) {
  const std::string kind = queue::EntryField(entry, queue::events_field::kKind);
  if (kind == "Rotations")
    return results::RenderRotationPage(entry, connection, params.p, params.r, params.f, params.s);
  if (kind == "Team") return results::RenderTeamPage(entry, connection);
  return results::RenderEventsPage(entry, connection);
}

}  // namespace

PageService::PageService(ConsoleState& console, pool::TNXPool& pool, std::function<void()> on_status)
    : console_(console), pool_(pool), on_status_(std::move(on_status)) {}

PageResponse PageService::Handle(std::string_view query_string) {
  PageResponse response;
  {
    pool::PoolLease connection(pool_);  // an Acquire failure ends the request here
    if (on_status_) on_status_();
    connection->BeginRequest();
    const RequestParams params = ParseRequestParams(query_string);
    Template frame = connection->LoadTemplate("body.htm");
    try {
      const std::string meet = HtmlEscape(console_.GetMeetName());
      frame.SetValue("title", "Galvora Live! - " + meet);
      frame.SetValue("refreshrate", std::to_string(console_.GetRefreshRate()));
      frame.SetValue("meetname", HtmlEscape(console_.GetMeetName()));
      frame.SetValue("menu", console_.BuildMenu(params.p));
      // Set empty first: with p = 100, an entry without a title or a renderer that throws, the
      // table stays blank.
      frame.SetValue("table", "");
      if (params.p >= 0 && params.p <= 99) {
        const std::string entry = console_.GetPageEntry(params.p);
        if (!queue::EntryField(entry, queue::events_field::kTitle).empty())
          frame.SetValue("table", Render(entry, *connection, params));
      }
    } catch (const std::exception& e) {
      response.status = 500;
      response.error = e.what();
    }
    response.body = frame.Output();
  }
  if (on_status_) on_status_();
  return response;
}

}  // namespace galvora::web
