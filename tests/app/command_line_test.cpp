// The galvora-live command line: help, usage errors, start-up failures and stopping, as users meet them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>

#include "app/app_process.h"
#include "data/database.h"
#include "demo/demo_meet.h"
#include "web/web_harness.h"

namespace galvora::testing {
namespace {

namespace fs = std::filesystem;

// The process id keeps test programs running at once apart. Folders are not emptied here, so a
// name used twice in one run finds the earlier files again.
fs::path Scratch(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("galvora-cli-" + std::to_string(::getpid())) / name;
  fs::create_directories(dir);
  return dir;
}

// A small demo meet written by the executable itself, once for all tests.
const fs::path& DemoDatabase() {
  // The static's initializer runs at the first call, so whichever test comes first pays for
  // writing the demo. Tests share this file and must leave it unchanged; those that write take a
  // DemoCopy.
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
  // This file is not created here; the last check of the test relies on that.
  const std::string missing_txt = (Scratch("usage") / "results.txt").string();
  // Each row holds the arguments, the exit status, whether the text belongs on stdout, and a part
  // of that text. In the demo-score row, --help wins although a database is named before it.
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
    // The other stream must be empty, so help piped onwards carries no errors and an error leaves
    // nothing on stdout.
    EXPECT_EQ((c.on_stdout ? app.Stderr() : app.Stdout()), "") << shown;
    // Errors within a known command must also point to the help. The bare command line and the
    // unknown command are not held to this.
    if (c.status == 2 && !c.args.empty() && c.args[0] != "launch") {
      EXPECT_NE(app.Stderr().find("galvora-live --help"), std::string::npos) << shown;
    }
  }
  // The name was refused before anything was written to it.
  EXPECT_FALSE(fs::exists(missing_txt));
}

TEST(CommandLine, EachCommandsHelpIsItsOwn) {
  const std::vector<std::pair<std::string, std::string>> commands = {
      {"serve", "--refresh SECS"}, {"demo-db", "--gymnasts N"}, {"demo-score", "--rate R"},
      {"page", "--each-event"}};
  for (const auto& [command, option] : commands) {
    AppProcess app({command, "--help"}, Scratch("help-" + command));
    EXPECT_EQ(app.Wait(), 0) << command;
    // Stdout() returns a new string; binding it to a const reference keeps it alive to the end of
    // the loop body.
    const std::string& help = app.Stdout();
    EXPECT_EQ(help.rfind("Usage: galvora-live " + command + " ", 0), 0u) << help;
    EXPECT_NE(help.find(option), std::string::npos) << help;
    // The option paired with each command is one the others lack, so finding it here would mean
    // that help texts are mixed up.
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

  // The first server must still be running when the second asks for its port, so it is signalled
  // only after the second has failed.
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

// Both signals must give the same orderly end: status 0, a line saying so and nothing on stderr.
// Waiting for the serving line first makes sure that the port is printed and requests can be
// answered.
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

// Neither lack stops the server: it warns on stderr, still serves, and ends with status 0.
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

// A demo database of its own (a copy of the small demo) for a test that writes to it.
fs::path DemoCopy(const std::string& name) {
  const fs::path copy = Scratch(name) / "demo.sqlite";
  fs::copy_file(DemoDatabase(), copy, fs::copy_options::overwrite_existing);
  return copy;
}

TEST(CommandLine, DemoScoreSaysWhenEverythingIsScoredAndAgainStartsOver) {
  const std::string db = DemoCopy("score-db").string();
  const std::string complete = "every routine of session 2 (\"Sun PM - Levels 7-10\") of \"Spring Classic 2025 - Day 2\" is scored";
  // The high rate lets the whole session finish within the 20 seconds Wait allows by default.
  AppProcess first({"demo-score", "--db", db, "--rate", "10000"}, Scratch("score-first"));
  ASSERT_EQ(first.Wait(), 0) << first.Stderr();
  EXPECT_NE(first.Stdout().find(" routines scored; " + complete + " (--again starts it over)"), std::string::npos)
      << first.Stdout();
  // Searching from position 0 matches at the start alone; a plain find would also hit the tail of
  // "120 routines scored;".
  EXPECT_EQ(first.Stdout().rfind("0 routines scored;", 0), std::string::npos) << first.Stdout();

  AppProcess second({"demo-score", "--db", db}, Scratch("score-second"));
  ASSERT_EQ(second.Wait(), 0) << second.Stderr();
  EXPECT_EQ(second.Stdout().rfind("0 routines scored; " + complete, 0), 0u) << second.Stdout();

  // --again clears the session and scores it anew, round after round, until stopped.
  AppProcess again({"demo-score", "--db", db, "--rate", "10000", "--again"}, Scratch("score-again"));
  ASSERT_TRUE(again.WaitForOutput("is scored: starting it over")) << again.Stdout() << again.Stderr();
  // The line break tells a progress line from the closing one, which goes on with "; stopped", so
  // this is seen while scoring is still under way.
  ASSERT_TRUE(again.WaitForOutput("routines scored\n")) << again.Stdout();
  again.Signal(SIGTERM);
  EXPECT_EQ(again.Wait(), 0);
  EXPECT_NE(again.Stdout().find("routines scored; stopped"), std::string::npos) << again.Stdout();
  EXPECT_EQ(again.Stderr(), "");
}

// Sets an environment variable for the test's child processes, and puts it back afterwards.
class ScopedEnv {
 public:
  // The name is kept as a pointer, so it must outlive this object, as a literal does. The old
  // value is copied before setenv, which may invalidate what getenv returned.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // A variable that was not set before is removed, since an empty value is not the same as none.
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::int64_t Gymnasts(const fs::path& db) {
  auto rows = data::OpenDatabase(db.string())->Query("select count(*) from gymnasts");
  return rows->Next() ? rows->GetInt(0) : -1;
}

TEST(CommandLine, ServeWritesTheDefaultDemoAnewWhenAnOlderVersionWroteIt) {
  const fs::path data_home = Scratch("data-home");
  // Child processes inherit this environment, so serve without --db looks for its default demo in
  // the scratch folder instead of the user's own data.
  const ScopedEnv env("XDG_DATA_HOME", data_home.string());
  const fs::path dir = data_home / "galvora-live";
  const fs::path demo = dir / "demo.sqlite";
  // An older version's demo: the small demo without the stamp, and its queue.
  fs::create_directories(dir);
  fs::copy_file(DemoDatabase(), demo, fs::copy_options::overwrite_existing);
  fs::copy_file(DemoDatabase().parent_path() / "demo-pages.txt", dir / "demo-pages.txt",
                fs::copy_options::overwrite_existing);
  // Version 0 is what SQLite reports for a file that was never stamped. The connection is a
  // temporary, closed at the end of this statement, before a server opens the file.
  data::OpenDatabase(demo.string(), {.read_only = false})->Exec("PRAGMA user_version = 0");
  // The small demo has 2 * 50 + 24 = 124 gymnasts and the default one 2 * 300 + 60 = 660, so the
  // count shows later whether the file was replaced.
  ASSERT_EQ(Gymnasts(demo), 2 * 50 + 24);

  // Starts a server on the default demo, waits for its demo-score hint and stops it. The output is
  // read after the process has ended, so it is complete.
  const auto serve = [&](const std::string& run) {
    auto app = std::make_unique<AppProcess>(std::vector<std::string>{"serve", "--port", "0", "--bind", "127.0.0.1"},
                                            Scratch(run));
    EXPECT_TRUE(app->WaitForOutput("demo-score --db")) << app->Stdout() << app->Stderr();
    app->Signal(SIGTERM);
    EXPECT_EQ(app->Wait(), 0);
    return app->Stdout();
  };
  const std::string first = serve("default-demo-first");
  EXPECT_NE(first.find("Writing the demo meet to " + demo.string()), std::string::npos) << first;
  EXPECT_NE(first.find("galvora-live demo-score --db " + demo.string() + " --again\n"), std::string::npos) << first;
  EXPECT_EQ(Gymnasts(demo), 2 * 300 + 60) << "the default demo, as this version writes it";
  EXPECT_EQ(demo::ReadDemoVersion(*data::OpenDatabase(demo.string())), demo::kDemoVersion);

  // Written once: the next start serves it as it is.
  const std::string second = serve("default-demo-second");
  EXPECT_EQ(second.find("Writing the demo meet"), std::string::npos) << second;
}

}  // namespace
}  // namespace galvora::testing
