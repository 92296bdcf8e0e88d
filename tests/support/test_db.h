// Test helpers: the throwaway PostgreSQL cluster of a test run, and fresh databases in it.
#pragma once

#include <string>

namespace galvora::testing {

// The conninfo of the run's cluster (from the file named by GALVORA_TEST_PG_FILE).
// Fails the calling test (throws) when no cluster is available: PostgreSQL tests never skip.
std::string pg_cluster_conninfo();

// Creates an empty database with a unique name in the run's cluster; returns its conninfo.
std::string create_pg_database(const std::string& prefix);

}  // namespace galvora::testing
