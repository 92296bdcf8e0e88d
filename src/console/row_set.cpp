/*
 * Copies a query result into strings that no longer depend on the result being read.
 */
#include "console/row_set.h"

#include "base/text.h"

namespace galvora::console {

int RowSet::Column(std::string_view name) const {
  // The first match wins when two columns have the same name.
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (AsciiEqualFold(columns[i], name)) return static_cast<int>(i);
  return -1;
}

RowSet ReadRowSet(data::Rows& rows) {
  RowSet set;
  const int count = rows.ColumnCount();
  for (int c = 0; c < count; ++c) set.columns.push_back(rows.ColumnName(c));
  while (rows.Next()) {
    std::vector<std::string>& row = set.rows.emplace_back();
    row.reserve(count);
    // NULL still adds a value, so an index from Column() fits every row.
    for (int c = 0; c < count; ++c) row.push_back(rows.IsNull(c) ? std::string() : rows.GetText(c));
  }
  return set;
}

}  // namespace galvora::console
