// Read access to one result row's score fields, by single-meet names ("E3S1", "E7Adj")
// or by the multi-meet aliases ("S1S3", "S17Start"); names match without regard to case.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace galvora::data {
class Rows;
}

namespace galvora::results {

// Raised when a row has no field of the asked name; the message names the field.
class MissingField : public std::runtime_error {
 public:
  explicit MissingField(std::string_view field);
};

class ScoreRow {
 public:
  virtual ~ScoreRow() = default;
  // Every accessor throws MissingField when the row has no such field.
  virtual bool IsNull(std::string_view field) const = 0;
  // The value as a number; NULL reads 0.
  virtual double value(std::string_view field) const = 0;
  // The value as text; NULL reads empty.
  virtual std::string text(std::string_view field) const = 0;
};

// The current row of a result set. The result set must outlive the adapter.
class RowsScoreRow : public ScoreRow {
 public:
  explicit RowsScoreRow(const data::Rows& rows) : rows_(rows) {}
  bool IsNull(std::string_view field) const override;
  double value(std::string_view field) const override;
  std::string text(std::string_view field) const override;

 private:
  int column(std::string_view field) const;
  const data::Rows& rows_;
};

// How a routine's fields are named: "E" + n + suffix on a single-meet row,
// "S" + k + suffix on a multi-meet row (k = m for meet m's first attempt, 10 * m + 7 for its second).
enum class RowNaming { SingleMeet, MultiMeet };

// The field of routine key `key`: RoutineField(SingleMeet, 3, "S1") is "E3S1",
// RoutineField(MultiMeet, 17, "Start") is "S17Start".
std::string RoutineField(RowNaming naming, int key, std::string_view suffix);

}  // namespace galvora::results
