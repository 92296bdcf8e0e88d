// libFuzzer entry point for the page entry field reader (targets/entry_fields_target.h).
#include <cstddef>
#include <cstdint>

#include "targets/entry_fields_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return galvora::fuzz::EntryFieldsTarget(data, size);
}
