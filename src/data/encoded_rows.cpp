#include "data/encoded_rows.h"

namespace galvora::data {

void EncodeRow(const Rows& rows, int columns, std::string& out) {
  out.clear();
  const auto append = [&out](const void* bytes, std::size_t size) {
    out.append(static_cast<const char*>(bytes), size);
  };
  for (int c = 0; c < columns; ++c) {
    const ValueKind kind = rows.kind(c);
    out += static_cast<char>(kind);
    switch (kind) {
      case ValueKind::Null: break;
      case ValueKind::Integer: {
        const std::int64_t v = rows.get_int(c);
        append(&v, sizeof v);
        break;
      }
      case ValueKind::Real: {
        const double v = rows.get_double(c);
        append(&v, sizeof v);
        break;
      }
      case ValueKind::Text: {
        const std::string v = rows.get_text(c);
        const auto size = static_cast<std::uint32_t>(v.size());
        append(&size, sizeof size);
        out += v;
        break;
      }
    }
  }
}

}  // namespace galvora::data
