// Hostile and incomplete scoring data on every page kind, on SQLite and PostgreSQL: names with
// markup, quotes, brackets and non-ASCII text, level and session codes with a quote, NULL in
// every nullable column the pages read, and event groups with no or seven apparatus. Each page
// is served with every text escaped, or fails with a 500 page, and the next request works.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pool/tnx_dm.h"
#include "queue/entry_builder.h"
#include "results/renderers.h"
#include "support/fixture_meet.h"
#include "web_harness.h"

namespace galvora::testing {
namespace {

// Every hostile text carries "<x-" so that an unescaped one is easy to find.
const std::string kMeetName = "<x-m> O'Neil \"Open\" & Zoë";
const std::string kFirst = "<x-f>'\"&[1]";
const std::string kLast = "</x-l>Ærøskøbing 日本";
const std::string kGymShort = "<x-g>'[Br]\"";
const std::string kGymOfficial = "<x-o> O'Brien & Sons \"GC\" ü";
const std::string kApparatus = "<x-a>";
const std::string kGroup = "<x-G>'\"";
const std::string kLevel = "O'1";
const std::string kSession = "1'";
const std::string kTeam = "T'\"";
const std::string kCountry = "<x-";
const std::string kRotationName = "<x-r> \"Main\" 'floor'";

using queue::ListSelection;
using queue::SelectionState;

ListSelection Only(const std::string& value) { return {SelectionState::kSingle, {value}}; }

// Meet 1 with hostile texts in event group 1; event groups 2 (no apparatus), 3 (seven) and
// 4 (nothing but its ID); meet 2 for combined pages; meet 3 with nothing but its ID.
void FillBadMeet(FixtureMeet& m) {
  m.AddMeet(1, kMeetName);
  m.AddMeet(2, "Zoë's \"second\" <x-2>");
  m.Insert("Meets", {{"MeetID", 3LL}});
  m.Insert("Host", {{"LastMeet", 1LL}});  // no tie-break rule, no averaging flag
  m.AddEventGroup(1, {kApparatus, "B'rs", "Bëam", "F\"l"}, {{"Group", kGroup}, {"TwoScore", 1LL}});
  m.AddEventGroup(2, {}, {{"NumEvents", 0LL}});
  m.AddEventGroup(3, {"V", "B", "Be", "F", "P", "R"}, {{"NumEvents", 7LL}});
  m.Insert("Events", {{"EventID", 4LL}});
  m.AddGym(10, kGymShort, kGymOfficial);
  m.Insert("Gyms", {{"GymID", 11LL}});
  m.Insert("Levels", {{"EventID", 1LL}, {"Level", kLevel}});
  m.Insert("Sessions", {{"MeetID", 1LL}, {"Session", kSession}, {"Desc", "<x-s>"}, {"RotationID", 1LL}});
  m.Insert("Sessions", {{"MeetID", 1LL}, {"Session", "2"}});
  m.Insert("Rotations", {{"EventID", 1LL}, {"Name", kRotationName}, {"NumSquads", 2LL}, {"Squad1", "AB"},
                         {"Squad2", "BA"}});
  m.Insert("Rotations", {{"EventID", 1LL}});
  m.Insert("Attend", {{"MeetID", 1LL}, {"GymID", 10LL}, {"Short_Name", kGymShort}});
  m.Insert("Attend", {{"MeetID", 1LL}, {"GymID", 11LL}});
  m.Insert("AgeDate", {{"EventID", 1LL}, {"Level", kLevel}, {"MeetID", 1LL}});
  m.Insert("AgeGrp", {{"EventID", 1LL}, {"Level", kLevel}, {"MeetID", 1LL}, {"AgeID", 1LL}});
  m.Insert("DBonus", {{"EventID", 1LL}, {"Level", kLevel}});
  const Columns scores = {{"E1Final", 9.5}, {"E1S1", 9.5}, {"E2Final", 9.0}, {"E2S1", 9.0}, {"E3Final", 8.5},
                          {"E3S1", 8.5},    {"E4Final", 9.25}, {"E4S1", 9.25}, {"AA", 36.25}};
  for (long long meet : {1LL, 2LL}) {
    Columns hostile = scores;
    hostile.insert({{"Level", kLevel}, {"Session", kSession}, {"Team1", kTeam}, {"Country", kCountry},
                    {"Squad", "A"}, {"Flight", "A"}, {"E1Status", "<x-st>"}});
    m.AddGymnast(meet, 101, kFirst, kLast, 10, 1, hostile);
    m.AddGymnast(meet, 102, "Zoë", "Ünal-日本", 11, 1, hostile);
    // Everything but the key, the event group and the gym is NULL.
    m.Insert("Gymnasts", {{"MeetID", meet}, {"Num", 103LL}, {"Events", 1LL}, {"Gym", 10LL}});
    // Not even the gym or the event group.
    m.Insert("Gymnasts", {{"MeetID", meet}, {"Num", 104LL}});
    // A gym that does not exist, and a score on its own.
    m.AddGymnast(meet, 105, "No", "Gym", 99, 1, {{"E1Final", 9.9}, {"Level", kLevel}, {"Session", kSession}});
  }
  for (long long group : {2LL, 3LL, 4LL}) m.AddGymnast(1, 200 + group, kFirst, kLast, 10, group, scores);
  m.AddGymnast(3, 301, kFirst, kLast, 10, 1, scores);
}

struct Page {
  std::string entry;
  bool must_succeed;  // the data is hostile but whole: a 500 here is a fault
};

queue::PageSelections Selections(std::string choice, int index, int group, int num_events, int meet = 1) {
  queue::PageSelections s;
  s.event_choice = std::move(choice);
  s.event_choice_index = index;
  s.event_group = {group, num_events, 1, kGroup};
  s.show_group = true;
  s.meets[0].meet = {meet, meet == 1 ? kMeetName : "Third", 100, 0, false, 4, false};
  return s;
}

// Every page kind over event group 1 with the quoted level, session and team codes, then the
// same kinds over the odd event groups and the empty meet.
std::vector<Page> Pages() {
  std::vector<Page> pages;
  const auto add = [&](queue::PageSelections s, bool must) { pages.push_back({queue::BuildQueueItem(s), must}); };
  for (const bool restricted : {false, true}) {
    const auto with_lists = [&](queue::PageSelections s) {
      if (restricted) {
        s.levels = Only(kLevel);
        s.sessions = Only(kSession);
        s.gyms = {SelectionState::kMultiple, {"10", "11"}};
      }
      return s;
    };
    for (int apparatus = 0; apparatus < 4; ++apparatus) {
      const char* names[] = {"<x-a>", "B'rs", "Bëam", "F\"l"};
      add(with_lists(Selections(names[apparatus], apparatus, 1, 4)), true);
    }
    add(with_lists(Selections("AA", 4, 1, 4)), true);
    add(with_lists(Selections("Meet", 5, 1, 4)), true);
    auto method1 = with_lists(Selections("<x-a>", 0, 1, 4));
    method1.meets[0].meet.score_method = 1;
    method1.meets[0].meet.international_style = true;
    method1.meets[0].meet.use_dbonus = true;
    add(method1, true);
    for (const char* view : {"<x-a>", "AA", "Meet"}) {
      auto combined = with_lists(Selections(view, 0, 1, 4));
      combined.meets[1] = {true, {2, "Zoë's \"second\" <x-2>", 50, 0, false, 4, false}};
      combined.meets[0].meet.weight_percent = 50;
      add(combined, true);
    }
    auto team = with_lists(Selections("Team", 6, 1, 4));
    team.show_gymnasts = true;
    add(team, true);
    team.designate = queue::TeamDesignation::kById;
    team.team_ids = Only(kTeam);
    add(team, true);
    auto rotations = with_lists(Selections("Rotations", 7, 1, 4));
    rotations.sessions = Only(kSession);
    rotations.show_gym = true;
    add(rotations, true);
    rotations.by_squad = false;
    add(rotations, true);
  }
  for (const int group : {2, 3, 4}) {
    const int num_events = group == 2 ? 0 : group == 3 ? 7 : 0;
    for (const int index : {0, 5, 6}) add(Selections("Pommel", index, group, num_events), false);
    for (const char* kind : {"AA", "Meet", "Team", "Rotations"}) add(Selections(kind, 0, group, num_events), false);
  }
  for (const char* kind : {"<x-a>", "AA", "Meet", "Team", "Rotations"}) add(Selections(kind, 0, 1, 4, 3), false);
  return pages;
}

// What the renderer itself raises for an entry (for the failure message), or "".
std::string RendererError(const std::string& uri, const std::string& entry) {
  try {
    pool::TnxDM connection(uri, 999);
    connection.BeginRequest();
    results::RenderContext context({ShippedTemplates()});
    results::RenderPage(entry, connection, context, {0, 1, 1, 0});
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

std::string Near(const std::string& text, const std::string& what) {
  const std::size_t at = text.find(what);
  if (at == std::string::npos) return {};
  const std::size_t from = at < 80 ? 0 : at - 80;
  return text.substr(from, 160);
}

class BadDataTest : public ::testing::TestWithParam<bool> {
 protected:
  BadDataTest() : meet_(GetParam() ? FixtureMeet::OnPostgres() : std::make_unique<FixtureMeet>()) {
    FillBadMeet(*meet_);
  }
  std::unique_ptr<FixtureMeet> meet_;
};

TEST_P(BadDataTest, EveryPageIsEscapedOrFailsCleanly) {
  const std::vector<Page> pages = Pages();
  std::vector<std::string> queue;
  for (const Page& page : pages) queue.push_back(page.entry);
  TestServer server(meet_->uri(), queue, ShippedTemplates(), kMeetName);

  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::string target = "/?p=" + std::to_string(i);
    const HttpResult page = server.Get(target);
    const std::string why = "page " + std::to_string(i) + " " + pages[i].entry;
    if (pages[i].must_succeed) {
      EXPECT_EQ(page.status, 200) << why << "\n  " << RendererError(meet_->uri(), pages[i].entry);
    } else {
      EXPECT_TRUE(page.status == 200 || page.status == 500) << why << ": " << page.status;
    }
    EXPECT_EQ(page.body.find("<x-"), std::string::npos) << why << "\n  unescaped: " << Near(page.body, "<x-");
    EXPECT_EQ(page.body.find("</x-"), std::string::npos) << why;
    EXPECT_NE(page.body.find("&lt;x-m&gt; O&#39;Neil &quot;Open&quot; &amp; Zoë"), std::string::npos) << why;
    ASSERT_EQ(server.Get("/").status, 200) << "after " << why;
  }
  // The hostile names reach the pages, escaped.
  const std::string all_around = server.Get("/?p=4").body;
  EXPECT_NE(all_around.find("&lt;x-f&gt;&#39;&quot;&amp;[1]"), std::string::npos);
  EXPECT_NE(all_around.find("Ærøskøbing"), std::string::npos);
  const pool::PoolCounts counts = server.pool().GetCounts();
  EXPECT_EQ(counts.created, counts.available);
}

INSTANTIATE_TEST_SUITE_P(Backends, BadDataTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
}  // namespace galvora::testing
