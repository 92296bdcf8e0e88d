// The demo meet serves every page of its queue, the same on SQLite and on PostgreSQL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "data/database.h"
#include "demo/demo_meet.h"
#include "demo/demo_pages.h"
#include "queue/entry.h"
#include "queue/queue_file.h"
#include "support/test_db.h"
#include "web/json_twin.h"
#include "web/web_harness.h"

namespace galvora::testing {
namespace {

std::string DemoSqlite() {
  // The process id keeps test programs running at once apart. Within one program each test gets
  // the same path, so the file of an earlier test has to go before the database is created again.
  const auto path = std::filesystem::temp_directory_path() / ("galvora-demo-" + std::to_string(::getpid()) + ".sqlite");
  std::filesystem::remove(path);
  auto db = data::OpenDatabase(path.string(), {.read_only = false, .create = true});
  // The PostgreSQL copy below is written with the same count and seed. The comparison of the two
  // backends rests on that, so change both together.
  demo::WriteDemoMeet(*db, {.gymnasts = 120, .seed = 7});
  return path.string();
}

// Builds the queue from the database alone, so two databases with equal contents must yield equal
// lists of entries.
std::vector<std::string> Pages(const std::string& uri) {
  auto db = data::OpenDatabase(uri);
  return demo::BuildDemoPages(*db);
}

TEST(DemoPages, EveryKindIsQueuedAndValid) {
  const auto pages = Pages(DemoSqlite());
  std::map<std::string, int> kinds;
  for (const auto& page : pages) {
    EXPECT_EQ(queue::CheckEntry(page), "") << page;
    // A kind that never occurs reads as 0 below, so its check fails instead of throwing.
    ++kinds[queue::EntryField(page, 2)];
  }
  EXPECT_GT(kinds["Events"], 0);
  EXPECT_GT(kinds["Team"], 0);
  EXPECT_GT(kinds["Rotations"], 0);
  // Field 15 holds the second meet of an event entry, and "-1" means there is none. One entry with
  // another value is enough to show that the demo combines meets.
  const bool combined = std::any_of(pages.begin(), pages.end(), [](const std::string& p) {
    return queue::EntryField(p, 2) == "Events" && queue::EntryField(p, 15) != "-1";
  });
  EXPECT_TRUE(combined);
}

TEST(DemoPages, ServedTheSameOnBothBackends) {
  const std::string sqlite = DemoSqlite();
  const std::string pg = create_pg_database("demo");
  {
    auto db = data::OpenDatabase(pg, {.read_only = false});
    demo::WriteDemoMeet(*db, {.gymnasts = 120, .seed = 7});
  }
  const auto pages = Pages(sqlite);
  // This has to stop the test on failure: both servers get the SQLite list, and index p must mean
  // the same page on each.
  ASSERT_EQ(Pages(pg), pages);
  TestServer on_sqlite(sqlite, pages);
  TestServer on_pg(pg, pages);
  for (size_t p = 0; p < pages.size(); ++p) {
    const std::string target = "/?p=" + std::to_string(p);
    const HttpResult a = on_sqlite.Get(target);
    const HttpResult b = on_pg.Get(target);
    EXPECT_EQ(a.status, 200) << pages[p];
    EXPECT_EQ(b.status, 200) << pages[p];
    // Equal bodies alone would also pass for two pages that are both without results, so a table
    // is required as well.
    EXPECT_NE(a.body.find("<table"), std::string::npos) << pages[p];
    EXPECT_EQ(a.body, b.body) << pages[p];
  }
}

TEST(DemoPages, EveryPageHasAJsonTwinWithItsRows) {
  const std::string sqlite = DemoSqlite();
  const auto pages = Pages(sqlite);
  // The quotation marks in the meet's name have to be escaped in the JSON. After parsing, the name
  // must come back exactly as given here.
  TestServer server(sqlite, pages, ShippedTemplates(), "Demo \"Open\"");
  std::set<std::string> kinds;
  for (size_t p = 0; p < pages.size(); ++p) {
    std::vector<std::string> targets = {"/?p=" + std::to_string(p)};
    // A rotation page has further views chosen by r, f and s, so it is asked for three times, for
    // example "/?p=4", "/?p=4&r=2&f=2&s=0" and "/?p=4&r=1&f=1&s=1".
    if (queue::EntryField(pages[p], 2) == "Rotations") {
      for (const char* extra : {"&r=2&f=2&s=0", "&r=1&f=1&s=1"}) targets.push_back(targets[0] + extra);
    }
    for (const std::string& target : targets) {
      const HttpResult html = server.Get(target);
      const HttpResult json = server.Get(target + "&format=json");
      ASSERT_EQ(json.status, 200) << target;
      ExpectJsonTwin(json.body, html.body, target);
      const auto page = nlohmann::json::parse(json.body);
      EXPECT_EQ(page.at("meet"), "Demo \"Open\"");
      EXPECT_EQ(page.at("page"), static_cast<int>(p));
      EXPECT_EQ(page.at("title"), queue::EntryField(pages[p], 1));
      // Collected from the JSON rather than from the queue, because the JSON names kinds more
      // finely: an "Events" entry can be "apparatus" or "combined-apparatus".
      kinds.insert(page.at("kind").get<std::string>());
    }
  }
  // The search reads the same rows: a gymnast is found on the rotation status pages as well.
  const std::string number = "101";
  const HttpResult found = server.Get("/?find=" + number);
  int rotation_pages = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    if (queue::EntryField(pages[p], 2) != "Rotations") continue;
    const auto page = nlohmann::json::parse(server.Get("/?p=" + std::to_string(p) + "&format=json").body);
    bool listed = false;
    // Cells without a gymnast are null and have no number to read, so the null test must come
    // first.
    for (const auto& row : page.at("rows"))
      for (const auto& cell : row.at("events"))
        listed = listed || (!cell.is_null() && std::to_string(cell.at("number").get<int>()) == number);
    // The closing quotation mark belongs to the search text: without it, a link to number 1010
    // would pass for one to 101.
    const std::string link = "<a href=\"?p=" + std::to_string(p) + "#n=" + number + "\">";
    // Checks both directions: a page that lists the gymnast must be linked, and one that does not
    // must not be.
    EXPECT_EQ(found.body.find(link) != std::string::npos, listed) << link;
    rotation_pages += listed ? 1 : 0;
  }
  // If no page listed the gymnast, the loop above would pass without having found a single link.
  EXPECT_GT(rotation_pages, 0);
  EXPECT_TRUE(kinds.contains("apparatus") && kinds.contains("all-around") && kinds.contains("team") &&
              kinds.contains("rotation") && kinds.contains("combined-apparatus"))
      << ::testing::PrintToString(kinds);
}

// What a spectator sees of every queued page: its HTML, and the rows of its JSON twin.
struct Snapshot {
  // Both vectors are indexed by queue position, so html[p] and rows[p] describe the same page.
  std::vector<std::string> html;
  std::vector<nlohmann::json> rows;
  int unscored = 0;  // gymnast rows of apparatus pages without a score yet
};

// Asks for each page twice, as HTML and as JSON, so nothing may write to the database while a
// snapshot is taken, or the two halves could disagree.
Snapshot TakeSnapshot(TestServer& server, size_t pages) {
  Snapshot s;
  for (size_t p = 0; p < pages; ++p) {
    const std::string target = "/?p=" + std::to_string(p);
    s.html.push_back(server.Get(target).body);
    const auto page = nlohmann::json::parse(server.Get(target + "&format=json").body);
    // Stored before pages of other kinds are skipped, otherwise the indexes of rows and html would
    // drift apart.
    s.rows.push_back(page.at("rows"));
    if (page.at("kind") != "apparatus") continue;
    // A row without a "scored" member counts as scored, and one without a "type" is passed over.
    for (const auto& row : page.at("rows"))
      if (row.value("type", "") == "gymnast" && !row.value("scored", true)) ++s.unscored;
  }
  return s;
}

// Pages whose HTML and rows both differ between two snapshots.
int ChangedPages(const Snapshot& a, const Snapshot& b) {
  int changed = 0;
  // Both snapshots must cover the same number of pages, since b is read with the indexes of a.
  for (size_t p = 0; p < a.html.size(); ++p) changed += a.html[p] != b.html[p] && a.rows[p] != b.rows[p] ? 1 : 0;
  return changed;
}

// The demo is a meet in progress on its queued pages: they list routines still to be scored,
// each routine the live scorer enters changes a queued page, and so does starting over.
TEST(DemoPages, TheSessionInProgressChangesQueuedPagesAtEveryStep) {
  const std::string sqlite = DemoSqlite();
  const auto pages = Pages(sqlite);
  TestServer server(sqlite, pages);
  // Scores are written through a connection of the test's own while the server keeps running, so
  // the server has to notice changes it did not make.
  auto writer = data::OpenDatabase(sqlite, {.read_only = false});
  demo::LiveScorer scorer(*writer);

  Snapshot before = TakeSnapshot(server, pages.size());
  // Kept apart because the loop replaces the snapshot, while the later checks compare with the
  // count at the start.
  const int unscored = before.unscored;
  EXPECT_GT(unscored, 0) << "the queued pages show routines not yet scored";
  for (std::uint32_t step = 0; step < 3; ++step) {
    ASSERT_EQ(scorer.ScoreNext(1, step), 1);
    Snapshot after = TakeSnapshot(server, pages.size());
    EXPECT_GT(ChangedPages(before, after), 0) << "routine " << step;
    // Each routine is measured against the one before it, not against the start, so a step that
    // changes nothing cannot hide behind an earlier change.
    before = std::move(after);
  }
  ASSERT_GT(scorer.ScoreNext(100000, 9), 0);
  const Snapshot complete = TakeSnapshot(server, pages.size());
  EXPECT_LT(complete.unscored, unscored);
  EXPECT_GT(ChangedPages(before, complete), 0);

  ASSERT_GT(scorer.Restart(), 0);
  const Snapshot restarted = TakeSnapshot(server, pages.size());
  // More than at the start, because the demo begins with part of the session already scored.
  EXPECT_GT(restarted.unscored, unscored) << "the whole session is to be scored again";
  EXPECT_GT(ChangedPages(complete, restarted), 0);
}

// The text of the first element `open`...`</...>` of `html` after `open`.
std::string TextAfter(const std::string& html, const std::string& open, const std::string& close) {
  const std::size_t at = html.find(open);
  if (at == std::string::npos) return "";
  const std::size_t start = at + open.size();
  // Without a closing text, the length becomes larger than what is left and substr stops at the
  // end of the page. With "<h2" as the opening, the result still holds the rest of the tag, so
  // callers search in it rather than compare it whole.
  return html.substr(start, html.find(close, start) - start);
}

TEST(DemoPages, TheBoardStepsThroughARotationPagesSquadsAndFlights) {
  const std::string sqlite = DemoSqlite();
  const auto pages = Pages(sqlite);
  TestServer server(sqlite, pages);
  std::size_t rotation = 0;
  // The kind is tested first, so only rotation pages are requested from the server.
  while (rotation < pages.size() && (queue::EntryField(pages[rotation], 2) != "Rotations" ||
                                     server.Get("/?p=" + std::to_string(rotation)).body.find("Squad A") == std::string::npos))
    ++rotation;
  ASSERT_LT(rotation, pages.size());
  const std::string board = "?board=" + std::to_string(rotation);
  // Followed from its first screen, each step names another squad or flight and lists gymnasts,
  // until the board comes back to its start.
  std::vector<std::string> captions;
  std::string target = "/" + board;
  // The limit ends the walk even if no screen ever points back to the first one.
  for (int guard = 0; guard < 40; ++guard) {
    const HttpResult shown = server.Get(target);
    ASSERT_EQ(shown.status, 200) << target;
    const std::string caption = TextAfter(shown.body, "<h2", "</h2>");
    EXPECT_NE(shown.body.find(" - "), std::string::npos) << caption;
    EXPECT_TRUE(std::find(captions.begin(), captions.end(), caption) == captions.end()) << caption;
    captions.push_back(caption);
    const std::string next = TextAfter(shown.body, "data-next=\"", "\"");
    // A next address with i=0 and no other parameter is the first screen again, so the round is
    // complete.
    if (next == board + "&amp;i=0") break;
    target = "/" + next;
    // The address was cut out of an HTML attribute, where each ampersand is written as "&amp;",
    // and must be decoded before it can be requested.
    for (std::size_t at; (at = target.find("&amp;")) != std::string::npos;) target.replace(at, 5, "&");
    EXPECT_NE(target.find("&k="), std::string::npos) << target;
  }
  EXPECT_GE(captions.size(), 2u);
  EXPECT_NE(captions[0].find("Squad A - Flight A"), std::string::npos) << captions[0];
  // With r, f or s given the board shows them, and keeps them; rows and secs are kept too.
  const HttpResult fixed = server.Get("/" + board + "&r=2&f=0&rows=7&secs=9");
  EXPECT_NE(TextAfter(fixed.body, "<h2", "</h2>").find("Squad B - every flight"), std::string::npos);
  // The parameter s was not in the request, yet it appears as s=0 beside the values that were
  // given.
  EXPECT_NE(fixed.body.find("data-next=\"" + board + "&amp;i=0&amp;rows=7&amp;secs=9&amp;r=2&amp;f=0&amp;s=0\""),
            std::string::npos);
  EXPECT_NE(fixed.body.find("data-rows=\"7\" data-secs=\"9\""), std::string::npos);
  // Each of those parameters is part of what is kept.
  EXPECT_NE(server.Get("/" + board + "&r=2&f=0&rows=8&secs=9").body, fixed.body);
  // Only f differs from the request behind fixed, and in the next check only secs, so an ignored
  // parameter shows up as an equal body.
  EXPECT_NE(server.Get("/" + board + "&r=2&f=1&rows=7&secs=9").body, fixed.body);
  EXPECT_NE(server.Get("/" + board + "&r=2&f=0&rows=7&secs=10").body, fixed.body);
}

}  // namespace
}  // namespace galvora::testing
