// Rows kept in memory in a compact form (per value its kind and its bytes): enough to tell
// whether a row changed by comparing two strings, and to read its values back without a query.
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

// One decoded value; `text` views into the encoded row.
struct EncodedValue {
  ValueKind kind = ValueKind::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view text;
};

// Replaces `out` by the encoding of the current row's first `columns` values.
void EncodeRow(const Rows& rows, int columns, std::string& out);

// Reads the values of one encoded row in column order.
class EncodedRowReader {
 public:
  explicit EncodedRowReader(std::string_view row) : rest_(row) {}

  // The next value; false after the last one.
  bool Next(EncodedValue& value) {
    if (rest_.empty()) return false;
    value.kind = static_cast<ValueKind>(rest_[0]);
    rest_.remove_prefix(1);
    switch (value.kind) {
      case ValueKind::Null: break;
      case ValueKind::Integer: Read(&value.integer, sizeof value.integer); break;
      case ValueKind::Real: Read(&value.real, sizeof value.real); break;
      case ValueKind::Text: {
        std::uint32_t size = 0;
        Read(&size, sizeof size);
        value.text = rest_.substr(0, size);
        rest_.remove_prefix(value.text.size());
        break;
      }
    }
    return true;
  }

 private:
  void Read(void* to, std::size_t size) {
    std::memcpy(to, rest_.data(), size);
    rest_.remove_prefix(size);
  }
  std::string_view rest_;
};

}  // namespace galvora::data
