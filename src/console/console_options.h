// The operator window's command line:
//   galvora-live-console [--db URI] [--open-queue FILE] [--start] [--port N] [--bind ADDR]
//                       [--public-url URL] [--screenshot FILE.png] [--restore FILE]
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace galvora::console {

struct ConsoleOptions {
  std::string db;           // the scoring database instead of the registered server
  std::string open_queue;   // a page queue file to load
  bool start = false;       // start the web service once the window has loaded
  std::optional<int> port;  // 1..65535; the port box's start value
  std::string bind = "0.0.0.0";
  std::string public_url;   // the spectators' address the QR poster carries
  std::string screenshot;   // save a picture of the loaded window as PNG and end
  std::string restore;      // a window state saved before a restart, to serve again
  bool help = false;
};

// A mistake on the command line.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

extern const char* const kConsoleUsage;

// Throws UsageError.
ConsoleOptions ParseConsoleOptions(const std::vector<std::string>& args);

}  // namespace galvora::console
