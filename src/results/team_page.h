// The team page: the team ranking of one meet and event group as an HTML table, with the
// places under the meet's tie-break rule and, on request, each team's counted gymnasts.
#pragma once

#include <string>
#include <string_view>

#include "results/renderers.h"  // RenderTeamPage

namespace galvora::results {

// Places of the ranked teams, team by team in ranking order, under a tie-break rule
// (Host.TieBreak): "1" equal totals share a place and the next total skips; "3" every team
// takes its own position; "4" only fully tied teams share a place; any other rule gives
// dense places.
class TeamPlacing {
 public:
  explicit TeamPlacing(std::string_view rule) : rule_(rule) {}

  // The place of the next team, from its total (compared exactly) and its tie code and mark.
  int Next(double total, int tie_code, std::string_view tie_mark);
  // The mark shown after the place: under rule "4" "=" for a full tie and " " otherwise,
  // under every other rule the tie mark itself.
  std::string_view ShownMark(std::string_view tie_mark) const;

 private:
  std::string rule_;
  int position_ = 0;
  int place_ = 0;
  double previous_total_ = 0;
  int previous_code_ = 0;
};

}  // namespace galvora::results
