// A connection's copies of the meets it serves: after every RefreshMeet the current table holds
// exactly the meet's rows as of now, however the connection went from meet to meet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pool/tnx_dm.h"
#include "support/fixture_meet.h"

namespace galvora::pool {
namespace {

using Table = std::vector<std::vector<std::string>>;

Table Read(data::Database& db, const std::string& sql) {
  Table out;
  auto rows = db.Query(sql);
  while (rows->Next()) {
    auto& row = out.emplace_back();
    for (int c = 0; c < rows->ColumnCount(); ++c) row.push_back(rows->IsNull(c) ? "NULL" : rows->GetText(c));
  }
  return out;
}

TEST(MeetCopies, EachRefreshLeavesExactlyTheMeetsCurrentRows) {
  testing::FixtureMeet meet;
  meet.AddGym(1, "Gym");
  for (int m = 1; m <= 6; ++m)
    for (int n = 1; n <= m + 2; ++n)
      meet.AddGymnast(m, 100 * m + n, "First" + std::to_string(n), "Last", 1, 1, {{"E1Final", 9.0 + n / 10.0}});
  TnxDM connection(meet.uri(), 7);

  // Back and forth, past the number of meets a connection keeps, with changes in between:
  // to a meet being shown, to one kept but not shown, and a row added and one removed.
  const struct {
    int meet;
    const char* change;  // made before the refresh
  } steps[] = {
      {1, nullptr},
      {2, nullptr},
      {1, "update gymnasts set e1final = 8.5 where num = 101"},
      {2, "update gymnasts set e1final = 7.25 where num = 202"},
      {3, nullptr},
      {4, "delete from gymnasts where num = 401"},
      {5, nullptr},
      {6, nullptr},  // the fifth meet: the least recently used copy (meet 1) goes
      {1, "insert into gymnasts (meetid, num, first_name, last_name, gym, events) values (1, 150, 'New', 'One', 1, 1)"},
      {6, nullptr},
      {2, nullptr},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE("meet " + std::to_string(step.meet) + (step.change ? std::string(" after ") + step.change : ""));
    if (step.change != nullptr) meet.Exec(step.change);
    connection.RefreshMeet(step.meet);
    const std::string where = " where meetid = " + std::to_string(step.meet) + " order by num";
    const Table expected = Read(meet.db(), "select * from gymnasts" + where);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(connection.gymnast_table(), "GLGymnasts7_" + std::to_string(step.meet));
    EXPECT_EQ(Read(connection.workspace(), "select * from " + connection.gymnast_table() + " order by rowid"),
              expected);
    EXPECT_EQ(connection.GymnastRows().rows.size(), expected.size());
    const Table tables =
        Read(connection.workspace(), "select count(*) from sqlite_master where type = 'table' and name like 'GLGymnasts7%'");
    EXPECT_LE(std::stoul(tables[0][0]), TnxDM::kKeptMeets);
  }
}

}  // namespace
}  // namespace galvora::pool
