// Queue files: what is written is read back entry for entry, comments and blank lines skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "queue/queue_file.h"

namespace galvora::queue {
namespace {

namespace fs = std::filesystem;

TEST(QueueFile, WrittenEntriesReadBackInOrder) {
  const fs::path dir = fs::temp_directory_path() / ("galvora-queue-file-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path path = dir / "pages.txt";
  const std::vector<std::string> entries = {
      "[Teams][Team][1][][][][][0][-1][][0][0][0][][0][0][0][1][0][2][0][0]",
      "[Rotations][Rotations][1][][][][][1][0][0][0][0][1][][0]"};
  WriteQueueFile(path, {"[Old][Rotations][1][][][][][1][0][0][0][0][1][][0]"});
  WriteQueueFile(path, entries, "Saved at the desk");  // replaces the earlier file
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "# Saved at the desk\n" + entries[0] + "\n" + entries[1] + "\n");
  EXPECT_EQ(ReadQueueFile(path), entries);
  EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
  EXPECT_THROW(WriteQueueFile(dir / "missing" / "pages.txt", entries), std::exception);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace galvora::queue
