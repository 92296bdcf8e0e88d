#include "html/template_watch.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace galvora::html {
namespace {

// Every change to a file's content, attributes or name, and to what a folder holds.
constexpr std::uint32_t kEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                  IN_MOVE_SELF | IN_MOVED_FROM | IN_MOVED_TO | IN_DONT_FOLLOW;

// File systems whose changes made elsewhere inotify does not see.
bool RemoteFileSystem(const std::string& path) {
  struct statfs info {};
  if (::statfs(path.c_str(), &info) != 0) return true;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969:      // NFS
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x517B:      // SMB
    case 0x65735546:  // FUSE
    case 0x01021997:  // 9P
    case 0x73757245:  // Coda
    case 0x564C:      // NCP
    case 0x7461636F:  // OCFS2
    case 0x47504653:  // GPFS
    case 0x5346414F:  // AFS
    case 0x6B414653:  // kAFS
    case 0x00C36400:  // Ceph
      return true;
    default: return false;
  }
}

// The absolute path when no symbolic link lies on the way (a change behind a link is not
// seen by a watch on the path); empty otherwise.
std::string PlainPath(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
  if (error) return {};
  const std::unique_ptr<char, decltype(&::free)> real(::realpath(absolute.c_str(), nullptr), &::free);
  if (!real || absolute.string() != real.get()) return {};
  return absolute.string();
}

}  // namespace

TemplateWatch::TemplateWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

TemplateWatch::~TemplateWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void TemplateWatch::Drain() {
  if (fd_ < 0) return;
  alignas(inotify_event) char buffer[8192];
  bool changed = false;
  for (;;) {
    const ssize_t length = ::read(fd_, buffer, sizeof buffer);
    if (length <= 0) {
      if (length < 0 && errno == EINTR) continue;
      break;
    }
    changed = true;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & IN_IGNORED) watches_.erase(event->wd);  // its file or folder is gone
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  if (!changed) return;
  ++generation_;
  // A name may now stand for another file (or none): each path is watched anew.
  confirmed_.clear();
}

std::uint64_t TemplateWatch::Generation() {
  MutexLock lock(mutex_);
  Drain();
  return generation_;
}

std::uint64_t TemplateWatch::WatchPath(const std::filesystem::path& path, bool folder) {
  const std::string key = path.string() + (folder ? "/" : "");
  if (const auto found = confirmed_.find(key); found != confirmed_.end()) {
    if (const auto watch = watches_.find(found->second); watch != watches_.end()) return watch->second;
  }
  const std::string plain = PlainPath(path);
  if (plain.empty() || RemoteFileSystem(plain) || watches_.size() >= kMaxWatches) return kUnwatched;
  const int wd = ::inotify_add_watch(fd_, plain.c_str(), kEvents | (folder ? IN_ONLYDIR : 0));
  if (wd < 0) return kUnwatched;
  auto [watch, added] = watches_.try_emplace(wd, 0);
  // Changes made before the watch existed were not seen: the generation moves with it.
  if (added) watch->second = ++generation_;
  confirmed_[key] = wd;
  return watch->second;
}

std::uint64_t TemplateWatch::Watch(const std::vector<TemplateUse>& files) {
  if (fd_ < 0) return kUnwatched;
  MutexLock lock(mutex_);
  Drain();  // a watch that is gone is not confirmed
  std::uint64_t since = 0;
  for (const TemplateUse& use : files) {
    const std::filesystem::path folder = std::filesystem::absolute(use.path).parent_path();
    since = std::max(since, WatchPath(folder, true));
    // A missing file is seen appearing by its folder's watch.
    if (use.stamp) since = std::max(since, WatchPath(use.path, false));
    if (since == kUnwatched) return kUnwatched;
  }
  return since;
}

}  // namespace galvora::html
