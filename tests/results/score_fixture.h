// Test fixtures for the score cells: an in-memory result row and level tables.
#pragma once

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "results/level_lookup.h"
#include "results/score_row.h"

namespace galvora::results::fixture {

// Scores are stored in single precision: the values a row hands out are floats widened.
inline double Stored(double v) { return static_cast<double>(static_cast<float>(v)); }

// Names are folded to lower case both when stored and when looked up, so "e1s3" finds "E1S3". A
// field set to std::nullopt reads as NULL, while one that was not set at all throws MissingField.
class MapScoreRow : public ScoreRow {
 public:
  // Sets a field; std::nullopt stores NULL.
  MapScoreRow& Set(std::string_view field, std::optional<double> v) {
    // Narrowing happens here, so 9.7 reads back as about 9.69999981; expected values must go
    // through Stored() too.
    values_[Fold(field)] = v ? std::optional<double>(Stored(*v)) : std::nullopt;
    return *this;
  }

  // Sets every field of one routine: judges' entries 1..7 (missing ones NULL), Start, BScore,
  // DBonus, Adj and, on a single-meet row, Final.
  MapScoreRow& Routine(RowNaming naming, int key, std::optional<double> start,
                       std::vector<std::optional<double>> entries, std::optional<double> bscore = std::nullopt,
                       std::optional<double> dbonus = std::nullopt, std::optional<double> adj = std::nullopt,
                       std::optional<double> final_score = std::nullopt) {
    // Pads a short list with std::nullopt and cuts a longer one to seven, so entries[j - 1] below
    // stays in range.
    entries.resize(7);
    for (int j = 1; j <= 7; ++j) Set(RoutineField(naming, key, "S" + std::to_string(j)), entries[j - 1]);
    Set(RoutineField(naming, key, "Start"), start);
    Set(RoutineField(naming, key, "BScore"), bscore);
    Set(RoutineField(naming, key, "DBonus"), dbonus);
    Set(RoutineField(naming, key, "Adj"), adj);
    // For other rows final_score is dropped and this call sets no Final field, so reading one that
    // nothing else set throws.
    if (naming == RowNaming::SingleMeet && key <= 6) Set(RoutineField(naming, key, "Final"), final_score);
    return *this;
  }

  bool IsNull(std::string_view field) const override { return !Find(field).has_value(); }
  // NULL gives 0.0 here; only IsNull tells it from a real zero score.
  double value(std::string_view field) const override { return Find(field).value_or(0.0); }
  std::string text(std::string_view field) const override {
    const auto v = Find(field);
    // std::to_string writes six decimals, so 9.5 becomes "9.500000"; NULL becomes the empty
    // string.
    return v ? std::to_string(*v) : std::string();
  }

 private:
  static std::string Fold(std::string_view s) {
    std::string out(s);
    // The unsigned char parameter matters: std::tolower is undefined for negative char values.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
  }
  const std::optional<double>& Find(std::string_view field) const {
    const auto it = values_.find(Fold(field));
    if (it == values_.end()) throw MissingField(field);
    return it->second;
  }
  std::map<std::string, std::optional<double>> values_;
};

// Levels and DBonus rows keyed by (event group, level).
class FixtureLevels : public LevelLookup {
 public:
  struct Level {
    std::string ta_method;
    bool use_dbonus = false;
  };

  FixtureLevels& AddLevel(int group, std::string level, std::string ta_method, bool use_dbonus) {
    // Adding the same group and level again replaces the earlier entry.
    levels_[{group, std::move(level)}] = {std::move(ta_method), use_dbonus};
    return *this;
  }
  FixtureLevels& AddDBonus(int group, std::string level, const DBonusRow& row) {
    dbonus_[{group, std::move(level)}] = row;
    return *this;
  }

  std::optional<DBonusRow> FindDBonus(int group, std::string_view level) const override {
    const auto it = dbonus_.find({group, std::string(level)});
    if (it == dbonus_.end()) return std::nullopt;
    return it->second;
  }
  void PositionLevel(int group, std::string_view level) override {
    const auto it = levels_.find({group, std::string(level)});
    // An unknown pair leaves current_ as it was, so TAMethod and UseDBonus go on answering for the
    // last level found.
    if (it != levels_.end()) current_ = it->second;
  }
  std::string TAMethod() const override { return current_ ? current_->ta_method : std::string(); }
  bool UseDBonus() const override { return current_ && current_->use_dbonus; }

 private:
  std::map<std::pair<int, std::string>, Level> levels_;
  std::map<std::pair<int, std::string>, DBonusRow> dbonus_;
  // A copy, empty until PositionLevel first finds a level; a later AddLevel does not change it.
  std::optional<Level> current_;
};

}  // namespace galvora::results::fixture
