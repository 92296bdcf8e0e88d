/*
 * Reads the bracketed fields of a page entry by position, singly or all in one pass. Brackets have
 * no escape, so each "[" starts a new field. The flag and integer readers both go through
 * EntryField, but a missing field is a false flag and an integer error.
 */
#include "queue/entry.h"

#include <cstdint>
#include <stdexcept>

namespace galvora::queue {

std::string EntryField(std::string_view entry, int n) {
  if (n < 1) return {};
  std::size_t open = std::string_view::npos;
  std::size_t from = 0;
  for (int i = 0; i < n; ++i) {
    open = entry.find('[', from);
    if (open == std::string_view::npos) return {};
    from = open + 1;
  }
  const std::size_t close = entry.find(']', open + 1);
  if (close == std::string_view::npos) return {};
  return std::string(entry.substr(open + 1, close - open - 1));
}

std::vector<std::string> EntryFields(std::string_view entry) {
  std::vector<std::string> fields;
  // One "]" closes every field still open, as EntryField would: "[a[b]" gives "a[b" and "b".
  // Fields never closed stay empty.
  std::vector<std::size_t> pending;  // fields whose "[" still waits for a "]"
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < entry.size(); ++i) {
    if (entry[i] == '[') {
      starts.push_back(i + 1);
      fields.emplace_back();
      pending.push_back(fields.size() - 1);
    } else if (entry[i] == ']') {
      for (const std::size_t f : pending) fields[f] = std::string(entry.substr(starts[f], i - starts[f]));
      pending.clear();
    }
  }
  return fields;
}

bool EntryFlag(std::string_view entry, int n) { return EntryField(entry, n) == "1"; }

int EntryInt(std::string_view entry, int n) { return ParseEntryInt(EntryField(entry, n)); }

int ParseEntryInt(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  bool valid = !digits.empty();
  std::int64_t value = 0;
  for (const char c : digits) {
    // Testing before the multiplication keeps the 64-bit value from overflowing on long input. The
    // limit is one above INT32_MAX so that -2147483648 still parses; the range check below refuses
    // 2147483648 without the minus sign.
    if (c < '0' || c > '9' || value > std::int64_t{INT32_MAX} + 1) {
      valid = false;
      break;
    }
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (!valid || value < INT32_MIN || value > INT32_MAX) {
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
  }
  return static_cast<int>(value);
}

}  // namespace galvora::queue
