// Rendered pages kept while they are exactly current: each is stored with the database change
// token it was built after, the moment its build began and the template stamps it read. Builds
// of one page run one at a time. A request takes a page whose build began after the request
// arrived, or one built after the very token the request read (while the template files it
// read are unchanged); otherwise it waits for the running build and looks again, and builds
// only when none runs. So one build serves every request that arrived before it began,
// however long they waited for a thread: a page is built at most once per change of the token.
// A request may wait without holding its thread: it is woken when the build ends (Start/Resume).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/mutex.h"
#include "html/inline_hashes.h"
#include "html/template_file.h"
#include "html/template_watch.h"
#include "results/page_rows.h"

namespace galvora::web {

class BuiltPage {
 public:
  // The body compressed with gzip and its entity tag.
  struct Compressed {
    std::string body;
    std::string etag;
  };

  int status = 200;
  std::string content_type = "text/html";  // the template's own <meta charset> names the encoding
  std::string body;
  std::string etag;       // entity tag of the body
  std::string csp;        // Content-Security-Policy of the page (empty: the plain policy)
  std::string token;      // database change token the page was built after
  // When its build began, or later when the build says so: the build read the token and every
  // file after this moment.
  std::chrono::steady_clock::time_point began{};
  std::vector<html::TemplateUse> templates;
  std::vector<results::ListedGymnast> gymnasts;  // a result page's listed gymnasts, for the search
  html::InlineHashes hashes;  // a board's table: its templates' inline blocks, for the board's policy
  int rotation_steps = -1;    // a board's rotation table: the page's squads or rotations

  // The gzip form, made by the first caller (with the body final) and kept with the page; many
  // threads may ask at once. Compressing takes a while: not for the HTTP event threads.
  const Compressed& Gzipped() const;
  bool gzipped() const { return lazy_->done.load(std::memory_order_acquire); }

  // The template watch's generation up to which the page's template files are known to be
  // unchanged (TemplateWatch::kUnwatched: checked by their stamps).
  std::uint64_t watched_generation() const { return lazy_->watched.load(std::memory_order_acquire); }
  void set_watched_generation(std::uint64_t generation) const {
    lazy_->watched.store(generation, std::memory_order_release);
  }

 private:
  struct Lazy {
    std::once_flag once;
    std::atomic<bool> done{false};
    Compressed form;
    std::atomic<std::uint64_t> watched{html::TemplateWatch::kUnwatched};
  };
  std::unique_ptr<Lazy> lazy_ = std::make_unique<Lazy>();
};

class PageCache {
  struct Slot;

 public:
  using Clock = std::chrono::steady_clock;
  // Builds the page: reads the database's change token first (after it is called) and records
  // it in the page. It may set the page's `began` to the later moment after which it read the
  // token and every file (a token read that waited for a poll begins late): requests that
  // arrived before that moment may then take the page too.
  using Builder = std::function<BuiltPage()>;
  // Called once, on the thread that ended a build and with no lock held, for a request that
  // waits for that build.
  using Wake = std::function<void()>;

  // Where a request that waits for a build stands (filled by Start, used by Resume).
  struct Wait {
    std::shared_ptr<Slot> slot;
    Clock::time_point arrived{};  // see Get
    std::uint64_t looked = 0;     // the builds up to this number were looked at
  };

  // The page for `key` holding every commit made before the request arrived: `arrived` is a
  // moment after it arrived (taken before `token` was read), `token` the change token it read.
  // That is the stored or last built page when its build began after `arrived`, or when it was
  // built after the same token and its templates are unchanged; else the page of a build
  // that begins after this call.
  std::shared_ptr<const BuiltPage> Get(const std::string& key, const std::string& token, const Builder& build,
                                       Clock::time_point arrived = Clock::now()) EXCLUDES(mutex_);

