// libFuzzer entry point for the request parameter reader (targets/query_params_target.h).
#include <cstddef>
#include <cstdint>

#include "targets/query_params_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return galvora::fuzz::QueryParamsTarget(data, size);
}
