// The encoding of one row for EncodedRows, written value by value from any source of values:
// the generic result-set interface, or a backend reading its own row without copying texts.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "data/database.h"
#include "data/encoded_rows.h"

namespace galvora::data {

// One value of a row; `text` views storage that lasts until the row is left.
struct ValueView {
  ValueKind kind = ValueKind::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view text;
};

// Replaces `out` by the encoding of values 0 .. columns - 1, value c being read(c).
template <class Read>
void EncodeValues(int columns, std::string& out, Read read) {
  const std::size_t slots = static_cast<std::size_t>(columns) * EncodedRow::kSlot;
  out.assign(slots, '\0');
  for (int c = 0; c < columns; ++c) {
    const std::size_t slot = static_cast<std::size_t>(c) * EncodedRow::kSlot;
    const ValueView v = read(c);
    out[slot] = static_cast<char>(v.kind);
    switch (v.kind) {
      case ValueKind::Null: break;
      case ValueKind::Integer: std::memcpy(&out[slot + 1], &v.integer, sizeof v.integer); break;
      case ValueKind::Real: std::memcpy(&out[slot + 1], &v.real, sizeof v.real); break;
      case ValueKind::Text: {
        const auto begin = static_cast<std::uint32_t>(out.size());
        const auto size = static_cast<std::uint32_t>(v.text.size());
        std::memcpy(&out[slot + 1], &begin, sizeof begin);
        std::memcpy(&out[slot + 5], &size, sizeof size);
        out += v.text;
        break;
      }
    }
  }
}

}  // namespace galvora::data
