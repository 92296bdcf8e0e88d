#include "data/encoded_rows.h"

namespace galvora::data {

void EncodeRow(const Rows& rows, int columns, std::string& out) {
  const std::size_t slots = static_cast<std::size_t>(columns) * EncodedRow::kSlot;
  out.assign(slots, '\0');
  for (int c = 0; c < columns; ++c) {
    const std::size_t slot = static_cast<std::size_t>(c) * EncodedRow::kSlot;
    const ValueKind kind = rows.Kind(c);
    out[slot] = static_cast<char>(kind);
    switch (kind) {
      case ValueKind::Null: break;
      case ValueKind::Integer: {
        const std::int64_t v = rows.GetInt(c);
        std::memcpy(&out[slot + 1], &v, sizeof v);
        break;
      }
      case ValueKind::Real: {
        const double v = rows.GetDouble(c);
        std::memcpy(&out[slot + 1], &v, sizeof v);
        break;
      }
      case ValueKind::Text: {
        const std::string v = rows.GetText(c);
        const auto begin = static_cast<std::uint32_t>(out.size());
        const auto size = static_cast<std::uint32_t>(v.size());
        std::memcpy(&out[slot + 1], &begin, sizeof begin);
        std::memcpy(&out[slot + 5], &size, sizeof size);
        out += v;
        break;
      }
    }
  }
}

}  // namespace galvora::data
