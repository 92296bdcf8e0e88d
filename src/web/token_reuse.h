// Lets requests on a SQLite scoring file reuse the change token read last instead of reading it
// again (a read transaction with its file locks), while no process has written the file since.
// What a caller may rely on: a token Reusable() gives reflects every write that completed
// before the call began, exactly as a fresh read would.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/mutex.h"
#include "data/write_watch.h"

namespace galvora::web {

class TokenReuse {
 public:
  // Null where no write watch can vouch for the file (see data::WriteWatch::Open), and for
  // PostgreSQL, in-memory databases and "file:" URIs: their tokens are read every time.
  static std::unique_ptr<TokenReuse> Open(std::string_view uri);
  explicit TokenReuse(std::unique_ptr<data::WriteWatch> watch) : watch_(std::move(watch)) {}

  // What a request learned before it read the token itself; handed back to Keep().
  struct Ticket {
    std::uint64_t generation = 0;
    bool writer_idle = false;
  };
  // The kept token when nothing was written since it was read; otherwise nothing, and `ticket`
  // says how far the token the caller now reads may be kept.
  std::optional<std::string> Reusable(Ticket& ticket);
  // Offers `token`, read after Reusable() filled `ticket`, for reuse.
  void Keep(const Ticket& ticket, std::string token);
  // Nothing kept is reused any more (a read failed: the next requests read, as they would have).
  void Forget();

  // How many calls of Reusable() answered with the kept token.
  std::uint64_t reused() const;

 private:
  const std::unique_ptr<data::WriteWatch> watch_;
  mutable Mutex mutex_;
  std::uint64_t generation_ GUARDED_BY(mutex_) = 1;  // moves whenever a drain sees a write
  std::optional<std::string> kept_ GUARDED_BY(mutex_);
  std::uint64_t kept_generation_ GUARDED_BY(mutex_) = 0;
  std::uint64_t reused_ GUARDED_BY(mutex_) = 0;
};

}  // namespace galvora::web
