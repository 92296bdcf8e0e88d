/*
 * Keeps a sqlite3 child process on two pipes, one into its standard input and one bringing back
 * its output and errors together. Each statement is followed by a command that prints a marker,
 * and reading up to that marker both waits for the statement and collects its error text.
 */
#include "support/sqlite_shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace galvora::testing {

SqliteShell::SqliteShell(const std::filesystem::path& file) {
  int in[2], out[2];
  // Close-on-exec keeps the original pipe ends out of the child. If it inherited the write end of
  // its own input, closing to_ would never give it an end of file.
  if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t io;
  ::posix_spawn_file_actions_init(&io);
  ::posix_spawn_file_actions_adddup2(&io, in[0], STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(&io, out[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&io, out[1], STDERR_FILENO);
  std::string program = "sqlite3", path = file.string();
  char* argv[] = {program.data(), path.data(), nullptr};
  const int spawned = ::posix_spawnp(&pid_, "sqlite3", &io, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&io);
  ::close(in[0]);
  ::close(out[1]);
  to_ = in[1];
  from_ = out[0];
  if (spawned != 0) {
    ::close(to_);
    ::close(from_);
    throw std::runtime_error("sqlite3 could not be started");
  }
  Send(".timeout 10000\n");  // waits for readers' locks, as a scoring program does
}

SqliteShell::~SqliteShell() {
  ::close(to_);  // end of input: the shell quits
  ::close(from_);
  // Waits for the shell to exit and reaps it, so no zombie process stays behind.
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

void SqliteShell::Run(const std::string& sql) {
  Send(sql + "\n.print ~done~\n");
  std::string seen;
  char buffer[256];
  while (seen.find("~done~\n") == std::string::npos) {
    const ssize_t got = ::read(from_, buffer, sizeof buffer);
    if (got <= 0) throw std::runtime_error("sqlite3 ended while running: " + sql);
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  // The missing first letter lets this match both "Error" and "error".
  if (seen.find("rror") != std::string::npos) throw std::runtime_error("sqlite3: " + seen);
}

void SqliteShell::Send(const std::string& text) {
  for (std::size_t sent = 0; sent < text.size();) {
    const ssize_t wrote = ::write(to_, text.data() + sent, text.size() - sent);
    if (wrote <= 0) throw std::runtime_error("sqlite3 no longer reads its input");
    sent += static_cast<std::size_t>(wrote);
  }
}

}  // namespace galvora::testing
