// Whether a writer is inside a write transaction of a SQLite WAL database right now, in this
// process or any other on this machine: the lock SQLite's writers hold on the -shm file from
// before their first write to the -wal until after the commit is visible to readers.
// Used to tell whether a change token just read could precede a commit whose writes were
// already seen: the commit's last step (publishing it in the -shm index) writes to no file.
#pragma once

#include <filesystem>

namespace galvora::data {

// True while some connection holds the writers' lock of the WAL database `db_file`, or when
// that cannot be told. False when no writer holds it, and when the database has no -shm file
// (it is not in WAL mode, whose writers commit by a write to the file or its -journal).
// Looks without taking any lock, so it never delays a writer.
bool WalWriteLocked(const std::filesystem::path& db_file);

}  // namespace galvora::data
