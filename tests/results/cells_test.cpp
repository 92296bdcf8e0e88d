/*
 * Checks the HTML text of score table cells: the single cell of a meet table, the separate D, E,
 * bonus and deduction cells of method 1, and the cells that gather several meets. The fixture
 * combines a score row, panel settings and level rules; tests fill the row, adjust the settings
 * and compare exact strings, since line breaks and fillers keep neighbouring cells aligned. The
 * last tests cover absent fields and reading the same field names from a database row.
 */
#include "results/score_cells.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "data/database.h"
#include "results/score_row.h"
#include "score_fixture.h"

namespace galvora::results {
namespace {

using fixture::FixtureLevels;
using fixture::MapScoreRow;
constexpr auto kSingle = RowNaming::SingleMeet;
constexpr auto kMulti = RowNaming::MultiMeet;
constexpr int kGroup = 1;
// In single-meet rows the second attempt on this apparatus is stored as routine 7, so its fields
// start with E7.
constexpr int kTwoAttempt = 4;
const std::string kSevenSpaces = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";

// One gymnast, method 1 with one judge; levels "A" and "B" name the two-attempt rules.
class CellsTest : public ::testing::Test {
 protected:
  CellsTest() {
    levels_.AddLevel(kGroup, "A", "A", false).AddLevel(kGroup, "B", "B", false);
    settings_.judges = 1;
    settings_.method1 = true;
  }
  // Builds a new context for the call, so a setting changed in the middle of a test counts from
  // the next cell on.
  CellContext Context(std::string level) {
    return CellContext{settings_, levels_, kGroup, std::move(level), kTwoAttempt};
  }
  std::string MeetCell(int i, std::string level = "B") { return MeetTableCell(row_, Context(level), i); }
  ApparatusCells Method1Cells(int s, std::string level) { return Method1ApparatusCells(row_, Context(level), s); }

