/*
 * Checks how a console's selections become one line of bracketed fields, and the helpers that
 * format its titles, lists, weights and birth-date windows. Most tests take the baseline from
 * Console(), change a few selections, build an entry and read single fields back by their
 * constants. BuildQueueItem puts the page title in field 1, while the Build...Entry functions
 * leave it out; the tests put "[T]" before their output so that the field numbers still match.
 * Whole-string comparisons pin the field order, and later tests rely on it.
 */
#include "queue/entry_builder.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>

namespace galvora::queue {
namespace {

using namespace std::chrono;

// One event group with four apparatus, meet 1 plus three other meets on the console (unchecked),
// every list on All, no age restriction.
PageSelections Console() {
  // Ages, places and suffix keep their defaults here, so a test that depends on one of them sets
  // it itself. The choice index counts from 0.
  PageSelections s;
  s.event_choice = "Vault";
  s.event_choice_index = 0;
  s.event_group = {3, 4, 1, "Level 4"};
  s.levels = {SelectionState::kAll, {"5", "6", "7"}};
  s.gyms = {SelectionState::kAll, {"12", "15"}};
  s.sessions = {SelectionState::kAll, {"1", "2"}};
  s.team_ids = {SelectionState::kAll, {"A", "B"}};
  // The id, name and percent weight differ from meet to meet, so a value taken from the wrong row
  // shows up in the entry.
  s.meets[0] = {true, {7, "Spring Open", 100, 1, true, 4, true}};
  s.meets[1] = {false, {8, "Fall Classic", 55, 0, false, 2, false}};
  s.meets[2] = {false, {9, "Winter Cup", 25, 0, false, 2, false}};
  s.meets[3] = {false, {10, "Summer Games", 20, 0, false, 2, false}};
  return s;
}

// Does no validity check: year_month_day can hold a date that does not exist, so callers must pass
// real ones.
year_month_day Ymd(int y, unsigned m, unsigned d) { return year{y} / month{m} / day{d}; }

TEST(BuildQueueItem, EverythingOnAllGivesEmptyListsAndAges) {
  // Selector 1 is choice index 0 plus one. Meet 1 gives 7, 1.00 and Spring Open; each unchecked
  // meet still fills its places with -1, 0.00 and -1, so later fields never shift.
  EXPECT_EQ(BuildQueueItem(Console()),
            "[Vault][Events][Vault][1][3][][][][][][0][0][0][7][-1][-1][-1][1.00][0.00][0.00][0.00][0][1][1][1][0]"
            "[4][Spring Open][-1][-1][-1][0][1]");

  PageSelections team = Console();
  team.event_choice = "Team";
  team.event_choice_index = 6;
  const std::string team_item = BuildQueueItem(team);
  EXPECT_EQ(team_item, "[Team][Team][3][][][][][0][1][][0][0][0][][0][0][0][7][1][4][1][1]");
  // The finished item already has its title, so its field count must equal kCount directly. A
  // field added to the builder without its constant, or the reverse, fails here.
  EXPECT_EQ(EntryFields(team_item).size(), static_cast<std::size_t>(team_field::kCount));

  PageSelections rotations = Console();
  rotations.event_choice = "Rotations";
  rotations.event_choice_index = 7;
  const std::string rotations_item = BuildQueueItem(rotations);
  // All sessions checked: no session restriction, yet field 14 lists every session.
  EXPECT_EQ(rotations_item, "[Rotations][Rotations][3][][][][][7][0][0][1][1][0][\"1\",\"2\"][1]");
  EXPECT_EQ(EntryFields(rotations_item).size(), static_cast<std::size_t>(rotations_field::kCount));
}

TEST(BuildEventsEntry, FieldsFollowTheSelections) {
  PageSelections s = Console();
  s.event_choice = "Floor";
  // Index 3 becomes selector 4, which equals two_score below. That match is what lets the
  // only-two-attempts flag come out as 1.
  s.event_choice_index = 3;
  s.event_group.two_score = 4;
  s.only_two_attempts = true;
  s.levels = {SelectionState::kSingle, {"6"}};
  // Gyms are written bare as 12,15, while levels and sessions are single-quoted with inner
  // apostrophes doubled, so O'Brien becomes 'O''Brien'.
  s.gyms = {SelectionState::kMultiple, {"12", "15"}};
  s.sessions = {SelectionState::kMultiple, {"O'Brien", "Smith"}};
  s.places = "10";
  s.fa_cannot_place = true;
  s.ncaa = true;
  s.include_exhibition = true;
  // Score method 2 is written as two flags: the first field is 0 and the second is 1.
  s.meets[0].meet.score_method = 2;
  s.meets[0].meet.use_dbonus = false;
  const std::string e = "[T]" + BuildEventsEntry(s);
  ASSERT_EQ(EntryFields(e).size(), static_cast<std::size_t>(events_field::kCount));
  using namespace events_field;
  EXPECT_EQ(EntryField(e, kEventChoice), "Floor");
  EXPECT_EQ(EntryField(e, kSelector), "4");
  EXPECT_EQ(EntryField(e, kLevels), "'6'");
  EXPECT_EQ(EntryField(e, kGyms), "12,15");
  EXPECT_EQ(EntryField(e, kSessions), "'O''Brien','Smith'");
  EXPECT_EQ(EntryField(e, kPlaces), "10");
  EXPECT_EQ(EntryField(e, kFaRule), "1");
  EXPECT_EQ(EntryField(e, kNcaa), "1");
  EXPECT_EQ(EntryField(e, kOnlyTwoAttempts), "1");
  EXPECT_EQ(EntryField(e, kTwoScore), "4");
  EXPECT_EQ(EntryField(e, kScoreMethod1), "0");
  EXPECT_EQ(EntryField(e, kScoreMethod2), "1");
  EXPECT_EQ(EntryField(e, kExhibition), "1");
  EXPECT_EQ(EntryField(e, kUseDBonus), "0");
}

// Team, Meet and AA have fixed negative selectors, matched case-sensitively: "aa" falls through to
// index 4 plus one, 5. The two-attempt flag needs both the option and a selector equal to
// two_score, so Bars (1 + 1 = 2) gets it, while Vault and Beam do not even with the option on.
TEST(BuildEventsEntry, EventSelectorAndTwoAttemptFlag) {
  struct Case {
    const char* choice;
    int index;
    bool only_two;
    const char* selector;
    const char* two_attempts;
  };
  // The event group's two-attempt apparatus is number 2.
  const Case cases[] = {
      {"Team", 6, false, "-3", "0"},  {"Meet", 5, false, "-2", "0"},  {"AA", 4, false, "-1", "0"},
      {"aa", 4, false, "5", "0"},     {"Bars", 1, true, "2", "1"},    {"Bars", 1, false, "2", "0"},
      {"Vault", 0, true, "1", "0"},   {"Beam", 2, true, "3", "0"},
  };
  for (const auto& c : cases) {
    PageSelections s = Console();
    s.event_choice = c.choice;
    s.event_choice_index = c.index;
    s.event_group.two_score = 2;
    s.only_two_attempts = c.only_two;
    const std::string e = "[T]" + BuildEventsEntry(s);
    EXPECT_EQ(EntryField(e, events_field::kSelector), c.selector) << c.choice;
    EXPECT_EQ(EntryField(e, events_field::kOnlyTwoAttempts), c.two_attempts) << c.choice << " " << c.only_two;
  }
}

TEST(BuildEventsEntry, OnlyCheckedMeetsContribute) {
  PageSelections s = Console();
  using namespace events_field;
  // Meet 2 unchecked although its row still names a meet.
  std::string e = "[T]" + BuildEventsEntry(s);
  // The row still holds id 8 and weight 55, but only the check mark decides whether they are
  // written.
  EXPECT_EQ(EntryField(e, kMeet2), "-1");
  EXPECT_EQ(EntryField(e, kWeight2), "0.00");
  EXPECT_EQ(EntryField(e, kMeetName2), "-1");

  // The same rows now supply their own values, 55 percent becoming 0.55. Meet 3 is read through
  // the numbered helpers, so these must agree with the layout, and meet 4 stays unchecked to show
  // that the placeholders are decided row by row.
  s.meets[1].checked = true;
  s.meets[2].checked = true;
  e = "[T]" + BuildEventsEntry(s);
  EXPECT_EQ(EntryField(e, kMeet2), "8");
  EXPECT_EQ(EntryField(e, kWeight2), "0.55");
  EXPECT_EQ(EntryField(e, kMeetName2), "Fall Classic");
  EXPECT_EQ(EntryField(e, MeetField(3)), "9");
  EXPECT_EQ(EntryField(e, WeightField(3)), "0.25");
  EXPECT_EQ(EntryField(e, MeetNameField(3)), "Winter Cup");
  EXPECT_EQ(EntryField(e, kMeet4), "-1");
  EXPECT_EQ(EntryField(e, kWeight4), "0.00");
  EXPECT_EQ(EntryField(e, kMeetName4), "-1");
}

// The hundredths keep their leading zero, so 5 is 0.05 and not 0.5, and a weight above 100 is not
// capped.
TEST(FormatWeight, PercentAsTwoDecimals) {
  EXPECT_EQ(FormatWeight(100), "1.00");
  EXPECT_EQ(FormatWeight(55), "0.55");
  EXPECT_EQ(FormatWeight(5), "0.05");
  EXPECT_EQ(FormatWeight(1), "0.01");
  EXPECT_EQ(FormatWeight(0), "0.00");
  EXPECT_EQ(FormatWeight(250), "2.50");
}

// Latest and earliest dates go into two parallel lists, where the same position in each belongs to
// the same window. Both must therefore keep the order of the windows and have equal length.
TEST(BuildEntries, AgePairsFollowTheWindowsFound) {
  PageSelections s = Console();
  s.ages.state = SelectionState::kMultiple;
  // Two checked groups; the second had no age-determination record, so one window.
  s.ages.windows = {{Ymd(2013, 6, 2), Ymd(2015, 6, 1)}};
  std::string e = "[T]" + BuildEventsEntry(s);
  EXPECT_EQ(EntryField(e, events_field::kLatestDates), "2015-06-01");
  EXPECT_EQ(EntryField(e, events_field::kEarliestDates), "2013-06-02");

  s.ages.windows.push_back({Ymd(1925, 1, 2), Ymd(2006, 1, 1)});
  e = "[T]" + BuildTeamEntry(s);
  EXPECT_EQ(EntryField(e, team_field::kLatestDates), "2015-06-01,2006-01-01");
  EXPECT_EQ(EntryField(e, team_field::kEarliestDates), "2013-06-02,1925-01-02");

  s.ages.windows.clear();  // no window found for any group: no restriction
  // Looks for two empty fields straight before the 7, the id of meet 1. The choice index is 0
  // here, so it cannot be the source of that 7.
  EXPECT_NE(BuildRotationsEntry(s).find("[][][7]"), std::string::npos);

  // The state outranks the data: with All chosen, a window that is still present is not written.
  s.ages = {SelectionState::kAll, {{Ymd(2013, 6, 2), Ymd(2015, 6, 1)}}};
  e = "[T]" + BuildEventsEntry(s);
  EXPECT_EQ(EntryField(e, events_field::kLatestDates), "");
  EXPECT_EQ(EntryField(e, events_field::kEarliestDates), "");
}

// The ids are written only when a column is chosen. With kNone the column is -1 and the list is
// empty, although A and C are still selected.
TEST(BuildTeamEntry, TeamIdsFollowTheChosenColumn) {
  PageSelections s = Console();
  s.team_ids = {SelectionState::kMultiple, {"A", "C"}};
  s.designate = TeamDesignation::kById;
  s.scores_to_count = "3";
  // An empty count is written as 0, so the field always holds a number.
  s.aa_scores_to_count = "";
  s.show_gymnasts = true;
  struct Case {
    TeamIdColumn column;
    const char* number;
    const char* ids;
  };
  for (const Case& c : {Case{TeamIdColumn::kTeam1, "1", "'A','C'"}, Case{TeamIdColumn::kTeam2, "2", "'A','C'"},
                        Case{TeamIdColumn::kTeam3, "3", "'A','C'"}, Case{TeamIdColumn::kNone, "-1", ""}}) {
    s.team_id_column = c.column;
    const std::string e = "[T]" + BuildTeamEntry(s);
    EXPECT_EQ(EntryField(e, team_field::kTeamIdColumn), c.number);
    EXPECT_EQ(EntryField(e, team_field::kTeamIds), c.ids);
    EXPECT_EQ(EntryField(e, team_field::kDesignate), "1");
    EXPECT_EQ(EntryField(e, team_field::kScoresToCount), "3");
    EXPECT_EQ(EntryField(e, team_field::kAaScoresToCount), "0");
    EXPECT_EQ(EntryField(e, team_field::kShowGymnasts), "1");
  }
}

// The same selection is written twice with different quoting: single quotes in kSessions, double
// quotes in kAllSessions. With nothing selected both are empty, without stray quotes.
TEST(BuildRotationsEntry, SessionListsBySelectionState) {
  PageSelections s = Console();
  s.sessions = {SelectionState::kSingle, {"2"}};
  s.show_gym = true;
  s.by_squad = true;
  std::string e = "[T]" + BuildRotationsEntry(s);
  EXPECT_EQ(EntryField(e, rotations_field::kSessions), "'2'");
  EXPECT_EQ(EntryField(e, rotations_field::kAllSessions), "\"2\"");
  EXPECT_EQ(EntryField(e, rotations_field::kShowGym), "1");
  EXPECT_EQ(EntryField(e, rotations_field::kBySquad), "1");

  s.sessions = {SelectionState::kNone, {}};
  e = "[T]" + BuildRotationsEntry(s);
  EXPECT_EQ(EntryField(e, rotations_field::kSessions), "");
  EXPECT_EQ(EntryField(e, rotations_field::kAllSessions), "");
}

TEST(FormatValueList, ThreeForms) {
  const std::vector<std::string> names = {"O'Brien", "Smith"};
  EXPECT_EQ(FormatValueList(names, ValueListForm::kPlain), "O'Brien,Smith");
  EXPECT_EQ(FormatValueList(names, ValueListForm::kSingleQuoted), "'O''Brien','Smith'");
  // Only the single-quoted form doubles its own quote character; here the inner double quote is
  // kept as it is.
  EXPECT_EQ(FormatValueList({"a\"b", "c"}, ValueListForm::kDoubleQuoted), "\"a\"b\",\"c\"");
  EXPECT_EQ(FormatValueList({}, ValueListForm::kSingleQuoted), "");
  // An empty element still gets its comma, which keeps it distinct from an empty list.
  EXPECT_EQ(FormatValueList({"", "x"}, ValueListForm::kPlain), ",x");
}

// The group and " - " go in front only when the flag is set, and an empty suffix adds no trailing
// space. Blanks, tabs and line breaks are trimmed from the ends, so a suffix of only "\r\n" leaves
// just the choice.
TEST(PageTitle, GroupChoiceAndSuffix) {
  EXPECT_EQ(PageTitle("AA", "", false, "Level 4"), "AA");
  EXPECT_EQ(PageTitle("AA", "Girls", true, "Level 4"), "Level 4 - AA Girls");
  EXPECT_EQ(PageTitle("Vault", "  Girls \t", false, "Level 4"), "Vault Girls");
  EXPECT_EQ(PageTitle("Vault", "", true, " Level 4"), "Level 4 - Vault");
  EXPECT_EQ(PageTitle(" Meet ", "\r\n", false, ""), "Meet");

  PageSelections s = Console();
  s.event_choice = "AA";
  s.show_group = true;
  s.suffix = "Girls";
  EXPECT_EQ(EntryField(BuildQueueItem(s), 1), "Level 4 - AA Girls");
}

// Brackets delimit the fields, so one inside a value would change how the entry is split. The
// builders throw instead of escaping it, and the message names the value at fault.
TEST(BuildEntries, RefuseBracketsAndNonDigitCounts) {
  PageSelections s = Console();
  s.meets[0].meet.name = "A[1]";
  try {
    BuildQueueItem(s);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "The meet name 'A[1]' contains a bracket; page entries cannot hold '[' or ']'");
  }

