/*
 * Turns the scoring database's tables into the plain lists from which a page's settings are
 * picked. Each query method builds its SQL as text, runs it on the shared database reference and
 * copies the rows into values the caller owns; single-column lists go through Column. Text values
 * are quoted by InList or Dialect::Quote, and numbers are written with to_string. Nothing is
 * cached, so the methods can be called in any order, but the meet, event group and sessions found
 * by one call are the arguments that narrow the next.
 */
#include "app/page_choices.h"

#include <algorithm>

#include "queue/value_list.h"

namespace galvora::app {
namespace {

using data::Dialect;

// Callers leave the whole condition out when the list is empty, because PostgreSQL does not accept
// "in ()".
std::string InList(const std::vector<std::string>& values) {
  return queue::FormatValueList(values, queue::ValueListForm::kSingleQuoted);
}

// A null and an impossible date such as February 30 both come back as nullopt, so callers have one
// case to test.
std::optional<std::chrono::year_month_day> DateOf(const data::Rows& rows, std::string_view column) {
  if (rows.IsNull(column)) return std::nullopt;
  const auto date = rows.GetDate(column);
  if (!date.ok()) return std::nullopt;
  return date;
}

}  // namespace

// The order is relied on: a position in this list becomes the page's event_choice_index. The
// apparatus come first, so Event1 is at 0, and with four of them "AA" is at 4.
std::vector<std::string> EventGroupChoice::Choices() const {
  std::vector<std::string> choices = apparatus;
  for (const char* summary : {"AA", "Meet", "Team", "Rotations"}) choices.emplace_back(summary);
  return choices;
}

// Takes only the first column of each row, which lets a query select further columns just for
// sorting.
std::vector<std::string> PageChoices::Column(const std::string& sql) {
  std::vector<std::string> values;
  auto rows = db_.Query(sql);
  while (rows->Next()) values.push_back(rows->GetText(0));
  return values;
}

// The order by MeetID matters to ReadContext, which falls back to the first meet.
std::vector<MeetChoiceRow> PageChoices::Meets() {
  std::vector<MeetChoiceRow> meets;
  auto rows = db_.Query(
      "select MeetID, Name, UseAgeDiv, Num_Judges, Def_EventID, ScoreMethod, InternationalStyle, NCAAMode, UseDBonus\n"
      "from Meets\norder by MeetID");
  while (rows->Next()) {
    MeetChoiceRow meet;
    meet.row.meet_id = static_cast<int>(rows->GetInt("MeetID"));
    meet.row.name = rows->GetText("Name");
    meet.row.num_judges = static_cast<int>(rows->GetInt("Num_Judges"));
    meet.row.score_method = static_cast<int>(rows->GetInt("ScoreMethod"));
    meet.row.international_style = rows->GetBool("InternationalStyle");
    meet.row.use_dbonus = rows->GetBool("UseDBonus");
    meet.use_age_div = rows->GetBool("UseAgeDiv");
    meet.ncaa = rows->GetBool("NCAAMode");
    meet.def_event_id = static_cast<int>(rows->GetInt("Def_EventID"));
    meets.push_back(std::move(meet));
  }
  return meets;
}

// No Host row and a null LastMeet give the same answer, nullopt.
std::optional<int> PageChoices::LastMeet() {
  auto rows = db_.Query("select LastMeet from Host");
  if (rows->Next() && !rows->IsNull(0)) return static_cast<int>(rows->GetInt(0));
  return std::nullopt;
}

std::vector<EventGroupChoice> PageChoices::EventGroups() {
  std::vector<EventGroupChoice> groups;
  auto rows = db_.Query("select * from Events\norder by EventID");
  while (rows->Next()) {
    EventGroupChoice group;
    group.row.event_id = static_cast<int>(rows->GetInt("EventID"));
    group.row.group = rows->GetText("Group");
    group.row.two_score = static_cast<int>(rows->GetInt("TwoScore"));
    // The cap keeps the loop on the columns Event1 to Event6: a NumEvents of 8 reads six, and 0
    // reads none.
    const int count = std::min(static_cast<int>(rows->GetInt("NumEvents")), 6);
    for (int n = 1; n <= count; ++n) group.apparatus.push_back(rows->GetText("Event" + std::to_string(n)));
    // Taken from the list and not from the column, so it agrees with the capped apparatus.
    group.row.num_events = static_cast<int>(group.apparatus.size());
    groups.push_back(std::move(group));
  }
  return groups;
}

std::vector<std::string> PageChoices::Sessions(int meet_id) {
  return Column("select Session from Sessions\nwhere MeetID = " + std::to_string(meet_id) +
                "\norder by MeetID, Session");
}

// The join to Levels supplies LevelSort. It is selected as well as sorted by because PostgreSQL
// requires that of a "select distinct"; Column then drops it.
std::vector<std::string> PageChoices::Levels(int meet_id, int event_id, const std::vector<std::string>& sessions) {
  const std::string level = Dialect::Ident("level");
  std::string sql = "select distinct Gymnasts." + level + ", LevelSort from Gymnasts, Levels\n";
  sql += "where MeetID = " + std::to_string(meet_id) + "\n";
  sql += "and Events = " + std::to_string(event_id) + "\n";
  sql += "and gymnasts." + level + " = levels." + level + " and gymnasts.events = levels.eventid\n";
  // An empty list means no narrowing, not that no session matches.
  if (!sessions.empty()) sql += "and Session in (" + InList(sessions) + ")\n";
  sql += "order by LevelSort";
  return Column(sql);
}

std::vector<PickerItem> PageChoices::Gyms(int meet_id) {
  std::vector<PickerItem> gyms;
  auto rows = db_.Query("select GymID, Short_Name from Attend\nwhere MeetID = " + std::to_string(meet_id) +
                        "\norder by MeetID, Short_Name");
  while (rows->Next()) gyms.push_back({rows->GetText("Short_Name"), rows->GetText("GymID")});
  return gyms;
}

std::vector<std::string> PageChoices::TeamIds(std::string_view column, int meet_id, int event_id,
                                              const std::vector<std::string>& sessions,
                                              const std::vector<std::string>& levels) {
  const std::string c(column);  // one of Team1, Team2, Team3: the caller's choice, never outside text
  std::string sql = "select distinct " + c + " from Gymnasts\n";
  sql += "where MeetID = " + std::to_string(meet_id) + "\n";
  sql += "and Events = " + std::to_string(event_id) + "\n";
  if (!sessions.empty()) sql += "and Session in (" + InList(sessions) + ")\n";
  if (!levels.empty()) sql += "and Gymnasts." + Dialect::Ident("level") + " in (" + InList(levels) + ")\n";
  // Without this, gymnasts who have no team would add a null entry to the list.
  sql += "and " + c + " is not null\n";
  sql += "order by " + c;
  return Column(sql);
}

std::vector<AgeGroupChoice> PageChoices::AgeGroups(int meet_id, int event_id, std::string_view level,
                                                   const std::optional<std::string>& session) {
  const std::string where = "\nwhere EventID = " + std::to_string(event_id) + "\nand " + Dialect::Ident("level") +
                            " = " + Dialect::Quote(level) + "\nand MeetID = " + std::to_string(meet_id);
  std::string table = "AgeGrp";
  std::string narrow;
  if (session) {
    narrow = "\nand Session = " + Dialect::Quote(*session);
    // Counts first, to decide which of the two tables the real query reads.
    auto count = db_.Query("select count(*) from SessAgeGrp" + where + narrow);
    // The table and the session condition change together: if the session has no groups of its
    // own, the condition is cleared as well and the meet's AgeGrp rows are read without it.
    if (count->Next() && count->GetInt(0) > 0) table = "SessAgeGrp";
    else narrow.clear();
  }
  std::vector<AgeGroupChoice> groups;
  auto rows = db_.Query("select * from " + table + where + narrow + "\norder by EventID, " + Dialect::Ident("level") +
                        ", Low_Age");
  while (rows->Next()) {
    AgeGroupChoice choice;
    choice.name = rows->GetText("Name");
    choice.group.use_dates = rows->GetBool("Use_Dates");
    // A missing or invalid date leaves the field empty but keeps the group in the list.
    choice.group.start_date = DateOf(*rows, "Start_Date");
    choice.group.end_date = DateOf(*rows, "End_Date");
    choice.group.low_age = static_cast<int>(rows->GetInt("Low_Age"));
    choice.group.high_age = static_cast<int>(rows->GetInt("High_Age"));
    groups.push_back(std::move(choice));
  }
  return groups;
}

// Returns nullopt when there is no record for the level and also when its date is null or invalid.
std::optional<std::chrono::year_month_day> PageChoices::AgeDate(int meet_id, int event_id, std::string_view level) {
  auto rows = db_.Query("select Age_Date from AgeDate\nwhere EventID = " + std::to_string(event_id) + "\nand " +
                        Dialect::Ident("level") + " = " + Dialect::Quote(level) + "\nand MeetID = " +
                        std::to_string(meet_id));
  if (!rows->Next()) return std::nullopt;
  return DateOf(*rows, "Age_Date");
}

}  // namespace galvora::app
