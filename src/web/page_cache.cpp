#include "web/page_cache.h"

#include "html/template_file.h"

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
    if (html::StatTemplateFile(use.path) != use.stamp) return false;
  return true;
}

std::shared_ptr<PageCache::Slot> PageCache::SlotOf(const std::string& key) {
  auto& slot = slots_[key];
  if (!slot) {
    if (slots_.size() > kMaxPages) {
      // Bounded: query parameters chosen by clients could otherwise grow the cache without end.
      // A slot still in use by a waiting request lives on with that request.
      std::erase_if(slots_, [&](const auto& item) { return item.first != key && !item.second->building; });
    }
    slot = std::make_shared<Slot>();
  }
  return slot;
}

std::shared_ptr<const BuiltPage> PageCache::StoredPage(Slot& slot, const std::string& token) {
  const std::shared_ptr<const BuiltPage> page = slot.page;
  if (!page || page->token != token) return nullptr;
  mutex_.Unlock();
  const bool unchanged = TemplatesUnchanged(*page);
  mutex_.Lock();
  if (unchanged) {
    ++stats_.hits;
    return page;
  }
  if (slot.page == page) slot.page.reset();
  return nullptr;
}

std::shared_ptr<const BuiltPage> PageCache::Kept(const std::string& key, const std::string& token) {
  MutexLock lock(mutex_);
  const auto found = slots_.find(key);
  if (found == slots_.end()) return nullptr;
  const std::shared_ptr<Slot> slot = found->second;
  return StoredPage(*slot, token);
}

std::shared_ptr<const BuiltPage> PageCache::Get(const std::string& key, const std::string& token,
                                                const Builder& build) {
  MutexLock lock(mutex_);
  const std::shared_ptr<Slot> slot = SlotOf(key);
  if (auto page = StoredPage(*slot, token)) return page;
  // The build whose page this request may take: the running one when it reads the same
  // database state, else the next one, which starts after this moment.
  bool joined = slot->building && slot->building_token == token;
  std::uint64_t needed = joined ? slot->started : slot->started + 1;
  for (;;) {
    if (slot->finished >= needed && slot->last) {
      const std::shared_ptr<const BuiltPage> page = slot->last;
      if (joined && slot->finished == needed) {
        // That build started before this request arrived and may have read a template file
        // that has changed since: its page is taken only while its templates are the same.
        joined = false;
        lock.Unlock();
        const bool current = TemplatesUnchanged(*page) && Settled(*page);
        lock.Lock();
        if (!current) {
          needed = slot->started + 1;
          continue;
        }
      }
      ++stats_.shared;
      return page;
    }
    if (slot->building) {
      built_.Wait(mutex_);
      continue;
    }
    // No build is running: this request builds, with its own token (read before the build).
    slot->building = true;
    slot->building_token = token;
    const std::uint64_t number = ++slot->started;
    lock.Unlock();
    std::shared_ptr<const BuiltPage> page;
    try {
      page = std::make_shared<const BuiltPage>(build());
    } catch (...) {
      lock.Lock();
      slot->building = false;
      slot->finished = number;
      slot->last.reset();  // the waiting requests build again
      built_.SignalAll();
      throw;
    }
    lock.Lock();
    ++stats_.builds;
    slot->building = false;
    slot->finished = number;
    slot->last = page;
    if (page->status == 200 && Settled(*page)) slot->page = page;
    built_.SignalAll();
    return page;
  }
}

PageCache::Stats PageCache::GetStats() const {
  MutexLock lock(mutex_);
  return stats_;
}

}  // namespace galvora::web
