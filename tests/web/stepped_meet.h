// A small meet whose first gymnast's score moves one step per commit, and readers that check
// every page they get against the steps committed before its request was sent: for the tests
// of kept pages (a page may never hide a commit made before its request).
#pragma once

#include <atomic>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture_meet.h"
#include "web_harness.h"

namespace galvora::testing {

// Meet 1 "Spring Open" (Vault and Bars, hosted by gym 10 "Aces") with two gymnasts on Vault:
// Ann A scoring `ann` and Bea B scoring `bea`.
inline void AddTwoGymnastMeet(FixtureMeet& meet, double ann, double bea) {
  meet.AddMeet(1, "Spring Open");
  meet.AddEventGroup(1, {"Vault", "Bars"});
  meet.AddGym(10, "Aces");
  meet.SetHost("1");
  meet.AddGymnast(1, 1, "Ann", "A", 10, 1, {{"E1S1", ann}, {"E1Final", ann}});
  meet.AddGymnast(1, 2, "Bea", "B", 10, 1, {{"E1S1", bea}, {"E1Final", bea}});
}

// The score shown on the row of `name`, or "" when the name is not listed.
inline std::string ScoreOf(const std::string& body, const std::string& name) {
  const auto row = body.find("<td class=\"name\">" + name + "</td>");
  if (row == std::string::npos) return "";
  const std::string open = "<td class=\"total\">";
  const auto cell = body.find(open, row);
  if (cell == std::string::npos) return "";
  return body.substr(cell + open.size(), body.find('<', cell + open.size()) - cell - open.size());
}

// Step s sets Ann's score to 8 + s/1000 (the pages show three decimals).
inline std::string SetAnnsStep(int step) {
  std::ostringstream sql;
  sql << "update gymnasts set e1s1 = " << 8 + step / 1000.0 << ", e1final = " << 8 + step / 1000.0
      << " where meetid = 1 and num = 1";
  return sql.str();
}

// The step a page shows (-1 when Ann is not listed).
inline int AnnsStep(const std::string& body) {
  const std::string shown = ScoreOf(body, "Ann A");
  return shown.empty() ? -1 : static_cast<int>(std::lround((std::stod(shown) - 8) * 1000));
}

// Threads asking `server` for `target` over and over until Stop(); an answer is stale when it
// shows an earlier step than the one committed before its request was sent.
class StepReaders {
 public:
  StepReaders(TestServer& server, int threads, std::string target = "/?p=0") {
    for (int t = 0; t < threads; ++t) {
      threads_.emplace_back([this, &server, target](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
          const int before = committed_.load();
          const HttpResult page = server.Get(target);
          ++requests_;
          if (page.status != 200) ++failed_;
          else if (AnnsStep(page.body) < before) ++stale_;
        }
      });
    }
  }
  ~StepReaders() { Stop(); }
  StepReaders(const StepReaders&) = delete;
  StepReaders& operator=(const StepReaders&) = delete;

  // Called once `step` is committed.
  void Committed(int step) { committed_ = step; }
  // Stops the threads and waits for their last answers.
  void Stop() { threads_.clear(); }

  int requests() const { return requests_.load(); }
  int stale() const { return stale_.load(); }
  int failed() const { return failed_.load(); }

 private:
  std::atomic<int> committed_{0}, requests_{0}, stale_{0}, failed_{0};
  std::vector<std::jthread> threads_;  // last: stopped before the counters go
};

}  // namespace galvora::testing
