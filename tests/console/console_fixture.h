// Helpers for the window's tests: a small meet, a prompter that records its messages, a free
// loopback port, the settings file.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSettings>
#include <QString>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/app_process.h"
#include "console/prompter.h"
#include "support/fixture_meet.h"
#include "web/web_harness.h"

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

// Waits until something answers on the port; false when `process` ended or 30 s passed first.
inline bool WaitForListener(int port, testing::AppProcess& process) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    try {
      if (testing::HttpGet(port, "/").status != 0) return true;
    } catch (const std::exception&) {
      // not listening yet
    }
    if (process.Wait(std::chrono::seconds(0)) >= 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Empties the settings the window reads.
inline void ClearSettings() {
  QSettings settings(QStringLiteral("Kellivant"), QStringLiteral("Galvora"));
  settings.clear();
  settings.sync();
}

}  // namespace galvora::console
