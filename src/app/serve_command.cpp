// "galvora-live serve": the web service without the operator window.
#include <algorithm>
#include <arpa/inet.h>
#include <malloc.h>
#include <signal.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/arg_reader.h"
#include "app/commands.h"
#include "data/database.h"
#include "data/meet_name.h"
#include "data/version.h"
#include "demo/demo_files.h"
#include "queue/queue_file.h"
#include "web/listen_addresses.h"
#include "web/live_service.h"
#include "web/qr_page.h"

namespace galvora::app {
namespace {

namespace fs = std::filesystem;

struct ServeOptions {
  std::string db;
  std::string queue;
  web::HttpOptions http;
  int refresh = 5;
  std::string templates;
  std::optional<int> meet;
  std::string public_url;
};

// The spectators' address for the QR page: an http or https URL without blanks or quotes; empty
// (as a service's settings file leaves it) means none.
std::string PublicUrl(const std::string& text) {
  if (text.empty()) return text;
  if (!web::IsPublicUrl(text))
    throw UsageError("--public-url must be an http:// or https:// address such as https://results.example.org/, not '" +
                     text + "'");
  return text;
}

// A host name, or a numeric IPv4 address that is really one: "999.1.1.1" must not end up
// listening on some other interface.
std::string BindAddress(const std::string& text) {
  const bool numeric = text.find_first_not_of("0123456789.") == std::string::npos;
  in_addr address{};
  if (numeric && inet_pton(AF_INET, text.c_str(), &address) != 1)
    throw UsageError("--bind must be an IPv4 address such as 127.0.0.1 or 0.0.0.0, not '" + text + "'");
  return text;
}

ServeOptions ParseServeOptions(const Args& args) {
  ServeOptions options;
  ArgReader reader(args);
  std::string option;
  while (reader.Next(option)) {
    if (option == "--db") options.db = reader.Value(option);
    else if (option == "--queue") options.queue = reader.Value(option);
    else if (option == "--port") options.http.port = reader.IntValue(option, 0, 65535);
    else if (option == "--bind") options.http.bind = BindAddress(reader.Value(option));
    else if (option == "--refresh") options.refresh = reader.IntValue(option, 5, 99);
    else if (option == "--templates") options.templates = reader.Value(option);
    else if (option == "--meet") options.meet = reader.IntValue(option, 0, 2147483647);
    else if (option == "--threads") options.http.threads = reader.IntValue(option, 1, 256);
    else if (option == "--build-threads") options.http.build_threads = reader.IntValue(option, 1, 256);
    else if (option == "--idle-timeout") options.http.idle_timeout_ms = reader.IntValue(option, 1, 3600) * 1000;
    else if (option == "--keep-alive") options.http.keep_alive_ms = reader.IntValue(option, 1, 3600) * 1000;
    else if (option == "--per-address") options.http.max_per_address = reader.IntValue(option, 0, 1000000);
    else if (option == "--busy-older") options.http.older_page_when_overloaded = true;
    else if (option == "--public-url") options.public_url = PublicUrl(reader.Value(option));
    else throw UsageError("unknown option " + option);
  }
  return options;
}

fs::path ExecutableDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : exe.parent_path();
}

// Every fresh page allocates and frees its working memory anew (rows, cells, the page text, some
// larger than the allocator's default limit for mapping memory of its own). By default the
// allocator hands freed memory back to the kernel, and the next page then takes page faults to
// get it again: about a fifth of a fresh page's CPU time. The server keeps what it freed instead,
// so its memory stays at its peak use.
void KeepFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // blocks up to 32 MB come from the reused heap
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);  // and free memory stays with it
}

// A path as one word for a shell command line: single-quoted unless it is plain.
std::string ShellWord(const std::string& path) {
  const bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("/._-+,:=@").find(c) != std::string_view::npos;
  });
  if (plain) return path;
  std::string word = "'";
  for (char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

}  // namespace

