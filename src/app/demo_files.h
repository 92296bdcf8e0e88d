// The demo meet's files: a SQLite scoring database and its page queue beside it.
#pragma once

#include <filesystem>

namespace galvora::app {

struct DemoFiles {
  std::filesystem::path database;  // demo.sqlite
  std::filesystem::path queue;     // demo-pages.txt
};

// The default demo in $XDG_DATA_HOME/galvora-live/ (~/.local/share/galvora-live/),
// written on first use.
DemoFiles EnsureDefaultDemo();

}  // namespace galvora::app
