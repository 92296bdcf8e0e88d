// The level tables the difficulty bonus and the two-attempt display read: the DBonus row of a
// level and a positioned Levels row. Implemented by the connection over its tables.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace galvora::results {

// The bonus parameters of one DBonus row, per apparatus 1..6 (index 0..5), as stored.
struct DBonusRow {
  std::array<double, 6> base{};
  std::array<double, 6> factor{};
  std::array<double, 6> curve{};
};

class LevelLookup {
 public:
  virtual ~LevelLookup() = default;

  // The DBonus row of (event group, level), if there is one.
  virtual std::optional<DBonusRow> FindDBonus(int event_group, std::string_view level) const = 0;

  // Positions on the Levels row of (event group, level). A request starts on the first row (by
  // event group, level); when there is no such row the previously current row stays current.
  virtual void PositionLevel(int event_group, std::string_view level) = 0;
  // Levels.TAMethod of the current row; empty when the table has no rows.
  virtual std::string TAMethod() const = 0;
  // Levels.UseDBonus of the current row; false when the table has no rows.
  virtual bool UseDBonus() const = 0;
};

}  // namespace galvora::results
