// Fuzz targets: what a target raises when it finds a broken property (the fuzzer then reports
// the input as a crash; the corpus replay test reports it as a failure).
#pragma once

#include <stdexcept>
#include <string>

namespace galvora::fuzz {

class Finding : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

inline void Require(bool holds, const std::string& property) {
  if (!holds) throw Finding(property);
}

}  // namespace galvora::fuzz
