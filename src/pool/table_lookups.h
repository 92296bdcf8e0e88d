// The connection's Levels and DBonus lookups, read from the scoring database once per request.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "data/database.h"
#include "results/level_lookup.h"

namespace galvora::pool {

class TableLookups final : public results::LevelLookup {
 public:
  explicit TableLookups(data::Database& scoring) : scoring_(scoring) {}

  // Forgets what was read, so the next lookup reads the tables afresh, and goes back to the first
  // Levels row (by event group, level): nothing one request positioned carries into the next.
  void Invalidate() {
    loaded_ = false;
    current_.reset();
  }

  std::optional<results::DBonusRow> FindDBonus(int event_group, std::string_view level) const override;
  void PositionLevel(int event_group, std::string_view level) override;
  std::string TAMethod() const override;
  bool UseDBonus() const override;

 private:
  struct LevelRow {
    std::string ta_method;
    bool use_dbonus = false;
  };
  using Key = std::pair<int, std::string>;
  void Load() const;

  data::Database& scoring_;
  mutable bool loaded_ = false;
  mutable std::map<Key, LevelRow> levels_;
  mutable std::map<Key, results::DBonusRow> dbonus_;
  // A copy (a reload never leaves it dangling); empty until Load, which starts on the first row.
  mutable std::optional<LevelRow> current_;
};

}  // namespace galvora::pool
