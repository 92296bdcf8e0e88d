#include "html/html.h"

#include <gtest/gtest.h>

#include <string>

namespace galvora::html {
namespace {

TEST(HtmlEscape, EscapesMarkupCharacters) {
  EXPECT_EQ(HtmlEscape("<a href=\"x\">Tom & Jerry's</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;");
  EXPECT_EQ(HtmlEscape("plain \xC3\xA9 text"), "plain \xC3\xA9 text");
  EXPECT_EQ(HtmlEscape(""), "");
}

TEST(Utf8Prefix, CutsWholeCodePoints) {
  struct Case {
    std::string text;
    std::size_t count;
    std::string expected;
  };
  const Case cases[] = {
      {"Abcdef", 3, "Abc"},
      {"Abc", 10, "Abc"},
      {"Abc", 0, ""},
      {"Zo\xC3\xAB Smith", 3, "Zo\xC3\xAB"},                    // 2-byte sequence kept whole
      {"\xE6\x9D\xB1\xE4\xBA\xAC", 1, "\xE6\x9D\xB1"},           // 3-byte sequences
      {"\xF0\x9F\x8F\x85x", 1, "\xF0\x9F\x8F\x85"},              // 4-byte sequence
      {"\xFF\xFE" "ab", 3, "\xFF\xFE" "a"},                          // invalid bytes count one each
      {"a\xC3", 2, "a\xC3"},                                      // truncated sequence at the end
      {"\xC3(", 1, "\xC3"},                                       // lead byte without continuation
      {"\xE6\x9D(", 2, "\xE6\x9D"},                               // broken 3-byte sequence: bytes alone
      {"\xC0\xAF" "x", 2, "\xC0\xAF"},                            // overlong form: bytes alone
      {"\xED\xA0\x80" "x", 1, "\xED"},                            // surrogate: bytes alone
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8Prefix(c.text, c.count), c.expected) << c.text << " / " << c.count;
  }
}

}  // namespace
}  // namespace galvora::html
