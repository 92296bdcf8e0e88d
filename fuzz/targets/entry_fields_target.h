// Fuzz target: reading the fields of any page entry text (EntryField, EntryFields, EntryFlag,
// EntryInt) never fails, and the one-field and all-fields readings agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "queue/entry.h"
#include "finding.h"

namespace galvora::fuzz {

inline int EntryFieldsTarget(const std::uint8_t* data, std::size_t size) {
  const std::string_view entry(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> fields = queue::EntryFields(entry);
  const int count = static_cast<int>(fields.size());
  for (int n = -1; n <= count + 1; ++n) {
    const std::string field = queue::EntryField(entry, n);
    const std::string expected = n >= 1 && n <= count ? fields[static_cast<std::size_t>(n - 1)] : std::string();
    Require(field == expected, "EntryField(" + std::to_string(n) + ") differs from EntryFields");
    Require(field.find(']') == std::string::npos, "a field holds its closing bracket");
    Require(queue::EntryFlag(entry, n) == (field == "1"), "EntryFlag differs from the field");
    try {
      const int value = queue::EntryInt(entry, n);
      Require(queue::ParseEntryInt(std::to_string(value)) == value, "an integer does not read back");
    } catch (const std::invalid_argument&) {
      // not an integer: the documented answer
    }
  }
  return 0;
}

}  // namespace galvora::fuzz
