// The write watch on a SQLite scoring file: another process's commit is seen in WAL and rollback
// journal modes, reads and other files in the folder are not, a lost event (queue overflow) and
// a folder gone count as writes, and files it cannot vouch for get no watch.
#include "data/write_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "data/database.h"
#include "support/sqlite_shell.h"

extern char** environ;

namespace galvora::data {
namespace {

namespace fs = std::filesystem;

// Runs the sqlite3 shell on `file` in another process; true when it succeeded.
bool SqliteShell(const fs::path& file, const std::string& sql) {
  std::string program = "sqlite3", path = file.string(), statement = sql;
  char* argv[] = {program.data(), path.data(), statement.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  ::posix_spawn_file_actions_init(&quiet);
  ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "sqlite3", &quiet, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class WriteWatchTest : public ::testing::Test {
 protected:
  WriteWatchTest() : dir_(fs::temp_directory_path() / ("galvora-write-watch-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
  }
  ~WriteWatchTest() override { fs::remove_all(dir_); }

  // A scoring file in `journal_mode`, held open by this process as the server holds it.
  fs::path ScoringFile(const std::string& journal_mode) {
    const fs::path file = dir_ / "meet.db";
    db_ = OpenDatabase(file.string(), {.read_only = false, .create = true});
    db_->Exec("PRAGMA journal_mode=" + journal_mode);
    db_->Exec("create table Scores (Score integer)");
    db_->ChangeToken();
    return file;
  }

  const fs::path dir_;
  std::unique_ptr<Database> db_;
};

TEST_F(WriteWatchTest, AnotherProcessCommitIsSeenOnceInEveryJournalMode) {
  for (const std::string mode : {"WAL", "DELETE", "TRUNCATE", "PERSIST"}) {
    SCOPED_TRACE(mode);
    const fs::path file = ScoringFile(mode);
    const auto watch = WriteWatch::Open(file);
    ASSERT_TRUE(watch);
    EXPECT_FALSE(watch->Drain());
    ASSERT_TRUE(SqliteShell(file, "insert into Scores values (9)"));
    EXPECT_TRUE(watch->Drain());
    EXPECT_FALSE(watch->Drain()) << "each event is seen once";
    db_.reset();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
}

TEST_F(WriteWatchTest, ReadsAndOtherFilesInTheFolderAreNotWrites) {
  const fs::path file = ScoringFile("WAL");
  const auto watch = WriteWatch::Open(file);
  ASSERT_TRUE(watch);
  ASSERT_TRUE(SqliteShell(file, "select count(*) from Scores"));  // maps and locks the -shm file
  db_->ChangeToken();
  for (const char* other : {"meet.db.bak", "meet.dbx", "meet.db-walx", "other.db-wal", "meet"})
    std::ofstream(dir_ / other) << "x";
  EXPECT_FALSE(watch->Drain());
  EXPECT_TRUE(watch->fd() >= 0);
}

TEST_F(WriteWatchTest, LostEventsCountAsAWrite) {
  std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
  long queued = 0;
  if (!(limit >> queued) || queued > 200000) GTEST_SKIP() << "the event queue is too long to fill here";
  const fs::path file = ScoringFile("WAL");
  const auto watch = WriteWatch::Open(file);
  ASSERT_TRUE(watch);
  // Writes to another file only, alternating between two so that no event merges with the last.
  std::ofstream a(dir_ / "a.txt"), b(dir_ / "b.txt");
  for (long i = 0; i <= queued; ++i) {
    std::ofstream& out = i % 2 ? a : b;
    out << 'x' << std::flush;
  }
  EXPECT_TRUE(watch->Drain());
  EXPECT_FALSE(watch->Drain());
}

TEST_F(WriteWatchTest, AFolderGoneCountsAsAWriteForEver) {
  fs::create_directories(dir_ / "meet");
  const fs::path file = dir_ / "meet" / "scores.db";
  std::ofstream(file) << "";
  const auto watch = WriteWatch::Open(file);
  ASSERT_TRUE(watch);
  EXPECT_FALSE(watch->Drain());
  fs::rename(dir_ / "meet", dir_ / "moved");
  EXPECT_TRUE(watch->Drain());
  EXPECT_TRUE(watch->Drain());
}

TEST_F(WriteWatchTest, AWriteTransactionIsSeenUnderwayInThisProcessAndOthers) {
  const fs::path file = ScoringFile("WAL");
  const auto watch = WriteWatch::Open(file);
  ASSERT_TRUE(watch);
  EXPECT_FALSE(watch->WriteUnderway());
  {
    testing::SqliteShell other(file);
    other.Run("begin immediate; insert into Scores values (1);");
    EXPECT_TRUE(watch->WriteUnderway()) << "another process";
    other.Run("commit;");
    EXPECT_FALSE(watch->WriteUnderway());
  }
  const auto writer = OpenDatabase(file.string(), {.read_only = false});
  writer->Exec("begin immediate");
  EXPECT_TRUE(watch->WriteUnderway()) << "this process";
  writer->Exec("rollback");
  EXPECT_FALSE(watch->WriteUnderway());

  db_.reset();
  const fs::path rollback = dir_ / "rollback.db";
  std::ofstream(rollback) << "";
  EXPECT_FALSE(WriteWatch::Open(rollback)->WriteUnderway()) << "no -shm file: not in WAL mode";
}

TEST_F(WriteWatchTest, NoWatchWhereItCannotVouch) {
  std::ofstream(dir_ / "linked.db") << "";
  fs::create_hard_link(dir_ / "linked.db", dir_ / "second-name.db");
  fs::create_directories(dir_ / "folder.db");
  for (const fs::path& file : {dir_ / "missing.db", dir_ / "folder.db", dir_ / "linked.db",
                               fs::path("/proc/self/status") /* not a disk's file system */}) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(WriteWatch::Open(file));
  }
  std::ofstream(dir_ / "real.db") << "";
  fs::create_symlink(dir_ / "real.db", dir_ / "link.db");
  EXPECT_TRUE(WriteWatch::Open(dir_ / "link.db")) << "a link is followed to the file's own folder";
}

}  // namespace
}  // namespace galvora::data
