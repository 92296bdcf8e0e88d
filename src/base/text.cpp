/*
 * Folds and trims text byte by byte, with the single-character AsciiLower as the one folding rule;
 * only the string AsciiLower copies its input.
 */
#include "base/text.h"

namespace galvora {
namespace {

bool IsBlankOrControl(char c) {
  // Unsigned, a UTF-8 byte such as 0xC3 is 195 and stays; as a negative char it would be trimmed.
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x20 || u == 0x7F;
}

}  // namespace

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool AsciiEqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

std::string_view TrimBlankAndControl(std::string_view text) {
  while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace galvora
