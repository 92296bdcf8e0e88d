// galvora-live-console as users start it: its command line, and the pages it serves compared
// with those of "galvora-live serve" over the same database and queue.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/app_process.h"
#include "console/console_fixture.h"
#include "queue/queue_file.h"
#include "web/web_harness.h"

namespace galvora::console {
namespace {

namespace fs = std::filesystem;
using testing::AppProcess;

// Starts the console program as a child process and checks what can be seen from outside: the
// pages it serves, its exit status and its output. The first test makes a demo database with its
// queue file, runs "serve" and the console over both, and compares their answers page by page. The
// second feeds the program bad databases and bad options and expects it to end by itself with a
// matching message. Each child gets a folder of its own below the fixture's temporary one, which
// the destructor removes.
constexpr const char* kConsole = GALVORA_BINARY_DIR "/bin/galvora-live-console";

class ConsoleProcessTest : public ::testing::Test {
 protected:
  // The process id keeps test runs going on at the same time out of each other's files.
  ConsoleProcessTest() : dir_(fs::temp_directory_path() / ("galvora-console-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);  // for the child processes
  }
  ~ConsoleProcessTest() override {
    // The overload with an error code does not throw on a file it cannot delete, which a
    // destructor must not do.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(ConsoleProcessTest, ServesTheSamePagesAsServe) {
  AppProcess demo({"demo-db", "--out", (dir_ / "demo.sqlite").string(), "--gymnasts", "120"}, dir_ / "demo");
  // The demo run has to finish first, since both servers below read the database and the page
  // queue it writes.
  ASSERT_EQ(demo.Wait(std::chrono::seconds(60)), 0) << demo.Stderr();
  const std::string db = (dir_ / "demo.sqlite").string();
  const std::string queue = (dir_ / "demo-pages.txt").string();
  const int pages = static_cast<int>(queue::ReadQueueFile(queue).size());
  ASSERT_GT(pages, 3);

  const int serve_port = FreePort();
  AppProcess serve({"serve", "--db", db, "--queue", queue, "--port", std::to_string(serve_port), "--bind", "127.0.0.1"},
                   dir_ / "serve");
  const int console_port = FreePort();
  // --start makes the window serve without a click on its button, and the last argument picks the
  // console program in place of the default one.
  AppProcess window({"--db", db, "--open-queue", queue, "--start", "--port", std::to_string(console_port), "--bind",
                     "127.0.0.1"},
                    dir_ / "window", kConsole);
  ASSERT_TRUE(WaitForListener(serve_port, serve)) << serve.Stderr();
  ASSERT_TRUE(WaitForListener(console_port, window)) << window.Stderr();

  // Starts at -1 so that an odd page number is compared too. With 5 pages in the queue, p runs
  // from -1 to 4, twice each, which makes 12 comparisons.
  for (int p = -1; p < pages; ++p) {
    for (const std::string extra : {"", "&r=2&f=1&s=1"}) {
      const std::string target = "/?p=" + std::to_string(p) + extra;
      const testing::HttpResult want = testing::HttpGet(serve_port, target);
      const testing::HttpResult got = testing::HttpGet(console_port, target);
      EXPECT_EQ(got.status, want.status) << target;
      EXPECT_EQ(got.body, want.body) << target;
    }
  }
  window.Signal(SIGTERM);
  serve.Signal(SIGTERM);
  EXPECT_EQ(serve.Wait(), 0);
}

TEST_F(ConsoleProcessTest, ADatabaseThatCannotBeUsedEndsTheProgram) {
  testing::FixtureMeet old_meet;
  old_meet.Exec("update DBVersion set Version = 84215040");  // 5.5.5.0
  // Status 1 stands for a database that cannot be used, 2 for a command line that is refused;
  // `message` is a piece of text looked for in the error output.
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"--db", (dir_ / "missing" / "none.sqlite").string()}, 1, "none.sqlite"},
      {{"--db", old_meet.uri()}, 1, "Database version accessed: 5.5.5.0"},
      {{"--port", "0"}, 2, "--port must be a number from 1 to 65535"},
      {{"--bogus"}, 2, "unknown option --bogus"},
      {{"--public-url", "ftp://results"}, 2, "--public-url must be an http:// or https:// address"},
  };
  int n = 0;
  for (const Case& c : cases) {
    AppProcess run(c.args, dir_ / std::to_string(n++), kConsole);
    EXPECT_EQ(run.Wait(), c.status) << c.message;
    EXPECT_NE(run.Stderr().find(c.message), std::string::npos) << run.Stderr();
  }
  // Help that was asked for is no error: status 0, and the text goes to standard output, unlike
  // the messages above.
  AppProcess help({"--help"}, dir_ / "help", kConsole);
  EXPECT_EQ(help.Wait(), 0);
  EXPECT_NE(help.Stdout().find("Usage: galvora-live-console"), std::string::npos);
}

}  // namespace
}  // namespace galvora::console
