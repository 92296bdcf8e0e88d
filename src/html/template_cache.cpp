#include "html/template_cache.h"

#include <algorithm>
#include <ctime>

namespace galvora::html {
namespace {

std::int64_t WallClockNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

Template TemplateCache::Get(const std::filesystem::path& path) {
  const std::string key = path.string();
  {
    MutexLock lock(mutex_);
    const auto stamp = StatTemplateFile(path);
    const auto found = entries_.find(key);
    if (!stamp) {
      if (found != entries_.end()) entries_.erase(found);
      return Template();
    }
    if (found != entries_.end() && found->second.settled && found->second.stamp == *stamp) {
      ++stats_.hits;
      return found->second.prototype;
    }
  }

  // Read outside the lock so that requests for other files are not held up. The clock is read
  // before the file, so any write after this moment leaves different times behind.
  const std::int64_t read_at = WallClockNs();
  auto file = ReadTemplateFile(path);

  MutexLock lock(mutex_);
  ++stats_.reads;
  if (!file) {
    entries_.erase(key);
    return Template();
  }
  const std::int64_t last_change = std::max(file->stamp.modified_ns, file->stamp.changed_ns);
  Entry entry{file->stamp, read_at - last_change > settle_time_.count(), Template::FromText(std::move(file->text))};
  Template copy = entry.prototype;
  entries_.insert_or_assign(key, std::move(entry));
  return copy;
}

TemplateCache::Stats TemplateCache::GetStats() const {
  MutexLock lock(mutex_);
  return stats_;
}

}  // namespace galvora::html
