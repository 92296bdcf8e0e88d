// Helpers for the server registry's tests: a question prompter that records and answers, and
// the settings of a registration reaching a test database.
#pragma once

#include <QString>

#include <deque>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/reason_dialog.h"
#include "console/server_registry.h"

namespace galvora::console {

class RecordingQuestions : public QuestionPrompter {
 public:
  bool Ask(QWidget*, const Question& question) override {
    asked.push_back(question);
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::vector<Question> asked;
  std::deque<bool> answers;  // No once they run out
};

// The "key=value" settings of a plain conninfo ("host=/tmp/x port=5 dbname=y").
inline std::map<std::string, std::string> ConnSettings(const std::string& conninfo) {
  std::map<std::string, std::string> settings;
  std::istringstream words(conninfo);
  std::string word;
  while (words >> word) {
    const auto eq = word.find('=');
    if (eq != std::string::npos) settings[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return settings;
}

// A registration of the database `conninfo` names, reached over `ip` and `host`.
inline ServerRegistration RegistrationOf(const std::string& name, const std::string& conninfo, const QString& ip,
                                         const QString& host) {
  const auto settings = ConnSettings(conninfo);
  ServerRegistration server;
  server.name = QString::fromStdString(name);
  server.ip = ip;
  server.host = host;
  server.port = QString::fromStdString(settings.at("port"));
  server.database = QString::fromStdString(settings.at("dbname"));
  return server;
}

}  // namespace galvora::console