  // As Get, but a request whose page must come from a build another request runs does not wait
  // for it: the answer is null, `wake` is registered, and once it has been called the request
  // goes on with Resume(wait, ...) (same token and builder), which may again answer null.
  // `wait` must stay in place until then; after registering `wake` neither call touches it.
  // With `look_only` Resume takes the page of a build that has ended, when it may, and else
  // answers null without building or waiting (`wake` is not registered): for a request that
  // has waited long enough.
  std::shared_ptr<const BuiltPage> Start(const std::string& key, const std::string& token, Clock::time_point arrived,
                                         const Builder& build, Wait& wait, Wake wake) EXCLUDES(mutex_);
  std::shared_ptr<const BuiltPage> Resume(Wait& wait, const std::string& token, const Builder& build, Wake wake,
                                          bool look_only = false) EXCLUDES(mutex_);

  // The stored page for `key` when it was built after the same `token` and its templates are
  // unchanged; null otherwise. Never builds and never waits for a build.
  std::shared_ptr<const BuiltPage> Kept(const std::string& key, const std::string& token) EXCLUDES(mutex_);
  // The stored page for `key` when its build began after `arrived` (a request that arrived
  // before may take it without reading the token); null otherwise.
  std::shared_ptr<const BuiltPage> KeptSince(const std::string& key, Clock::time_point arrived) EXCLUDES(mutex_);
  // The newest stored page for `key` whatever the database state it holds (templates
  // unchanged); null when there is none. For an answer that says it may be older.
  std::shared_ptr<const BuiltPage> Newest(const std::string& key) EXCLUDES(mutex_);

  struct Stats {
    std::size_t hits = 0;    // answered by a stored page
    std::size_t builds = 0;  // pages built
    std::size_t shared = 0;  // answered by a build another request ran
  };
  Stats GetStats() const EXCLUDES(mutex_);

 private:
  // The state of one key; read and written under mutex_.
  struct Slot {
    std::shared_ptr<const BuiltPage> page;  // the stored page, when it may be reused
    bool building = false;
    std::uint64_t started = 0;                // builds started on this slot
    std::uint64_t finished = 0;               // number of the last build that ended
    std::shared_ptr<const BuiltPage> last;    // its page (null when it failed)
    std::vector<Wake> waiting;                // requests woken when the running build ends
    std::uint64_t used = 0;                   // when it was last asked for (see clock_)
  };
  // True when no template file the page was built from has changed since (by the watch when it
  // vouches for them, else by their stamps).
  bool TemplatesUnchanged(const BuiltPage& page);
  // The slot's stored page when it is current for a request that read `token` after
  // `arrived` (counted as a hit); a stored page whose templates changed is dropped. Lets go of
  // mutex_ while it reads the template files and holds it again on return.
  std::shared_ptr<const BuiltPage> StoredPage(Slot& slot, const std::string& token, Clock::time_point arrived)
      REQUIRES(mutex_);
  std::shared_ptr<Slot> SlotOf(const std::string& key) REQUIRES(mutex_);
  // The request's page, building it when no build runs; while one runs, waits for its end when
  // `wake` is null, else registers `wake` and answers null. Lets go of mutex_ while it builds.
  std::shared_ptr<const BuiltPage> Next(Wait& wait, const std::string& token, const Builder& build, Wake* wake,
                                        bool look_only = false)
      REQUIRES(mutex_);
  // Records the end of build `number` of `slot` and wakes the requests waiting for it (with
  // mutex_ let go meanwhile).
  void Finish(Slot& slot, std::uint64_t number, std::shared_ptr<const BuiltPage> page) REQUIRES(mutex_);

  static constexpr std::size_t kMaxPages = 512;
  html::TemplateWatch watch_;
  mutable Mutex mutex_;
  CondVar built_;  // a build ended
  std::unordered_map<std::string, std::shared_ptr<Slot>> slots_ GUARDED_BY(mutex_);
  Stats stats_ GUARDED_BY(mutex_);
  std::uint64_t clock_ GUARDED_BY(mutex_) = 0;  // counts the looks at slots
};

}  // namespace galvora::web
