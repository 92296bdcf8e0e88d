// The HTML text of a gymnast's score cells: the meet-table cell of one apparatus, the
// method-1 apparatus cells (difficulty, execution, bonus, neutral deductions) and their
// multi-meet form with one line per meet.
#pragma once

#include <string>

#include "results/level_lookup.h"
#include "results/panel.h"
#include "results/score_row.h"

namespace galvora::results {

// What the cells of one gymnast row need besides the row.
struct CellContext {
  const PanelSettings& settings;  // meet_bonus is field 33, method1 field 24
  LevelLookup& lookup;            // positioned on the gymnast's level by the cells
  int event_group = 0;
  std::string level;              // the gymnast's Level
  int two_attempt = 0;            // Events.TwoScore
};

// The row tags "a" (difficulty), "b" (execution), "bns" (bonus) and "nd" (neutral deductions).
struct ApparatusCells {
  std::string a;
  std::string b;
  std::string bns;
  std::string nd;
};

// Meet-table cell of apparatus i on a single-meet row, without the enclosing <td>:
// the detailed D/E/B/ND form with the final under method 1, otherwise the final alone.
std::string MeetTableCell(const ScoreRow& row, const CellContext& context, int i);

// Method-1 cells of the selected apparatus s on a single-meet row: both attempts one under
// the other when s is the two-attempt apparatus shown by rule "A", otherwise the detailed
// attempt. Scores "#0.000", neutral deductions "#0.0".
ApparatusCells Method1ApparatusCells(const ScoreRow& row, const CellContext& context, int s);

// Appends meet m's line (m = 1..4) of a multi-meet row to the cells: the better or both
// attempts when two_attempt is set (the selected apparatus is the two-attempt apparatus).
// `apparatus` is the selected apparatus, whose bonus parameters apply.
void AppendMultiMeetCells(int m, bool two_attempt, const ScoreRow& row, const CellContext& context,
                          int apparatus, ApparatusCells& cells);

}  // namespace galvora::results
