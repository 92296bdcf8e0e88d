/*
 * Checks how ParseRequestParams turns the text of a query into a RequestParams, mostly with tables
 * that pair a query with the fields expected from it. The first table covers number parsing and
 * defaults, the next two cover the choice of page kind with its lists and text, and the limits on
 * board settings. A last test feeds in random bytes. Malformed input is expected to fall back to a
 * default or be dropped, so no case expects an error. The queries are printed on failure, which
 * identifies the table row.
 */
#include "web/query_params.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace galvora::web {
namespace {

TEST(ParseRequestParams, ReadsEachParameterOrKeepsItsDefault) {
  struct Case {
    const char* query;
    int p, r, f, s;
  };
  // An empty query shows the defaults: p -1, r 1, f 1, s 0. Values are decoded before they are
  // read as numbers, so %2B5 becomes "+5" and gives 5, while a bare + becomes a blank and fails. A
  // number outside the int range gives the default instead of the nearest limit, yet leading zeros
  // do no harm. The first of two equal names wins, and names are case-sensitive. The lowest int is
  // written as -2147483647 - 1 because 2147483648 does not fit an int literal.
  const Case cases[] = {
      {"", -1, 1, 1, 0},
      {"p=3", 3, 1, 1, 0},
      {"?p=4&r=2&f=0&s=7", 4, 2, 0, 7},
      {"s=5&f=-3&r=9&p=0", 0, 9, -3, 5},
      {"p=abc", -1, 1, 1, 0},
      {"p=-2", -2, 1, 1, 0},
      {"p=%31%32", 12, 1, 1, 0},
      {"%70=6", 6, 1, 1, 0},
      {"p=%2B5", 5, 1, 1, 0},
      {"p=+5", -1, 1, 1, 0},  // "+" is a blank
      {"p=1x", -1, 1, 1, 0},
      {"p= 1", -1, 1, 1, 0},
      {"p=1%00", -1, 1, 1, 0},
      {"p=1.0", -1, 1, 1, 0},
      {"p=0x10", -1, 1, 1, 0},
      {"p=--1", -1, 1, 1, 0},
      {"p=-", -1, 1, 1, 0},
      {"p=", -1, 1, 1, 0},
      {"p", -1, 1, 1, 0},
      {"p=%", -1, 1, 1, 0},
      {"p=%3", -1, 1, 1, 0},
      {"p=%zz", -1, 1, 1, 0},
      {"p=2147483647", 2147483647, 1, 1, 0},
      {"p=2147483648", -1, 1, 1, 0},
      {"p=-2147483648", -2147483647 - 1, 1, 1, 0},
      {"p=-2147483649", -1, 1, 1, 0},
      {"p=99999999999999999999999", -1, 1, 1, 0},
      {"p=0000000000000000000000007", 7, 1, 1, 0},
      {"p=1&p=2", 1, 1, 1, 0},
      {"P=1&q=2&pp=3", -1, 1, 1, 0},
      {"=&&&=&p=8&", 8, 1, 1, 0},
      {"r=2=3&f=4", -1, 1, 4, 0},
  };
  for (const auto& c : cases) {
    const RequestParams params = ParseRequestParams(c.query);
    EXPECT_EQ(params.p, c.p) << c.query;
    EXPECT_EQ(params.r, c.r) << c.query;
    EXPECT_EQ(params.f, c.f) << c.query;
    EXPECT_EQ(params.s, c.s) << c.query;
  }
}

TEST(ParseRequestParams, ReadsTheSpectatorPages) {
  struct Case {
    const char* query;
    RequestKind kind;
    std::vector<int> board;
    int i;
    std::string find;
    bool json;
  };
  // In 3%2C5,,x,5,-1,3,+7,0 the encoded comma still separates; the empty entry, x, -1 and the
  // blank-led 7 are dropped, as are the repeated 5 and 3, leaving 3, 5, 0. A board parameter wins
  // over qr and find wherever it stands, but the search text is still stored. Search text loses
  // blanks at both ends, and a search left empty stays a kFind request.
  const Case cases[] = {
      {"p=3", RequestKind::kPage, {}, 0, "", false},
      {"p=3&format=json", RequestKind::kPage, {}, 0, "", true},
      {"format=JSON", RequestKind::kPage, {}, 0, "", false},
      {"format=json&format=html", RequestKind::kPage, {}, 0, "", true},
      {"board", RequestKind::kBoard, {}, 0, "", false},
      {"board=", RequestKind::kBoard, {}, 0, "", false},
      {"board=3,5,8&i=2", RequestKind::kBoard, {3, 5, 8}, 2, "", false},
      {"board=3%2C5,,x,5,-1,3,+7,0", RequestKind::kBoard, {3, 5, 0}, 0, "", false},
      {"board=1&i=-1", RequestKind::kBoard, {1}, 0, "", false},
      {"board=1&board=2", RequestKind::kBoard, {1}, 0, "", false},
      {"qr", RequestKind::kQr, {}, 0, "", false},
      {"find=qr&qr&board=4", RequestKind::kBoard, {4}, 0, "qr", false},
      {"find=+Ann%20%20", RequestKind::kFind, {}, 0, "Ann", false},
      {"find=%00%09", RequestKind::kFind, {}, 0, "", false},
      {"find=a&find=b", RequestKind::kFind, {}, 0, "a", false},
      {"find=%C3%A9%C3%A9", RequestKind::kFind, {}, 0, "\xC3\xA9\xC3\xA9", false},
  };
  for (const auto& c : cases) {
    const RequestParams params = ParseRequestParams(c.query);
    EXPECT_EQ(params.kind, c.kind) << c.query;
    EXPECT_EQ(params.board, c.board) << c.query;
    EXPECT_EQ(params.i, c.i) << c.query;
    EXPECT_EQ(params.find, c.find) << c.query;
    EXPECT_EQ(params.json, c.json) << c.query;
  }
  // The search text is cut to 64 code points, never inside a character; the board list to 100 pages.
  std::string long_text;
  for (int k = 0; k < 70; ++k) long_text += "%C3%A9";
  // Each %C3%A9 decodes to one character of two bytes, so 70 of them are cut to 64 characters, or
  // 128 bytes.
  EXPECT_EQ(ParseRequestParams("find=" + long_text).find.size(), 128u);
  std::string many = "board=";
  // The numbers all differ, since repeated pages would be dropped and the list might never reach
  // the limit.
  for (int k = 0; k < 150; ++k) many += std::to_string(k) + ",";
  EXPECT_EQ(ParseRequestParams(many).board.size(), kMaxBoardPages);
}

TEST(ParseRequestParams, BoardRowsSecondsAndRotationChoice) {
  struct Case {
    std::string query;
    int rows, secs, k;
    bool rotation_given;
  };
  // Zero stands for "not given" in rows, secs and k. Positive values out of range are pulled to
  // the nearest limit, so secs=1 becomes kMinBoardSecs, but secs=-4 becomes 0. Naming f or s sets
  // rotation_given, even with f=0; p does not.
  const std::vector<Case> cases = {
      {"board", 0, 0, 0, false},
      {"board&rows=5&secs=9&k=3", 5, 9, 3, false},
      {"board&rows=0&secs=-4&k=x", 0, 0, 0, false},          // not a choice: the defaults
      {"board&rows=1000&secs=1", kMaxBoardRows, kMinBoardSecs, 0, false},
      {"board&secs=100000", 0, kMaxBoardSecs, 0, false},
      {"board&rows=4&rows=9", 4, 0, 0, false},
      {"board&f=0", 0, 0, 0, true},
      {"board&s=1", 0, 0, 0, true},
      {"board&p=3", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    const RequestParams params = ParseRequestParams(c.query);
    EXPECT_EQ(params.rows, c.rows) << c.query;
    EXPECT_EQ(params.secs, c.secs) << c.query;
    EXPECT_EQ(params.k, c.k) << c.query;
    EXPECT_EQ(params.rotation_given, c.rotation_given) << c.query;
  }
}

TEST(ParseRequestParams, SurvivesRandomBytes) {
  // The fixed seed repeats the same queries on each run, so a failure can be reproduced.
  std::mt19937 random(12345);
  const std::string alphabet = "pfrs=&%+-0123456789aF\xFF";
  for (int i = 0; i < 20000; ++i) {
    std::string query(random() % 24, ' ');
    for (char& c : query) {
      // About one byte in four can have any value, including zero; the rest come from characters
      // that matter to the parser, so many queries come close to valid ones.
      c = random() % 4 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
    }
    const RequestParams params = ParseRequestParams(query);
    // A parameter that is not "name=digits" keeps its default; parsing never reads past the text.
    if (query.find("p=") == std::string::npos && query.find("%70") == std::string::npos) {
      // The filter is deliberately wide: it also skips names that merely end in p, such as pp=3.
      EXPECT_EQ(params.p, -1) << query;
    }
  }
}

}  // namespace
}  // namespace galvora::web
