/*
 * Encodes a row through the SQLite shortcut where that applies, else value by value through the
 * Rows interface.
 */
#include "data/encoded_rows.h"

#include "data/row_encoding.h"
#include "data/sqlite_database.h"

namespace galvora::data {

void EncodeRow(const Rows& rows, int columns, std::string& out) {
  if (EncodeSqliteRow(rows, columns, out)) return;
  // Declared outside the lambda because v.text refers to it after the lambda returns; the next
  // text value overwrites it.
  std::string text;  // a text value, copied out of the row
  EncodeValues(columns, out, [&](int c) {
    ValueView v{.kind = rows.Kind(c)};
    switch (v.kind) {
      case ValueKind::Null: break;
      case ValueKind::Integer: v.integer = rows.GetInt(c); break;
      case ValueKind::Real: v.real = rows.GetDouble(c); break;
      case ValueKind::Text:
        text = rows.GetText(c);
        v.text = text;
        break;
    }
    return v;
  });
}

}  // namespace galvora::data
