/*
 * Feeds each regular file directly inside a target's corpus folder to its entry function as raw
 * bytes, and turns a throw into a test failure that leaves the remaining files to run.
 */
#include "support/fuzz_replay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace galvora::testing {

namespace fs = std::filesystem;

void ReplayFuzzCorpus(const std::string& target, int (*run)(const std::uint8_t*, std::size_t)) {
  std::vector<fs::path> files;
  for (const auto& item : fs::directory_iterator(fs::path(GALVORA_SOURCE_DIR) / "fuzz" / "corpus" / target))
    if (item.is_regular_file()) files.push_back(item.path());
  // An empty folder fails too, because a replay of nothing would otherwise pass.
  EXPECT_FALSE(files.empty()) << "no corpus for " << target;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NO_THROW(run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) << file;
  }
}

}  // namespace galvora::testing
