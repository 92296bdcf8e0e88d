// Deterministic random numbers for the demo meet: std::mt19937 (its output is fixed by the
// C++ standard) with plain integer helpers, so the same seed gives the same meet everywhere.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace galvora::demo {

// Mixes two numbers into a seed (splitmix32 finaliser): one stream per routine or gymnast.
inline std::uint32_t MixSeed(std::uint32_t a, std::uint32_t b) {
  std::uint32_t z = a * 0x9E3779B9u + b + 0x7F4A7C15u;
  z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
  z = (z ^ (z >> 13)) * 0xC2B2AE35u;
  return z ^ (z >> 16);
}

class Rng {
 public:
  explicit Rng(std::uint32_t seed) : gen_(seed) {}

  // 0 .. n-1 (n > 0).
  int below(int n) { return static_cast<int>(gen_() % static_cast<std::uint32_t>(n)); }
  // lo .. hi inclusive.
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  // True with the given chance in percent.
  bool chance(int percent) { return below(100) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(below(static_cast<int>(items.size())))];
  }

 private:
  std::mt19937 gen_;
};

}  // namespace galvora::demo
