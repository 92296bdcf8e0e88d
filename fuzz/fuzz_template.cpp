// libFuzzer entry point for the template parser and output (targets/template_target.h).
#include <cstddef>
#include <cstdint>

#include "targets/template_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return galvora::fuzz::TemplateTarget(data, size);
}
