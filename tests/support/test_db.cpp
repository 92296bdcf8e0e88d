/*
 * Finds the run's cluster through the file named by GALVORA_TEST_PG_FILE and creates databases in
 * it over a short-lived admin connection.
 */
#include "support/test_db.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

#include "data/database.h"

namespace galvora::testing {

std::string pg_cluster_conninfo() {
  const char* file = std::getenv("GALVORA_TEST_PG_FILE");
  if (file == nullptr || *file == '\0')
    throw std::runtime_error("GALVORA_TEST_PG_FILE is not set: run the tests through ctest, "
                             "or start a cluster with scripts/test-pg.sh");
  std::ifstream in(file);
  std::string conninfo;
  if (!in || !std::getline(in, conninfo) || conninfo.empty())
    throw std::runtime_error(std::string("no PostgreSQL test cluster: cannot read ") + file);
  return conninfo;
}

std::string create_pg_database(const std::string& prefix) {
  static std::atomic<int> counter{0};
  // Prefix "meet" in process 4321 gives meet_4321_0, then meet_4321_1.
  const std::string name = prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  const std::string base = pg_cluster_conninfo();
  auto admin = data::OpenDatabase(base, {.read_only = false});
  // Process IDs get reused, so an earlier run may have left this name behind.
  admin->Exec("DROP DATABASE IF EXISTS " + name);
  admin->Exec("CREATE DATABASE " + name);
  // In a conninfo string a later dbname replaces an earlier one.
  return base + " dbname=" + name;
}

}  // namespace galvora::testing