  s = Console();
  s.meets[1].meet.name = "B]";  // unchecked meets are not written, so their names do not matter
  EXPECT_NO_THROW(BuildEventsEntry(s));
  s.meets[1].checked = true;
  EXPECT_THROW(BuildEventsEntry(s), std::invalid_argument);

  s = Console();
  // Levels appear in all three kinds of entry, so each builder has to refuse the bad one.
  s.levels = {SelectionState::kMultiple, {"5", "Level]6"}};
  EXPECT_THROW(BuildEventsEntry(s), std::invalid_argument);
  EXPECT_THROW(BuildTeamEntry(s), std::invalid_argument);
  EXPECT_THROW(BuildRotationsEntry(s), std::invalid_argument);

  s = Console();
  // The suffix reaches the item only through the title, so this checks BuildQueueItem and not the
  // entry builders.
  s.suffix = "[x]";
  EXPECT_THROW(BuildQueueItem(s), std::invalid_argument);

  // A line break would split the entry's line in a queue file.
  for (const char* value : {"Spring\nOpen", "Spring\rOpen"}) {
    s = Console();
    s.meets[0].meet.name = value;
    EXPECT_THROW(BuildQueueItem(s), std::invalid_argument) << value;
    s = Console();
    s.sessions = {SelectionState::kSingle, {value}};
    EXPECT_THROW(BuildRotationsEntry(s), std::invalid_argument) << value;
  }
  s = Console();
  // Trimming comes before the check, so a line break at the end is dropped and accepted, while one
  // in the middle survives and is refused.
  s.suffix = "Girls\n";  // trimmed from the ends of the title
  EXPECT_EQ(EntryField(BuildQueueItem(s), 1), "Vault Girls");
  s.suffix = "Gi\nrls";
  try {
    BuildQueueItem(s);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "The page title 'Vault Gi\nrls' contains a line break; page entries must fit on one line");
  }

