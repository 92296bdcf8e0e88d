/*
 * Turns the score fields of a row into HTML text for table cells, for single-meet and multi-meet
 * naming. Each builder first settles which routine key to read: the plain one, or for the
 * two-attempt apparatus the one BetterAttempt returns. Routine then fetches and formats that key's
 * fields. MeetTableCell packs an apparatus into one cell and Method1ApparatusCells spreads it over
 * four, while AppendMultiMeetCells adds a line per call to four cells the caller keeps between
 * calls. The lookup in the context is shared by these steps.
 */
#include "results/score_cells.h"

#include "results/numbers.h"

namespace galvora::results {
namespace {

constexpr std::string_view kScore = "#0.000";
constexpr std::string_view kDeduction = "#0.0";
constexpr std::string_view kBreak = "<br>";
constexpr std::string_view kSpace = "&nbsp;";
constexpr std::string_view kNotStarted = "__.___";

// Reads one routine's fields of a row.
class Routine {
 public:
  Routine(const ScoreRow& row, RowNaming naming, int key) : row_(row), naming_(naming), key_(key) {}
  bool IsNull(std::string_view suffix) const { return row_.IsNull(RoutineField(naming_, key_, suffix)); }
  std::string shown(std::string_view suffix, std::string_view pattern = kScore) const {
    return FormatNumber(row_.value(RoutineField(naming_, key_, suffix)), pattern);
  }

