#include "web/console_state.h"

#include "queue/entry.h"
#include "html/html.h"

namespace galvora::web {

void ConsoleState::SetQueue(std::vector<std::string> entries) {
  std::lock_guard guard(lock_);
  queue_ = std::move(entries);
  ++version_;
}

void ConsoleState::AddPage(std::string entry) {
  std::lock_guard guard(lock_);
  queue_.push_back(std::move(entry));
  ++version_;
}

void ConsoleState::SetMeetName(std::string name) {
  std::lock_guard guard(lock_);
  meet_name_ = std::move(name);
  ++version_;
}

void ConsoleState::SetRefreshRate(int seconds) {
  std::lock_guard guard(lock_);
  refresh_rate_ = seconds;
  ++version_;
}

std::string ConsoleState::GetMeetName() const {
  std::lock_guard guard(lock_);
  return meet_name_;
}

int ConsoleState::GetRefreshRate() const {
  std::lock_guard guard(lock_);
  return refresh_rate_;
}

std::string ConsoleState::BuildMenu(int page) const {
  std::lock_guard guard(lock_);
  std::string menu = "<p style=\"line-height: 175%\">";
  menu += page == -1 ? "<a id=\"navbtnsel\" href=\"/\">Home</a>" : "<a id=\"navbtn\" href=\"/\">Home</a>";
  for (size_t i = 0; i < queue_.size(); ++i) {
    menu += static_cast<int>(i) == page ? " | <a id=\"navbtnsel\" href=\"?p=" : " | <a id=\"navbtn\" href=\"?p=";
    menu += std::to_string(i);
    menu += "\">";
    menu += html::HtmlEscape(queue::EntryField(queue_[i], 1));
    menu += "</a>";
  }
  return menu;
}

std::string ConsoleState::GetPageEntry(int page) const {
  std::lock_guard guard(lock_);
  if (page < 0 || static_cast<size_t>(page) >= queue_.size()) return {};
  return queue_[static_cast<size_t>(page)];
}

int ConsoleState::PageCount() const {
  std::lock_guard guard(lock_);
  return static_cast<int>(queue_.size());
}

std::uint64_t ConsoleState::Version() const {
  std::lock_guard guard(lock_);
  return version_;
}

}  // namespace galvora::web
