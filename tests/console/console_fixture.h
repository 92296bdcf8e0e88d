// Helpers for the window's tests: a small meet, a prompter that records its messages, a free
// loopback port, the settings file.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSettings>
#include <QString>

#include <string>
#include <vector>

#include "console/prompter.h"
#include "support/fixture_meet.h"

namespace galvora::console {

struct Prompt {
  QString title;
  QString text;
};

class RecordingPrompter : public Prompter {
 public:
  void Message(QWidget*, const QString& title, const QString& text, PromptIcon) override {
    prompts.push_back({title, text});
  }
  bool YesNo(QWidget*, const QString& title, const QString& text) override {
    prompts.push_back({title, text});
    return answer;
  }
  std::vector<Prompt> prompts;
  bool answer = false;
};

// Two meets; the scoring program last used meet 2.
inline void AddTwoMeets(testing::FixtureMeet& meet) {
  meet.AddMeet(1, "Spring Open");
  meet.AddMeet(2, "Valley Classic", {{"NCAAMode", true}});
  meet.SetHost("1", 2);
}

// A port that was free a moment ago (a listening socket on port 0 tells which).
inline int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t size = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Empties the settings the window reads.
inline void ClearSettings() {
  QSettings settings(QStringLiteral("Kellivant"), QStringLiteral("Galvora"));
  settings.clear();
  settings.sync();
}

}  // namespace galvora::console
