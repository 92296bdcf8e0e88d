// The demo's gymnasts: who competes where, in which session, flight, squad and line-up.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <tuple>

#include "demo/demo_names.h"
#include "demo/demo_tables.h"

namespace galvora::demo {
namespace {

using namespace std::chrono;

std::string iso(sys_days day) {
  const year_month_day ymd{day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

// Born so that the gymnast is `age` on the age date 2025-06-01.
std::string birthday_for_age(int age, Rng& rng) {
  const sys_days anniversary{year{2025 - age} / June / 1};
  // Going back at most 364 days keeps the age exact: for age 10 the birthdays run from 2014-06-02
  // to 2015-06-01, and one day earlier would already make the gymnast 11.
  return iso(anniversary - days{rng.below(365)});
}

std::string birthday_between_years(int first, int last, Rng& rng) {
  const sys_days from{year{first} / January / 1};
  const sys_days to{year{last} / December / 31};
  // The added 1 makes the last day of the range, December 31, a possible result.
  return iso(from + days{rng.below(static_cast<int>((to - from).count()) + 1)});
}

// The competition (meets 1 and 2): women levels 4-10 in sessions 1 and 2, men in session 3.
std::vector<GymnastRow> competitors(const DemoOptions& o, int clubs, Rng& rng) {
  // Women fill the first three fifths of the rows and men the rest: of 100 gymnasts, rows 0 to 59
  // are women.
  const int women = o.gymnasts * 3 / 5;
  std::vector<GymnastRow> out;
  const std::vector<std::string> abroad = {"CAN", "MEX", "GBR"};
  for (int i = 0; i < o.gymnasts; ++i) {
    GymnastRow g;
    g.meet = kDemoDay1Meet;
    const bool man = i >= women;
    g.event = man ? kMenEvents : kWomenEvents;
    const int level = man ? rng.between(5, 10) : rng.between(4, 10);
    g.level = std::to_string(level);
    g.first_name = rng.pick(man ? MenFirstNames() : WomenFirstNames());
    g.last_name = rng.pick(LastNames());
    g.gym = rng.between(1, clubs);
    g.skill = rng.between(0, 1000);
    // Age follows level, so a level 8 woman is 11 to 16 and a level 8 man 12 to 17.
    g.birthday = birthday_for_age(level + (man ? 4 : 3) + rng.between(0, 5), rng);
    g.citizen = !rng.chance(3);
    g.country = g.citizen ? "USA" : rng.pick(abroad);
    if (man)
      g.session = "3";
    else
      g.session = level <= 6 ? "1" : "2";
    // The split puts the upper levels of each session in flight B: level 6 in session 1, levels 9
    // and 10 in session 2, and levels 8 to 10 among the men.
    const int flight_split = man ? 8 : (level <= 6 ? 6 : 9);
    g.flight = level >= flight_split ? 'B' : 'A';
    if (!rng.chance(10)) g.teams[0] = std::string(level >= (man ? 8 : 7) ? "B" : "A");
    const char* regions[4] = {"N", "S", "E", "W"};
    // Gyms whose id divides by 7 get no region, so some rows lack this team; gym 9 gets
    // regions[1], "S".
    if (g.gym % 7 != 0) g.teams[1] = std::string(regions[g.gym % 4]);
    if (rng.chance(4)) g.teams[2] = std::string("X1");
    out.push_back(std::move(g));
  }
  // One name longer than the 29 characters a results row shows.
  for (auto& g : out)
    if (g.event == kWomenEvents && g.level == "8") {
      g.first_name = kLongFirstName;
      g.last_name = kLongLastName;
      break;
    }
  // Names outside ASCII are always present.
  const std::vector<std::pair<int, std::string>> accented = {
      {kWomenEvents, "Zoë"}, {kWomenEvents, "Łucja"}, {kMenEvents, "Søren"}};
  // Marks rows that already have an accented name, so the second women's name goes to the next
  // woman instead of replacing the first.
  std::vector<bool> renamed(out.size(), false);
  for (const auto& [event, name] : accented)
    for (size_t i = 0; i < out.size(); ++i)
      if (out[i].event == event && !renamed[i] && out[i].first_name != kLongFirstName) {
        out[i].first_name = name;
        renamed[i] = true;
        break;
      }
  // At least one foreign athlete.
  if (std::none_of(out.begin(), out.end(), [](const GymnastRow& g) { return !g.citizen; })) {
    out.back().citizen = false;
    out.back().country = "CAN";
  }
  return out;
}

// The international meet: juniors and seniors of twelve nations, women in session 1.
std::vector<GymnastRow> internationals(const DemoOptions& o, Rng& rng) {
  // The meet never has fewer than 24 gymnasts: 100 in the competition would give 20 and is raised
  // to 24, while 200 gives 40.
  const int count = std::max(24, o.gymnasts / 5);
  const auto& nations = Nations();
  std::vector<GymnastRow> out;
  for (int i = 0; i < count; ++i) {
    GymnastRow g;
    g.meet = kDemoInternationalMeet;
    const bool man = i >= count / 2;
    g.event = man ? kMenEvents : kWomenEvents;
    const bool senior = rng.chance(50);
    g.level = senior ? "SR" : "JR";
    g.first_name = rng.pick(man ? MenFirstNames() : WomenFirstNames());
    g.last_name = rng.pick(LastNames());
    // Nation 0 is the home nation, whose gymnasts are the citizens below. It gets its own draw so
    // that it fields more gymnasts than an even share among the nations would give.
    const size_t nation = rng.chance(20) ? 0 : static_cast<size_t>(rng.between(1, static_cast<int>(nations.size()) - 1));
    g.gym = kFirstNationGym + static_cast<int>(nation);
    g.country = nations[nation].code;
    g.citizen = nation == 0;
    g.teams[0] = nations[nation].code;
    g.teams[1] = nations[nation].continent;
    g.skill = rng.between(200, 1000);
    g.birthday = senior ? birthday_between_years(1996, 2009, rng) : birthday_between_years(2010, 2012, rng);
    g.session = man ? "2" : "1";
    g.flight = senior ? 'B' : 'A';
    out.push_back(std::move(g));
  }
  return out;
}

// Competitor numbers in order of event group, level, gym and name, from `first`.
void number(std::vector<GymnastRow>& rows, int first, const DemoModel& m) {
  // Levels are ordered by the sort text of the level table, because as plain text "10" would come
  // before "4". A level not found there has an empty sort text and comes first within its event.
  auto sort_key = [&m](const GymnastRow& g) {
    std::string sort;
    for (const auto& l : m.levels)
      if (l.event == g.event && l.level == g.level) sort = l.sort;
    return std::make_tuple(g.event, sort, g.gym, g.last_name, g.first_name);
  };
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const GymnastRow& a, const GymnastRow& b) { return sort_key(a) < sort_key(b); });
  for (size_t i = 0; i < rows.size(); ++i) rows[i].num = first + static_cast<int>(i);
}

// Squads: each flight of a session is dealt into the plan's squads in blocks of gyms.
void assign_squads(std::vector<GymnastRow>& rows, const DemoModel& m) {
  // The key leaves out the meet, so the rows passed in must all belong to one meet. The groups
  // point into rows, which must not grow or be reordered meanwhile.
  std::map<std::pair<std::string, char>, std::vector<GymnastRow*>> groups;
  for (auto& g : rows) groups[{g.session, g.flight}].push_back(&g);
  for (auto& [key, members] : groups) {
    const int meet = members.front()->meet;
    int squads = 1;
    for (const auto& s : m.sessions)
      if (s.meet == meet && s.session == key.first)
        for (const auto& r : m.rotations)
          if (r.id == s.rotation) squads = static_cast<int>(r.squads.size());
    // The competitor number breaks ties within a gym and level, so number() has to run first.
    std::stable_sort(members.begin(), members.end(), [](const GymnastRow* a, const GymnastRow* b) {
      return std::tie(a->gym, a->level, a->num) < std::tie(b->gym, b->level, b->num);
    });
    const size_t n = members.size();
    std::vector<int> next_order(static_cast<size_t>(squads), 1);
    for (size_t i = 0; i < n; ++i) {
      // Deals members out in consecutive runs of nearly equal size: 10 members in 4 squads give 3,
      // 2, 3 and 2. As i stays below n, the result stays below squads. A gym on a boundary is
      // divided between two squads.
      const int squad = static_cast<int>(i * static_cast<size_t>(squads) / n);
      members[i]->squad = static_cast<char>('A' + squad);
      members[i]->order = next_order[static_cast<size_t>(squad)]++;
    }
  }
}

// NCAA line-ups: all-around gymnasts are flagged on most apparatus; specialists on a few,
// with exhibition routines (in the line-up, not flagged) now and then.
void assign_flags(GymnastRow& g, int num_events, Rng& rng) {
  g.aa_flag = rng.chance(80);
  for (int n = 0; n < num_events; ++n) {
    bool in_lineup;
    if (g.aa_flag) {
      g.flags[static_cast<size_t>(n)] = !rng.chance(10);
      in_lineup = true;
    } else {
      g.flags[static_cast<size_t>(n)] = rng.chance(40);
      in_lineup = g.flags[static_cast<size_t>(n)] || rng.chance(25);
    }
    // The 1 is only a mark for being in the line-up, not a position; number_lineups looks for
    // exactly this value.
    g.lineup_order[static_cast<size_t>(n)] = in_lineup ? 1 : 0;  // numbered below
  }
}

// Running order on each apparatus: the line-up members of a squad, by squad position.
void number_lineups(std::vector<GymnastRow>& rows) {
  // One line-up per meet, session, flight, squad and apparatus, the last part of the key being the
  // apparatus index.
  std::map<std::tuple<int, std::string, char, char, int>, std::vector<GymnastRow*>> lineups;
  for (auto& g : rows)
    for (int n = 0; n < 6; ++n)
      if (g.lineup_order[static_cast<size_t>(n)] == 1)
        lineups[{g.meet, g.session, g.flight, g.squad, n}].push_back(&g);
  // Clears the marks once they are collected, so that gymnasts outside a line-up end with no order
  // at all rather than 0.
  for (auto& g : rows)
    for (auto& o : g.lineup_order) o.reset();
  for (auto& [key, members] : lineups) {
    std::stable_sort(members.begin(), members.end(),
                     [](const GymnastRow* a, const GymnastRow* b) { return a->order < b->order; });
    int running = 1;
    for (GymnastRow* g : members) g->lineup_order[static_cast<size_t>(std::get<4>(key))] = running++;
  }
}

// An unknown event gives 0, and assign_flags then marks no apparatus.
int num_events(const DemoModel& m, int event) {
  for (const auto& e : m.events)
    if (e.id == event) return e.num_events;
  return 0;
}

}  // namespace

void AddGymnasts(DemoModel& m, const DemoOptions& o) {
  // This one generator feeds every draw below in sequence, so adding, removing or moving a draw
  // changes all the gymnasts made after it for the same seed.
  Rng rng(MixSeed(o.seed, 0x6A1));
  int clubs = 0;
  for (const auto& gym : m.gyms)
    if (gym.id < kFirstNationGym) ++clubs;

  std::vector<GymnastRow> day1 = competitors(o, clubs, rng);
  number(day1, 101, m);
  assign_squads(day1, m);
  for (auto& g : day1) assign_flags(g, num_events(m, g.event), rng);

  std::vector<GymnastRow> intl = internationals(o, rng);
  number(intl, 1, m);
  assign_squads(intl, m);
  for (auto& g : intl) assign_flags(g, num_events(m, g.event), rng);

  // Scratched: about 1% on both days (never the long name), one more on day 2 only.
  const int scratched = std::max(1, o.gymnasts / 100);
  // A draw that hits an unsuitable gymnast is repeated, and the limit on tries ends the loop even
  // when too few suitable ones exist.
  for (int k = 0, tries = 0; k < scratched && tries < 1000; ++tries) {
    GymnastRow& g = day1[static_cast<size_t>(rng.below(static_cast<int>(day1.size())))];
    if (g.scratched || g.first_name == kLongFirstName) continue;
    g.scratched = true;
    ++k;
  }
  // The all-around adjustment of a few gymnasts of day 1.
  for (auto& g : day1)
    if (!g.scratched && rng.chance(1)) g.aa_adj = -20;

  // Day 2 starts as a copy, so numbers, squads, flags and scratches carry over. The copy must come
  // before number_lineups: afterwards only the first gymnast of each line-up would still hold a 1,
  // and the others would drop out of the day 2 line-ups.
  std::vector<GymnastRow> day2 = day1;
  for (auto& g : day2) {
    g.meet = kDemoDay2Meet;
    g.aa_adj.reset();
  }
  for (int tries = 0; tries < 1000; ++tries) {
    GymnastRow& g = day2[static_cast<size_t>(rng.below(static_cast<int>(day2.size())))];
    if (g.scratched || g.first_name == kLongFirstName) continue;
    g.scratched = true;
    break;
  }
  intl[static_cast<size_t>(rng.below(static_cast<int>(intl.size())))].scratched = true;

  // Scratched gymnasts keep their place in the running order, as the numbering does not look at
  // that flag.
  number_lineups(day1);
  number_lineups(day2);
  number_lineups(intl);
  for (auto* rows : {&day1, &day2, &intl})
    for (auto& g : *rows) m.gymnasts.push_back(std::move(g));
  // Numbers are unique within a meet, so this order has no ties.
  std::stable_sort(m.gymnasts.begin(), m.gymnasts.end(), [](const GymnastRow& a, const GymnastRow& b) {
    return std::tie(a.meet, a.num) < std::tie(b.meet, b.num);
  });
}

}  // namespace galvora::demo
