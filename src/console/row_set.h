// The rows a selection control lists: column names and every row's values as text, read once
// from a query result and kept for as long as the control shows them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"

namespace galvora::console {

struct RowSet {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;  // NULL reads as empty text

  // Column index by name without regard to case; -1 when absent.
  int Column(std::string_view name) const;
};

// Reads every remaining row of `rows`.
RowSet ReadRowSet(data::Rows& rows);

}  // namespace galvora::console
