// Rows kept in memory in a compact form: enough to tell whether a row changed by comparing two
// strings, and to read any of its values back without a query. Each value takes a fixed slot
// (its kind and eight bytes: the number, or where its text lies in the row's tail).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"

namespace galvora::data {

// The rows of one result set, in its order, each encoded by EncodeRow.
struct EncodedRows {
  std::vector<std::string> columns;  // column names as the result set gave them
  std::vector<std::string> rows;
};

// Replaces `out` by the encoding of the current row's first `columns` values.
void EncodeRow(const Rows& rows, int columns, std::string& out);

// Reads the values of one encoded row by column position. Views into the row.
class EncodedRow {
 public:
  static constexpr std::size_t kSlot = 9;

  explicit EncodedRow(std::string_view row = {}) : row_(row) {}

  ValueKind Kind(int col) const { return static_cast<ValueKind>(row_[Slot(col)]); }
  std::int64_t integer(int col) const { return Read<std::int64_t>(Slot(col) + 1); }
  double real(int col) const { return Read<double>(Slot(col) + 1); }
  std::string_view text(int col) const {
    const std::size_t slot = Slot(col);
    return row_.substr(Read<std::uint32_t>(slot + 1), Read<std::uint32_t>(slot + 5));
  }

 private:
  static std::size_t Slot(int col) { return static_cast<std::size_t>(col) * kSlot; }
  template <class T>
  T Read(std::size_t at) const {
    T value;
    std::memcpy(&value, row_.data() + at, sizeof value);
    return value;
  }
  std::string_view row_;
};

}  // namespace galvora::data
