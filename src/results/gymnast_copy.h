// One meet's gymnasts as the connection keeps them (no query), found by competitor number;
// each stored row answers the score cells' field reads.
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

// One copied gymnast row: a view of the connection's kept copy of it (numbers, NULL flags and
// texts as read). Valid while that copy is unchanged.
class StoredGymnast final : public ScoreRow {
 public:
  StoredGymnast(const StoredColumns& columns, data::EncodedRow row) : columns_(&columns), row_(row) {}

  bool IsNull(std::string_view field) const override { return IsNull(columns_->Require(field)); }
  double value(std::string_view field) const override { return number(columns_->Require(field)); }
  std::string text(std::string_view field) const override { return text(columns_->Require(field)); }

  // Reads by position (from StoredColumns::Require), for columns resolved once per page.
  bool IsNull(int col) const { return row_.Kind(col) == data::ValueKind::Null; }
  // The value as a number: NULL and text read 0.
  double number(int col) const;
  // The value as text: NULL reads empty, a number is written in decimal.
  std::string text(int col) const;

 private:
  const StoredColumns* columns_;
  data::EncodedRow row_;
};

class GymnastCopy {
 public:
  // The rows of the connection's copy of the gymnast rows (RenderConnection::GymnastRows) whose
  // MeetID is meet_id and whose number is in `wanted`. Views into that copy: valid until the
  // connection's next RefreshMeet.
  GymnastCopy(const data::EncodedRows& copy, int meet_id, const std::unordered_set<std::int32_t>& wanted);
  GymnastCopy(const GymnastCopy&) = delete;
  GymnastCopy& operator=(const GymnastCopy&) = delete;

  // The row of competitor number num, or nullptr.
  const StoredGymnast* Find(std::int32_t num) const;
  const StoredColumns& columns() const { return *columns_; }

 private:
  std::unique_ptr<const StoredColumns> columns_;
  std::unordered_map<std::int32_t, StoredGymnast> rows_;
};

}  // namespace galvora::results
