// The demo meet's fixed rows: meets, event groups, levels, rotation plans, sessions, gyms,
// attendance, age groups, age dates, difficulty bonus tables and the host settings.
#include "demo/demo_model.h"
#include "demo/demo_names.h"
#include "demo/demo_tables.h"

namespace galvora::demo {
namespace {

// Fills an in-memory DemoModel with its fixed rows, one helper per group of tables, called in turn
// by AddFixedTables. Rows point at each other through plain ids, so a session names its rotation
// plan and an attendance row names its gym. Order matters in one place: the age tables are built
// by walking m.levels, so the levels must exist by then. Some helpers assign a whole vector and
// others append to it, so the model has to start out empty.
void add_meets(DemoModel& m) {
  // id, name, age divisions, judges, default event group, method, international, NCAA, bonus
  m.meets = {
      {kDemoDay1Meet, "Spring Classic 2025 - Day 1", true, 4, kWomenEvents, 0, false, false, false},
      {kDemoDay2Meet, "Spring Classic 2025 - Day 2", false, 5, kWomenEvents, 2, false, true, false},
      {kDemoInternationalMeet, "Harbourview International Cup", true, 7, kWomenEvents, 1, true, false, true},
  };
}

void add_events(DemoModel& m) {
  // High and low limits are in thousandths, so 10000 is 10.000. The women's group pads its name
  // lists to six with empty strings because the writer sets six name columns for each group.
  m.events = {
      {kWomenEvents, "Women", "Level", {"Vault", "Bars", "Beam", "Floor", "", ""},
       {"VT", "UB", "BB", "FX", "", ""}, 4, 1, 10000, 0},
      {kMenEvents, "Men", "Level", {"Floor", "Pommel", "Rings", "Vault", "PBars", "HBar"},
       {"FX", "PH", "SR", "VT", "PB", "HB"}, 6, 4, 10000, 0},
  };
}

void add_levels(DemoModel& m) {
  // The sort text is padded to two digits so that text order follows numeric order: level 4
  // becomes "04" and comes before "10". The last field turns the difficulty bonus on, in this loop
  // for level 10 alone.
  for (int level = 4; level <= 10; ++level) {
    const std::string code = std::to_string(level);
    m.levels.push_back({kWomenEvents, code, 'B', (level < 10 ? "0" : "") + code, level == 10});
  }
  m.levels.push_back({kWomenEvents, "JR", 'B', "J", true});
  // In CombineAttempts method 'A' averages two attempts and other letters keep the better one; the
  // two SR rows are the ones that use 'A'.
  m.levels.push_back({kWomenEvents, "SR", 'A', "S", false});
  for (int level = 5; level <= 10; ++level) {
    const std::string code = std::to_string(level);
    m.levels.push_back({kMenEvents, code, 'B', (level < 10 ? "0" : "") + code, false});
  }
  m.levels.push_back({kMenEvents, "JR", 'B', "J", true});
  m.levels.push_back({kMenEvents, "SR", 'A', "S", false});
}

void add_rotations(DemoModel& m) {
  // Four apparatus and one bye: five squads; a missing or blank character is the bye.
  m.rotations.push_back({kWomenByePlan, kWomenEvents, "Women - 4 events + bye", 1,
                         {"1234", "234 1", "34 12", "4 123", " 1234"}});
  // Each text is one squad, each character an apparatus number and its place the rotation: "2341"
  // starts on apparatus 2 and reaches apparatus 1 in rotation 4.
  m.rotations.push_back({kWomenPlan, kWomenEvents, "Women - Olympic order", 0, {"1234", "2341", "3412", "4123"}});
  m.rotations.push_back({kMenPlan, kMenEvents, "Men - Olympic order", 0,
                         {"123456", "234561", "345612", "456123", "561234", "612345"}});
}

void add_sessions(DemoModel& m) {
  m.sessions = {
      {kDemoDay1Meet, "1", "Sat AM - Levels 4-6", kWomenByePlan},
      {kDemoDay1Meet, "2", "Sat PM - Levels 7-10", kWomenPlan},
      {kDemoDay1Meet, "3", "Sat Eve - Men", kMenPlan},
      {kDemoDay2Meet, "1", "Sun AM - Levels 4-6", kWomenByePlan},
      {kDemoDay2Meet, "2", "Sun PM - Levels 7-10", kWomenPlan},
      {kDemoDay2Meet, "3", "Sun Eve - Men", kMenPlan},
      {kDemoInternationalMeet, "1", "Women's Competition", kWomenPlan},
      {kDemoInternationalMeet, "2", "Men's Competition", kMenPlan},
  };
}

void add_gyms(DemoModel& m, int clubs) {
  const auto names = ClubNames(clubs);
  // Team neutral deductions in hundredths, cycled over the clubs: NULL, 0, -0.5, 0.5, -1.0.
  const std::vector<std::optional<int>> team_nd = {std::nullopt, -50, std::nullopt, 0, 50, std::nullopt, -100};
  // Club ids run from 1 to clubs and must stay below kFirstNationGym (901), where the nations' ids
  // begin.
  for (int i = 0; i < clubs; ++i) {
    const int id = i + 1;
    const auto& name = names[static_cast<size_t>(i)];
    m.gyms.push_back({id, name.official_name, name.short_name});
    for (int meet : {kDemoDay1Meet, kDemoDay2Meet}) {
      // The meet's own short name may differ from the gym's.
      const std::string short_name = meet == kDemoDay2Meet && id == 2 ? "Smith and Jones" : name.short_name;
      // The deduction list has seven entries, so club 9 (i = 8) gets the same -50 as club 2, and a
      // club has the same value on both days.
      m.attend.push_back({meet, id, short_name, team_nd[static_cast<size_t>(i) % team_nd.size()]});
    }
  }
  const auto& nations = Nations();
  for (size_t i = 0; i < nations.size(); ++i) {
    const int id = kFirstNationGym + static_cast<int>(i);
    m.gyms.push_back({id, nations[i].official_name, nations[i].short_name});
    m.attend.push_back({kDemoInternationalMeet, id, nations[i].short_name,
                        nations[i].code == "GBR" ? std::optional<int>(-30) : std::nullopt});
  }
}

void add_age_tables(DemoModel& m) {
  for (const LevelRow& level : m.levels) {
    const bool elite = level.level == "JR" || level.level == "SR";
    if (elite) {
      const int meet = kDemoInternationalMeet;
      if (level.level == "JR") {
        // The age date is 2025-12-31, so a birth year gives one age: k = 0 is born 2012, aged 13,
        // and k = 2 is born 2010, aged 15. Seniors then start with those born in 2009, aged 16.
        for (int k = 0; k < 3; ++k) {
          const int year = 2012 - k;
          m.age_groups.push_back({level.event, level.level, meet, std::nullopt, k + 1,
                                  "Born " + std::to_string(year), 13 + k, 13 + k,
                                  std::to_string(year) + "-01-01", std::to_string(year) + "-12-31", true});
        }
      } else {
        m.age_groups.push_back({level.event, level.level, meet, std::nullopt, 1, "Senior", 16, 99,
                                "1980-01-01", "2009-12-31", true});
      }
      m.age_dates.push_back({level.event, level.level, meet, "2025-12-31"});
      continue;
    }
    for (int meet : {kDemoDay1Meet, kDemoDay2Meet}) {
      if (level.level == "10") {
        // Level 10 groups by birth date.
        m.age_groups.push_back({level.event, level.level, meet, std::nullopt, 1, "Junior", 6, 15,
                                "2009-06-02", "2019-06-01", true});
        // The cut matches the 2025-06-01 age date set below: born 2009-06-01 is exactly 16 that
        // day, born 2009-06-02 is still 15.
        m.age_groups.push_back({level.event, level.level, meet, std::nullopt, 2, "Senior", 16, 99,
                                "1980-01-01", "2009-06-01", true});
      } else {
        const int bounds[4][2] = {{6, 9}, {10, 12}, {13, 15}, {16, 99}};
        const char* names[4] = {"6-9", "10-12", "13-15", "16+"};
        for (int k = 0; k < 4; ++k)
          m.age_groups.push_back({level.event, level.level, meet, std::nullopt, k + 1, names[k], bounds[k][0],
                                  bounds[k][1], std::nullopt, std::nullopt, false});
      }
      // Session 1 has its own age groups for its levels.
      const bool session1 = level.event == kWomenEvents && (level.level == "4" || level.level == "5" || level.level == "6");
      // These come on top of the four meet-wide groups; the session value is what makes write_ages
      // send them to SessAgeGrp.
      if (session1) {
        m.age_groups.push_back({level.event, level.level, meet, std::string("1"), 1, "Younger", 6, 10,
                                std::nullopt, std::nullopt, false});
        m.age_groups.push_back({level.event, level.level, meet, std::string("1"), 2, "Older", 11, 99,
                                std::nullopt, std::nullopt, false});
      }
      // One level of day 1 has no age-determination date (men's level 5).
      if (!(meet == kDemoDay1Meet && level.event == kMenEvents && level.level == "5"))
        m.age_dates.push_back({level.event, level.level, meet, "2025-06-01"});
    }
  }
}

std::array<std::optional<BonusParams>, 6> bonus_params(std::initializer_list<int> bases, int factor, int curve) {
  std::array<std::optional<BonusParams>, 6> out;
  size_t n = 0;
  // Bases fill the slots in apparatus order, six at most; four women's bases leave slots 5 and 6
  // empty.
  for (int base : bases) out[n++] = BonusParams{base, factor, curve};
  return out;
}

void add_dbonus(DemoModel& m) {
  // Values are thousandths. With base 5.000, factor 1.000 and curve 0.800, DifficultyBonus gives 0
  // for a start of 4.80 and 0.544 for 5.90.
  m.dbonus.push_back({kWomenEvents, "JR", "J", bonus_params({5000, 5200, 5000, 5100}, 1000, 800)});
  m.dbonus.push_back({kMenEvents, "JR", "J", bonus_params({5000, 4800, 4900, 5100, 5000, 4900}, 1200, 800)});
  // Level 10 awards a bonus, but the meets it competes in do not use it.
  m.dbonus.push_back({kWomenEvents, "10", "10", bonus_params({4000, 4200, 4000, 4100}, 1000, 500)});
}

}  // namespace

void AddFixedTables(DemoModel& m, int clubs) {
  add_meets(m);
  add_events(m);
  add_levels(m);
  add_rotations(m);
  add_sessions(m);
  add_gyms(m, clubs);
  add_age_tables(m);
  add_dbonus(m);
  m.last_meet = kDemoDay1Meet;
  m.tie_break = "1";
  m.average_all = false;
}

}  // namespace galvora::demo
