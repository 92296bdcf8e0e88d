// The selection queries' text and the enabled states that follow the apparatus choice.
#include <gtest/gtest.h>

#include <stdexcept>

#include "console/selection_rules.h"

namespace galvora::console {
namespace {

// Checks three functions by their return values alone: two build query text from a meet, an event
// and optional filters, and one turns the state of a choice into a set of enabled flags. No
// database or window takes part, so the expected text is the contract, line breaks and clause
// order included. The query tests compare whole texts to fix the shape and search for a fragment
// where one clause is in question.
TEST(SelectionQueries, LevelsOneClausePerLineWithSessionsOnlyWhenGiven) {
  EXPECT_EQ(LevelsQueryText(7, 3, {}),
            "select distinct Events, Gymnasts.\"level\", LevelSort from Gymnasts, Levels\n"
            "where MeetID = 7\n"
            "and Events = 3\n"
            "and gymnasts.\"level\" = levels.\"level\" and gymnasts.events = levels.eventid\n"
            "order by LevelSort");
  const std::string narrowed = LevelsQueryText(7, 3, {"1", "3"});
  // The line breaks around the fragment pin its place: both sessions form one quoted list,
  // directly before the sort.
  EXPECT_NE(narrowed.find("\nand Session in ('1','3')\norder by LevelSort"), std::string::npos) << narrowed;
  // A quote in a value is doubled: the value stays a literal.
  const std::string quoted = LevelsQueryText(7, 3, {"A'); drop table Gymnasts; --"});
  EXPECT_NE(quoted.find("and Session in ('A''); drop table Gymnasts; --')\n"), std::string::npos) << quoted;
}

TEST(SelectionQueries, TeamIDsNarrowedBySessionsAndLevels) {
  EXPECT_EQ(TeamIDQueryText("Team2", 7, 3, {"2"}, {"4", "O'5"}),
            "select distinct Team2 from Gymnasts\n"
            "where MeetID = 7\n"
            "and Events = 3\n"
            "and Session in ('2')\n"
            "and Gymnasts.\"level\" in ('4','O''5')\n"
            "and Team2 is not null\n"
            "order by Team2");
  EXPECT_EQ(TeamIDQueryText("Team1", 1, 1, {}, {}),
            "select distinct Team1 from Gymnasts\nwhere MeetID = 1\nand Events = 1\nand Team1 is not null\n"
            "order by Team1");
  // A column name goes into the text without quotes, so doubling quotes cannot contain it.
  // Anything beyond a plain column must throw before a query exists.
  EXPECT_THROW(TeamIDQueryText("Team1 from Meets; --", 1, 1, {}, {}), std::invalid_argument);
}

TEST(ChoiceEnabling, FollowsTheChoiceDesignationAndTeamColumn) {
  struct Case {
    ChoiceState state;
    ChoiceEnabling want;
  };
  // {choice, index, TwoScore, designate, team column, NCAA} ->
  // {team counts, team column, AA count, team IDs, individual, two attempts, exhibition}
  const Case cases[] = {
      {{"Vault", 0, 1, 0, 3, false}, {false, false, false, false, true, true, false}},
      {{"Bars", 1, 1, 0, 3, true}, {false, false, false, false, true, false, true}},
      {{"AA", 4, 1, 0, 0, true}, {false, false, false, false, true, false, false}},
      {{"Team", 6, 1, 0, 3, false}, {true, true, false, false, false, false, false}},
      {{"Team", 6, 1, 1, 0, false}, {true, true, false, true, false, false, false}},
      {{"Team", 6, 1, 2, 3, true}, {true, false, true, false, false, false, false}},
      {{"Rotations", 7, 0, 0, 1, true}, {false, false, false, false, true, false, false}},
      {{"", -1, 0, 0, 3, false}, {false, false, false, false, true, false, false}},  // an empty list
  };
  // Each row must match in all seven flags. Team with designate 2, for example, expects team
  // counts and AA count on and the other five off.
  for (const Case& c : cases) {
    const ChoiceEnabling got = EnablingFor(c.state);
    const auto as_tuple = [](const ChoiceEnabling& e) {
      return std::make_tuple(e.team_counts, e.team_column, e.aa_count, e.team_ids, e.individual, e.two_attempts,
                             e.exhibition);
    };
    EXPECT_EQ(as_tuple(got), as_tuple(c.want)) << c.state.choice << " designate " << c.state.designate;
  }
}

}  // namespace
}  // namespace galvora::console
