// SQLite scoring files opened read-only: a file that cannot be read says why, a file nobody may
// write is read even from a folder this user may not write, and a one-off look leaves no
// -wal or -shm file beside a database that had none.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "data/database.h"

namespace galvora::data {
namespace {

namespace fs = std::filesystem;

class SqliteFilesTest : public ::testing::Test {
 protected:
  SqliteFilesTest() : dir_(fs::temp_directory_path() / ("galvora-sqlite-files-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
  }
  ~SqliteFilesTest() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  // A WAL database holding a DBVersion table when `scoring`, else another table.
  std::string WalFile(const std::string& name, bool scoring) {
    const std::string path = (dir_ / name).string();
    auto db = OpenDatabase(path, {.read_only = false, .create = true});
    db->Exec("PRAGMA journal_mode=WAL");
    db->Exec(scoring ? "create table DBVersion (Version integer); insert into DBVersion values (1)"
                     : "create table notes (text varchar(20))");
    return path;
  }
  bool SideFiles(const std::string& path) const { return fs::exists(path + "-wal") || fs::exists(path + "-shm"); }

  fs::path dir_;
};

TEST_F(SqliteFilesTest, ALookLeavesNoSideFilesAndAServingConnectionSeesCommits) {
  const std::string other = WalFile("other.sqlite", false);
  ASSERT_FALSE(SideFiles(other));
  {
    auto db = OpenDatabase(other, {.look_only = true});
    EXPECT_THROW(db->Query("select Version from DBVersion"), DbError);
  }
  EXPECT_FALSE(SideFiles(other));

  const std::string scoring = WalFile("scoring.sqlite", true);
  auto reader = OpenDatabase(scoring);
  const std::string before = reader->ChangeToken();
  auto writer = OpenDatabase(scoring, {.read_only = false});
  writer->Exec("update DBVersion set Version = 2");
  EXPECT_NE(reader->ChangeToken(), before);
  auto rows = reader->Query("select Version from DBVersion");
  ASSERT_TRUE(rows->Next());
  EXPECT_EQ(rows->GetInt(0), 2);
}

TEST_F(SqliteFilesTest, AFileThatIsNoDatabaseSaysSoWhenOpened) {
  const std::string text = (dir_ / "text.sqlite").string();
  std::ofstream(text) << "not a database, just some words that fill more than a header would\n";
  try {
    OpenDatabase(text);
    ADD_FAILURE() << "opened";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("file is not a database"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(SideFiles(text));
}

// Runs `check` as an unprivileged user (file permissions do not bind the superuser) in a child
// process; its exit status is the result.
int AsNobody(const std::function<int()>& check) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
    ::_exit(check());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST_F(SqliteFilesTest, AReadOnlyFolderIsServedWhenTheFileCannotChangeAndNamedAsTheCauseOtherwise) {
  const std::string fixed = WalFile("fixed.sqlite", true);
  const std::string changing = WalFile("changing.sqlite", true);
  fs::permissions(fixed, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(changing, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir_.parent_path(), fs::perms::others_exec, fs::perm_options::add);
  EXPECT_EQ(AsNobody([&] {
              try {
                auto rows = OpenDatabase(fixed)->Query("select Version from DBVersion");
                return rows->Next() && rows->GetInt(0) == 1 ? 0 : 1;
              } catch (const std::exception&) {
                return 2;
              }
            }),
            0);
  EXPECT_EQ(AsNobody([&] {
              try {
                OpenDatabase(changing);
                return 1;
              } catch (const DbError& e) {
                const std::string message = e.what();
                return message.find(changing + "-shm") != std::string::npos &&
                               message.find("may not write to the folder") != std::string::npos
                           ? 0
                           : 2;
              }
            }),
            0);
  EXPECT_FALSE(SideFiles(fixed));
}

}  // namespace
}  // namespace galvora::data
