// The galvora-live command line: help, usage errors, start-up failures and stopping, as users meet them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "app/app_process.h"
#include "web/web_harness.h"

namespace galvora::testing {
namespace {

namespace fs = std::filesystem;

fs::path Scratch(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("galvora-cli-" + std::to_string(::getpid())) / name;
  fs::create_directories(dir);
  return dir;
}

// A small demo meet written by the executable itself, once for all tests.
const fs::path& DemoDatabase() {
  static const fs::path path = [] {
    const fs::path db = Scratch("demo") / "demo.sqlite";
    AppProcess writer({"demo-db", "--out", db.string(), "--gymnasts", "50"}, Scratch("demo-run"));
    EXPECT_EQ(writer.Wait(), 0) << writer.Stderr();
    return db;
  }();
  return path;
}

int ServedPort(const std::string& out) {
  std::smatch match;
  static const std::regex url("http://127\\.0\\.0\\.1:([0-9]+)/");
  return std::regex_search(out, match, url) ? std::stoi(match[1]) : -1;
}

TEST(CommandLine, HelpOnStdoutAndUsageErrorsOnStderrWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    int status;
    bool on_stdout;
    std::string text;
  };
  const std::string missing_txt = (Scratch("usage") / "results.txt").string();
  const std::vector<Case> cases = {
      {{}, 2, false, "Usage: galvora-live"},
      {{"--help"}, 0, true, "Usage: galvora-live"},
      {{"serve", "--help"}, 0, true, "--idle-timeout SECS"},
      {{"demo-db", "-h"}, 0, true, "--pages FILE"},
      {{"demo-score", "--db", "x.sqlite", "--help"}, 0, true, "Usage: galvora-live"},
      {{"launch"}, 2, false, "unknown command 'launch'"},
      {{"serve", "--port", "abc"}, 2, false, "--port must be a whole number from 0 to 65535, not 'abc'"},
      {{"serve", "--threads"}, 2, false, "--threads needs a value"},
      {{"serve", "--verbose"}, 2, false, "unknown option --verbose"},
      {{"serve", "--bind", "999.1.1.1"}, 2, false, "--bind must be an IPv4 address"},
      {{"serve", "--bind", ""}, 2, false, "--bind must be an IPv4 address"},
      {{"demo-db", "--out", missing_txt}, 2, false, "--out needs a SQLite file name"},
      {{"demo-score"}, 2, false, "--db URI is required"},
  };
  int run = 0;
  for (const Case& c : cases) {
    AppProcess app(c.args, Scratch("usage-" + std::to_string(run++)));
    const std::string shown = c.args.empty() ? "(none)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(app.Wait(), c.status) << shown;
    EXPECT_NE((c.on_stdout ? app.Stdout() : app.Stderr()).find(c.text), std::string::npos)
        << shown << "\nstdout: " << app.Stdout() << "\nstderr: " << app.Stderr();
    EXPECT_EQ((c.on_stdout ? app.Stderr() : app.Stdout()), "") << shown;
    if (c.status == 2 && !c.args.empty() && c.args[0] != "launch") {
      EXPECT_NE(app.Stderr().find("galvora-live --help"), std::string::npos) << shown;
    }
  }
  EXPECT_FALSE(fs::exists(missing_txt));
}

TEST(CommandLine, EachCommandsHelpIsItsOwn) {
  const std::vector<std::pair<std::string, std::string>> commands = {
      {"serve", "--refresh SECS"}, {"demo-db", "--gymnasts N"}, {"demo-score", "--rate R"},
      {"page", "--each-event"}};
  for (const auto& [command, option] : commands) {
    AppProcess app({command, "--help"}, Scratch("help-" + command));
    EXPECT_EQ(app.Wait(), 0) << command;
    const std::string& help = app.Stdout();
    EXPECT_EQ(help.rfind("Usage: galvora-live " + command + " ", 0), 0u) << help;
    EXPECT_NE(help.find(option), std::string::npos) << help;
    for (const auto& [other, other_option] : commands) {
      if (other != command) {
        EXPECT_EQ(help.find(other_option), std::string::npos) << command << ": " << help;
      }
    }
  }
}

TEST(CommandLine, ServeFailsAtStartWithTheReasonAndStatus1) {
  AppProcess missing({"serve", "--db", (Scratch("none") / "none.sqlite").string(), "--port", "0"},
                     Scratch("missing-db"));
  EXPECT_EQ(missing.Wait(), 1);
  EXPECT_NE(missing.Stderr().find("Cannot open SQLite database"), std::string::npos) << missing.Stderr();

  AppProcess first({"serve", "--db", DemoDatabase().string(), "--port", "0", "--bind", "127.0.0.1"},
                   Scratch("first"));
  ASSERT_TRUE(first.WaitForOutput("Galvora Live serving")) << first.Stderr();
  const int port = ServedPort(first.Stdout());
  ASSERT_GT(port, 0) << first.Stdout();
  AppProcess second({"serve", "--db", DemoDatabase().string(), "--port", std::to_string(port), "--bind", "127.0.0.1"},
                    Scratch("second"));
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_NE(second.Stderr().find("Address already in use"), std::string::npos) << second.Stderr();
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0);
}

TEST(CommandLine, ServeAnswersAndStopsCleanlyOnSigintAndSigterm) {
  for (const int sig : {SIGINT, SIGTERM}) {
    AppProcess app({"serve", "--db", DemoDatabase().string(), "--port", "0", "--bind", "127.0.0.1"},
                   Scratch("signal-" + std::to_string(sig)));
    ASSERT_TRUE(app.WaitForOutput("Galvora Live serving")) << app.Stderr();
    const int port = ServedPort(app.Stdout());
    ASSERT_GT(port, 0) << app.Stdout();
    EXPECT_NE(app.Stdout().find("pages, meet \""), std::string::npos);
    const HttpResult home = HttpGet(port, "/");
    EXPECT_EQ(home.status, 200);
    EXPECT_NE(home.body.find("?p=0"), std::string::npos);
    EXPECT_EQ(HttpGet(port, "/index.htm").status, 404);
    app.Signal(sig);
    EXPECT_EQ(app.Wait(), 0) << "signal " << sig;
    EXPECT_NE(app.Stdout().find("Stopping"), std::string::npos);
    EXPECT_EQ(app.Stderr(), "");
  }
}

TEST(CommandLine, ServeWarnsOfAMissingMeetAndMissingTemplates) {
  const fs::path empty = Scratch("no-templates");
  AppProcess app({"serve", "--db", DemoDatabase().string(), "--port", "0", "--bind", "127.0.0.1", "--meet", "999",
                  "--templates", empty.string()},
                 Scratch("warnings"));
  ASSERT_TRUE(app.WaitForOutput("Galvora Live serving")) << app.Stderr();
  EXPECT_NE(app.Stderr().find("the database has no meet 999"), std::string::npos) << app.Stderr();
  EXPECT_NE(app.Stderr().find("no body.htm in " + empty.string()), std::string::npos) << app.Stderr();
  app.Signal(SIGTERM);
  EXPECT_EQ(app.Wait(), 0);
}

}  // namespace
}  // namespace galvora::testing
