// The meet's rule for placing equal scores (Host.TieBreak), read once per page.
#pragma once

#include <string_view>

namespace galvora::results {

enum class TieRule {
  SkipAfterTie,  // "1": equal scores share a place, the next score takes its position
  Positions,     // "3": every row takes its position
  MarkedTies,    // "4": only rows tied on the tie values too share a place, shown with "="
  Dense,         // any other value: equal scores share a place, the next place follows on
};

constexpr TieRule ParseTieRule(std::string_view code) {
  return code == "1"   ? TieRule::SkipAfterTie
         : code == "3" ? TieRule::Positions
         : code == "4" ? TieRule::MarkedTies
                       : TieRule::Dense;
}

}  // namespace galvora::results
