// How a database is named to people: never with its password.
#include <gtest/gtest.h>

#include "data/database.h"

namespace galvora::data {
namespace {

TEST(DisplayName, ShowsTheSettingsButNeverThePassword) {
  struct Case {
    const char* uri;
    const char* shown;
  };
  const Case cases[] = {
      {"/srv/meet.sqlite", "/srv/meet.sqlite"},
      {"sqlite:/srv/meet", "sqlite:/srv/meet"},
      {"postgresql://live:s3cret@scoring-pc:5433/galvora", "user=live dbname=galvora host=scoring-pc port=5433"},
      {"postgres://live@scoring-pc/galvora?password=s3cret&sslmode=require",
       "user=live dbname=galvora host=scoring-pc sslmode=require"},
      {"host=scoring-pc dbname=galvora user=live password='s3 cret'", "user=live dbname=galvora host=scoring-pc"},
      {"postgresql://live:s3cret@[bad", "(a PostgreSQL connection string that cannot be read)"},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayName(c.uri), c.shown) << c.uri;
}

}  // namespace
}  // namespace galvora::data
