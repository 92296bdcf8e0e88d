// Replays the fuzz corpus of the template and request parameter targets (every seed and every input that once
// failed), so the normal test run keeps them fixed without clang.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../fuzz/targets/query_params_target.h"
#include "../../fuzz/targets/template_target.h"

namespace galvora::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> CorpusFiles(const std::string& target) {
  std::vector<fs::path> files;
  for (const auto& item : fs::directory_iterator(fs::path(GALVORA_SOURCE_DIR) / "fuzz" / "corpus" / target))
    if (item.is_regular_file()) files.push_back(item.path());
  return files;
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Replay(const std::string& target, int (*run)(const std::uint8_t*, std::size_t)) {
  const auto files = CorpusFiles(target);
  EXPECT_FALSE(files.empty()) << "no corpus for " << target;
  for (const fs::path& file : files) {
    const std::string bytes = Bytes(file);
    EXPECT_NO_THROW(run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) << file;
  }
}

TEST(FuzzCorpus, Template) { Replay("template", &TemplateTarget); }
TEST(FuzzCorpus, QueryParams) { Replay("query_params", &QueryParamsTarget); }

}  // namespace
}  // namespace galvora::fuzz
