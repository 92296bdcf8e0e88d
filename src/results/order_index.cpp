#include "results/order_index.h"

#include <string>

namespace galvora::results {

void EnsureOrderIndex(data::Database& workspace, std::string_view table, std::string_view suffix,
                      std::string_view order) {
  // Made on first use and kept with the table ("if not exists" costs a schema look only).
  workspace.Exec("create index if not exists " + std::string(table) + "_" + std::string(suffix) + " on " +
                 std::string(table) + " (MeetID, Events, Scratched, " + std::string(order) + ")");
}

}  // namespace galvora::results
