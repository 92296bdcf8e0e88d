// A page entry in words, for the operator: its number, its kind and what it selects (meets,
// sessions, levels, gyms, ages, places). Reads the entry only; a field it cannot read is shown
// as it stands, never an error.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace galvora::queue {

// The values of a value list written in any of its three forms ('a','b' / "a","b" / 12,15),
// unquoted and in order; empty for an empty list.
std::vector<std::string> SplitValueList(std::string_view list);

// Several lines: "Page N: TITLE", the kind, then one line per selection. `gym_name` turns a gym
// ID into its name (empty: the ID is shown).
std::string DescribeEntry(std::string_view entry, int page,
                          const std::function<std::string(const std::string& gym_id)>& gym_name = {});

}  // namespace galvora::queue
