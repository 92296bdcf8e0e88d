/*
 * Turns the meets stored in a demo database into a list of queue items, one string for each
 * results page. Small queries find which event groups, levels, age groups and sessions exist;
 * their answers fill a PageSelections that starts from Base and is then adjusted for the kind of
 * page. queue::BuildQueueItem encodes each selection, and the order of the add calls is the order
 * of the pages. The database is only read, and meets 1, 2 and 3 must be there before any page is
 * built.
 */
#include "demo/demo_pages.h"

#include <optional>
#include <stdexcept>

#include "queue/age_window.h"
#include "queue/entry_builder.h"

namespace galvora::demo {
namespace {

using queue::ListSelection;
using queue::PageSelections;
using queue::SelectionState;

struct Meet {
  queue::MeetRow row;
};

// Throws when the meet is absent, which ends BuildDemoPages before its first page. weight_percent
// is not read here and keeps its default; the combined pages set it on their own copies.
queue::MeetRow ReadMeet(data::Database& db, int meet_id) {
  auto rows = db.Query("select meetid, name, scoremethod, internationalstyle, num_judges, usedbonus from meets "
                       "where meetid = " + std::to_string(meet_id));
  if (!rows->Next()) throw std::runtime_error("the demo has no meet " + std::to_string(meet_id));
  queue::MeetRow meet;
  meet.meet_id = static_cast<int>(rows->GetInt("meetid"));
  meet.name = rows->GetText("name");
  meet.score_method = static_cast<int>(rows->GetInt("scoremethod"));
  meet.international_style = rows->GetBool("internationalstyle");
  meet.num_judges = static_cast<int>(rows->GetInt("num_judges"));
  meet.use_dbonus = rows->GetBool("usedbonus");
  return meet;
}

// An event group with its apparatus names in column order: apparatus[0] comes from event1, and
// there are num_events of them, so a position here is also the choice index of that apparatus.
struct Group {
  queue::EventGroupRow row;
  std::vector<std::string> apparatus;
};

// Lists only the groups that some gymnast of the meet is entered in, so no page is made for an
// unused group. The order by eventid makes front() the lowest id, which the single-group pages
// rely on.
std::vector<Group> GroupsOfMeet(data::Database& db, int meet_id) {
  std::vector<Group> groups;
  auto rows = db.Query("select * from events where eventid in (select distinct events from gymnasts where meetid = " +
                       std::to_string(meet_id) + ") order by eventid");
  while (rows->Next()) {
    Group g;
    g.row.event_id = static_cast<int>(rows->GetInt("eventid"));
    g.row.num_events = static_cast<int>(rows->GetInt("numevents"));
    g.row.two_score = static_cast<int>(rows->GetInt("twoscore"));
    g.row.group = rows->GetText("group");
    // The column name is built from the number, so a group of four apparatus reads event1 to
    // event4 and leaves the rest alone.
    for (int i = 1; i <= g.row.num_events; ++i) g.apparatus.push_back(rows->GetText("event" + std::to_string(i)));
    groups.push_back(std::move(g));
  }
  return groups;
}

// The common start of each page, with one meet in slot 0. The choice and its index have to agree,
// and nothing here checks that: with n apparatus they take 0 to n-1, then come AA at n, Meet at
// n+1, Team at n+2 and Rotations at n+3. For four apparatus, AA is 4 and Rotations is 7.
PageSelections Base(const Group& group, const queue::MeetRow& meet1, std::string choice, int index) {
  PageSelections s;
  s.event_choice = std::move(choice);
  s.event_choice_index = index;
  s.show_group = true;
  s.event_group = group.row;
  s.meets[0] = {true, meet1};
  s.include_exhibition = true;
  return s;
}

// Sorts by levelsort because the level text would put "10" before "9". The sort column is also
// selected, since a select distinct can generally order only by what it selects. Gives nullopt
// when no gymnast's level has a row in levels for the group.
std::optional<std::string> FirstLevel(data::Database& db, int meet_id, int event_id) {
  auto rows = db.Query("select distinct g." + data::Dialect::Ident("level") + ", l.levelsort from gymnasts g, levels l "
                       "where g.meetid = " + std::to_string(meet_id) + " and g.events = " + std::to_string(event_id) +
                       " and l.eventid = g.events and l." + data::Dialect::Ident("level") + " = g." +
                       data::Dialect::Ident("level") + " order by l.levelsort");
  if (!rows->Next()) return std::nullopt;
  return rows->GetText(0);
}

// The first age group of (meet, event group) with a birth-date window, and its level.
std::optional<std::pair<std::string, queue::BirthDateWindow>> FirstAgeGroup(data::Database& db, int meet_id,
                                                                             int event_id) {
  // The left join keeps age groups whose level has no agedate row; their age_date then reads as
  // NULL.
  auto rows = db.Query("select a." + data::Dialect::Ident("level") + ", a.use_dates, a.start_date, a.end_date, "
                       "a.low_age, a.high_age, d.age_date from agegrp a left join agedate d "
                       "on d.eventid = a.eventid and d." + data::Dialect::Ident("level") + " = a." +
                       data::Dialect::Ident("level") + " and d.meetid = a.meetid where a.meetid = " +
                       std::to_string(meet_id) + " and a.eventid = " + std::to_string(event_id) +
                       " order by a." + data::Dialect::Ident("level") + ", a.low_age");
  while (rows->Next()) {
    queue::AgeGroup group;
    group.use_dates = rows->GetBool("use_dates");
    // NULL dates stay unset, so that AgeWindow can tell a missing date from a real one.
    if (!rows->IsNull("start_date")) group.start_date = rows->GetDate("start_date");
    if (!rows->IsNull("end_date")) group.end_date = rows->GetDate("end_date");
    group.low_age = static_cast<int>(rows->GetInt("low_age"));
    group.high_age = static_cast<int>(rows->GetInt("high_age"));
    std::optional<std::chrono::year_month_day> age_date;
    if (!rows->IsNull("age_date")) age_date = rows->GetDate("age_date");
    // A group that yields no window is passed over and the next one is tried, so the result is the
    // first usable group and not simply the first row.
    if (auto window = queue::AgeWindow(group, age_date)) return std::make_pair(rows->GetText(0), *window);
  }
  return std::nullopt;
}

// Sessions without a rotation are left out, because the page made from the result shows rotation
// status.
std::optional<std::string> FirstSession(data::Database& db, int meet_id) {
  auto rows = db.Query("select session from sessions where meetid = " + std::to_string(meet_id) +
                       " and rotationid is not null order by session");
  if (!rows->Next()) return std::nullopt;
  return rows->GetText(0);
}

}  // namespace

std::vector<std::string> BuildDemoPages(data::Database& db) {
  std::vector<std::string> pages;
  auto add = [&pages](const PageSelections& s) { pages.push_back(queue::BuildQueueItem(s)); };
  const queue::MeetRow day1 = ReadMeet(db, 1);
  const queue::MeetRow day2 = ReadMeet(db, 2);
  const queue::MeetRow international = ReadMeet(db, 3);

  // With n apparatus each group adds n + 5 pages, and two more when the meet has a session with a
  // rotation: 11 pages for a group of four.
  for (const Group& group : GroupsOfMeet(db, day1.meet_id)) {
    const int n = group.row.num_events;
    for (int i = 0; i < n; ++i) add(Base(group, day1, group.apparatus[static_cast<size_t>(i)], i));
    add(Base(group, day1, "AA", n));
    add(Base(group, day1, "Meet", n + 1));
    // Team pages: by gym, by team code, and each gym's best three all-around gymnasts.
    PageSelections team = Base(group, day1, "Team", n + 2);
    // The same object is changed step by step for the three team pages, so a setting stays until
    // it is overwritten; this count of 3 also reaches the last one.
    team.scores_to_count = "3";
    team.team_id_column = queue::TeamIdColumn::kNone;
    team.suffix = "by Gym";
    add(team);
    team.designate = queue::TeamDesignation::kById;
    team.team_id_column = queue::TeamIdColumn::kTeam1;
    team.suffix = "by Team";
    add(team);
    team.designate = queue::TeamDesignation::kByAa;
    // Has to be put back, or the by-AA page would keep the kTeam1 column of the page before it.
    team.team_id_column = queue::TeamIdColumn::kNone;
    team.aa_scores_to_count = "3";
    team.suffix = "by AA";
    add(team);
    // Rotation status of the first session, by squad and by rotation.
    if (const auto session = FirstSession(db, day1.meet_id)) {
      PageSelections rotation = Base(group, day1, "Rotations", n + 3);
      rotation.sessions = ListSelection{SelectionState::kSingle, {*session}};
      rotation.by_squad = true;
      rotation.show_gym = true;
      rotation.suffix = "by Squad";
      add(rotation);
      // Everything but the grouping and the suffix carries over from the by-squad page, including
      // the session and show_gym.
      rotation.by_squad = false;
      rotation.suffix = "by Rotation";
      add(rotation);
    }
  }

  const std::vector<Group> day1_groups = GroupsOfMeet(db, day1.meet_id);
  if (!day1_groups.empty()) {
    const Group& group = day1_groups.front();
    // One page for a single level, one for a single age group.
    if (const auto level = FirstLevel(db, day1.meet_id, group.row.event_id)) {
      PageSelections s = Base(group, day1, group.apparatus.front(), 0);
      s.levels = ListSelection{SelectionState::kSingle, {*level}};
      s.suffix = "Level " + *level;
      add(s);
    }
    if (const auto age = FirstAgeGroup(db, day1.meet_id, group.row.event_id)) {
      PageSelections s = Base(group, day1, "AA", group.row.num_events);
      // An age group belongs to a level, so the page narrows both; the birth dates alone would let
      // in gymnasts of other levels.
      s.levels = ListSelection{SelectionState::kSingle, {age->first}};
      s.ages = queue::AgeSelection{SelectionState::kSingle, {age->second}};
      s.suffix = "Level " + age->first + " age group";
      add(s);
    }
    // Combined rankings of both days, 50% each.
    queue::MeetRow first = day1, second = day2;
    // The weights go on copies, so the Day 2 pages further down still use day2 without a weight.
    first.weight_percent = 50;
    second.weight_percent = 50;
    for (const auto& [choice, index] : std::vector<std::pair<std::string, int>>{
             {"AA", group.row.num_events}, {group.apparatus.front(), 0}, {"Meet", group.row.num_events + 1}}) {
      PageSelections s = Base(group, first, choice, index);
      // Base filled slot 0 with day 1; filling slot 1 is what makes the page span two meets. The
      // event group is the one found for day 1.
      s.meets[1] = {true, second};
      s.suffix = "Combined";
      add(s);
    }
  }

  // Live day 2, and the international meet scored by difficulty and execution.
  for (const queue::MeetRow& meet : {day2, international}) {
    const std::vector<Group> groups = GroupsOfMeet(db, meet.meet_id);
    // A meet without gymnasts has no groups, and front() on an empty vector would be undefined.
    if (groups.empty()) continue;
    const Group& group = groups.front();
    const std::string tag = meet.meet_id == day2.meet_id ? "Day 2" : "Intl";
    for (int i = 0; i < group.row.num_events; ++i) {
      PageSelections s = Base(group, meet, group.apparatus[static_cast<size_t>(i)], i);
      s.suffix = tag;
      add(s);
    }
    // The offsets repeat the numbering of the day 1 pages: AA right after the last apparatus, Meet
    // one further.
    for (const auto& [choice, offset] : std::vector<std::pair<std::string, int>>{{"AA", 0}, {"Meet", 1}}) {
      PageSelections s = Base(group, meet, choice, group.row.num_events + offset);
      s.suffix = tag;
      add(s);
    }
  }
  return pages;
}

}  // namespace galvora::demo
