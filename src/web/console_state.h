// The console state that request threads read (page queue, meet name, refresh interval),
// guarded by the page-data lock, and the navigation menu built from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"

namespace galvora::web {

// The style attribute of the menu's paragraph (the page's security policy allows it by its hash).
inline constexpr std::string_view kMenuStyle = "line-height: 175%";


// What one page build reads of the console state, all of one version of it.
struct ConsoleSnapshot {
  std::string entry;      // the requested page's entry; empty for a page outside the queue
  std::string menu;       // the navigation menu with the requested page selected
  std::string meet_name;
  int refresh_rate = 0;   // seconds
  std::uint64_t version = 0;
  std::string public_url;  // the spectators' address, when set
  std::vector<std::string> queue;  // every entry of the queue, when asked for
};

class ConsoleState {
 public:
  // Changes, each under the page-data lock.
  void SetQueue(std::vector<std::string> entries) EXCLUDES(lock_);
  void AddPage(std::string entry) EXCLUDES(lock_);
  void SetMeetName(std::string name) EXCLUDES(lock_);
  void SetRefreshRate(int seconds) EXCLUDES(lock_);
  // The spectators' address shown by the QR page (empty: taken from each request's Host).
  void SetPublicUrl(std::string url) EXCLUDES(lock_);

  // The state a build of page `page` (-1 for home, -2 for none selected) reads, under one
  // acquisition of the lock; with `with_queue`, every entry of the queue as well.
  ConsoleSnapshot Snapshot(int page, bool with_queue = false) const EXCLUDES(lock_);

  // The state's version alone (what a kept page's identity needs), without building a menu.
  std::uint64_t Version() const EXCLUDES(lock_);
  std::string GetMeetName() const EXCLUDES(lock_);
  int GetRefreshRate() const EXCLUDES(lock_);
  int PageCount() const EXCLUDES(lock_);

 private:
  std::string BuildMenu(int page) const REQUIRES(lock_);

  mutable Mutex lock_;
  std::vector<std::string> queue_ GUARDED_BY(lock_);
  std::string meet_name_ GUARDED_BY(lock_);
  std::string public_url_ GUARDED_BY(lock_);
  int refresh_rate_ GUARDED_BY(lock_) = 5;
  // Changes by one with every change of the state (part of a rendered page's identity).
  std::uint64_t version_ GUARDED_BY(lock_) = 0;
};

}  // namespace galvora::web
