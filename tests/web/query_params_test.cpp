#include "web/query_params.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace galvora::web {
namespace {

TEST(ParseRequestParams, ReadsEachParameterOrKeepsItsDefault) {
  struct Case {
    const char* query;
    int p, r, f, s;
  };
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

TEST(ParseRequestParams, SurvivesRandomBytes) {
  std::mt19937 random(12345);
  const std::string alphabet = "pfrs=&%+-0123456789aF\xFF";
  for (int i = 0; i < 20000; ++i) {
    std::string query(random() % 24, ' ');
    for (char& c : query) {
      c = random() % 4 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
    }
    const RequestParams params = ParseRequestParams(query);
    // A parameter that is not "name=digits" keeps its default; parsing never reads past the text.
    if (query.find("p=") == std::string::npos && query.find("%70") == std::string::npos) {
      EXPECT_EQ(params.p, -1) << query;
    }
  }
}

}  // namespace
}  // namespace galvora::web
