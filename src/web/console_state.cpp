/*
 * Keeps the console's shared values behind one lock and hands readers consistent copies of them.
 * Each setter raises the version in the same locked section as its change, so a snapshot never
 * pairs new content with an old version. The menu is rebuilt from the queue on each snapshot,
 * while Snapshot still holds the lock.
 */
#include "web/console_state.h"

#include "queue/entry.h"
#include "html/html.h"

namespace galvora::web {

void ConsoleState::SetQueue(std::vector<std::string> entries) {
  MutexLock guard(lock_);
  queue_ = std::move(entries);
  // Moves even when the new entries equal the old ones, since nothing is compared.
  ++version_;
}

void ConsoleState::AddPage(std::string entry) {
  MutexLock guard(lock_);
  queue_.push_back(std::move(entry));
  ++version_;
}

void ConsoleState::SetMeetName(std::string name) {
  MutexLock guard(lock_);
  meet_name_ = std::move(name);
  ++version_;
}

void ConsoleState::SetRefreshRate(int seconds) {
  MutexLock guard(lock_);
  refresh_rate_ = seconds;
  ++version_;
}

void ConsoleState::SetPublicUrl(std::string url) {
  MutexLock guard(lock_);
  public_url_ = std::move(url);
  ++version_;
}

ConsoleSnapshot ConsoleState::Snapshot(int page, bool with_queue) const {
  MutexLock guard(lock_);
  ConsoleSnapshot snapshot;
  // Home (-1) and no selection (-2) leave the entry empty, as does page 3 of a three-entry queue.
  if (page >= 0 && static_cast<size_t>(page) < queue_.size()) snapshot.entry = queue_[static_cast<size_t>(page)];
  snapshot.menu = BuildMenu(page);
  snapshot.meet_name = meet_name_;
  snapshot.refresh_rate = refresh_rate_;
  snapshot.version = version_;
  snapshot.public_url = public_url_;
  if (with_queue) snapshot.queue = queue_;
  return snapshot;
}

std::uint64_t ConsoleState::Version() const {
  MutexLock guard(lock_);
  return version_;
}

std::string ConsoleState::GetMeetName() const {
  MutexLock guard(lock_);
  return meet_name_;
}

int ConsoleState::GetRefreshRate() const {
  MutexLock guard(lock_);
  return refresh_rate_;
}

int ConsoleState::PageCount() const {
  MutexLock guard(lock_);
  return static_cast<int>(queue_.size());
}

std::string ConsoleState::BuildMenu(int page) const {
  // The current page's link says so to screen readers; the separators are not read aloud.
  std::string menu = "<p style=\"" + std::string(kMenuStyle) + "\">";
  menu += page == -1 ? "<a id=\"navbtnsel\" href=\"/\" aria-current=\"page\">Home</a>"
                     : "<a id=\"navbtn\" href=\"/\">Home</a>";
  for (size_t i = 0; i < queue_.size(); ++i) {
    const bool current = static_cast<int>(i) == page;
    menu += current ? "<span aria-hidden=\"true\"> | </span><a id=\"navbtnsel\" href=\"?p="
                    : "<span aria-hidden=\"true\"> | </span><a id=\"navbtn\" href=\"?p=";
    // The link carries the entry's position, the index Snapshot takes, so replacing the queue can
    // make an old link mean another page.
    menu += std::to_string(i);
    menu += current ? "\" aria-current=\"page\">" : "\">";
    // Escaped because a < in the field would otherwise open a tag inside the link.
    menu += html::HtmlEscape(queue::EntryField(queue_[i], 1));
    menu += "</a>";
  }
  return menu;
}

}  // namespace galvora::web
