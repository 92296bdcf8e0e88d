// "galvora-live demo-db" and "demo-score": the demo meet, its page queue, and live scoring.
#include <signal.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "app/arg_reader.h"
#include "app/commands.h"
#include "base/text.h"
#include "demo/demo_files.h"
#include "data/database.h"
#include "demo/demo_meet.h"

namespace galvora::app {
namespace {

namespace fs = std::filesystem;

// "sqlite:PATH", or a file name ending in .sqlite, .db or .sqlite3: never a name meant for something else.
bool IsSqliteFileName(std::string_view out) {
  // The prefix is seven characters long, so a bare "sqlite:" without a path is refused, while
  // "sqlite:demo" passes whatever its extension is.
  if (out.starts_with("sqlite:")) return out.size() > 7;
  // Lowercasing first lets "MEET.SQLITE" pass; "notes.txt" and a name without an extension do not.
  const std::string extension = AsciiLower(fs::path(out).extension().string());
  return extension == ".sqlite" || extension == ".db" || extension == ".sqlite3";
}

// The signal handlers set this and the scoring loop polls it. It sits at namespace scope because a
// handler must be a plain function, and a lambda that captured a local could not become one.
std::atomic<bool> g_stop{false};

}  // namespace

// Reads the options first, then writes to exactly one target, a SQLite file or a PostgreSQL
// database. The elapsed time it prints covers both the meet and the queue.
int DemoDbCommand(const Args& args) {
  std::string out, pg, pages;
  demo::DemoOptions options;
  ArgReader reader(args);
  std::string option;
  while (reader.Next(option)) {
    // IntValue gets the allowed range with the option. The seed's range starts at 0, so the cast
    // to an unsigned type keeps its value.
    if (option == "--out") out = reader.Value(option);
    else if (option == "--pg") pg = reader.Value(option);
    else if (option == "--pages") pages = reader.Value(option);
    else if (option == "--gymnasts") options.gymnasts = reader.IntValue(option, 50, 20000);
    else if (option == "--seed") options.seed = static_cast<std::uint32_t>(reader.IntValue(option, 0, 2147483647));
    else throw UsageError("unknown option " + option);
  }
  // Equal emptiness means both targets were given or neither was, and either way there is no
  // single place to write to.
  if (out.empty() == pg.empty()) throw UsageError("give either --out PATH.sqlite or --pg URI");
  const auto started = std::chrono::steady_clock::now();
  if (!out.empty()) {
    // Checked before anything is written, since the demo replaces the file that --out names.
    if (!IsSqliteFileName(out))
      throw UsageError("--out needs a SQLite file name ending in .sqlite or .db");
    const demo::DemoFiles files = demo::WriteSqliteDemo(std::string(data::SqlitePath(out)), options);
    // The queue beside the database stays, and --pages gets an extra copy. Without
    // overwrite_existing, copy_file would fail on a second run with the same name.
    if (!pages.empty()) fs::copy_file(files.queue, pages, fs::copy_options::overwrite_existing);
    std::printf("Wrote %s and %s\n", files.database.c_str(), (pages.empty() ? files.queue.string() : pages).c_str());
  } else {
    auto db = data::OpenDatabase(pg, {.read_only = false});
    demo::WriteDemoMeet(*db, options);
    // Here --pages replaces the default name instead of adding a copy; the default is relative, so
    // it lands in the current folder.
    const fs::path queue = pages.empty() ? fs::path("demo-pages.txt") : fs::path(pages);
    demo::WriteDemoQueue(*db, queue);
    std::printf("Wrote the demo meet to PostgreSQL and %s\n", queue.c_str());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%d gymnasts in %.1f s\n", options.gymnasts, seconds);
  return 0;
}

// Scores one routine per tick until none is left or a signal arrives; with --again it clears the
// session and goes on.
int DemoScoreCommand(const Args& args) {
  std::string uri;
  int rate = 1;
  std::uint32_t seed = 1;
  bool again = false;
  ArgReader reader(args);
  std::string option;
  while (reader.Next(option)) {
    if (option == "--db") uri = reader.Value(option);
    else if (option == "--rate") rate = reader.IntValue(option, 1, 10000);
    else if (option == "--seed") seed = static_cast<std::uint32_t>(reader.IntValue(option, 0, 2147483647));
    else if (option == "--again") again = true;
    else throw UsageError("unknown option " + option);
  }
  if (uri.empty()) throw UsageError("--db URI is required");
  auto db = data::OpenDatabase(uri, {.read_only = false});
  demo::LiveScorer scorer(*db);
  // The handlers do nothing but set the flag, so a routine being entered is finished and the total
  // is still printed.
  signal(SIGINT, [](int) { g_stop = true; });
  signal(SIGTERM, [](int) { g_stop = true; });
  const std::string session = demo::LiveSessionName(*db);
  // The option's lower bound of 1 rules out a division by zero. Rate 1 gives 1,000,000,000 ns, and
  // rate 3 gives 333,333,333 ns.
  const auto interval = std::chrono::nanoseconds(1'000'000'000LL / rate);
  auto next = std::chrono::steady_clock::now();
  int scored = 0;
  bool complete = false;
  while (!g_stop) {
    // The seed moves on with the count: --seed 5 uses 5, then 6 after one routine. The count is
    // not reset by a restart, so a second pass goes on with new seeds.
    const int n = scorer.ScoreNext(1, seed + static_cast<std::uint32_t>(scored));
    if (n == 0) {
      complete = true;
      if (!again) break;
      // Every routine is scored: the session starts over, so a demo runs all day.
      const int routines = scorer.Restart();
      // Without this the loop would spin, because an empty session gives 0 again at once and this
      // branch does not sleep.
      if (routines == 0) throw std::runtime_error(session + " has no gymnasts: is this the demo meet?");
      std::printf("Every routine of %s is scored: starting it over (%d routines)\n", session.c_str(), routines);
      std::fflush(stdout);
      complete = false;
      // The schedule starts afresh, or the time the restart took would be made up by a burst of
      // routines.
      next = std::chrono::steady_clock::now();
      continue;
    }
    scored += n;
    if (scored % 50 == 0) {
      std::printf("%d routines scored\n", scored);
      std::fflush(stdout);
    }
    // Adding to the last deadline instead of the current time keeps the average rate: at rate 10,
    // a routine that takes 30 ms is followed by a 70 ms sleep.
    next += interval;
    std::this_thread::sleep_until(next);
  }
  // A stop is reported as such even when the last routine has just been entered.
  if (g_stop) std::printf("%d routines scored; stopped\n", scored);
  else if (complete)
    std::printf("%d routines scored; every routine of %s is scored (--again starts it over)\n", scored,
                session.c_str());
  return 0;
}

}  // namespace galvora::app
