// What a copy of the operator window saves before it restarts itself after a lost database
// connection, so that the new copy serves the same pages again: the page queue, meet 1, the
// refresh interval, the port, whether it was listening, the database and the spectators'
// address given on the command line. Kept as JSON in $XDG_STATE_HOME/galvora-live/
// (~/.local/state/galvora-live/), a folder and files for the user alone, and never with a
// password: the new copy gets that in its environment.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace galvora::console {

struct RestoreState {
  std::string db;  // the database given with --db; empty: the registered server
  std::vector<std::string> queue;
  std::optional<int> meet1;
  int refresh = 5;
  std::optional<int> port;
  bool listening = false;
  std::string bind;
  std::string public_url;  // the spectators' address given with --public-url

  bool operator==(const RestoreState&) const = default;
};

// $XDG_STATE_HOME/galvora-live, or ~/.local/state/galvora-live.
std::filesystem::path StateFolder();

// Writes `state` to a new file (mode 0600) in `folder` (made when missing, mode 0700) and returns
// its path; the password of `db` is left out. Throws std::runtime_error with the reason.
std::filesystem::path SaveRestoreState(const RestoreState& state, const std::filesystem::path& folder);

// Reads a saved state. Throws std::runtime_error with the reason.
RestoreState ReadRestoreState(const std::filesystem::path& file);

// The new copy's environment: this one's, with PGPASSWORD set to the password of `state.db`
// when it has one.
QProcessEnvironment RestartEnvironment(const RestoreState& state);

// Starts the new copy on its own; false when it could not be started.
bool StartCopy(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment);

}  // namespace galvora::console
