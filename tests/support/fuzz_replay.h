// Replays a fuzz target's corpus (every seed and every input that once failed), so the normal
// test run keeps them fixed without clang.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace galvora::testing {

// Runs `run` on every file of fuzz/corpus/<target>/; a throw fails the test, naming the file.
void ReplayFuzzCorpus(const std::string& target, int (*run)(const std::uint8_t*, std::size_t));

}  // namespace galvora::testing
