// The workspace copy of one meet's gymnasts, read with one query and found by competitor
// number; each stored row answers the score cells' field reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/database.h"
#include "results/score_row.h"

namespace galvora::results {

// Column positions of the copied table, found by name without regard to case.
class StoredColumns {
 public:
  explicit StoredColumns(const data::Rows& rows);
  // Position of the column, or -1.
  int Find(std::string_view name) const;
  // Position of the column; throws MissingField when there is none.
  int Require(std::string_view name) const;
  int size() const { return count_; }

 private:
  struct FoldHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const;
  };
  struct FoldEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::unordered_map<std::string, int, FoldHash, FoldEqual> index_;
  int count_ = 0;
};

// One copied gymnast row. Numbers, NULL flags and texts are kept as read.
class StoredGymnast final : public ScoreRow {
 public:
  StoredGymnast(std::shared_ptr<const StoredColumns> columns, const data::Rows& rows);

  bool is_null(std::string_view field) const override { return is_null(Col(field)); }
  double value(std::string_view field) const override { return number(Col(field)); }
  std::string text(std::string_view field) const override { return text(Col(field)); }

  // Reads by position (from StoredColumns::Require), for columns resolved once per page.
  bool is_null(int col) const { return kind_[Index(col)] == data::ValueKind::Null; }
  // The value as a number: NULL and text read 0.
  double number(int col) const { return number_[Index(col)]; }
  // The value as text: NULL reads empty, a number is written in decimal.
  std::string text(int col) const;

 private:
  int Col(std::string_view field) const { return columns_->Require(field); }
  static std::size_t Index(int col) { return static_cast<std::size_t>(col); }

  std::shared_ptr<const StoredColumns> columns_;
  std::vector<data::ValueKind> kind_;
  std::vector<double> number_;
  std::vector<std::string> text_;  // filled for text values only
};

class GymnastCopy {
 public:
  // Reads the rows of `table` whose MeetID is meet_id, keeping only the numbers in `wanted`.
  GymnastCopy(data::Database& workspace, std::string_view table, int meet_id,
              const std::unordered_set<std::int32_t>& wanted);

  // The row of competitor number num, or nullptr.
  const StoredGymnast* Find(std::int32_t num) const;
  const StoredColumns& columns() const { return *columns_; }

 private:
  std::shared_ptr<const StoredColumns> columns_;
  std::unordered_map<std::int32_t, StoredGymnast> rows_;
};

}  // namespace galvora::results
