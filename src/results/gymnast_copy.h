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
#include "data/encoded_rows.h"
#include "results/score_row.h"

namespace galvora::results {

// Column positions of the copied table, found by name without regard to case.
class StoredColumns {
 public:
  explicit StoredColumns(const data::Rows& rows);
  explicit StoredColumns(const std::vector<std::string>& names);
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

class GymnastCopy;

// One copied gymnast row, a view into the copy that holds its values (numbers, NULL flags and
// texts as read). Valid while the copy lives.
class StoredGymnast final : public ScoreRow {
 public:
  StoredGymnast(const GymnastCopy& copy, std::size_t first) : copy_(&copy), first_(first) {}

  bool is_null(std::string_view field) const override { return is_null(Col(field)); }
  double value(std::string_view field) const override { return number(Col(field)); }
  std::string text(std::string_view field) const override { return text(Col(field)); }

  // Reads by position (from StoredColumns::Require), for columns resolved once per page.
  bool is_null(int col) const;
  // The value as a number: NULL and text read 0.
  double number(int col) const;
  // The value as text: NULL reads empty, a number is written in decimal.
  std::string text(int col) const;

 private:
  int Col(std::string_view field) const;

  const GymnastCopy* copy_;
  std::size_t first_;  // position of the row's first value in the copy
};

class GymnastCopy {
 public:
  // Reads the connection's copy of the gymnast rows (RenderConnection::GymnastRows), keeping the
  // rows whose MeetID is meet_id and whose number is in `wanted`.
  GymnastCopy(const data::EncodedRows& copy, int meet_id, const std::unordered_set<std::int32_t>& wanted);
  GymnastCopy(const GymnastCopy&) = delete;
  GymnastCopy& operator=(const GymnastCopy&) = delete;

  // The row of competitor number num, or nullptr.
  const StoredGymnast* Find(std::int32_t num) const;
  const StoredColumns& columns() const { return *columns_; }

 private:
  friend class StoredGymnast;
  // One value; a text lives in texts_.
  struct Cell {
    double number = 0;
    std::uint32_t text_begin = 0;
    std::uint32_t text_size = 0;
    data::ValueKind kind = data::ValueKind::Null;
  };

  std::unique_ptr<const StoredColumns> columns_;
  std::vector<Cell> cells_;  // the kept rows' values, row after row
  std::string texts_;        // the kept rows' texts, one after another
  std::unordered_map<std::int32_t, StoredGymnast> rows_;
};

}  // namespace galvora::results
