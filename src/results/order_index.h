// Indexes on a connection's workspace copy of the gymnasts that hand a ranking statement its
// rows already in the statement's order, so the workspace reads them in order instead of
// sorting whole rows. Rows equal on every ordering term come in the copy's row order either
// way: the sort keeps the order it reads them in (the copy's key order, which is its row
// order), and an index orders such rows by row id.
#pragma once

#include <string_view>

#include "data/database.h"

namespace galvora::results {

// Makes sure `table` has the index named table + "_" + suffix on (MeetID, Events, Scratched,
// then `order`), the columns every ranking statement selects on by equality followed by its
// ordering terms (each "Column" or "Column desc"). Throws data::DbError.
void EnsureOrderIndex(data::Database& workspace, std::string_view table, std::string_view suffix,
                      std::string_view order);

}  // namespace galvora::results
