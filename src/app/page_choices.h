// What the operator window's pickers offer, read from the scoring database without a window:
// the meets, the event groups and their apparatus choices, and for one meet and event group the
// sessions, levels, gyms, age groups and team IDs, each in the order the window lists them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"
#include "queue/age_window.h"
#include "queue/entry_builder.h"

namespace galvora::app {

struct MeetChoiceRow {
  queue::MeetRow row;
  bool use_age_div = false;  // age groups can be picked (with one level)
  bool ncaa = false;         // NCAAMode: the window's initial "NCAA Mode"
  int def_event_id = 0;      // the event group the window picks for this meet
};

struct EventGroupChoice {
  queue::EventGroupRow row;
  std::vector<std::string> apparatus;  // Event1 ... Event<NumEvents>, at most six

  // The apparatus, then "AA", "Meet", "Team" and "Rotations".
  std::vector<std::string> Choices() const;
};

// A picker item: the text the window shows and the value a page entry holds.
struct PickerItem {
  std::string text;
  std::string value;
};

struct AgeGroupChoice {
  std::string name;
  queue::AgeGroup group;
};

class PageChoices {
 public:
  explicit PageChoices(data::Database& db) : db_(db) {}

  std::vector<MeetChoiceRow> Meets();
  std::optional<int> LastMeet();  // Host.LastMeet
  std::vector<EventGroupChoice> EventGroups();
  std::vector<std::string> Sessions(int meet_id);
  // The levels of the meet's gymnasts in the event group in LevelSort order, narrowed to
  // `sessions` when they are given.
  std::vector<std::string> Levels(int meet_id, int event_id, const std::vector<std::string>& sessions);
  std::vector<PickerItem> Gyms(int meet_id);  // Short_Name shown, GymID written
  // The values of `column` (Team1, Team2 or Team3), narrowed to the sessions and levels given.
  std::vector<std::string> TeamIds(std::string_view column, int meet_id, int event_id,
                                   const std::vector<std::string>& sessions, const std::vector<std::string>& levels);
  // The age groups of one level: the session's own (SessAgeGrp) when a session is given and has
  // some, else the meet's (AgeGrp); ordered by Low_Age.
  std::vector<AgeGroupChoice> AgeGroups(int meet_id, int event_id, std::string_view level,
                                        const std::optional<std::string>& session);
  std::optional<std::chrono::year_month_day> AgeDate(int meet_id, int event_id, std::string_view level);

 private:
  std::vector<std::string> Column(const std::string& sql);

  data::Database& db_;
};

}  // namespace galvora::app
