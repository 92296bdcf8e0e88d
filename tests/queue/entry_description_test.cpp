/*
 * Pins the text that describes a queue entry and the splitting of its value lists. The
 * DescribeEntry cases feed a literal bracketed entry and compare the whole multi-line result, so a
 * changed wording, line order or omitted line fails. The lists inside those entries appear in the
 * results without their quotes.
 */
#include "queue/entry_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace galvora::queue {
namespace {

TEST(SplitValueList, ReadsEachFormBack) {
  struct Case {
    const char* list;
    std::vector<std::string> values;
  };
  // A doubled quote inside quotes stands for one, so 'O''5' reads O'5. The comma in 'a,b' does not
  // separate values, and an unclosed quote still yields its text.
  for (const Case& c : {Case{"", {}}, Case{"12,15", {"12", "15"}}, Case{"'1','O''5'", {"1", "O'5"}},
                        Case{"\"1\",\"2 a\"", {"1", "2 a"}}, Case{"'a,b','c'", {"a,b", "c"}}, Case{"'x", {"x"}}})
    EXPECT_EQ(SplitValueList(c.list), c.values) << c.list;
}

TEST(DescribeEntry, SaysWhatEachKindOfPageSelects) {
  const std::string vault =
      "[Vault Girls][Events][Vault][1][1]['4','5'][12,15]['1','O''5'][2015-06-01][2013-06-02][10][0][0][1][2][-1][-1]"
      "[1.00][0.50][0.00][0.00][0][1][1][0][0][4][Spring Open][Valley Classic][-1][-1][1][0]";
  // The lookup knows only gym 12 and returns empty text for 15, which is then shown by its ID:
  // "Aces, 15".
  EXPECT_EQ(DescribeEntry(vault, 3, [](const std::string& id) { return id == "12" ? std::string("Aces") : ""; }),
            "Page 3: Vault Girls\nRankings of Vault\n"
            "Meets combined: Spring Open (weight 1.00), Valley Classic (weight 0.50)\n"
            "Sessions: 1, O'5\nLevels: 4, 5\nGyms: Aces, 15\nAges: born 2013-06-02 to 2015-06-01\nPlaces shown: 10");
  const std::string aa =
      "[AA][Events][AA][-1][1][][][][][][0][0][0][1][-1][-1][-1][1.00][0.00][0.00][0.00][0][1][1][0][0][4]"
      "[Spring Open][-1][-1][-1][1][0]";
  // Empty lists and a places field of 0 print as "all". With a single meet the weight is left out.
  EXPECT_EQ(DescribeEntry(aa, 0),
            "Page 0: AA\nAll-around rankings\nMeet: Spring Open\nSessions: all\nLevels: all\nGyms: all\nAges: all\n"
            "Places shown: all");
  const std::string team = "[Team][Team][1][][][][][3][1][][1][0][0]['A','B'][1][0][0][1][1][4][1][0]";
  EXPECT_EQ(DescribeEntry(team, 5),
            "Page 5: Team\nTeam rankings, teams by team ID\nSessions: all\nLevels: all\nTeam1 IDs: A, B\nAges: all\n"
            "Scores counted: 3\nPlaces shown: all\nGymnasts shown");
  const std::string rotations = "[Rotations][Rotations][1][]['2'][][][1][0][0][1][0][1][\"1\",\"2\"][0]";
  EXPECT_EQ(DescribeEntry(rotations, 7),
            "Page 7: Rotations\nRotation status, by squad\nSessions: 2\nLevels: all\nAges: all");
  // An unknown kind is no error: its text is shown after the title.
  EXPECT_EQ(DescribeEntry("[Odd][Whatever]", 1), "Page 1: Odd\nPage kind: Whatever");
}

}  // namespace
}  // namespace galvora::queue