  s = Console();
  s.places = "";
  EXPECT_EQ(EntryField("[T]" + BuildEventsEntry(s), events_field::kPlaces), "0");
  // An empty count becomes 0, but text that merely starts with a digit is an error and is not cut
  // to 1.
  s.places = "1a";
  EXPECT_THROW(BuildEventsEntry(s), std::invalid_argument);
}

TEST(HasRepeatedMeet, ComparesCheckedMeetsWithEarlierOnes) {
  PageSelections s = Console();
  EXPECT_FALSE(HasRepeatedMeet(s.meets));
  s.meets[1].meet.meet_id = 7;  // same as meet 1 but unchecked
  EXPECT_FALSE(HasRepeatedMeet(s.meets));
  s.meets[1].checked = true;
  EXPECT_TRUE(HasRepeatedMeet(s.meets));

  // Every pair of checked meets counts, not just pairs with meet 1: ids 7, 8, 8 repeat, 7, 8, 9,
  // 10 do not, and 7, 8, 9, 9 repeat again at the last row.
  s = Console();
  s.meets[1].checked = true;
  s.meets[2].checked = true;
  s.meets[2].meet.meet_id = 8;  // meet 3 repeats meet 2; both differ from meet 1
  EXPECT_TRUE(HasRepeatedMeet(s.meets));
  s.meets[2].meet.meet_id = 9;
  s.meets[3].checked = true;
  EXPECT_FALSE(HasRepeatedMeet(s.meets));
  s.meets[3].meet.meet_id = 9;
  EXPECT_TRUE(HasRepeatedMeet(s.meets));
}

