// Test helper: the sqlite3 shell in another process, as a writer the server does not know of.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace galvora::testing {

// One sqlite3 shell on `file`, kept running and fed statements one at a time.
class SqliteShell {
 public:
  explicit SqliteShell(const std::filesystem::path& file);  // throws when it cannot start
  ~SqliteShell();
  SqliteShell(const SqliteShell&) = delete;
  SqliteShell& operator=(const SqliteShell&) = delete;

  // Runs `sql` and returns once the shell has run it (its output is dropped); throws when it
  // reported an error or has ended.
  void Run(const std::string& sql);

 private:
  void Send(const std::string& text);
  pid_t pid_ = 0;
  int to_ = -1, from_ = -1;
};

}  // namespace galvora::testing
