/*
 * Drives PostgreSQL servers through the project's script, with a state folder as the link between
 * the two: the script fills it, the connection string is read from its conninfo file, and later
 * commands name the same folder. A second type points GALVORA_TEST_PG_FILE at such a cluster and
 * restores the old setting when destroyed.
 */
#include "support/own_cluster.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace galvora::testing {
namespace {

namespace fs = std::filesystem;

std::string Script() { return std::string(GALVORA_SOURCE_DIR) + "/scripts/test-pg.sh"; }

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// The process ID separates parallel test processes and the counter separates clusters within one.
fs::path NewState(const std::string& name) {
  static std::atomic<int> counter{0};
  return fs::temp_directory_path() /
         ("galvora-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

}  // namespace

OwnCluster::OwnCluster(const std::string& name) : state_(NewState(name)) {
  Run(Script() + " start " + state_.string() + " >/dev/null");
  Load();
}

OwnCluster::OwnCluster(const std::string& name, const OwnCluster& primary) : state_(NewState(name)) {
  // A constructor that throws gets no destructor call, so a half-made standby has to be stopped
  // and deleted here.
  try {
    Run(Script() + " standby " + primary.state_.string() + " " + state_.string() + " >/dev/null");
  } catch (...) {
    std::system((Script() + " stop " + state_.string() + " >/dev/null 2>&1").c_str());
    fs::remove_all(state_);
    throw;
  }
  Load();
}

OwnCluster::~OwnCluster() {
  std::system((Script() + " stop " + state_.string() + " >/dev/null 2>&1").c_str());
  std::error_code ignored;
  fs::remove_all(state_, ignored);
}

void OwnCluster::Load() {
  std::ifstream in(conninfo_file());
  std::getline(in, conninfo_);
  if (conninfo_.empty()) throw std::runtime_error("no conninfo in " + conninfo_file().string());
}

void OwnCluster::Stop() { Run(Script() + " pause " + state_.string()); }

void OwnCluster::Start() { Run(Script() + " resume " + state_.string()); }

UseClusterForFixtures::UseClusterForFixtures(const OwnCluster& cluster) {
  // The flag tells a variable that was set but empty from one that was not set.
  if (const char* previous = std::getenv("GALVORA_TEST_PG_FILE")) {
    previous_ = previous;
    had_previous_ = true;
  }
  ::setenv("GALVORA_TEST_PG_FILE", cluster.conninfo_file().c_str(), 1);
}

UseClusterForFixtures::~UseClusterForFixtures() {
  if (had_previous_) ::setenv("GALVORA_TEST_PG_FILE", previous_.c_str(), 1);
  else ::unsetenv("GALVORA_TEST_PG_FILE");
}

}  // namespace galvora::testing
