#include "data/write_watch.h"

#include "data/wal_write_lock.h"

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <system_error>

namespace galvora::data {
namespace {

// File systems whose writes all pass through this kernel, so inotify sees every process's
// writes. Network and FUSE file systems are left out (a writer on another machine or behind the
// daemon makes no event here), and so is overlayfs (a write to a layer below shows nothing).
constexpr unsigned long kLocalFileSystems[] = {
    EXT4_SUPER_MAGIC,   // ext2, ext3, ext4
    XFS_SUPER_MAGIC,  BTRFS_SUPER_MAGIC, TMPFS_MAGIC, RAMFS_MAGIC, F2FS_SUPER_MAGIC, REISERFS_SUPER_MAGIC,
    0x3153464aUL,  // JFS
    0x2fc12fc1UL,  // ZFS
    0xca451a4eUL,  // bcachefs
};

bool OnLocalFileSystem(const std::filesystem::path& folder) {
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) return false;
  const auto type = static_cast<unsigned long>(info.f_type);
  return std::find(std::begin(kLocalFileSystems), std::end(kLocalFileSystems), type) != std::end(kLocalFileSystems);
}

// Events on the folder's own watch that end it: nothing more will be reported.
constexpr std::uint32_t kWatchEnded = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

}  // namespace

std::unique_ptr<WriteWatch> WriteWatch::Open(const std::filesystem::path& db_file) {
  std::error_code error;
  // The folder that holds the file itself: SQLite puts -wal and -journal beside the link's target.
  const std::filesystem::path file = std::filesystem::canonical(db_file, error);
  if (error) return nullptr;
  struct stat st {};
  // A second name in another folder would let writes through it pass unseen.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return nullptr;
  const std::filesystem::path folder = file.parent_path();
  if (!OnLocalFileSystem(folder)) return nullptr;
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;  // unavailable, or too many instances (EMFILE)
  std::unique_ptr<WriteWatch> watch(new WriteWatch(fd, file));
  constexpr std::uint32_t kMask =
      IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  if (::inotify_add_watch(fd, folder.c_str(), kMask) < 0) return nullptr;  // e.g. ENOSPC: the watch limit
  return watch;
}

WriteWatch::WriteWatch(int fd, std::filesystem::path file)
    : fd_(fd), file_(std::move(file)), name_(file_.filename().string()) {}

WriteWatch::~WriteWatch() { ::close(fd_); }

bool WriteWatch::Drain() {
  bool wrote = false;
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) break;
    if (got <= 0) {  // cannot happen with a working descriptor: it can no longer vouch
      ended_.store(true);
      break;
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const std::string_view name(buffer + at + sizeof event, ::strnlen(buffer + at + sizeof event, event.len));
      at += sizeof event + event.len;
      if (event.mask & IN_Q_OVERFLOW) wrote = true;
      if (event.mask & kWatchEnded) ended_.store(true);
      if (name.empty() || !name.starts_with(name_)) continue;
      const std::string_view suffix = name.substr(name_.size());
      if (suffix.empty() || suffix == "-wal" || suffix == "-journal") wrote = true;
    }
  }
  return wrote || ended_.load();
}

bool WriteWatch::WriteUnderway() const { return WalWriteLocked(file_); }

}  // namespace galvora::data
