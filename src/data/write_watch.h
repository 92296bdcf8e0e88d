// Tells whether anyone wrote a SQLite scoring file since the last look: an inotify watch on the
// file's folder, so that a -wal or -journal created, replaced or written and the file itself
// written or replaced are all seen, whichever process wrote them. The -shm file, which readers
// change too, and every other name in the folder are ignored.
// A caller may rely on this: once a write() to one of those files has returned in any process,
// the next Drain() (of any thread) returns true. Open() gives null wherever that cannot be
// vouched for, and the caller then has to read the database as if every look found a write.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace galvora::data {

class WriteWatch {
 public:
  // Null when the watch cannot vouch for every write: the file is missing, not a regular file or
  // has another name elsewhere; its folder is not on a local file system (where inotify sees
  // other processes' writes: not NFS, SMB, FUSE or an overlay); or inotify is unavailable or
  // its limits are reached.
  static std::unique_ptr<WriteWatch> Open(const std::filesystem::path& db_file);
  ~WriteWatch();
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;

  // Reads every queued event without waiting. True when one concerns the scoring file, its -wal
  // or its -journal, when the queue overflowed (events were lost), or once the folder's watch
  // has ended (folder removed, moved or unmounted): from then on it is true on every call.
  // Safe to call from several threads; each queued event is seen by one of them.
  bool Drain();

  // The inotify descriptor (non-blocking), for a thread that waits for writes with poll/epoll.
  int fd() const { return fd_; }

  // True while a writer of the (WAL) database is inside a write transaction, or when that cannot
  // be told. A WAL commit becomes visible only after its last write to the -wal, by a change of
  // the -shm index that makes no event: a change token read after a Drain() that saw the writes
  // may still precede it. Read it again later unless this was false between Drain() and the read.
  bool WriteUnderway() const;

 private:
  WriteWatch(int fd, std::filesystem::path file);

  const int fd_;
  const std::filesystem::path file_;  // the scoring file, links resolved
  const std::string name_;  // the scoring file's name within its folder
  std::atomic<bool> ended_{false};
};

}  // namespace galvora::data
