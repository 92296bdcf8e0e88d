// Queue files: what is written is read back entry for entry, comments and blank lines skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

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
  // An entry with a line break would become two lines: nothing is written.
  EXPECT_THROW(WriteQueueFile(path, {entries[0], entries[1] + "\n[x]"}), std::runtime_error);
  EXPECT_EQ(ReadQueueFile(path), entries);
  fs::remove_all(dir);
}

// An [Events] entry whose title is `title`.
std::string EventsEntry(const std::string& title) {
  return "[" + title + "][Events][Vault][1][1][][][][][][0][0][0][1][-1][-1][-1][1.00][0.00][0.00][0.00][0][0][0][0]"
         "[0][4][Spring Open][-1][-1][-1][0][0]";
}

// The message ReadQueueFile throws for a file of these lines (empty when it reads them).
std::string QueueFileError(const std::string& lines) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("galvora-queue-" + std::to_string(::getpid()) + ".txt");
  std::ofstream(path) << lines;
  std::string message;
  try {
    ReadQueueFile(path);
  } catch (const std::runtime_error& e) {
    message = e.what();
  }
  std::filesystem::remove(path);
  return message;
}

TEST(QueueFile, NamesTheLineAndWhatIsWrongWithIt) {
  EXPECT_EQ(QueueFileError("# pages\n\n" + EventsEntry("Vault") + "\r\n"), "");
  struct Case {
    std::string entry, message;
  };
  const Case cases[] = {
      {EventsEntry("Vault [Final]"), "the page title 'Vault [Final]' contains '[' or ']'"},
      {EventsEntry("Vault ]"), "the page title 'Vault ]' contains '[' or ']'"},
      {"[Vault][Event][x]", "the page kind 'Event' is not Events, Team or Rotations"},
      {"[Vault][Events][Vault][x]", "field 4:"},
  };
  for (const Case& c : cases) {
    const std::string message = QueueFileError(EventsEntry("Floor") + "\n" + c.entry + "\n");
    EXPECT_NE(message.find(":2: " + c.message), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace galvora::queue