 private:
  // Held by reference, so the row must outlive the Routine.
  const ScoreRow& row_;
  RowNaming naming_;
  int key_;
};

int DetailedKey(const ScoreRow& row, const CellContext& context, int apparatus) {
  // Only the two-attempt apparatus has a choice, between its own key and key 7.
  if (apparatus != context.two_attempt) return apparatus;
  return BetterAttempt(row, RowNaming::SingleMeet, apparatus, 7, context.settings, context.lookup,
                       {context.event_group, context.level, apparatus});
}

std::string FinalOf(const ScoreRow& row, const CellContext& context, int i) {
  // The final of the two-attempt apparatus comes from its own field, E7AAFinal, whichever attempt
  // supplies the details.
  const std::string field = i == context.two_attempt ? "E7AAFinal" : RoutineField(RowNaming::SingleMeet, i, "Final");
  return FormatNumber(row.value(field), kScore);
}

void AppendLine(std::string& cell, std::string_view line) {
  if (!cell.empty()) cell += kBreak;
  cell += line;
}

}  // namespace

std::string MeetTableCell(const ScoreRow& row, const CellContext& context, int i) {
  const bool bonus = context.settings.meet_bonus;
  // Without method1 the cell is only the final, and a null S1 leaves it blank; with method1 a null
  // Start decides that instead.
  if (!context.settings.method1) {
    if (row.IsNull(RoutineField(RowNaming::SingleMeet, i, "S1"))) return std::string(kSpace);
    return FinalOf(row, context, i);
  }
  const Routine d(row, RowNaming::SingleMeet, DetailedKey(row, context, i));
  std::string cell;
  if (d.IsNull("Start")) {
    // The blank cell has as many breaks as a filled one, three without bonus and four with it, so
    // cells in a table row keep the same number of lines.
    cell = "<br><br>";
    if (bonus) cell += kBreak;
    cell += "<br>&nbsp;";
    return cell;
  }
  cell = "D: " + d.shown("Start") + "<br>";
  cell += "E: " + d.shown("BScore") + "<br>";
  if (bonus) cell += "B: " + d.shown("DBonus") + "<br>";
  // A null adjustment still takes up its line, which keeps the final on the last line.
  cell += d.IsNull("Adj") ? std::string(kBreak) : "ND: " + d.shown("Adj") + "<br>";
  cell += FinalOf(row, context, i);
  return cell;
}

ApparatusCells Method1ApparatusCells(const ScoreRow& row, const CellContext& context, int s) {
  const bool bonus = context.settings.meet_bonus;
  ApparatusCells cells;
  if (s == context.two_attempt) {
    // TAMethod takes no arguments, so the lookup is set to this event group and level before it is
    // asked.
    context.lookup.PositionLevel(context.event_group, context.level);
    // Method "A" shows both attempts, one above the other. Any other method goes on to the code
    // below, which shows a single attempt.
    if (context.lookup.TAMethod() == "A") {
      const Routine first(row, RowNaming::SingleMeet, s);
      if (first.IsNull("Start")) {
        cells.a = cells.b = kNotStarted;
        cells.bns = bonus ? kNotStarted : kSpace;
      } else {
        cells.a = first.shown("Start");
        cells.b = first.shown("BScore");
        cells.bns = bonus ? first.shown("DBonus") : "";
      }
      cells.nd = first.IsNull("Adj") ? "" : first.shown("Adj", kDeduction);

      const Routine second(row, RowNaming::SingleMeet, 7);
      if (second.IsNull("Start")) {
        cells.a += "<br>__.___";
        cells.b += "<br>__.___";
        cells.bns += bonus ? "<br>__.___" : "<br>&nbsp;";
      } else {
        cells.a += "<br>" + second.shown("Start");
        cells.b += "<br>" + second.shown("BScore");
        if (bonus) cells.bns += "<br>" + second.shown("DBonus");
      }
      // The break is added even if the first attempt left the cell empty, so the second adjustment
      // stays on the second line.
      cells.nd += second.IsNull("Adj") ? "<br>&nbsp;" : "<br>" + second.shown("Adj", kDeduction);
      return cells;
    }
  }

  const Routine d(row, RowNaming::SingleMeet, DetailedKey(row, context, s));
  if (d.IsNull("Start")) {
    cells.a = cells.b = cells.bns = kSpace;
  } else {
    cells.a = d.shown("Start");
    cells.b = d.shown("BScore");
    cells.bns = bonus ? d.shown("DBonus") : std::string(kSpace);
  }
  // The adjustment is tested on its own, so it can appear although Start is null.
  cells.nd = d.IsNull("Adj") ? std::string(kSpace) : d.shown("Adj", kDeduction);
  return cells;
}

void AppendMultiMeetCells(int m, bool two_attempt, const ScoreRow& row, const CellContext& context,
                          int apparatus, ApparatusCells& cells) {
  // For m = 2 the second attempt has key 27.
  const int second_key = 10 * m + 7;
  int key = m;
  if (two_attempt) {
    key = BetterAttempt(row, RowNaming::MultiMeet, m, second_key, context.settings, context.lookup,
                        {context.event_group, context.level, apparatus});
  }
  const bool both = two_attempt && context.lookup.TAMethod() == "A";
  const Routine shown(row, RowNaming::MultiMeet, key);
  const Routine second(row, RowNaming::MultiMeet, second_key);

  const auto append_value = [&](std::string& cell, std::string_view suffix) {
    std::string line = shown.shown(suffix);
    if (both) line += "/" + second.shown(suffix);
    AppendLine(cell, line);
  };
  append_value(cells.a, "Start");
  append_value(cells.b, "BScore");
  if (context.settings.meet_bonus) {
    append_value(cells.bns, "DBonus");
  } else {
    // Without bonus the cell is emptied on each call, so it gathers no lines.
    cells.bns.clear();
  }

  // The space stands in for a null adjustment so that the cell is never empty after a call;
  // AppendLine would otherwise leave out the next break and the lines would no longer match the
  // other cells.
  std::string nd = shown.IsNull("Adj") ? std::string(kSpace) : shown.shown("Adj");
  if (two_attempt) {
    nd += (both && !second.IsNull("Adj")) ? "/" + second.shown("Adj")
                                           : "/&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";
  }
  AppendLine(cells.nd, nd);
}

}  // namespace galvora::results
