// The demo meet's files: a SQLite scoring database and its page queue beside it.
#pragma once

#include <filesystem>
#include <functional>

#include "data/database.h"
#include "demo/demo_meet.h"

namespace galvora::demo {

struct DemoFiles {
  std::filesystem::path database;  // demo.sqlite
  std::filesystem::path queue;     // demo-pages.txt
};

// Writes the demo's page queue for the demo meet in `db` to `queue`.
void WriteDemoQueue(data::Database& db, const std::filesystem::path& queue);

// Writes the demo into a SQLite file (replacing it) and its queue as "demo-pages.txt" beside it.
DemoFiles WriteSqliteDemo(const std::filesystem::path& database, const DemoOptions& options);

// Where the default demo lives: $XDG_DATA_HOME/galvora-live/ (~/.local/share/galvora-live/).
DemoFiles DefaultDemoFiles();

// Whether a SQLite file holds the demo as this version writes it (its stamp is kDemoVersion).
bool IsCurrentDemo(const std::filesystem::path& database);

// The default demo, written on first use and again when an older version wrote it
// (`before_writing`, when given, is told first: writing takes a few seconds).
DemoFiles EnsureDefaultDemo(const std::function<void(const DemoFiles&)>& before_writing = {});

}  // namespace galvora::demo
