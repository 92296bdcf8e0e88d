#include "web/token_reuse.h"

#include <filesystem>

#include "data/database.h"

namespace galvora::web {

// Why a kept token is exact (every write completed before a request is on its page):
//
// 1. A writer's write() to the file, its -wal or -journal queues an inotify event before the
//    call returns in the writer. So once a write has completed, the next drain of the watch,
//    by whichever request, sees it (or an overflow, which counts as a write). No thread drains
//    in the background: the only gap between a write and a decision is the request's own.
// 2. The drain and the generation it moves happen under one lock, and so does each request's
//    look at the generation after its own drain. A request that drains nothing while another
//    one is draining an event therefore still finds the generation moved: it never takes the
//    event as seen while the token kept is the one from before it.
// 3. A token is kept with the generation a request found after its drain, and only if no drain
//    has seen a write since (the generation is unchanged when the token is offered). Writes
//    whose events come later move the generation, so any request after them reads again.
// 4. A WAL commit is made visible last, by the -shm index, which makes no event: a request may
//    drain a commit's -wal writes and read the token just before that. Its token is kept only if
//    no writer held the write lock between its drain and its read; a writer holds that lock
//    from before its first -wal write until its commit is visible, so every writer whose events
//    were drained by then had finished. Otherwise the token is used once and the next request
//    reads again. In rollback-journal modes the commit is itself a write (the journal removed,
//    truncated or zeroed), which comes after the commit, so rule 1 covers it.
// Wherever the watch cannot vouch (another file system, a link elsewhere, inotify's limits, the
// folder gone) there is no TokenReuse, or every drain counts as a write: the token is read as
// if there were none. Nothing depends on time.

std::unique_ptr<TokenReuse> TokenReuse::Open(std::string_view uri) {
  if (data::BackendOf(uri) != data::Backend::SQLite) return nullptr;
  const std::string_view path = data::SqlitePath(uri);
  if (path.empty() || path == ":memory:" || path.starts_with("file:")) return nullptr;
  auto watch = data::WriteWatch::Open(std::filesystem::path(path));
  if (!watch) return nullptr;
  return std::make_unique<TokenReuse>(std::move(watch));
}

std::optional<std::string> TokenReuse::Reusable(Ticket& ticket) {
  {
    MutexLock lock(mutex_);
    if (watch_->Drain()) ++generation_;
    if (kept_ && kept_generation_ == generation_) {
      ++reused_;
      return kept_;
    }
    ticket.generation = generation_;
  }
  ticket.writer_idle = !watch_->WriteUnderway();
  return std::nullopt;
}

void TokenReuse::Keep(const Ticket& ticket, std::string token) {
  if (!ticket.writer_idle) return;
  MutexLock lock(mutex_);
  if (ticket.generation != generation_) return;
  kept_ = std::move(token);
  kept_generation_ = generation_;
}

void TokenReuse::Forget() {
  MutexLock lock(mutex_);
  ++generation_;
  kept_.reset();
}

std::uint64_t TokenReuse::reused() const {
  MutexLock lock(mutex_);
  return reused_;
}

}  // namespace galvora::web
