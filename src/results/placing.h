// Places of ranked rows: walks the rows of a ranking in order and gives each its place and
// rank suffix under the meet's tie rule, the foreign-athlete rule and the places to show.
// Used alike by the individual, combined and team pages.
#pragma once

#include <string>
#include <string_view>

#include "results/tie_rule.h"

namespace galvora::results {

class Placing {
 public:
  // When the places to show end the list.
  enum class Limit {
    AtNewScore,  // at the first row with a new score placed beyond them: a tie at the last
                 // place shown is listed whole, whatever places its rows take
    EveryRow,    // at the first row placed beyond them
  };

  struct Options {
    TieRule rule = TieRule::Dense;
    bool fa_rule = false;  // foreign athletes (non-citizens) take no place away from citizens
    int places = 0;        // places to show; 0 shows every row
    Limit limit = Limit::AtNewScore;
  };

  // One ranked row, as its ranking left it.
  struct Row {
    double score = 0;           // compared exactly with the previous row's score
    bool citizen = true;        // false for a foreign athlete
    int tie_code = 0;           // the ranking's tie code (0 for no tie; 2 tied on everything)
    std::string_view tie_mark;  // the ranking's tie mark: " ", "T", "*", or "" for no tie
  };

  explicit Placing(const Options& options) : options_(options) {}

  // Places the next row. False when it lies beyond the places to show: the list ends before
  // it, and no later row is placed.
  bool Place(const Row& row);

  // Of the row placed last:
  int place() const { return place_; }
  // Rows that took up a position so far (with the foreign-athlete rule, the row after a
  // foreign athlete shares that athlete's position).
  int position() const { return position_; }
  // The place followed by the suffix: "F" for a foreign athlete under the foreign-athlete
  // rule; otherwise, under rule "4", "=" for a full tie and " " else; otherwise the tie mark.
  const std::string& rank() const { return rank_; }

 private:
  const Options options_;
  int position_ = 0;
  int place_ = 0;
  double previous_score_ = 0.0;
  bool previous_citizen_ = true;
  bool group_citizen_ = false;  // a citizen has been seen in the current run of tied rows
  int previous_code_ = 0;
  std::string rank_;
};

}  // namespace galvora::results
