// Benchmark helper: the cost of one page right after a commit, against one read of that
// meet's gymnast rows from the same database. Prints one line per page:
//   page P fresh_ms MEDIAN select_ms MEDIAN rows_listed N bytes B fresh_min_ms MIN select_min_ms MIN
//   [fresh_cpu_ms MEDIAN select_cpu_ms MEDIAN]
// (the minimum of the repetitions is the cost with the least interference from other load).
// With --pid (the server's process) it also prints CPU times: the server's threads' time on a
// CPU during the request, and this thread's during the select. On a machine busy with other
// work they hold much steadier than elapsed times, which include waiting for a CPU.
// The server must already serve the database at 127.0.0.1:PORT.
#include <poll.h>
#include <sys/socket.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "data/database.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string db;
  int port = 0;
  int meet = 1;
  std::vector<int> pages;
  int repeat = 15;
  int pid = 0;  // the server's process, for its CPU time
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--db") options.db = value;
    else if (name == "--port") options.port = std::stoi(value);
    else if (name == "--meet") options.meet = std::stoi(value);
    else if (name == "--repeat") options.repeat = std::max(1, std::stoi(value));
    else if (name == "--pid") options.pid = std::stoi(value);
    else if (name == "--pages") galvora::bench::AppendPageList(value, options.pages);
    else throw std::invalid_argument("unknown option " + std::string(name));
  }
  if (options.db.empty() || options.port == 0 || options.pages.empty())
    throw std::invalid_argument("usage: galvora-fresh-page --db URI --port N --meet M --pages P,P,... [--repeat K]");
  return options;
}

// An HTTP/1.1 client on one kept-alive loopback connection, as the select below runs on an
// open database connection: a page's time is the server's, not a connection set-up.
class HttpClient {
 public:
  explicit HttpClient(int port) : port_(port) {}

  // Opens a new connection when the server has closed the kept one (call before timing).
  void Ready() {
    if (socket_) {
      pollfd probe{socket_->fd(), POLLIN, 0};
      char byte = 0;
      if (::poll(&probe, 1, 0) == 0 || ::recv(socket_->fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) return;
      socket_.reset();
    }
    socket_.emplace(port_, /*no_delay=*/true);
    if (!socket_->connected()) {
      socket_.reset();
      throw std::runtime_error("connect failed");
    }
  }

  // One GET; returns the body (throws on anything but a whole 200 answer).
  std::string Get(const std::string& target) {
    Ready();
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(socket_->fd(), request.data(), request.size(), MSG_NOSIGNAL);
    std::string data;
    char buffer[65536];
    std::size_t header_end = std::string::npos, length = 0;
    while (header_end == std::string::npos || data.size() < header_end + 4 + length) {
      const ssize_t n = ::recv(socket_->fd(), buffer, sizeof buffer, 0);
      if (n <= 0) break;
      data.append(buffer, static_cast<std::size_t>(n));
      if (header_end == std::string::npos && (header_end = data.find("\r\n\r\n")) != std::string::npos) {
        const std::size_t at = data.find("Content-Length: ");
        if (at == std::string::npos || at > header_end) break;
        length = std::stoul(data.substr(at + 16));
      }
    }
    if (data.compare(0, 12, "HTTP/1.1 200") != 0 || header_end == std::string::npos ||
        data.size() < header_end + 4 + length) {
      socket_.reset();
      throw std::runtime_error("page " + target + " failed: " + data.substr(0, 80));
    }
    return data.substr(header_end + 4, length);
  }

 private:
  int port_;
  std::optional<galvora::bench::LoopbackSocket> socket_;
};

// Nanoseconds the threads of process `pid` have spent on a CPU (the scheduler's account).
std::uint64_t ProcessCpuNs(int pid) {
  std::uint64_t total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream in(task.path() / "schedstat");
    std::uint64_t ns = 0;
    if (in >> ns) total += ns;
  }
  return total;
}

double ThreadCpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Reads every value of every gymnast row of the meet, as a copy of the rows would.
double TimeSelect(galvora::data::Database& db, int meet) {
  const auto start = Clock::now();
  auto rows = db.Query("select * from gymnasts where meetid = " + std::to_string(meet));
  const int columns = rows->ColumnCount();
  std::size_t touched = 0;
  while (rows->Next()) {
    for (int c = 0; c < columns; ++c) {
      switch (rows->Kind(c)) {
        case galvora::data::ValueKind::Null: break;
        case galvora::data::ValueKind::Integer: touched += static_cast<std::size_t>(rows->GetInt(c)); break;
        case galvora::data::ValueKind::Real: touched += static_cast<std::size_t>(rows->GetDouble(c)); break;
        case galvora::data::ValueKind::Text: touched += rows->GetText(c).size(); break;
      }
    }
  }
  const double ms = Ms(Clock::now() - start);
  if (touched == 0) std::fprintf(stderr, "warning: meet %d has no gymnast rows\n", meet);
  return ms;
}

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string_view::npos; pos = text.find(what, pos + what.size())) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) try {
  const Options options = ParseOptions(argc, argv);
  auto writer = galvora::data::OpenDatabase(options.db, {.read_only = false});
  auto reader = galvora::data::OpenDatabase(options.db);
  // A judge's correction of one score of the meet (alternately up and back down): every kept
  // page becomes stale. (An update to the same value is no commit at all on SQLite.)
  const std::string meet = std::to_string(options.meet);
  const std::string first = "(select min(num) from gymnasts where meetid = " + meet + " and e1final > 0)";
  int commits = 0;
  const auto commit = [&] {
    const char* step = commits++ % 2 ? "- 0.001" : "+ 0.001";
    writer->Exec("update gymnasts set e1final = e1final " + std::string(step) + " where meetid = " + meet +
                 " and num = " + first);
  };
  // Steady state first: the server's threads and their allocators warm up over the first
  // builds after it starts, which would otherwise weigh on the first page measured.
  HttpClient http(options.port);
  for (int i = 0; i < 20; ++i) {
    commit();
    http.Get("/?p=" + std::to_string(options.pages.front()));
  }
  for (const int page : options.pages) {
    const std::string target = "/?p=" + std::to_string(page);
    std::string body = http.Get(target);  // warm: workspace tables, templates
    TimeSelect(*reader, options.meet);
    std::vector<double> fresh, select, fresh_cpu, select_cpu;
    for (int i = 0; i < options.repeat; ++i) {
      commit();
      http.Ready();
      const std::uint64_t server_before = options.pid ? ProcessCpuNs(options.pid) : 0;
      const auto start = Clock::now();
      body = http.Get(target);
      fresh.push_back(Ms(Clock::now() - start));
      if (options.pid) fresh_cpu.push_back(static_cast<double>(ProcessCpuNs(options.pid) - server_before) / 1e6);
      const double select_before = ThreadCpuMs();
      select.push_back(TimeSelect(*reader, options.meet));
      select_cpu.push_back(ThreadCpuMs() - select_before);
    }
    std::printf("page %d fresh_ms %.3f select_ms %.3f rows_listed %zu bytes %zu fresh_min_ms %.3f select_min_ms %.3f",
                page, Median(fresh), Median(select), Count(body, "<tr"), body.size(),
                *std::min_element(fresh.begin(), fresh.end()), *std::min_element(select.begin(), select.end()));
    if (options.pid) std::printf(" fresh_cpu_ms %.3f select_cpu_ms %.3f", Median(fresh_cpu), Median(select_cpu));
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "galvora-fresh-page: %s\n", e.what());
  return 1;
}
