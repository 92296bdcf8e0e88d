// The connection's Levels lookup: what one request positions never carries into the next.
#include <gtest/gtest.h>

#include "pool/tnx_dm.h"
#include "results/level_lookup.h"
#include "support/fixture_meet.h"

namespace galvora::pool {
namespace {

TEST(LevelLookup, EachRequestStartsOnTheFirstLevelsRow) {
  testing::FixtureMeet meet;
  meet.AddEventGroup(1, {"Vault", "Bars"});
  meet.Insert("Levels", {{"EventID", 1LL}, {"Level", std::string("4")}, {"TAMethod", std::string("B")},
                         {"UseDBonus", false}});
  meet.Insert("Levels", {{"EventID", 1LL}, {"Level", std::string("8")}, {"TAMethod", std::string("A")},
                         {"UseDBonus", true}});

  TnxDM connection(meet.uri(), 1);
  results::LevelLookup& levels = connection.Levels();

  connection.BeginRequest();
  levels.PositionLevel(1, "9");  // no such row: the first row (1, "4") is current
  EXPECT_EQ(levels.TAMethod(), "B");
  EXPECT_FALSE(levels.UseDBonus());
  levels.PositionLevel(1, "8");
  EXPECT_EQ(levels.TAMethod(), "A");
  EXPECT_TRUE(levels.UseDBonus());
  levels.PositionLevel(1, "9");  // still on (1, "8") within the same request
  EXPECT_EQ(levels.TAMethod(), "A");

  connection.BeginRequest();  // the next request on this connection starts afresh
  levels.PositionLevel(1, "9");
  EXPECT_EQ(levels.TAMethod(), "B");
  EXPECT_FALSE(levels.UseDBonus());
}

TEST(LevelLookup, NoLevelsRowsMeansNoRule) {
  testing::FixtureMeet meet;
  meet.AddEventGroup(1, {"Vault"});
  TnxDM connection(meet.uri(), 1);
  connection.BeginRequest();
  connection.Levels().PositionLevel(1, "4");
  EXPECT_EQ(connection.Levels().TAMethod(), "");
  EXPECT_FALSE(connection.Levels().UseDBonus());
}

}  // namespace
}  // namespace galvora::pool
