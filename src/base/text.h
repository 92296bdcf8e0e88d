// Small text helpers every layer uses: ASCII case folding and trimming. Folding is ASCII only and
// independent of the process locale, so SQLite, PostgreSQL and the pages agree on it.
#pragma once

#include <string>
#include <string_view>

namespace galvora {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `text` with the ASCII letters A-Z in lower case; every other byte as it is.
std::string AsciiLower(std::string_view text);

// True when `a` and `b` are equal but for the case of ASCII letters.
bool AsciiEqualFold(std::string_view a, std::string_view b);

// `text` without the blanks and control characters (bytes up to 0x20, and 0x7F) at either end.
std::string_view TrimBlankAndControl(std::string_view text);

}  // namespace galvora
