/*
 * Builds the demo's scoring database and its page queue, and decides when they have to be built
 * again. The database is written under a temporary name and renamed into place, and the queue is
 * then made from the finished file. The default demo is kept as it is while its queue exists and
 * its stamp is current.
 */
#include "demo/demo_files.h"

#include <cstdlib>

#include "demo/demo_pages.h"
#include "queue/queue_file.h"

namespace galvora::demo {
namespace {

namespace fs = std::filesystem;

void RemoveSqliteFiles(const fs::path& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path.string() + suffix);
}

}  // namespace

void WriteDemoQueue(data::Database& db, const fs::path& queue) {
  queue::WriteQueueFile(queue, BuildDemoPages(db), "Demo page queue: one page entry per line.");
}

DemoFiles WriteSqliteDemo(const fs::path& path, const DemoOptions& options) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  const fs::path temp = path.string() + ".new";
  RemoveSqliteFiles(temp);
  {
    auto db = data::OpenDatabase(temp.string(), {.read_only = false, .create = true});
    WriteDemoMeet(*db, options);
    // Moves everything from the -wal into the main file, since the rename below carries only the
    // main file over.
    db->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  // The old side files must go as well: a leftover -wal or -journal would otherwise sit beside a
  // database it does not belong to.
  RemoveSqliteFiles(path);
  fs::rename(temp, path);
  RemoveSqliteFiles(temp);
  DemoFiles files{path, path.parent_path() / "demo-pages.txt"};
  auto db = data::OpenDatabase(path.string());
  WriteDemoQueue(*db, files.queue);
  return files;
}

DemoFiles DefaultDemoFiles() {
  fs::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".local" / "share";
  else base = fs::current_path();
  const fs::path dir = base / "galvora-live";
  return {dir / "demo.sqlite", dir / "demo-pages.txt"};
}

bool IsCurrentDemo(const fs::path& database) {
  if (!fs::exists(database)) return false;
  try {
    auto db = data::OpenDatabase(database.string(), {.look_only = true});
    return ReadDemoVersion(*db) == kDemoVersion;
  } catch (const data::DbError&) {
    return false;  // not a database this version can read: written anew
  }
}

DemoFiles EnsureDefaultDemo(const std::function<void(const DemoFiles&)>& before_writing) {
  const DemoFiles files = DefaultDemoFiles();
  if (fs::exists(files.queue) && IsCurrentDemo(files.database)) return files;
  // Called before any file is removed or written.
  if (before_writing) before_writing(files);
  return WriteSqliteDemo(files.database, {});
}

}  // namespace galvora::demo