// The latest birth date is the age date minus the low age; the earliest is the age date minus the
// high age plus one, then one day later. Ages 9 to 10 on 2024-06-01 give 2015-06-01 and 2013-06-01
// plus a day, 2013-06-02. A high age of 99 gives the same window as 98. For 29 February the year
// is moved first: 2013-02-28, then the added day makes 1 March.
TEST(AgeWindow, FromTheAgeDate) {
  struct Case {
    int low, high;
    year_month_day age_date, earliest, latest;
  };
  const Case cases[] = {
      {9, 10, Ymd(2024, 6, 1), Ymd(2013, 6, 2), Ymd(2015, 6, 1)},
      {18, 99, Ymd(2024, 1, 1), Ymd(1925, 1, 2), Ymd(2006, 1, 1)},
      {18, 98, Ymd(2024, 1, 1), Ymd(1925, 1, 2), Ymd(2006, 1, 1)},
      // 29 February becomes 28 February in a year without it.
      {9, 10, Ymd(2024, 2, 29), Ymd(2013, 3, 1), Ymd(2015, 2, 28)},
      {8, 11, Ymd(2024, 2, 29), Ymd(2012, 3, 1), Ymd(2016, 2, 29)},
      {0, 0, Ymd(2023, 12, 31), Ymd(2023, 1, 1), Ymd(2023, 12, 31)},
  };
  for (const auto& c : cases) {
    AgeGroup group;
    group.low_age = c.low;
    group.high_age = c.high;
    const auto window = AgeWindow(group, c.age_date);
    ASSERT_TRUE(window.has_value()) << c.low << "-" << c.high;
    EXPECT_EQ(FormatIsoDate(window->earliest), FormatIsoDate(c.earliest)) << c.low << "-" << c.high;
    EXPECT_EQ(FormatIsoDate(window->latest), FormatIsoDate(c.latest)) << c.low << "-" << c.high;
  }
}

