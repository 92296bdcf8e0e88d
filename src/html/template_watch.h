// Tells without reading every template file whether any file a page was built from may have
// changed: inotify watches on the files and their folders, drained without blocking. Where
// inotify cannot vouch for a file (not available, out of watches, a symbolic link on the way,
// a network file system) the caller checks file stamps instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/mutex.h"
#include "html/template_file.h"

namespace galvora::html {

class TemplateWatch {
 public:
  // A generation no watch ever reaches: the files are to be checked by their stamps.
  static constexpr std::uint64_t kUnwatched = std::numeric_limits<std::uint64_t>::max();

  TemplateWatch();
  ~TemplateWatch();
  TemplateWatch(const TemplateWatch&) = delete;
  TemplateWatch& operator=(const TemplateWatch&) = delete;

  // The number of changes seen so far, counting every change to a watched file or folder
  // made before this call began (and every watch added). Never blocks.
  std::uint64_t Generation() EXCLUDES(mutex_);

  // Watches the files (and their folders) and answers the generation from which on each of
  // them has been watched, or kUnwatched when one of them cannot be watched. A page built
  // from these files after reading Generation() == g, with Watch(...) <= g, is unchanged as
  // long as Generation() still answers g.
  std::uint64_t Watch(const std::vector<TemplateUse>& files) EXCLUDES(mutex_);

  bool available() const { return fd_ >= 0; }

 private:
  // Reads the pending events; each batch counts as one change.
  void Drain() REQUIRES(mutex_);
  // The generation from which `path` has been watched, or kUnwatched.
  std::uint64_t WatchPath(const std::filesystem::path& path, bool folder) REQUIRES(mutex_);

  static constexpr std::size_t kMaxWatches = 4096;
  const int fd_;
  Mutex mutex_;
  std::uint64_t generation_ GUARDED_BY(mutex_) = 0;
  // Live watches and the generation each was added at.
  std::unordered_map<int, std::uint64_t> watches_ GUARDED_BY(mutex_);
  // Paths whose watch was confirmed since the last change (a change may have put another file
  // at the path: confirmed again then).
  std::unordered_map<std::string, int> confirmed_ GUARDED_BY(mutex_);
};

}  // namespace galvora::html
