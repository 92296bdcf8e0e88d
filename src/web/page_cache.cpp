#include "web/page_cache.h"

#include <algorithm>
#include <vector>

#include "html/template_file.h"
#include "web/entity_tag.h"
#include "web/http_response.h"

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

const BuiltPage::Compressed& BuiltPage::Gzipped() const {
  std::call_once(lazy_->once, [this] {
    lazy_->form.body = Gzip(body);
    lazy_->form.etag = EntityTag(lazy_->form.body, "-gz");
    lazy_->done.store(true, std::memory_order_release);
  });
  return lazy_->form;
}

bool PageCache::TemplatesUnchanged(const BuiltPage& page) {
  // Read after the request arrived: every change made before it is counted.
  const std::uint64_t generation = watch_.Generation();
  if (page.watched_generation() == generation) return true;
  for (const auto& use : page.templates)
    if (html::StatTemplateFile(use.path) != use.stamp) return false;
  // Unchanged as of this look, which came after `generation` was read: the watch vouches
  // for the files from then on when each was already watched.
  if (watch_.Watch(page.templates) <= generation) page.set_watched_generation(generation);
  return true;
}

std::shared_ptr<PageCache::Slot> PageCache::SlotOf(const std::string& key) {
  auto& slot = slots_[key];
  if (!slot) {
    if (slots_.size() > kMaxPages) {
      // Bounded: query parameters chosen by clients could otherwise grow the cache without end.
      // The half asked for least recently goes, so a flood of new keys leaves the pages
      // everybody reads in place. A slot still in use by a waiting request lives on with it.
      std::vector<std::uint64_t> uses;
      uses.reserve(slots_.size());
      for (const auto& item : slots_)
        if (item.second) uses.push_back(item.second->used);
      std::nth_element(uses.begin(), uses.begin() + static_cast<std::ptrdiff_t>(uses.size() / 2), uses.end());
      const std::uint64_t cut = uses[uses.size() / 2];
      std::erase_if(slots_, [&](const auto& item) {
        return item.first != key && !item.second->building && item.second->used < cut;
      });
    }
    slot = std::make_shared<Slot>();
  }
  slot->used = ++clock_;
  return slot;
}

std::shared_ptr<const BuiltPage> PageCache::StoredPage(Slot& slot, const std::string& token,
                                                       Clock::time_point arrived) {
  const std::shared_ptr<const BuiltPage> page = slot.page;
  if (!page) return nullptr;
  // Built after the request arrived: it read the token and the template files after that.
  if (page->began >= arrived) {
    ++stats_.hits;
    return page;
  }
  if (page->token != token) return nullptr;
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
  slot->used = ++clock_;
  return StoredPage(*slot, token, Clock::time_point::max());
}

std::shared_ptr<const BuiltPage> PageCache::KeptSince(const std::string& key, Clock::time_point arrived) {
  MutexLock lock(mutex_);
  const auto found = slots_.find(key);
  if (found == slots_.end() || !found->second->page || found->second->page->began < arrived) return nullptr;
  ++stats_.hits;
  return found->second->page;
}

std::shared_ptr<const BuiltPage> PageCache::Newest(const std::string& key) {
  std::shared_ptr<const BuiltPage> page;
  {
    MutexLock lock(mutex_);
    const auto found = slots_.find(key);
    if (found == slots_.end()) return nullptr;
    page = found->second->page;
  }
  return page && TemplatesUnchanged(*page) ? page : nullptr;
}

std::shared_ptr<const BuiltPage> PageCache::Get(const std::string& key, const std::string& token,
                                                const Builder& build, Clock::time_point arrived) {
  MutexLock lock(mutex_);
  Wait wait;
  wait.slot = SlotOf(key);
  wait.arrived = arrived;
  if (auto page = StoredPage(*wait.slot, token, arrived)) return page;
  return Next(wait, token, build, nullptr);
}

std::shared_ptr<const BuiltPage> PageCache::Start(const std::string& key, const std::string& token,
                                                  Clock::time_point arrived, const Builder& build, Wait& wait,
                                                  Wake wake) {
  MutexLock lock(mutex_);
  const std::shared_ptr<Slot> slot = SlotOf(key);
  if (auto page = StoredPage(*slot, token, arrived)) return page;
  wait.slot = slot;
  wait.arrived = arrived;
  wait.looked = 0;
  return Next(wait, token, build, &wake);
}

std::shared_ptr<const BuiltPage> PageCache::Resume(Wait& wait, const std::string& token, const Builder& build,
                                                   Wake wake, bool look_only) {
  MutexLock lock(mutex_);
  return Next(wait, token, build, &wake, look_only);
}

std::shared_ptr<const BuiltPage> PageCache::Next(Wait& wait, const std::string& token, const Builder& build,
                                                 Wake* wake, bool look_only) {
  // Held by the request itself: `wait` may be gone once `wake` is registered.
  const std::shared_ptr<Slot> slot = wait.slot;
  const Clock::time_point arrived = wait.arrived;
  for (;;) {
    if (slot->finished > wait.looked) {
      // A build ended that this request has not looked at: its page serves the request when
      // the build began after the request arrived, or when it read the same database state
      // and the template files it read are still the same.
      wait.looked = slot->finished;
      if (const std::shared_ptr<const BuiltPage> page = slot->last) {
        bool current = page->began >= arrived;
        if (!current && page->token == token) {
          mutex_.Unlock();
          current = TemplatesUnchanged(*page) && Settled(*page);
          mutex_.Lock();
        }
        if (current) {
          ++stats_.shared;
          return page;
        }
      }
      continue;  // (another build may have ended meanwhile)
    }
    if (look_only) return nullptr;
    if (slot->building) {
      if (wake == nullptr) {
        built_.Wait(mutex_);
        continue;
      }
      slot->waiting.push_back(std::move(*wake));
      return nullptr;
    }
    // No build is running: this request builds. The build reads its own token, after `began`.
    slot->building = true;
    const std::uint64_t number = ++slot->started;
    const Clock::time_point began = Clock::now();
    mutex_.Unlock();
    std::shared_ptr<const BuiltPage> page;
    try {
      // Read before the build reads any template file: a change after it moves the generation.
      const std::uint64_t generation = watch_.Generation();
      BuiltPage built = build();
      built.began = std::max(began, built.began);
      if (watch_.Watch(built.templates) <= generation) built.set_watched_generation(generation);
      page = std::make_shared<const BuiltPage>(std::move(built));
    } catch (...) {
      mutex_.Lock();
      Finish(*slot, number, nullptr);  // the waiting requests build again
      throw;
    }
    mutex_.Lock();
    ++stats_.builds;
    Finish(*slot, number, page);
    return page;
  }
}

void PageCache::Finish(Slot& slot, std::uint64_t number, std::shared_ptr<const BuiltPage> page) {
  slot.building = false;
  slot.finished = number;
  if (page && page->status == 200 && Settled(*page)) slot.page = page;
  slot.last = std::move(page);
  built_.SignalAll();
  if (slot.waiting.empty()) return;
  std::vector<Wake> waiting;
  waiting.swap(slot.waiting);
  mutex_.Unlock();
  for (Wake& wake : waiting) wake();
  mutex_.Lock();
}

PageCache::Stats PageCache::GetStats() const {
  MutexLock lock(mutex_);
  return stats_;
}

}  // namespace galvora::web