int ServeCommand(const Args& args) {
  ServeOptions options = ParseServeOptions(args);
  const bool default_demo = options.db.empty();
  if (default_demo) {
    const demo::DemoFiles demo = demo::EnsureDefaultDemo([](const demo::DemoFiles& files) {
      std::printf("Writing the demo meet to %s\n", files.database.c_str());
      std::fflush(stdout);
    });
    options.db = demo.database.string();
    if (options.queue.empty()) options.queue = demo.queue.string();
  } else if (options.queue.empty() && data::BackendOf(options.db) == data::Backend::SQLite) {
    const fs::path beside = fs::path(data::SqlitePath(options.db)).parent_path() / "demo-pages.txt";
    if (fs::exists(beside)) options.queue = beside.string();
  }
  const fs::path template_dir =
      options.templates.empty() ? ExecutableDir() / "VendrelTemplates" : fs::path(options.templates);

  KeepFreedMemory();

  // SIGINT and SIGTERM are taken by this thread only: block them before the service starts its threads.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // Everything is checked before the port opens: a database that cannot be opened or has
  // another version ends the command with a clear message. Once serving, a lost database is
  // recovered from without a restart.
  std::string meet_name;
  {
    auto db = data::OpenDatabase(options.db, {.look_only = true});  // leaves nothing beside a wrong file
    const data::VersionCheckResult version = data::CheckDatabaseVersion(*db);
    if (!version.matches()) throw std::runtime_error(data::VersionMismatchMessage(version));
    const std::optional<std::string> name = data::ReadMeetName(*db, options.meet);
    if (!name && options.meet)
      std::fprintf(stderr, "galvora-live serve: warning: the database has no meet %d; pages show no meet name\n",
                   *options.meet);
    meet_name = name.value_or(std::string());
  }
  if (!fs::exists(template_dir / "body.htm"))
    std::fprintf(stderr, "galvora-live serve: warning: no body.htm in %s; pages will be empty\n",
                 template_dir.c_str());
  web::LiveService service({options.db, template_dir, options.http});
  web::ConsoleState& console = service.console();
  if (!options.queue.empty()) console.SetQueue(queue::ReadQueueFile(options.queue));
  console.SetMeetName(meet_name);
  console.SetRefreshRate(options.refresh);
  console.SetPublicUrl(options.public_url);

  service.Start(options.http.port, options.http.bind);
  std::printf("Galvora Live serving %s (%d pages, meet \"%s\") on %s port %d\n",
              data::DisplayName(options.db).c_str(), console.PageCount(), meet_name.c_str(),
              options.http.bind == "0.0.0.0" ? "every interface" : options.http.bind.c_str(), service.port());
  for (const std::string& line :
       web::ListenNotice(options.http.bind, service.port(), options.public_url, web::MachineAddresses()))
    std::printf("%s\n", line.c_str());
  if (default_demo)
    std::printf("The demo's Day 2 is in progress. To see its pages change, enter its scores live in another "
                "terminal:\n  %s demo-score --db %s --again\n",
                ShellWord((ExecutableDir() / "galvora-live").string()).c_str(), ShellWord(options.db).c_str());
  std::fflush(stdout);
  std::string last_status;
  const timespec tick{1, 0};
  for (;;) {
    const int sig = sigtimedwait(&stop_signals, nullptr, &tick);
    if (sig == SIGINT || sig == SIGTERM) break;
    const pool::PoolCounts counts = service.PoolCounts();
    const std::string status = "Clients: " + std::to_string(service.OpenConnections()) +
                               "  # in Pool: " + std::to_string(counts.created) +
                               "  Avail in Pool: " + std::to_string(counts.available);
    if (status != last_status) {
      std::printf("%s\n", status.c_str());
      std::fflush(stdout);
      last_status = status;
    }
  }
  std::printf("Stopping: finishing the requests in flight\n");
  std::fflush(stdout);
  service.Stop();  // closes the port, waits for the requests in flight, clears the pool
  return 0;
}

}  // namespace galvora::app
