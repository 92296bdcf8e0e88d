// A PostgreSQL cluster of a test's own (a primary, or a hot standby streaming from one), started
// by the project's script on 127.0.0.1, for tests that stop and start the server.
#pragma once

#include <filesystem>
#include <string>

namespace galvora::testing {

class OwnCluster {
 public:
  // A new primary; `name` makes the state folder recognisable.
  explicit OwnCluster(const std::string& name);
  // A hot standby made from a base backup of `primary`, streaming from it.
  OwnCluster(const std::string& name, const OwnCluster& primary);
  ~OwnCluster();  // stops the server and removes its data
  OwnCluster(const OwnCluster&) = delete;
  OwnCluster& operator=(const OwnCluster&) = delete;

  // "host=SOCKET_DIR port=N user=postgres dbname=postgres"; the file holding it.
  const std::string& conninfo() const { return conninfo_; }
  std::filesystem::path conninfo_file() const { return state_ / "conninfo"; }
  // The same server, another database.
  std::string Database(const std::string& dbname) const { return conninfo_ + " dbname=" + dbname; }

  // Stops the server as an operator or a crash would (open sessions are cut off), keeping its data.
  void Stop();
  // Starts it again on the same port with the same data.
  void Start();

 private:
  void Load();

  std::filesystem::path state_;
  std::string conninfo_;
};

// Points the fixtures' PostgreSQL databases (FixtureMeet::OnPostgres, create_pg_database) at
// `cluster` while it lives.
class UseClusterForFixtures {
 public:
  explicit UseClusterForFixtures(const OwnCluster& cluster);
  ~UseClusterForFixtures();
  UseClusterForFixtures(const UseClusterForFixtures&) = delete;
  UseClusterForFixtures& operator=(const UseClusterForFixtures&) = delete;

 private:
  std::string previous_;
  bool had_previous_ = false;
};

}  // namespace galvora::testing
