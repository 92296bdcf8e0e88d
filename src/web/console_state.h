// The console state that request threads read (page queue, meet name, refresh interval),
// guarded by the page-data lock, and the navigation menu built from it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace galvora::web {

class ConsoleState {
 public:
  // Changes, each under the page-data lock.
  void SetQueue(std::vector<std::string> entries);
  void AddPage(std::string entry);
  void SetMeetName(std::string name);
  void SetRefreshRate(int seconds);

  // The four accessors of the request path, each under the page-data lock.
  std::string GetMeetName() const;
  int GetRefreshRate() const;
  std::string BuildMenu(int page) const;
  std::string GetPageEntry(int page) const;

  int PageCount() const;
  // Changes by one with every change of the state (part of a rendered page's identity).
  std::uint64_t Version() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> queue_;
  std::string meet_name_;
  int refresh_rate_ = 5;
  std::uint64_t version_ = 0;
};

}  // namespace galvora::web