TEST(AgeWindow, GivenDatesMissingAgeDateAndNonsense) {
  // With given dates the ages 5 and 6 are ignored too.
  AgeGroup dated{true, Ymd(2010, 1, 1), Ymd(2011, 12, 31), 5, 6};
  const auto window = AgeWindow(dated, std::nullopt);  // the age date does not matter
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->earliest, Ymd(2010, 1, 1));
  EXPECT_EQ(window->latest, Ymd(2011, 12, 31));

  // A group with given dates needs both; it does not fall back on its ages, even when an age date
  // is supplied.
  dated.end_date.reset();
  EXPECT_FALSE(AgeWindow(dated, Ymd(2024, 1, 1)).has_value());

  AgeGroup by_age{false, std::nullopt, std::nullopt, 9, 10};
  EXPECT_FALSE(AgeWindow(by_age, std::nullopt).has_value());  // no age-determination record
  // One more than INT_MAX does not fit in an int, so the range must be checked before the high age
  // is raised by one. The high age is then put back to 10, leaving the low age as the only reason
  // for the last refusal.
  by_age.high_age = INT_MAX;
  EXPECT_FALSE(AgeWindow(by_age, Ymd(2024, 1, 1)).has_value());
  by_age.high_age = 10;
  by_age.low_age = INT_MIN;
  EXPECT_FALSE(AgeWindow(by_age, Ymd(2024, 1, 1)).has_value());
}

}  // namespace
}  // namespace galvora::queue
