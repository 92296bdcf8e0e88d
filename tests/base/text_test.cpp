/*
 * Checks that the text helpers fold only ASCII letters and trim only the ends.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace galvora {
namespace {

TEST(Text, FoldsOnlyAsciiLetters) {
  // The characters @, [, ` and { border the letter ranges in ASCII, so a range one too wide would
  // change them.
  EXPECT_EQ(AsciiLower("Gym \xC3\x89QUIPE [A-Z] @`{"), "gym \xC3\x89quipe [a-z] @`{");
  EXPECT_TRUE(AsciiEqualFold("E1Final", "e1final"));
  EXPECT_FALSE(AsciiEqualFold("\xC3\x89", "\xC3\xA9"));  // other letters as written
  EXPECT_FALSE(AsciiEqualFold("ab", "abc"));
}

TEST(Text, TrimsBlanksAndControlCharacters) {
  EXPECT_EQ(TrimBlankAndControl(" \t\r\n\x7F title \x01"), "title");
  EXPECT_EQ(TrimBlankAndControl(" \t "), "");
  EXPECT_EQ(TrimBlankAndControl("a b"), "a b");
}

}  // namespace
}  // namespace galvora
