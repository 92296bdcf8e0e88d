// Comma-separated list items, list checks, descending sort and the tie-code walk.
#include "results/list_utils.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace galvora::results {
namespace {

// The parameter is a view passed by value, so the caller's list stays whole while the loop eats
// it. NextListItem must stop returning true exactly when nothing is left.
std::vector<std::string> Items(std::string_view list) {
  std::vector<std::string> out;
  std::string_view item = "unchanged";
  while (NextListItem(list, item)) out.emplace_back(item);
  EXPECT_TRUE(list.empty());
  return out;
}

TEST(NextListItem, TakesItemsUpToEachComma) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Items(""), V{});
  EXPECT_EQ(Items("2013-06-02"), V{"2013-06-02"});
  EXPECT_EQ(Items("a,b,c"), (V{"a", "b", "c"}));
  EXPECT_EQ(Items("a,,b"), (V{"a", "", "b"}));
  EXPECT_EQ(Items("a,"), V{"a"});  // a trailing comma leaves an empty list, not an empty item
  EXPECT_EQ(Items(",a"), (V{"", "a"}));

  // A false return must leave item untouched, so a loop like the one in Items ends still holding
  // the last real item.
  std::string_view list;
  std::string_view item = "kept";
  EXPECT_FALSE(NextListItem(list, item));
  EXPECT_EQ(item, "kept");
}

TEST(SqlLists, QuotedLiteralListsAreCheckedLiteralByLiteral) {
  // Two quotes inside a literal stand for one. "''''" is therefore a closed literal holding a
  // single quote, while "'A''" uses its last two quotes as a pair and never closes.
  for (const char* good : {"'A'", "'5','6'", "'O''1'", "''", "''''", "'a,b','c'", "'x y'"})
    EXPECT_TRUE(IsQuotedLiteralList(good)) << good;
  for (const char* bad : {"", "A", "'A", "A'", "'A''", "'A' ", " 'A'", "'A',", ",'A'", "'A'';--",
                          "'A') or (1=1", "'A' or 'b'='b'", "'a','b'x", "'a'|'b'", "\"A\""})
    EXPECT_FALSE(IsQuotedLiteralList(bad)) << bad;
  // The length is explicit because a view built from the bare pointer would end at the NUL. All
  // five characters must be looked at, and the NUL gets the list refused.
  EXPECT_FALSE(IsQuotedLiteralList(std::string_view("'a\0b'", 5)));
}

TEST(SqlLists, IntegerListsAreSignedDecimals) {
  // A sign needs a digit after it, and leading zeros pass.
  for (const char* good : {"1", "12,15", "-1", "+3,-4,0", "007"}) EXPECT_TRUE(IsIntegerList(good)) << good;
  for (const char* bad : {"", "-", "1,", ",1", "1,,2", "1 ", "1;drop table x", "1)", "0x10", "1.5", "'1'"})
    EXPECT_FALSE(IsIntegerList(bad)) << bad;
}

TEST(SortDescending, SortsHighestFirst) {
  std::array<double, 8> c{9.1, 0, 9.6, 8.0, 9.6, 0, 7.25, 0};
  SortDescending(c);
  EXPECT_EQ(c, (std::array<double, 8>{9.6, 9.6, 9.1, 8.0, 7.25, 0, 0, 0}));
  // An empty array has to compile and run; there is nothing to compare afterwards.
  std::array<double, 0> none{};
  SortDescending(none);
  std::array<double, 3> negative{-1, 2, -0.5};
  SortDescending(negative);
  EXPECT_EQ(negative, (std::array<double, 3>{2, -0.5, -1}));
}

TEST(SameValues, ComparesOnlyTheFirstN) {
  const std::array<double, 4> a{1, 2, 3, 4};
  const std::array<double, 4> b{1, 2, 3, 5};
  EXPECT_TRUE(SameValues(a, b, 3));
  EXPECT_FALSE(SameValues(a, b, 4));
  EXPECT_TRUE(SameValues(a, b, 0));
  // A count beyond the array size throws instead of reading past the end.
  EXPECT_THROW(SameValues(a, b, 5), std::out_of_range);
}

// Runs the walk over records given as (score, tie value) pairs.
std::pair<std::vector<int>, std::string> Walk(const std::vector<std::pair<double, double>>& recs) {
  // No expected result contains 99 or '?', so a row the walk never reports shows up as a mismatch.
  std::vector<int> codes(recs.size(), 99);
  std::string marks(recs.size(), '?');
  // Both predicates read recs[i + 1] unchecked, so the walk may ask only about rows that have a
  // successor.
  MarkTies(
      recs.size(), [&](std::size_t i) { return recs[i].first == recs[i + 1].first; },
      [&](std::size_t i) { return recs[i].second == recs[i + 1].second; },
      [&](std::size_t i, int code, std::string_view mark) {
        codes[i] = code;
        ASSERT_EQ(mark.size(), 1u);
        marks[i] = mark[0];
      });
  return {codes, marks};
}

TEST(MarkTies, CodesAndMarksOfTiedRuns) {
  struct Case {
    std::vector<std::pair<double, double>> recs;
    std::vector<int> codes;
    std::string marks;
  };
  // Code 1 means equal score with the next row, 2 a full tie with it, and 3 a score tie with the
  // next after a full tie with the previous. The last row of a run negates the code before it: in
  // {2, 3, -3} the middle row keeps its "*" from the row above, and the last gets "T". In the
  // final case rows 1 and 2 share a tie value, but their scores differ, so the run still ends.
  const std::vector<Case> cases = {
      {{}, {}, ""},
      {{{9, 0}}, {0}, " "},
      {{{9, 1}, {9, 0}}, {1, -1}, "TT"},
      {{{9, 1}, {9, 1}}, {2, -2}, "**"},
      {{{9, 1}, {9, 1}, {9, 0}}, {2, 3, -3}, "**T"},
      {{{9, 2}, {9, 1}, {9, 1}}, {1, 2, -2}, "T**"},
      {{{9, 1}, {9, 1}, {9, 0}, {9, 0}}, {2, 3, 2, -2}, "****"},
      {{{9, 3}, {9, 2}, {9, 1}}, {1, 1, -1}, "TTT"},
      {{{9.5, 0}, {9, 0}, {9, 0}, {8, 0}}, {0, 2, -2, 0}, " ** "},
      {{{9, 1}, {9, 1}, {8, 1}, {8, 0}}, {2, -2, 1, -1}, "**TT"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto [codes, marks] = Walk(cases[i].recs);
    EXPECT_EQ(codes, cases[i].codes) << "case " << i;
    EXPECT_EQ(marks, cases[i].marks) << "case " << i;
  }
}

}  // namespace
}  // namespace galvora::results
