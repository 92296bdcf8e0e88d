// The ranking statements' order indexes: each statement reads its rows through its index
// instead of sorting them, and gets them in exactly the order the sort gave, ties included.
#include "results/order_index.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/database.h"

namespace galvora::results {
namespace {

constexpr const char* kTable = "GLGymnasts1";

struct Case {
  const char* order_by;  // the statement's ordering terms
  const char* suffix;    // the index made for it
  const char* order;
};

// The orders of the apparatus (two methods), all-around and team statements.
const std::vector<Case> kCases = {
    {"E1Final DESC NULLS LAST, AA DESC NULLS LAST, Num", "rank_E1Final_aa", "E1Final desc, AA desc, Num"},
    {"E1Final DESC NULLS LAST, Num", "rank_E1Final", "E1Final desc, Num"},
    {"AA DESC NULLS LAST, Num", "rank_aa", "AA desc, Num"},
    {"Gym, AA DESC NULLS LAST, Num", "team", "Gym, AA desc, Num"},
};

std::string Statement(const Case& c) {
  return std::string("select * from ") + kTable + "\nwhere MeetID = 1\nand Events = 1\nand Scratched = FALSE\norder by " +
         c.order_by;
}

std::vector<int> Nums(data::Database& db, const std::string& sql) {
  std::vector<int> nums;
  for (auto rows = db.Query(sql); rows->Next();) nums.push_back(static_cast<int>(rows->GetInt(rows->Index("Num"))));
  return nums;
}

std::string Plan(data::Database& db, const std::string& sql) {
  std::string plan;
  for (auto rows = db.Query("explain query plan " + sql); rows->Next();) plan += rows->GetText(3) + "\n";
  return plan;
}

TEST(OrderIndex, StatementsReadTheirIndexAndKeepTheSortsOrderOfTies) {
  // A copy as the connection keeps it: untyped columns, rows in key order, many rows equal on
  // every ordering term, NULL scores, and rows the statements leave out.
  auto db = data::OpenWorkspace();
  db->Exec(std::string("create table ") + kTable +
           " (meetid, num, events, scratched, gym, aa, e1final, first_name);\n"
           "create index " + kTable + "_key on " + kTable + " (meetid, num)");
  auto insert = db->Prepare(std::string("insert into ") + kTable + " values (1, ?, ?, ?, ?, ?, ?, 'x')");
  for (int num = 1; num <= 120; ++num) {
    insert->BindInt(1, num);
    insert->BindInt(2, num % 11 == 0 ? 2 : 1);  // another event group
    insert->BindInt(3, num % 13 == 0 ? 1 : 0);  // scratched
    insert->BindInt(4, num % 3 + 1);
    if (num % 7 == 0) insert->BindNull(5); else insert->BindDouble(5, 36.0 + (num * 5 % 3) * 0.5);
    if (num % 5 == 0) insert->BindNull(6); else insert->BindDouble(6, 9.0 + (num * 7 % 4) * 0.25);
    insert->Run();
  }
  std::vector<std::vector<int>> sorted;
  for (const Case& c : kCases) {
    ASSERT_NE(Plan(*db, Statement(c)).find("TEMP B-TREE"), std::string::npos) << "sorted without the index";
    sorted.push_back(Nums(*db, Statement(c)));
  }
  // Every index present at once, as on a connection that served every page kind.
  for (const Case& c : kCases) EnsureOrderIndex(*db, kTable, c.suffix, c.order);
  for (const Case& c : kCases) EnsureOrderIndex(*db, kTable, c.suffix, c.order);  // already there: no change
  for (std::size_t i = 0; i < kCases.size(); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.order_by);
    const std::string plan = Plan(*db, Statement(c));
    EXPECT_NE(plan.find(std::string(kTable) + "_" + c.suffix), std::string::npos) << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
    EXPECT_EQ(Nums(*db, Statement(c)), sorted[i]);
  }
}

}  // namespace
}  // namespace galvora::results
