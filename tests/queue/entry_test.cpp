/*
 * Checks how fields are read from a bracketed page entry, as text, flag or integer. Positions
 * count from 1, and a position with no field reads as empty text, which makes a flag false but
 * makes an integer conversion throw. EntryFields splits a whole entry at once and is held to the
 * same answers as EntryField, on malformed text too.
 */
#include "queue/entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

namespace galvora::queue {
namespace {

// An [Events] entry with field n holding "f<n>".
std::string NumberedEntry(int count) {
  std::string entry;
  for (int n = 1; n <= count; ++n) entry += "[f" + std::to_string(n) + "]";
  return entry;
}

TEST(EntryField, ReadsFieldsByPosition) {
  const std::string entry = NumberedEntry(events_field::kCount);
  EXPECT_EQ(EntryField(entry, 1), "f1");
  EXPECT_EQ(EntryField(entry, events_field::kMeet2), "f15");
  EXPECT_EQ(EntryField(entry, events_field::kUseDBonus), "f33");
  // 34 is one past the last field, and 0 and -1 lie before the first; all three give empty text
  // instead of an error.
  EXPECT_EQ(EntryField(entry, 34), "");
  EXPECT_EQ(EntryField(entry, 0), "");
  EXPECT_EQ(EntryField(entry, -1), "");
}

TEST(EntryField, EmptyAndMissingFieldsReadEmpty) {
  EXPECT_EQ(EntryField("", 1), "");
  EXPECT_EQ(EntryField("", 5), "");
  EXPECT_EQ(EntryField("[]", 1), "");
  EXPECT_EQ(EntryField("[a][][c]", 2), "");
  EXPECT_EQ(EntryField("[a][][c]", 3), "c");
  EXPECT_EQ(EntryField("[a][b", 2), "");      // no "]" after the second "["
  EXPECT_EQ(EntryField("x[a]y[b]z", 2), "b");  // text between fields is not a field
}

TEST(EntryField, CountsEveryBracketOfTheString) {
  // A stray "[" inside a value shifts the numbering of every later field.
  EXPECT_EQ(EntryField("[A[1]][x]", 1), "A[1");
  EXPECT_EQ(EntryField("[A[1]][x]", 2), "1");
  EXPECT_EQ(EntryField("[A[1]][x]", 3), "x");
  // Only "[" advances the count. The extra "]" characters after the first field are skipped, so
  // "c" is still field 2.
  EXPECT_EQ(EntryField("[a]b]][c]", 2), "c");
}

TEST(EntryFields, AgreesWithEntryFieldOnAnyText) {
  std::vector<std::string> texts = {"", "[]", NumberedEntry(15), "[A[1]][x]", "[a]b]][c]", "[a][b", "]]][[[", "[[a]"};
  // A fixed seed produces the same 500 texts on each run, so a failure can be repeated. The small
  // alphabet makes stray and unbalanced brackets frequent.
  std::mt19937 random(7);
  const std::string alphabet = "[]ab,";
  for (int i = 0; i < 500; ++i) {
    std::string text(random() % 16, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  for (const auto& text : texts) {
    const auto fields = EntryFields(text);
    // One field per "[", even an unclosed one: "[a][b" must give two fields, the second empty. The
    // sizes must match before the loop can compare index i with position i + 1.
    ASSERT_EQ(fields.size(), static_cast<std::size_t>(std::count(text.begin(), text.end(), '['))) << text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i], EntryField(text, static_cast<int>(i) + 1)) << text << " field " << i + 1;
    }
  }
}

TEST(EntryFlag, TrueOnlyForExactlyOne) {
  EXPECT_TRUE(EntryFlag("[x][1]", 2));
  // The comparison is with the text "1", not with a number: "01" and " 1" are false although they
  // look numerically equal to it.
  for (const char* entry : {"[x][0]", "[x][]", "[x][01]", "[x][ 1]", "[x][true]", "[x][-1]", "[x]"}) {
    EXPECT_FALSE(EntryFlag(entry, 2)) << entry;
  }
}

TEST(EntryInt, ConvertsDecimalIntegers) {
  EXPECT_EQ(EntryInt("[x][12]", 2), 12);
  EXPECT_EQ(EntryInt("[x][-1]", 2), -1);
  EXPECT_EQ(EntryInt("[x][+7]", 2), 7);
  EXPECT_EQ(EntryInt("[x][2147483647]", 2), 2147483647);
  // Written as a subtraction because 2147483648 does not fit a 32-bit int.
  EXPECT_EQ(EntryInt("[x][-2147483648]", 2), -2147483647 - 1);
}

TEST(EntryInt, RejectsAnythingElseWithAClearMessage) {
  try {
    EntryInt("[x][abc]", 2);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
  // Spaces, fractions, hex forms, lone or doubled signs and values one beyond either int limit
  // must throw, not be trimmed, cut short or wrapped.
  for (const char* text : {"", " 1", "1 ", "1.5", "0x1F", "$1F", "-", "+", "--1", "2147483648", "-2147483649",
                           "99999999999999999999"}) {
    EXPECT_THROW(ParseEntryInt(text), std::invalid_argument) << text;
  }
  EXPECT_THROW(EntryInt("[x]", 2), std::invalid_argument);  // a missing field is empty text
}

}  // namespace
}  // namespace galvora::queue
