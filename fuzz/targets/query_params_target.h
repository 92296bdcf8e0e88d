// Fuzz target: reading "p", "r", "f" and "s" from any query string never fails, and the values
// read are exactly what the same parameters written plainly read as.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "web/query_params.h"
#include "finding.h"

namespace galvora::fuzz {

inline int QueryParamsTarget(const std::uint8_t* data, std::size_t size) {
  const std::string_view query(reinterpret_cast<const char*>(data), size);
  const web::RequestParams params = web::ParseRequestParams(query);
  const std::string plain = "p=" + std::to_string(params.p) + "&r=" + std::to_string(params.r) +
                            "&f=" + std::to_string(params.f) + "&s=" + std::to_string(params.s);
  const web::RequestParams again = web::ParseRequestParams(plain);
  Require(again.p == params.p && again.r == params.r && again.f == params.f && again.s == params.s,
          "parameters do not read back from " + plain);
  // Whatever follows does not change what the first occurrence said.
  const web::RequestParams first = web::ParseRequestParams(plain + "&" + std::string(query));
  Require(first.p == params.p && first.r == params.r && first.f == params.f && first.s == params.s,
          "a later occurrence overrode the first");
  return 0;
}

}  // namespace galvora::fuzz
