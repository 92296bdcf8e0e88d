/*
 * Reads both tables into maps keyed by event and level on the first lookup, and answers from
 * memory until Invalidate. TAMethod and UseDBonus take no key: they describe the current row,
 * which PositionLevel selects beforehand.
 */
#include "pool/table_lookups.h"

namespace galvora::pool {

void TableLookups::Load() const {
  // The flag is set only at the end, so a load that throws is repeated by the next lookup,
  // starting from cleared maps.
  if (loaded_) return;
  levels_.clear();
  dbonus_.clear();
  auto levels = scoring_.Query("select eventid, " + data::Dialect::Ident("level") +
                               ", tamethod, usedbonus from levels");
  const int c_event = levels->Index("eventid"), c_level = levels->Index("level"),
            c_ta = levels->Index("tamethod"), c_bonus = levels->Index("usedbonus");
  while (levels->Next())
    levels_[{static_cast<int>(levels->GetInt(c_event)), levels->GetText(c_level)}] =
        LevelRow{levels->GetText(c_ta), levels->GetBool(c_bonus)};

  auto bonus = scoring_.Query("select * from dbonus");
  const int b_event = bonus->Index("eventid"), b_level = bonus->Index("level");
  int cols[3][6];
  static constexpr const char* kNames[3] = {"base", "factor", "curve"};
  // Column positions are looked up once, before the rows: cols[1][2] is the position of "factor3".
  for (int k = 0; k < 3; ++k)
    for (int n = 0; n < 6; ++n) cols[k][n] = bonus->Index(std::string(kNames[k]) + std::to_string(n + 1));
  while (bonus->Next()) {
    results::DBonusRow row;
    for (int n = 0; n < 6; ++n) {
      row.base[n] = bonus->GetDouble(cols[0][n]);
      row.factor[n] = bonus->GetDouble(cols[1][n]);
      row.curve[n] = bonus->GetDouble(cols[2][n]);
    }
    // emplace keeps the first row of a duplicate key, whereas the assignment for levels_ above
    // keeps the last.
    dbonus_.emplace(Key{static_cast<int>(bonus->GetInt(b_event)), bonus->GetText(b_level)}, row);
  }
  if (!current_ && !levels_.empty()) current_ = levels_.begin()->second;
  loaded_ = true;
}

std::optional<results::DBonusRow> TableLookups::FindDBonus(int event_group, std::string_view level) const {
  Load();
  const auto it = dbonus_.find({event_group, std::string(level)});
  if (it == dbonus_.end()) return std::nullopt;
  return it->second;
}

std::string TableLookups::TAMethod() const {
  Load();
  // Without any Levels row the method is empty, and UseDBonus answers false.
  return current_ ? current_->ta_method : std::string();
}

bool TableLookups::UseDBonus() const {
  Load();
  return current_ && current_->use_dbonus;
}

void TableLookups::PositionLevel(int event_group, std::string_view level) {
  Load();
  const auto it = levels_.find({event_group, std::string(level)});
  // An unknown key leaves the previously selected row in force.
  if (it != levels_.end()) current_ = it->second;
}

}  // namespace galvora::pool
