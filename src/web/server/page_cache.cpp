#include "web/server/page_cache.h"

#include "web/template_file.h"

namespace galvora::web {
namespace {

// A file changed this recently may change again within its file system's timestamp
// resolution without its stamp moving: pages built from it are not kept.
constexpr std::int64_t kSettleNs = 3'000'000'000;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch()).count();
}

bool Settled(const BuiltPage& page) {
  const std::int64_t now = NowNs();
  for (const auto& use : page.templates)
    if (use.stamp && now - use.stamp->changed_ns < kSettleNs) return false;
  return true;
}

}  // namespace

bool PageCache::TemplatesUnchanged(const BuiltPage& page) {
  for (const auto& use : page.templates)
    if (StatTemplateFile(use.path) != use.stamp) return false;
  return true;
}

std::shared_ptr<const BuiltPage> PageCache::Get(const std::string& key, const std::string& token,
                                                const Builder& build) {
  std::unique_lock lock(mutex_);
  for (;;) {
    Slot& slot = slots_[key];
    if (slot.page && slot.page->token == token) {
      auto page = slot.page;
      lock.unlock();
      if (TemplatesUnchanged(*page)) {
        std::lock_guard count(mutex_);
        ++stats_.hits;
        return page;
      }
      lock.lock();
      Slot& again = slots_[key];
      if (again.page == page) again.page.reset();
      continue;
    }
    if (slot.building && slot.building_token == token) {
      built_.wait(lock);
      continue;
    }
    if (slot.building) {
      // Another build for an older token is running; build this one without waiting for it.
      lock.unlock();
      auto page = std::make_shared<const BuiltPage>(build());
      lock.lock();
      ++stats_.builds;
      return page;
    }
    slot.building = true;
    slot.building_token = token;
    lock.unlock();
    std::shared_ptr<const BuiltPage> page;
    try {
      page = std::make_shared<const BuiltPage>(build());
    } catch (...) {
      lock.lock();
      slots_[key].building = false;
      built_.notify_all();
      throw;
    }
    lock.lock();
    ++stats_.builds;
    if (slots_.size() > kMaxPages) {
      // Bounded: query parameters chosen by clients could otherwise grow the cache without end.
      std::erase_if(slots_, [&](const auto& item) { return item.first != key && !item.second.building; });
    }
    Slot& done = slots_[key];
    done.building = false;
    if (page->status == 200 && Settled(*page)) done.page = page;
    built_.notify_all();
    return page;
  }
}

PageCache::Stats PageCache::GetStats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

}  // namespace galvora::web
