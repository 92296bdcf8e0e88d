// A cache of parsed template files that hands out a fresh copy per request and re-reads a file
// as soon as it changed on disk, so an edited template applies from the next request on.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "base/mutex.h"
#include "html/template.h"
#include "html/template_file.h"

namespace galvora::html {

// Thread-safe. Every Get looks at the file on disk (device, inode, size, modification and
// status-change times with nanosecond precision) and re-reads it when any of them differ from the
// cached version. A file whose last change lies less than `settle_time` before it was read is
// re-read on every Get until a read happens later than that, because file systems keep times
// with a coarse resolution and two writes close together can leave the same times behind.
class TemplateCache {
 public:
  struct Stats {
    std::size_t hits = 0;   // Get answered from the cached parse
    std::size_t reads = 0;  // Get read and parsed the file
  };

  explicit TemplateCache(std::chrono::nanoseconds settle_time = std::chrono::seconds(3))
      : settle_time_(settle_time) {}

  // A copy of the template at `path`, ready to fill; an empty Template when the file is
  // missing, empty or unreadable (as Template::Load).
  Template Get(const std::filesystem::path& path) EXCLUDES(mutex_);

  Stats GetStats() const EXCLUDES(mutex_);

 private:
  struct Entry {
    FileStamp stamp;
    bool settled = false;  // read long enough after its last change to be trusted
    Template prototype;
  };

  const std::chrono::nanoseconds settle_time_;
  mutable Mutex mutex_;
  std::unordered_map<std::string, Entry> entries_ GUARDED_BY(mutex_);
  Stats stats_ GUARDED_BY(mutex_);
};

}  // namespace galvora::html