  FixtureLevels levels_;
  PanelSettings settings_;
  MapScoreRow row_;
};

TEST_F(CellsTest, MeetTableCellDetailsTheMethod1Routine) {
  row_.Routine(kSingle, 2, 5.4, {1.25}, 8.75, 0.2, std::nullopt, 14.15);
  EXPECT_EQ(MeetCell(2), "D: 5.400<br>E: 8.750<br><br>14.150");
  settings_.meet_bonus = true;
  // The last line is the stored final, not a sum: with the bonus shown the parts add up to 14.35,
  // yet the cell still ends in 14.150. The empty line before it is the place of the missing
  // deduction.
  EXPECT_EQ(MeetCell(2), "D: 5.400<br>E: 8.750<br>B: 0.200<br><br>14.150");
  row_.Set("E2Adj", -0.3).Set("E2Final", 14.05);
  EXPECT_EQ(MeetCell(2), "D: 5.400<br>E: 8.750<br>B: 0.200<br>ND: -0.300<br>14.050");

  // Without a start value the cell is blank but keeps its height: four breaks when the bonus line
  // is in use, three when it is not.
  row_.Set("E2Start", std::nullopt);
  EXPECT_EQ(MeetCell(2), "<br><br><br><br>&nbsp;");
  settings_.meet_bonus = false;
  EXPECT_EQ(MeetCell(2), "<br><br><br>&nbsp;");
}

TEST_F(CellsTest, MeetTableCellOnTheTwoAttemptApparatusShowsTheAllAroundScore) {
  // The attempts total 4.0 + 9.0 = 13.0 and 4.4 + 9.0 = 13.4. Under both rules the cell ends in
  // E7AAFinal; the rule only selects whose D and E are shown.
  row_.Routine(kSingle, 4, 4.0, {1.0}, 9.0, 0.1, std::nullopt, 13.0);
  row_.Routine(kSingle, 7, 4.4, {1.0}, 9.0, 0.2);
  row_.Set("E7AAFinal", 13.4);
  EXPECT_EQ(MeetCell(4, "B"), "D: 4.400<br>E: 9.000<br><br>13.400");  // the better attempt
  EXPECT_EQ(MeetCell(4, "A"), "D: 4.000<br>E: 9.000<br><br>13.400");  // the first attempt

  settings_.method1 = false;
  EXPECT_EQ(MeetCell(4), "13.400");
  // Without method 1 the test for a score is on E4S1: clearing it blanks the cell although E4Start
  // and E7AAFinal are still set.
  row_.Set("E4S1", std::nullopt);
  EXPECT_EQ(MeetCell(4), "&nbsp;");
}

TEST_F(CellsTest, Method1CellsRuleAWithTheSecondAttemptNotStarted) {
  // Rule A gives each attempt its own line, the first above the second. An attempt not started
  // shows "__.___" for D, E and bonus, while its deduction line is only blank.
  row_.Routine(kSingle, 4, 4.0, {1.0}, 9.0, 0.1, -0.3, 12.7);
  row_.Routine(kSingle, 7, std::nullopt, {});
  settings_.meet_bonus = true;
  ApparatusCells cells = Method1Cells(4, "A");
  EXPECT_EQ(cells.a, "4.000<br>__.___");
  EXPECT_EQ(cells.b, "9.000<br>__.___");
  EXPECT_EQ(cells.bns, "0.100<br>__.___");
  EXPECT_EQ(cells.nd, "-0.3<br>&nbsp;");

  settings_.meet_bonus = false;
  cells = Method1Cells(4, "A");
  EXPECT_EQ(cells.bns, "<br>&nbsp;");
}

TEST_F(CellsTest, Method1CellsRuleAWithOnlyTheSecondAttempt) {
  row_.Routine(kSingle, 4, std::nullopt, {});
  row_.Routine(kSingle, 7, 4.4, {1.0}, 9.0, 0.2, -0.1);
  ApparatusCells cells = Method1Cells(4, "A");
  EXPECT_EQ(cells.a, "__.___<br>4.400");
  EXPECT_EQ(cells.b, "__.___<br>9.000");
  // With the bonus off, the filler depends on which attempt exists: a lone "&nbsp;" here, but
  // "<br>&nbsp;" when only the first was started.
  EXPECT_EQ(cells.bns, "&nbsp;");
  EXPECT_EQ(cells.nd, "<br>-0.1");

  settings_.meet_bonus = true;
  cells = Method1Cells(4, "A");
  EXPECT_EQ(cells.bns, "__.___<br>0.200");
}

TEST_F(CellsTest, Method1CellsRuleBDetailsTheBetterAttempt) {
  // The totals are 4.0 + 9.0 - 0.3 = 12.7 and 4.4 + 9.0 = 13.4, so the second attempt supplies all
  // four cells, including its empty deduction.
  row_.Routine(kSingle, 4, 4.0, {1.0}, 9.0, 0.1, -0.3, 12.7);
  row_.Routine(kSingle, 7, 4.4, {1.0}, 9.0, 0.2);
  settings_.meet_bonus = true;
  ApparatusCells cells = Method1Cells(4, "B");
  EXPECT_EQ(cells.a, "4.400");
  EXPECT_EQ(cells.b, "9.000");
  EXPECT_EQ(cells.bns, "0.200");
  EXPECT_EQ(cells.nd, "&nbsp;");

  row_.Set("E7Start", 3.5);  // 12.5 against 12.7: the first attempt
  cells = Method1Cells(4, "B");
  EXPECT_EQ(cells.a, "4.000");
  EXPECT_EQ(cells.nd, "-0.3");
}

TEST_F(CellsTest, Method1CellsOfAnotherApparatus) {
  row_.Routine(kSingle, 2, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt);
  ApparatusCells cells = Method1Cells(2, "A");
  EXPECT_EQ(cells.a, "&nbsp;");
  EXPECT_EQ(cells.b, "&nbsp;");
  EXPECT_EQ(cells.bns, "&nbsp;");
  EXPECT_EQ(cells.nd, "&nbsp;");

  row_.Routine(kSingle, 2, 5.4, {1.25}, 8.75, 0.2, -0.25, 13.9);
  cells = Method1Cells(2, "A");
  EXPECT_EQ(cells.a, "5.400");
  EXPECT_EQ(cells.b, "8.750");
  EXPECT_EQ(cells.bns, "&nbsp;");  // the meet does not award the bonus
  EXPECT_EQ(cells.nd, "-0.3");     // "#0.0", half away from zero
}

class MultiMeetCellsTest : public CellsTest {
 protected:
  // Multi-meet rows number the routines by meet: first attempts are 1 and 2, second attempts 17
  // and 27.
  MultiMeetCellsTest() {
    row_.Routine(kMulti, 1, 5.4, {1.25}, 8.75, 0.2, std::nullopt);
    row_.Routine(kMulti, 17, 6.0, {1.0}, 9.0, 0.3, -0.1);  // 14.9 beats 14.15
    row_.Routine(kMulti, 2, 5.2, {1.0}, 9.0, 0.1, -0.1);
    row_.Routine(kMulti, 27, std::nullopt, {});             // no second attempt
  }
  // Both calls append to the same cells, so the order of the calls is the order of the lines, and
  // the second call adds the break between them.
  ApparatusCells TwoMeets(bool two_attempt, std::string level) {
    ApparatusCells cells;
    const CellContext context = Context(std::move(level));
    const int apparatus = two_attempt ? kTwoAttempt : 3;
    AppendMultiMeetCells(1, two_attempt, row_, context, apparatus, cells);
    AppendMultiMeetCells(2, two_attempt, row_, context, apparatus, cells);
    return cells;
  }
};

TEST_F(MultiMeetCellsTest, OneLinePerMeet) {
  settings_.meet_bonus = true;
  ApparatusCells cells = TwoMeets(false, "B");
  EXPECT_EQ(cells.a, "5.400<br>5.200");
  EXPECT_EQ(cells.b, "8.750<br>9.000");
  EXPECT_EQ(cells.bns, "0.200<br>0.100");
  // Deductions have three decimals here, against one decimal in the single-meet method 1 cells.
  EXPECT_EQ(cells.nd, "&nbsp;<br>-0.100");

  settings_.meet_bonus = false;
  cells = TwoMeets(false, "B");
  // With the bonus off nothing is appended, not even the break between meets.
  EXPECT_EQ(cells.bns, "");
}

TEST_F(MultiMeetCellsTest, RuleAShowsBothAttemptsOfEachMeet) {
  settings_.meet_bonus = true;
  const ApparatusCells cells = TwoMeets(true, "A");
  // Attempts of one meet share a line, split by a slash. The second attempt missing in meet 2
  // prints as 0.000, not as "__.___".
  EXPECT_EQ(cells.a, "5.400/6.000<br>5.200/0.000");
  EXPECT_EQ(cells.b, "8.750/9.000<br>9.000/0.000");
  EXPECT_EQ(cells.bns, "0.200/0.300<br>0.100/0.000");
  // A missing first deduction is one space, a missing second one is seven.
  EXPECT_EQ(cells.nd, "&nbsp;/-0.100<br>-0.100/" + kSevenSpaces);
}

TEST_F(MultiMeetCellsTest, RuleBShowsTheBetterAttemptOfEachMeet) {
  settings_.meet_bonus = true;
  // Meet 2 has no second attempt, so its first one is shown: 5.200 and 9.000.
  const ApparatusCells cells = TwoMeets(true, "B");
  EXPECT_EQ(cells.a, "6.000<br>5.200");
  EXPECT_EQ(cells.b, "9.000<br>9.000");
  EXPECT_EQ(cells.bns, "0.300<br>0.100");
  // The slash and seven spaces follow the deduction whichever attempt was chosen: the second in
  // meet 1, the first in meet 2.
  EXPECT_EQ(cells.nd, "-0.100/" + kSevenSpaces + "<br>-0.100/" + kSevenSpaces);
}

TEST_F(CellsTest, MissingFieldEndsTheCell) {
  row_.Routine(kSingle, 2, 5.4, {1.25}, 8.75, 0.2);  // the row has apparatus 2 only
  // A field the row lacks throws and is named in the message, unlike a field that is present but
  // null, which prints as blank.
  try {
    MeetCell(3);
    FAIL() << "no error for a row without apparatus 3";
  } catch (const MissingField& e) {
    EXPECT_NE(std::string(e.what()).find("E3Start"), std::string::npos) << e.what();
  }
}

TEST(RowsScoreRow, ReadsTheCurrentRowByNameWithoutRegardToCase) {
  const auto db = data::OpenWorkspace();
  db->Exec("create table g (e3s1 real, E3Start real, s17adj real, level text)");
  db->Exec("insert into g values (9.35, null, -0.1, '5A')");
  const auto rows = db->Query("select * from g");
  // The reader works on the current row, so the result must be moved to its first row before
  // fields are read.
  ASSERT_TRUE(rows->Next());
  const RowsScoreRow row(*rows);
  EXPECT_FALSE(row.IsNull("E3S1"));
  EXPECT_DOUBLE_EQ(row.value("E3S1"), 9.35);
  EXPECT_TRUE(row.IsNull("e3start"));
  // A null also reads as 0, so only IsNull tells it apart from a real score of 0.
  EXPECT_EQ(row.value("E3Start"), 0.0);
  // The multi-meet name for routine 17 must match the column s17adj, with an S prefix where
  // single-meet names have E.
  EXPECT_DOUBLE_EQ(row.value(RoutineField(kMulti, 17, "Adj")), -0.1);
  EXPECT_EQ(row.text("Level"), "5A");
  try {
    row.value("E3S2");
    FAIL() << "no error for a missing field";
  } catch (const MissingField& e) {
    EXPECT_NE(std::string(e.what()).find("E3S2"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace galvora::results
