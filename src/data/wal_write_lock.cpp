#include "data/wal_write_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>
#include <vector>

#include "base/mutex.h"

namespace galvora::data {
namespace {

// The byte of the -shm file that SQLite's writers lock (WAL_WRITE_LOCK, the first of the eight
// lock bytes at offset 120 of the wal-index; part of SQLite's documented WAL format).
constexpr off_t kWriteLockByte = 120;

// Descriptors of -shm files opened to test their lock, one per file (device and inode), kept
// open until the process ends. Closing any descriptor of a file drops every POSIX lock this
// process holds on it, SQLite's own included, so none is ever closed. There are few: a -shm
// file lasts as long as any connection to its database is open.
class ShmDescriptors {
 public:
  // A descriptor of `shm` as it is now; -1 and errno when it cannot be opened.
  int Of(const std::filesystem::path& shm) {
    struct stat st {};
    if (::stat(shm.c_str(), &st) != 0) return -1;
    MutexLock lock(mutex_);
    if (const auto found = kept_.find({st.st_dev, st.st_ino}); found != kept_.end()) return found->second;
    if (kept_.size() + replaced_.size() >= kLimit) {
      errno = EMFILE;
      return -1;
    }
    const int fd = ::open(shm.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0) {
      replaced_.push_back(fd);
      return -1;
    }
    // Replaced between stat and open: the new file is the one to test, and it may be kept already.
    const auto [at, added] = kept_.try_emplace({st.st_dev, st.st_ino}, fd);
    if (!added) replaced_.push_back(fd);
    return at->second;
  }

 private:
  static constexpr std::size_t kLimit = 64;
  Mutex mutex_;
  std::map<std::pair<dev_t, ino_t>, int> kept_ GUARDED_BY(mutex_);
  std::vector<int> replaced_ GUARDED_BY(mutex_);  // open too, for the reason above
};

ShmDescriptors& Descriptors() {
  static ShmDescriptors descriptors;
  return descriptors;
}

}  // namespace

bool WalWriteLocked(const std::filesystem::path& db_file) {
  std::filesystem::path shm = db_file;
  shm += "-shm";
  const int fd = Descriptors().Of(shm);
  if (fd < 0) return errno != ENOENT;
  // An open-file-description lock test conflicts with the POSIX locks SQLite takes, those of
  // this process included (a plain F_GETLK would not report this process's own).
  struct flock test {};
  test.l_type = F_WRLCK;
  test.l_whence = SEEK_SET;
  test.l_start = kWriteLockByte;
  test.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &test) != 0) return true;
  return test.l_type != F_UNLCK;
}

}  // namespace galvora::data
