// libFuzzer entry point for the page entry builder (targets/entry_builder_target.h).
#include <cstddef>
#include <cstdint>

#include "targets/entry_builder_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return galvora::fuzz::EntryBuilderTarget(data, size);
}
