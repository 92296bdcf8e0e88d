// Benchmark helper for bench/push.sh: the demo's live scoring, one routine per commit, telling
// when each commit was done, and the same commits again with every page's tag after each.
//   galvora-push-scorer --db URI --rate R --seconds S [--seed N]
//     scores as `demo-score --rate R --again` does (the same LiveScorer, the same seeds) and prints
//     "commit K T" once commit K has returned, T in seconds of CLOCK_MONOTONIC (the clock
//     Python's time.monotonic() reads, so a client on this machine can set its events against it).
//     Stops after S seconds or at SIGTERM.
//   galvora-push-scorer --db URI --replay K --port P --pages A,B,... [--seed N]
//     on a copy of the database as it was before the run (served at 127.0.0.1:P): prints
//     "tag 0 PAGE ETAG GZIP_ETAG" for each page, then makes commits 1..K in the same order and
//     prints "tag K PAGE ETAG GZIP_ETAG" after each: which page bytes each commit made (the plain
//     and the gzip form have tags of their own).
#include <signal.h>
#include <sys/socket.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "data/database.h"
#include "demo/demo_meet.h"

namespace {

struct Options {
  std::string db;
  int rate = 10;
  double seconds = 0;
  std::uint32_t seed = 1;
  int replay = -1;
  int port = 0;
  std::vector<int> pages;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--db") options.db = value;
    else if (name == "--rate") options.rate = std::stoi(value);
    else if (name == "--seconds") options.seconds = std::stod(value);
    else if (name == "--seed") options.seed = static_cast<std::uint32_t>(std::stoul(value));
    else if (name == "--replay") options.replay = std::stoi(value);
    else if (name == "--port") options.port = std::stoi(value);
    else if (name == "--pages") galvora::bench::AppendPageList(value, options.pages);
    else throw std::invalid_argument("unknown option " + std::string(name));
  }
  const bool scoring = options.replay < 0 && options.rate > 0 && options.seconds > 0;
  const bool replaying = options.replay >= 0 && options.port > 0 && !options.pages.empty();
  if (options.db.empty() || scoring == replaying)
    throw std::invalid_argument(
        "usage: galvora-push-scorer --db URI (--rate R --seconds S | --replay K --port P --pages A,B,...) [--seed N]");
  return options;
}

std::atomic<bool> g_stop{false};

double MonotonicSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One routine per call, as demo-score --again: the session starts over once every routine is scored.
class Scorer {
 public:
  Scorer(galvora::data::Database& db, std::uint32_t seed) : scorer_(db), seed_(seed) {}
  void Next() {
    if (scorer_.ScoreNext(1, seed_ + scored_) == 0) {
      if (scorer_.Restart() == 0) throw std::runtime_error("no live session: is this the demo meet?");
      if (scorer_.ScoreNext(1, seed_ + scored_) == 0) throw std::runtime_error("nothing to score after a restart");
    }
    ++scored_;
  }

 private:
  galvora::demo::LiveScorer scorer_;
  std::uint32_t seed_;
  std::uint32_t scored_ = 0;
};

// The ETag of a GET of TARGET on 127.0.0.1:PORT, on a new connection each time (few requests).
std::string PageTag(int port, const std::string& target, bool gzip) {
  std::string data;
  if (const galvora::bench::LoopbackSocket socket(port, false); socket.connected()) {
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                                (gzip ? "Accept-Encoding: gzip\r\n" : "") + "\r\n";
    ::send(socket.fd(), request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[65536];
    for (ssize_t n; (n = ::recv(socket.fd(), buffer, sizeof buffer, 0)) > 0;) {
      data.append(buffer, static_cast<std::size_t>(n));
      if (data.find("\r\n\r\n") != std::string::npos) break;  // the head is all we need
    }
  }
  const std::size_t head_end = data.find("\r\n\r\n");
  const std::size_t at = data.find("\r\nETag: ");
  if (data.compare(0, 12, "HTTP/1.1 200") != 0 || at == std::string::npos || at > head_end)
    throw std::runtime_error("no tagged page at " + target + ": " + data.substr(0, 60));
  return data.substr(at + 8, data.find("\r\n", at + 8) - at - 8);
}

void PrintTags(const Options& options, int commit) {
  for (const int page : options.pages) {
    const std::string target = "/?p=" + std::to_string(page);
    std::printf("tag %d %d %s %s\n", commit, page, PageTag(options.port, target, false).c_str(),
                PageTag(options.port, target, true).c_str());
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) try {
  const Options options = ParseOptions(argc, argv);
  auto db = galvora::data::OpenDatabase(options.db, {.read_only = false});
  Scorer scorer(*db, options.seed);
  if (options.replay >= 0) {
    PrintTags(options, 0);
    for (int k = 1; k <= options.replay; ++k) {
      scorer.Next();
      PrintTags(options, k);
    }
    return 0;
  }
  signal(SIGINT, [](int) { g_stop = true; });
  signal(SIGTERM, [](int) { g_stop = true; });
  const auto interval = std::chrono::nanoseconds(1'000'000'000LL / options.rate);
  const double end = MonotonicSeconds() + options.seconds;
  auto next = std::chrono::steady_clock::now();
  for (int k = 1; !g_stop && MonotonicSeconds() < end; ++k) {
    scorer.Next();
    std::printf("commit %d %.6f\n", k, MonotonicSeconds());
    std::fflush(stdout);
    next += interval;
    std::this_thread::sleep_until(next);
  }
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "galvora-push-scorer: %s\n", e.what());
  return 1;
}
